// The module's own memory operators and terminate handler. The library's
// versions bring exception throwing, the unwinder and a name demangler into
// the file, none of which the module uses: memory that cannot be obtained
// is the out-of-memory exit of error accounting, never an exception.
#include <cstdlib>
#include <new>

#include "core/error_accounting.h"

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
