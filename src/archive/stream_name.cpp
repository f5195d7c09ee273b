/*
 * Reads a stream name stored as UTF-16 little-endian bytes in a header's service data and decides
 * whether it may be appended to a file's path. storedStreamName widens byte pairs into units.
 * safeStreamSuffix splits off an optional type and checks the bare name.
 */
#include "archive/stream_name.h"

#include "archive/archive.h"
#include "platform/safe_path.h"

namespace {

bool isForbiddenUnit(wchar_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

bool isDataType(const wchar_t* type, size_t length) {
    static const char kData[] = "$DATA";
    // sizeof counts the terminator, so only a type of exactly five units can match.
    if (length != sizeof kData - 1) return false;
    for (size_t i = 0; i < length; i++) {
        wchar_t c = type[i];
        // Only ASCII lowercase is folded, so ":name:$data" matches as well.
        if (c >= 'a' && c <= 'z') c = wchar_t(c - 32);
        if (c != wchar_t(kData[i])) return false;
    }
    return true;
}

}  // namespace

size_t storedStreamLength(const FileHeader& header) { return header.serviceData.size() / 2; }

size_t storedStreamName(const FileHeader& header, wchar_t* units, size_t capacity) {
    const size_t count = storedStreamLength(header);
    // One slot is kept for the terminator: with capacity 4 and 10 stored units, 3 are copied.
    const size_t kept = count < capacity ? count : capacity - 1;
    // Every unit, a 0 among them too: the name check must see it.
    const uint8_t* bytes = header.serviceData.data();
    for (size_t i = 0; i < kept; i++) units[i] = wchar_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    units[kept] = 0;
    return kept;
}

bool safeStreamSuffix(const wchar_t* stored, size_t count, wchar_t* suffix, size_t capacity) {
    if (count < 2 || stored[0] != ':') return false;
    size_t end = 1;
    while (end < count && stored[end] != ':') end++;
    const size_t length = end - 1;
    if (end < count && !isDataType(stored + end + 1, count - end - 1)) return false;
    // The 2 counts the leading ':' and the terminator.
    if (length + 2 > capacity || stored[1] == '$') return false;
    for (size_t i = 1; i < end; i++)
        if (isForbiddenUnit(stored[i])) return false;
    suffix[0] = ':';
    for (size_t i = 1; i < end; i++) suffix[i] = stored[i];
    suffix[end] = 0;
    // The bare name as one component: no "."/"..", trailing dots or spaces, device names.
    return isSafeArchivedName(suffix + 1);
}
