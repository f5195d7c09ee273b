// The module's own start code, in place of the runtime's (the module links
// with -nostartfiles). The runtime's start-up parses an argument vector, sets
// the floating-point and error modes, installs a crash filter and a TLS
// directory, applies pseudo relocations and prepares exit processing: about
// 10 KB for a program that reads its command line from the system, uses no
// floating point, threads or thread-local data, imports no data (the link
// refuses auto-imports, which pseudo relocations would have to patch) and
// leaves through ExitProcess. The C library it calls is the system's
// msvcrt.dll, which sets itself up when it is loaded.
#include <cstddef>

#include "ui/module_main.h"

extern "C" {
// Set up by the linker script: a count or -1, the constructors, then zero.
extern void (*__CTOR_LIST__[])();
}

// Static destructors are never run: the module ends through ExitProcess,
// never through exit(), so there is nothing to register them for.
extern "C" int atexit(void (*)()) { return 0; }

// The system enters with the stack aligned to 4 bytes on i686; the code
// below expects the compiler's 16.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    // The static constructors, last first, as the compiler's own start code runs them.
    size_t count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) ++count;
    while (count > 0) __CTOR_LIST__[count--]();
    moduleMain();
}
