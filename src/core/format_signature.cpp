// A printf conversion reads: %, flags, width, precision, length, conversion
// letter. The letter and the length decide the argument the callee takes off
// the list; everything before them only changes how it is printed. We accept
// the syntax of both C runtimes we print with (ISO and the Windows I64/I32/I
// length prefixes) and refuse everything else rather than guess.
#include "core/format_signature.h"

#include <cstring>

namespace {

enum class Length { None, Short, Long, LongLong, Size, LongDouble };

const char* readLength(const char* p, Length& length) {
    switch (*p) {
    case 'h':
        length = Length::Short;
        return p[1] == 'h' ? p + 2 : p + 1;
    case 'l':
        if (p[1] == 'l') {
            length = Length::LongLong;
            return p + 2;
        }
        length = Length::Long;
        return p + 1;
    case 'j':
    case 'q': length = Length::LongLong; return p + 1;
    case 'z':
    case 't': length = Length::Size; return p + 1;
    case 'L': length = Length::LongDouble; return p + 1;
    case 'I':
        if (p[1] == '6' && p[2] == '4') {
            length = Length::LongLong;
            return p + 3;
        }
        if (p[1] == '3' && p[2] == '2') {
            length = Length::None;
            return p + 3;
        }
        length = Length::Size;
        return p + 1;
    default: length = Length::None; return p;
    }
}

// The argument kind of a conversion letter with its length, or 0 when the
// pair is one we refuse.
char argumentKind(char letter, Length length) {
    switch (letter) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        switch (length) {
        case Length::None:
        case Length::Short: return 'i';
        case Length::Long: return 'l';
        case Length::LongLong: return 'q';
        case Length::Size: return 'z';
        case Length::LongDouble: return 0;
        }
        return 0;
    case 'c':
        if (length == Length::None || length == Length::Short) return 'i';
        return length == Length::Long ? 'C' : 0;
    case 'C': return length == Length::None ? 'C' : 0;
    case 's':
        if (length == Length::None || length == Length::Short) return 's';
        return length == Length::Long ? 'S' : 0;
    case 'S': return length == Length::None ? 'S' : 0;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length == Length::None || length == Length::Long) return 'd';
        return length == Length::LongDouble ? 'D' : 0;
    case 'p': return length == Length::None ? 'p' : 0;
    default: return 0;  // %n and everything unknown
    }
}

bool add(FormatSignature& signature, char kind) {
    if (signature.count == FormatSignature::kMaxConversions) return false;
    signature.kinds[signature.count++] = kind;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a width or precision: digits, or a '*' that takes an int argument.
const char* readNumber(const char* p, FormatSignature& signature, bool& ok) {
    if (*p == '*') {
        ok = ok && add(signature, 'i');
        return p + 1;
    }
    while (isDigit(*p)) ++p;
    return p;
}

}  // namespace

FormatSignature formatSignature(const char* text) {
    FormatSignature signature;
    bool ok = true;
    for (const char* p = text; ok && *p != 0; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        const char* width = p;
        p = readNumber(p, signature, ok);
        if (*p == '$' && p > width) {  // positional arguments: %1$s
            ok = false;
            break;
        }
        if (*p == '.') p = readNumber(p + 1, signature, ok);
        Length length;
        p = readLength(p, length);
        const char kind = *p == 0 ? 0 : argumentKind(*p, length);
        if (kind == 0 || !add(signature, kind)) ok = false;
    }
    signature.kinds[signature.count] = 0;
    signature.valid = ok;
    return signature;
}

bool sameConversions(const char* english, const char* translated) {
    const FormatSignature a = formatSignature(english);
    const FormatSignature b = formatSignature(translated);
    return a.valid && b.valid && a.count == b.count && std::memcmp(a.kinds, b.kinds, a.count) == 0;
}
