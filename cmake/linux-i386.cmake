# 32-bit Linux build of the portable layers and their tests (g++ -m32, Debian's
# g++-multilib), run under QEMU user-mode emulation (qemu-user-static). It
# catches size_t and pointer-width faults that the 64-bit builds cannot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)

find_program(ULK_QEMU_I386 NAMES qemu-i386-static qemu-i386)
if(NOT ULK_QEMU_I386)
  message(FATAL_ERROR "qemu-i386-static not found: install the package qemu-user-static (scripts/install-deps)")
endif()
# Leak detection stops the world with ptrace, which the emulator does not
# offer: the check would hang at exit. Set here, it also covers the listing
# of the tests that ctest runs before them.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0 ${ULK_QEMU_I386})
