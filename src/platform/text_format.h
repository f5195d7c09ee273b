#pragma once
// A small printf-style formatter with the C99 snprintf contract: it writes at
// most size - 1 characters and a terminator (none when size is 0) and returns
// the length the whole text would have.
//
// It knows the conversions the installer's code and its message texts use,
// which core/format_conversions.h lists for it and for the translation check:
// d i u x X c s and %%, the flags - 0 + space #, widths and precisions given
// as digits or *, and the length modifiers hh h l ll z j t and I64 on the
// integer conversions. Anything else is copied to the output as it stands and
// takes no argument; %n in particular never writes anywhere, whatever text a
// translated message holds.
#include <cstdarg>
#include <cstddef>

int formatTextV(char* out, size_t size, const char* format, va_list args);
int formatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
