#include "platform/process.h"

#include <windows.h>

#include "platform/clock.h"

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

uint32_t lastSystemError() { return GetLastError(); }
void setLastSystemError(uint32_t value) { SetLastError(value); }

uint32_t tickCountMs() { return GetTickCount(); }
