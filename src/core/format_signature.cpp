// A printf conversion reads: %, flags, width, precision, length, conversion
// letter. The letter and the length decide the argument the callee takes off
// the list; everything before them only changes how it is printed. We accept
// what the module's formatter implements (core/format_conversions.h) and
// refuse everything else: the formatter prints any other conversion as
// written and takes no argument for it, so a translation using one would
// shift the arguments of the rest.
#include "core/format_signature.h"

#include <cstring>

#include "core/format_conversions.h"

namespace {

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
        const FormatLengthPrefix* length = formatLengthAt(p);
        if (length != nullptr) p += std::strlen(length->text);
        const FormatConversion* conversion = formatConversionOf(*p, length);
        if (conversion == nullptr) {
            ok = false;
            break;
        }
        const char kind = length != nullptr ? length->kind : conversion->kind;
        if (!add(signature, kind)) ok = false;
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
