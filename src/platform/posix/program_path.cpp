/*
 * Finds the running program's path through the /proc/self/exe link.
 */
#include <unistd.h>

#include "platform/process.h"

bool programPath(char* path, size_t size) {
    if (size == 0) return false;
    const ssize_t length = readlink("/proc/self/exe", path, size);
    // readlink adds no terminator, and a result that fills the buffer may be cut short.
    if (length <= 0 || static_cast<size_t>(length) >= size) return false;
    path[length] = 0;
    return true;
}
