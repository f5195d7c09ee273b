// The module's own memory operators, terminate handler and printf family.
// The library's operators bring exception throwing, the unwinder and a name
// demangler into the file, none of which the module uses: memory that cannot
// be obtained is the out-of-memory exit of error accounting, never an
// exception. Its printf family brings floating point and wide-character
// conversions (about 21 KB) to a program whose texts need strings and
// integers, and it would honour %n in a translated message.
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "core/error_accounting.h"
#include "platform/text_format.h"

void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    outOfMemory();
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace __gnu_cxx {
// Replaces the handler that prints a demangled type name before aborting.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The runtime's snprintf and vsnprintf are inline wrappers that call these
// two; defining them here keeps the runtime's versions out of the link.
extern "C" int __mingw_vsnprintf(char* out, size_t size, const char* format, va_list args) {
    return formatTextV(out, size, format, args);
}

extern "C" int __mingw_snprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = formatTextV(out, size, format, args);
    va_end(args);
    return length;
}
