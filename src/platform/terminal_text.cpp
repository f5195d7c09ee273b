// Formatting for writeText; the writing itself is the backend's.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/terminal.h"

void printText(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a copy is kept for the second pass.
    va_copy(again, args);
    // A null buffer of size 0 only measures the length.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        // The extra byte holds vsnprintf's terminator, and resize then drops it.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
        writeText(stream, text.c_str());
    }
    va_end(again);
}
