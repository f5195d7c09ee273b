#pragma once
// The module's program: everything from the library search set-up to the
// exit code. It ends the process and never returns.
[[noreturn]] void moduleMain();
