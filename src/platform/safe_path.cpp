// Refusal of archived names that could leave the destination or open a
// device. Both forms share one component check over 32-bit code points; the
// narrow form decodes the superscript digits from either their one-byte ANSI
// form or their UTF-8 form.
#include "platform/safe_path.h"

#include <cstddef>
#include <cstdint>

#include "platform/paths.h"

namespace {

constexpr size_t kMaxComponent = 1024;

uint32_t upperAscii(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool equalsAscii(const uint32_t* text, size_t length, const char* word) {
    size_t i = 0;
    for (; i < length && word[i] != 0; i++)
        if (upperAscii(text[i]) != static_cast<unsigned char>(word[i])) return false;
    return i == length && word[i] == 0;
}

bool isDeviceDigit(uint32_t c) { return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// Windows opens a device for its name whatever follows it: an extension, or
// trailing spaces and dots before it.
bool isDeviceName(const uint32_t* component, size_t length) {
    size_t base = 0;
    while (base < length && component[base] != '.') base++;
    while (base > 0 && (component[base - 1] == ' ' || component[base - 1] == '.')) base--;
    static const char* const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* word : plain)
        if (equalsAscii(component, base, word)) return true;
    if (base == 4 && isDeviceDigit(component[3]))
        return equalsAscii(component, 3, "COM") || equalsAscii(component, 3, "LPT");
    return false;
}

bool isSafeComponent(const uint32_t* component, size_t length) {
    if (length == 0) return true;  // "a//b" adds nothing
    const uint32_t last = component[length - 1];
    // Covers "." and ".." as well; the system would strip these characters.
    if (last == '.' || last == ' ') return false;
    return !isDeviceName(component, length);
}

template <typename Next>
bool checkName(Next nextCodePoint, uint32_t first) {
    if (first == 0) return false;
    if (isSeparator(static_cast<int>(first))) return false;  // rooted, UNC, \\?\, \??\ .
    uint32_t component[kMaxComponent];
    size_t length = 0;
    for (uint32_t c = first;; c = nextCodePoint()) {
        if (c == ':') return false;  // drive, stream or "::$INDEX_ALLOCATION"
        if (c == 0 || isSeparator(static_cast<int>(c))) {
            if (!isSafeComponent(component, length)) return false;
            if (c == 0) return true;
            length = 0;
            continue;
        }
        if (length == kMaxComponent) return false;
        component[length++] = c;
    }
}

}  // namespace

bool isSafeArchivedName(const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    // UTF-8 superscripts C2 B9 / C2 B2 / C2 B3 fold to the same values as
    // their ANSI bytes; other bytes stand for themselves.
    auto next = [&p]() -> uint32_t {
        const uint32_t c = *p;
        if (c == 0) return 0;
        if (c == 0xC2 && (p[1] == 0xB9 || p[1] == 0xB2 || p[1] == 0xB3)) {
            p += 2;
            return p[-1];
        }
        p++;
        return c;
    };
    const uint32_t first = next();
    return checkName(next, first);
}

bool isSafeArchivedName(const wchar_t* name) {
    const wchar_t* p = name;
    auto next = [&p]() -> uint32_t {
        const uint32_t c = static_cast<uint32_t>(*p);
        if (c != 0) p++;
        return c;
    };
    const uint32_t first = next();
    return checkName(next, first);
}
