// %NAME% expansion by the system.
#include <windows.h>

#include "platform/environment.h"

bool expandEnvironment(const char* source, char* output, size_t capacity) {
    if (capacity == 0) return false;
    const DWORD needed = ExpandEnvironmentStringsA(source, output, static_cast<DWORD>(capacity));
    // The count includes the terminator; 0 is a failure of the call itself.
    if (needed == 0 || needed > capacity) {
        output[0] = 0;
        return false;
    }
    return true;
}
