#pragma once
// The printf conversions the module's formatter implements, listed once. The
// formatter (platform/text_format) prints these and shows anything else as
// written without taking an argument; the translation check
// (core/format_signature) accepts these and refuses anything else. A
// conversion known to one and not the other would let a translation shift the
// arguments of its English text, so both read this table.
#include <cstring>

enum class FormatLength : unsigned char { Int, Char, Short, Long, LongLong, Size, Max, Difference };

// A length prefix goes with the integer conversions only; the kind is the
// argument it makes them take, in FormatSignature's letters.
struct FormatLengthPrefix {
    char text[4];
    FormatLength length;
    char kind;
};

// A prefix that begins another comes after it.
inline constexpr FormatLengthPrefix kFormatLengths[] = {
    {"hh", FormatLength::Char, 'i'}, {"h", FormatLength::Short, 'i'},    {"ll", FormatLength::LongLong, 'q'},
    {"l", FormatLength::Long, 'l'},  {"I64", FormatLength::LongLong, 'q'}, {"z", FormatLength::Size, 'z'},
    {"j", FormatLength::Max, 'q'},   {"t", FormatLength::Difference, 'z'},
};

enum class FormatClass : unsigned char { Signed, Unsigned, Character, Text };

struct FormatConversion {
    char letter;
    FormatClass type;
    char kind;  // the argument without a length prefix
};

inline constexpr FormatConversion kFormatConversions[] = {
    {'d', FormatClass::Signed, 'i'},   {'i', FormatClass::Signed, 'i'},    {'u', FormatClass::Unsigned, 'i'},
    {'x', FormatClass::Unsigned, 'i'}, {'X', FormatClass::Unsigned, 'i'},  {'c', FormatClass::Character, 'i'},
    {'s', FormatClass::Text, 's'},
};

// The length prefix that starts at p, or nullptr.
inline const FormatLengthPrefix* formatLengthAt(const char* p) {
    for (const FormatLengthPrefix& prefix : kFormatLengths)
        if (std::strncmp(p, prefix.text, std::strlen(prefix.text)) == 0) return &prefix;
    return nullptr;
}

// The conversion of this letter with this prefix (nullptr for none), or
// nullptr when the formatter does not implement the pair.
inline const FormatConversion* formatConversionOf(char letter, const FormatLengthPrefix* prefix) {
    for (const FormatConversion& conversion : kFormatConversions)
        if (conversion.letter == letter)
            return prefix == nullptr || conversion.type <= FormatClass::Unsigned ? &conversion : nullptr;
    return nullptr;
}
