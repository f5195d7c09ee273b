// Finding and loading the message block. The search reads the file from its
// start in overlapping pieces and gives up at the archive's marker, so that a
// block is only ever taken from before the archive. Neither marker is held in
// one piece here: the module's own file is searched, and its data must not
// contain what the search looks for.
#include <cstdlib>
#include <cstring>

#include "core/message_table.h"

namespace {

constexpr size_t kSearchRead = 8192;
constexpr int kSearchReads = 64;
// Bytes at the end of a read left for the next one, so that a marker crossing
// the boundary is still found whole; both markers fit in it.
constexpr size_t kSearchOverlap = 16;
// Room after the block's bytes for the terminator.
constexpr size_t kBlockSlack = 1024;

// "***messages***", recognised by its first 13 characters: two asterisks from
// the code and the remaining 11 from this tail.
const char kMessagesTail[] = "*messages***";
constexpr size_t kMessagesTailCompared = 11;
// The archive marker "Ulk!" 0x1A 0x07: two letters from the code, this tail.
const unsigned char kArchiveTail[] = {'k', '!', 0x1A, 0x07};

bool isMessageMarker(const uint8_t* p) {
    return p[0] == '*' && p[1] == '*' && std::memcmp(p + 2, kMessagesTail, kMessagesTailCompared) == 0;
}

bool isArchiveMarker(const uint8_t* p) {
    return p[0] == 'U' && p[1] == 'l' && std::memcmp(p + 2, kArchiveTail, sizeof kArchiveTail) == 0;
}

static_assert(2 + kMessagesTailCompared <= kSearchOverlap && 2 + sizeof kArchiveTail <= kSearchOverlap);

int64_t searchMarker(MessageBlockReadAt readAt, void* source) {
    uint8_t buffer[kSearchRead];
    int64_t position = 0;
    for (int reads = 0; reads < kSearchReads; ++reads) {
        const int64_t got = readAt(source, position, buffer, sizeof buffer);
        if (got < static_cast<int64_t>(kSearchOverlap)) return -1;
        for (int64_t at = 0; at <= got - static_cast<int64_t>(kSearchOverlap); ++at) {
            if (isMessageMarker(buffer + at)) return position + at;
            if (isArchiveMarker(buffer + at)) return -1;
        }
        position += got - static_cast<int64_t>(kSearchOverlap);
    }
    return -1;
}

struct Bytes {
    const uint8_t* data;
    size_t size;
};

int64_t readBytes(void* source, int64_t offset, uint8_t* buffer, size_t count) {
    const Bytes& bytes = *static_cast<const Bytes*>(source);
    if (static_cast<uint64_t>(offset) >= bytes.size) return 0;
    const size_t available = bytes.size - static_cast<size_t>(offset);
    if (count > available) count = available;
    std::memcpy(buffer, bytes.data + offset, count);
    return static_cast<int64_t>(count);
}

// The block ends where the archive begins, should it run into it.
size_t bytesBeforeArchive(const char* bytes, size_t count) {
    for (size_t at = 0; at + 2 + sizeof kArchiveTail <= count; ++at)
        if (isArchiveMarker(reinterpret_cast<const uint8_t*>(bytes) + at)) return at;
    return count;
}

// Processes the raw bytes of a block read into buffer (room for count plus
// the slack) and hands the result to the table.
void takeBlock(MessageTable& table, char* buffer, size_t count) {
    const size_t size = processMessageBlock(buffer, bytesBeforeArchive(buffer, count));
    adoptMessageBlock(table, buffer, size);
}

}  // namespace

int64_t findMessageBlock(const uint8_t* data, size_t size) {
    Bytes bytes{data, size};
    return searchMarker(readBytes, &bytes);
}

void loadMessageBlockFromBytes(MessageTable& table, const uint8_t* data, size_t size) {
    Bytes bytes{data, size};
    loadMessageBlockFrom(table, readBytes, &bytes);
}

void loadMessageBlockFrom(MessageTable& table, MessageBlockReadAt readAt, void* source) {
    const int64_t start = searchMarker(readAt, source);
    if (start < 0) return;
    char* buffer = static_cast<char*>(std::malloc(kMaxBlockBytes + kBlockSlack));
    if (buffer == nullptr) return;
    const int64_t count = readAt(source, start, reinterpret_cast<uint8_t*>(buffer), kMaxBlockBytes);
    takeBlock(table, buffer, count > 0 ? static_cast<size_t>(count) : 0);
}
