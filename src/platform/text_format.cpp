// The formatter walks the format once. Each conversion is parsed into a Spec
// and its text is produced in three parts that the width pads around: a sign
// or 0x prefix, leading zeros, and the digits or characters themselves.
// Widths and integer precisions are held to kMaxPadding so that a hostile
// "%2000000000d" in a translated message costs no more than a short loop.
#include "platform/text_format.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/format_conversions.h"

namespace {

constexpr int kMaxPadding = 65535;

// Writes what fits and counts everything, as snprintf does.
struct Output {
    char* out;
    size_t size;
    size_t length = 0;

    void put(char c) {
        if (length + 1 < size) out[length] = c;
        length++;
    }
    void put(const char* text, size_t count) {
        for (size_t i = 0; i < count; i++) put(text[i]);
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; i++) put(c);
    }
};

struct Spec {
    bool left = false, zero = false, plus = false, space = false, alternate = false;
    int width = 0;
    int precision = -1;                           // -1: none given
    const FormatLengthPrefix* length = nullptr;  // none: int
};

int clampPadding(long long value) { return value > kMaxPadding ? kMaxPadding : int(value); }

// Reads the digits at *p, or takes the next argument for '*'.
long long readCount(const char*& p, va_list& args, bool& fromArgument) {
    fromArgument = *p == '*';
    if (fromArgument) {
        p++;
        return va_arg(args, int);
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    return value;
}

// Parses flags, width, precision and length; p ends on the conversion letter.
Spec readSpec(const char*& p, va_list& args) {
    Spec spec;
    for (;; p++) {
        if (*p == '-') spec.left = true;
        else if (*p == '0') spec.zero = true;
        else if (*p == '+') spec.plus = true;
        else if (*p == ' ') spec.space = true;
        else if (*p == '#') spec.alternate = true;
        else break;
    }
    bool fromArgument;
    long long width = readCount(p, args, fromArgument);
    if (width < 0) {  // a negative width from an argument means left-justified
        spec.left = true;
        width = -width;
    }
    spec.width = clampPadding(width);
    if (*p == '.') {
        p++;
        long long precision = readCount(p, args, fromArgument);
        spec.precision = precision < 0 ? -1 : precision > INT_MAX ? INT_MAX : int(precision);
    }
    spec.length = formatLengthAt(p);
    if (spec.length != nullptr) p += std::strlen(spec.length->text);
    return spec;
}

int64_t signedArgument(FormatLength length, va_list& args) {
    switch (length) {
    case FormatLength::Char: return static_cast<signed char>(va_arg(args, int));
    case FormatLength::Short: return static_cast<short>(va_arg(args, int));
    case FormatLength::Long: return va_arg(args, long);
    case FormatLength::LongLong: return va_arg(args, long long);
    case FormatLength::Size:
    case FormatLength::Difference: return va_arg(args, ptrdiff_t);
    case FormatLength::Max: return va_arg(args, intmax_t);
    default: return va_arg(args, int);
    }
}

uint64_t unsignedArgument(FormatLength length, va_list& args) {
    switch (length) {
    case FormatLength::Char: return static_cast<unsigned char>(va_arg(args, unsigned));
    case FormatLength::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
    case FormatLength::Long: return va_arg(args, unsigned long);
    case FormatLength::LongLong: return va_arg(args, unsigned long long);
    case FormatLength::Size:
    case FormatLength::Difference: return va_arg(args, size_t);
    case FormatLength::Max: return va_arg(args, uintmax_t);
    default: return va_arg(args, unsigned);
    }
}

// Pads the three parts of a conversion out to the width.
void emit(Output& output, const Spec& spec, const char* prefix, size_t prefixLength, int zeros, const char* body,
          size_t bodyLength) {
    const long long used = static_cast<long long>(prefixLength) + zeros + static_cast<long long>(bodyLength);
    int padding = used < spec.width ? int(spec.width - used) : 0;
    if (!spec.left && !spec.zero) output.repeat(' ', padding);
    output.put(prefix, prefixLength);
    if (!spec.left && spec.zero) output.repeat('0', padding);
    output.repeat('0', zeros);
    output.put(body, bodyLength);
    if (spec.left) output.repeat(' ', padding);
}

void emitInteger(Output& output, Spec spec, const FormatConversion& type, va_list& args) {
    const char conversion = type.letter;
    const FormatLength length = spec.length != nullptr ? spec.length->length : FormatLength::Int;
    bool negative = false;
    uint64_t magnitude;
    if (type.type == FormatClass::Signed) {
        const int64_t value = signedArgument(length, args);
        negative = value < 0;
        magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    } else {
        magnitude = unsignedArgument(length, args);
    }
    char digits[24];
    size_t count = 0;
    const unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
    const char* alphabet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (uint64_t rest = magnitude; rest != 0; rest /= base) digits[sizeof digits - ++count] = alphabet[rest % base];

    char prefix[2];
    size_t prefixLength = 0;
    if (negative) prefix[prefixLength++] = '-';
    else if (base == 10 && conversion != 'u' && spec.plus) prefix[prefixLength++] = '+';
    else if (base == 10 && conversion != 'u' && spec.space) prefix[prefixLength++] = ' ';
    else if (base == 16 && spec.alternate && magnitude != 0) prefix[0] = '0', prefix[1] = conversion, prefixLength = 2;

    // Without a precision a zero still shows one digit; a precision turns the
    // zero flag off and sets the least number of digits.
    int minimum = spec.precision < 0 ? 1 : clampPadding(spec.precision);
    if (spec.precision >= 0) spec.zero = false;
    const int zeros = minimum > int(count) ? minimum - int(count) : 0;
    emit(output, spec, prefix, prefixLength, zeros, digits + sizeof digits - count, count);
}

void emitString(Output& output, Spec spec, const char* text) {
    if (text == nullptr) text = "(null)";
    size_t length = 0;
    while (text[length] != 0 && (spec.precision < 0 || length < size_t(spec.precision))) length++;
    spec.zero = false;
    emit(output, spec, nullptr, 0, 0, text, length);
}

}  // namespace

int formatTextV(char* out, size_t size, const char* format, va_list args) {
    Output output{out, size};
    va_list rest;
    va_copy(rest, args);
    for (const char* p = format; *p != 0; p++) {
        if (*p != '%') {
            output.put(*p);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            output.put('%');
            continue;
        }
        Spec spec = readSpec(p, rest);
        const FormatConversion* conversion = formatConversionOf(*p, spec.length);
        if (conversion == nullptr) {
            // Not one of ours (%n among them): shown as written, nothing read.
            // An argument a '*' already took stays taken.
            if (*p == 0) p--;
            output.put(start, size_t(p - start) + 1);
            continue;
        }
        switch (conversion->type) {
        case FormatClass::Signed:
        case FormatClass::Unsigned: emitInteger(output, spec, *conversion, rest); break;
        case FormatClass::Text: emitString(output, spec, va_arg(rest, const char*)); break;
        case FormatClass::Character: {
            const char c = static_cast<char>(va_arg(rest, int));
            spec.zero = false;
            emit(output, spec, nullptr, 0, 0, &c, 1);
            break;
        }
        }
    }
    va_end(rest);
    if (size != 0) out[output.length < size ? output.length : size - 1] = 0;
    return output.length > size_t(INT_MAX) ? INT_MAX : int(output.length);
}

int formatText(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = formatTextV(out, size, format, args);
    va_end(args);
    return length;
}
