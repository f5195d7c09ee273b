#pragma once
// The conversions of a printf-style text: which arguments it consumes, in
// which order. A translated message is used as a format with the arguments
// of the English text, so it is only safe when both consume the same kinds of
// argument in the same order; flags, width and precision may differ.
#include <cstddef>

// One letter per argument consumed, in order: 'i' int (also a '*' width or
// precision and %c), 'l' long, 'q' 64-bit, 'z' size, 's' narrow text.
// `%%` consumes nothing.
struct FormatSignature {
    static constexpr size_t kMaxConversions = 32;
    char kinds[kMaxConversions + 1] = {};
    size_t count = 0;
    // False for a text the module's formatter cannot take: a conversion it
    // does not implement (%n, %f, %p, %ls and positional arguments among
    // them), a lone % at the end, or more than kMaxConversions conversions.
    bool valid = true;
};

FormatSignature formatSignature(const char* text);

// True when translated may stand in for english as a format: both valid and
// consuming the same kinds of argument in the same order.
bool sameConversions(const char* english, const char* translated);
