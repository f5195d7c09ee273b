// The wholeness check walks block heads the way the header reader computes
// the next block's position (header size, plus the data size of file and
// service blocks or of a block with the data-size flag), but reads only the
// few bytes that carry those sizes and seeks over everything else. A cut
// download shows as the first block position past the end of the file.
#include "archive/whole_archive.h"

#include <cstdlib>

#include "archive/archive.h"
#include "archive/block_format.h"
#include "platform/file.h"

namespace {

// The marker is looked for where the reader looks: at the start, or within
// this window after the first seven bytes.
constexpr size_t kSearchReadSize = 0x80000 - 16;

// The smallest encrypted end block: its salt and one 16-byte cipher block.
constexpr int64_t kSmallestEncryptedEnd = kSaltSize + 16;

// Padding a signing tool may put before the certificate table (it aligns
// the table to 8 bytes).
constexpr int64_t kSignaturePadding = 8;

// Bytes of a block head that carry sizes: the fixed part of a file block and
// the high halves of large sizes.
constexpr int kSizeFieldsEnd = kFileHeaderFixedSize + 8;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Reads count bytes at position; true when all of them were there.
bool readAt(File& file, int64_t position, uint8_t* buffer, size_t count) {
    file.seek(position);
    return file.read(buffer, count) == static_cast<int64_t>(count);
}

// The file offset of the marker, or -1.
int64_t findArchiveStart(File& file) {
    uint8_t head[kMarkerSize];
    if (!readAt(file, 0, head, sizeof head)) return -1;
    if (isArchiveMarker(head)) return 0;
    uint8_t* window = static_cast<uint8_t*>(std::malloc(kSearchReadSize));
    if (window == nullptr) return -1;
    const int64_t got = file.read(window, kSearchReadSize);
    int64_t start = -1;
    for (int64_t i = 0; got >= kMarkerSize && i <= got - kMarkerSize; i++) {
        if (window[i] == 0x55 && isArchiveMarker(window + i)) {
            start = kMarkerSize + i;
            break;
        }
    }
    std::free(window);
    return start;
}

// What may follow the end block: nothing, or a signature appended after it.
Wholeness afterEndBlock(File& file, int64_t end, int64_t length) {
    if (end > length) return Wholeness::Incomplete;
    if (end == length) return Wholeness::Whole;
    const int64_t signature = appendedSignatureStart(file, length);
    return signature >= end && signature - end < kSignaturePadding ? Wholeness::Whole : Wholeness::Incomplete;
}

}  // namespace

Wholeness checkArchiveWhole(const char* name, const wchar_t* nameW) {
    File file;
    file.reportErrors = false;
    if (!file.open(name, nameW)) return Wholeness::Unknown;
    return checkArchiveWhole(file);
}

Wholeness checkArchiveWhole(File& file) {
    const int64_t length = file.length();
    const int64_t start = findArchiveStart(file);
    if (start < 0) return Wholeness::Unknown;
    uint8_t head[kSizeFieldsEnd];
    if (!readAt(file, start + kMarkerSize, head, kBlockHeadSize) || head[2] != BlockMain) return Wholeness::Unknown;
    const uint32_t mainFlags = le16(head + 3);
    const uint32_t mainSize = le16(head + 5);
    const bool volume = (mainFlags & MainVolume) != 0;
    if (mainFlags & MainEncryptedHeaders)
        return length - (start + kFirstEncryptedBlock) < kSmallestEncryptedEnd ? Wholeness::Incomplete
                                                                                 : Wholeness::Unknown;

    int64_t position = start + kMarkerSize + mainSize;
    for (;;) {
        if (position == length && volume) return Wholeness::Whole;
        file.seek(position);
        const int64_t got = file.read(head, sizeof head);
        if (got < kBlockHeadSize) return Wholeness::Incomplete;
        const uint8_t type = head[2];
        const uint32_t flags = le16(head + 3);
        const uint32_t size = le16(head + 5);
        // A size the reader rejects as corrupt cannot be stepped over.
        if (size < kBlockHeadSize) return Wholeness::Incomplete;
        uint64_t data = 0;
        switch (type) {
        case BlockEnd:
            return afterEndBlock(file, position + size, length);
        case BlockFile:
        case BlockService: {
            const int sizeFields = (flags & FileLargeSizes) ? kSizeFieldsEnd : kFileHeaderFixedSize;
            if (size < static_cast<uint32_t>(sizeFields) || got < sizeFields) return Wholeness::Incomplete;
            data = le32(head + 7);
            if (flags & FileLargeSizes) data |= static_cast<uint64_t>(le32(head + 32)) << 32;
            break;
        }
        case BlockMain:
        case BlockOldComment:
            break;
        default:
            if (flags & BlockHasDataSize) {
                if (size < kBlockHeadSize + 4 || got < kBlockHeadSize + 4) return Wholeness::Incomplete;
                data = le32(head + kBlockHeadSize);
            }
            break;
        }
        // Compared before adding, so that no size can wrap the position.
        const uint64_t room = static_cast<uint64_t>(length - position);
        if (size > room || data > room - size) return Wholeness::Incomplete;
        position += size + static_cast<int64_t>(data);
    }
}

// The certificate table of a Windows executable is found through the
// security entry (the fifth) of the optional header's data directory; its
// address is a file offset, not a memory address.
int64_t appendedSignatureStart(File& file, int64_t fileLength) {
    uint8_t dos[64];
    if (!readAt(file, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return -1;
    const int64_t pe = le32(dos + 0x3C);
    // Signature, file header (20 bytes) and the optional header up to the
    // security entry of a 64-bit image, the longer of the two forms.
    uint8_t header[4 + 20 + 112 + 5 * 8];
    if (pe + static_cast<int64_t>(sizeof header) > fileLength || !readAt(file, pe, header, sizeof header)) return -1;
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return -1;
    const uint8_t* optional = header + 24;
    const uint32_t magic = le16(optional);
    const int directoryCountAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : -1;
    if (directoryCountAt < 0 || le32(optional + directoryCountAt) < 5) return -1;
    const uint8_t* security = optional + directoryCountAt + 4 + 4 * 8;
    const int64_t offset = le32(security);
    const int64_t size = le32(security + 4);
    if (offset == 0 || size == 0 || offset + size != fileLength) return -1;
    return offset;
}
