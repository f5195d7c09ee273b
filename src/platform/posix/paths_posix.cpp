// On POSIX the file calls separate components with '/'; archived names use
// '\\', which a POSIX file name could otherwise carry literally.
#include "platform/paths.h"

const char kNativeSeparator = '/';

void toNativeSeparators(char* path) {
    for (; *path != 0; path++)
        if (*path == '\\') *path = '/';
}

void toNativeSeparators(wchar_t* path) {
    for (; *path != 0; path++)
        if (*path == '\\') *path = '/';
}
