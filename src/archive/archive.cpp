#include "archive/archive.h"

#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/run_state.h"

namespace {
// The marker search reads one window after the first seven bytes.
constexpr size_t kSearchBufferSize = 0x80000;
constexpr size_t kSearchReadSize = kSearchBufferSize - 16;
}  // namespace

bool isArchiveMarker(const uint8_t* b) {
    return b[0] == 0x55 && b[1] == 0x6C && b[2] == 0x6B && b[3] == 0x21 && b[4] == 0x1A && b[5] == 0x07 &&
           b[6] == 0x00;
}

uint16_t headerCheck(const uint8_t* header, size_t size) {
    return size <= 2 ? 0 : static_cast<uint16_t>(crc32Of(header + 2, size - 2));
}

Archive::Archive(Password* shared) : password(shared != nullptr ? *shared : ownPassword) {
    mainHeader.blockType = BlockMain;
    mainHeader.headerSize = kMainHeaderSize;
}

Archive::~Archive() {
    fileHeader.serviceData.release();
    serviceHeader.serviceData.release();
}

bool Archive::openArchive(const char* name, const wchar_t* nameW) {
    if (!openWithReport(name, nameW)) return false;
    if (!identifyArchive(false)) {
        reportError(loadText(MsgUnknownFormat));
        close();
        return false;
    }
    return true;
}

void Archive::verifyArchive(bool enableBroken) {
    if (identifyArchive(enableBroken)) return;
    reportError(loadText(MsgUnknownFormat));
    fatalExit(ExitFatal);
}

// The archive may follow any prefix (a self-extractor's own code): the marker
// is looked for in one window after the first seven bytes.
bool Archive::findMarker() {
    uint8_t* window = static_cast<uint8_t*>(std::malloc(kSearchBufferSize));
    if (window == nullptr) outOfMemory();
    const int64_t start = tell();
    const int64_t got = read(window, kSearchReadSize);
    bool found = false;
    for (int64_t i = 0; got >= kMarkerSize && i <= got - kMarkerSize; i++) {
        if (window[i] == 0x55 && isArchiveMarker(window + i)) {
            archiveOffset = start + i;
            found = true;
            break;
        }
    }
    std::free(window);
    if (!found) return false;
    seek(archiveOffset);
    return read(markerBytes, kMarkerSize) == kMarkerSize;
}

bool Archive::identifyArchive(bool enableBroken) {
    encrypted = false;
    if (read(markerBytes, kMarkerSize) < kMarkerSize) return false;
    archiveOffset = 0;
    if (!isArchiveMarker(markerBytes) && !findMarker()) return false;

    // A block that is not a main header right after the marker means this is
    // not an archive, whatever its check says.
    if (readBlockHeader() == 0) return false;
    if (currentBlockType != BlockMain) {
        reportError(loadText(MsgArchiveHeaderCorrupt));
        return false;
    }
    skipToNextBlock();
    if (computedCheck != mainHeader.storedCheck) {
        reportError(loadText(MsgArchiveHeaderCorrupt));
        if (!enableBroken) return false;
    }
    volume = (mainHeader.flags & MainVolume) != 0;
    solid = (mainHeader.flags & MainSolid) != 0;
    hasComment = (mainHeader.flags & MainOldComment) != 0;
    encrypted = (mainHeader.flags & MainEncryptedHeaders) != 0;
    if (mainHeader.encryptionVersion > 36) {
        raiseError(ExitWarning);
        return false;
    }
    preScanForComment();
    return true;
}

// A new-style comment is a "CMT" service block among the service blocks that
// directly follow the main header.
void Archive::preScanForComment() {
    const int64_t savedBlock = blockOffset;
    const int64_t savedNext = nextBlockOffset;
    {
        SavedPosition position(*this);
        while (readBlockHeader() != 0 && currentBlockType == BlockService) {
            // A damaged comment header still counts: its name got the "- ???" mark.
            if (std::strcmp(serviceHeader.fileName, "CMT") == 0 || std::strcmp(serviceHeader.fileName, "CMT- ???") == 0)
                hasComment = true;
            skipToNextBlock();
        }
    }
    blockOffset = savedBlock;
    nextBlockOffset = savedNext;
}

size_t Archive::findBlockOfType(uint8_t type) {
    for (unsigned count = 1;; count++) {
        const size_t size = readBlockHeader();
        if (size == 0) return 0;
        if (currentBlockType == type) return size;
        if (currentBlockType == BlockEnd) return 0;
        skipToNextBlock();
        if (count % 128 == 0) abortCheck();
    }
}

size_t Archive::findServiceBlock(const char* serviceName) {
    for (;;) {
        const size_t size = readBlockHeader();
        if (size == 0 || currentBlockType == BlockEnd) return 0;
        if (currentBlockType == BlockService && std::strcmp(serviceHeader.fileName, serviceName) == 0) return size;
        skipToNextBlock();
    }
}
