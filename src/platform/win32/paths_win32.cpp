// The Windows file calls take both separators; the native one is '\\'.
#include "platform/paths.h"

const char kNativeSeparator = '\\';

void toNativeSeparators(char* path) { slashesToBackslashes(path); }

void toNativeSeparators(wchar_t* path) {
    for (; *path != 0; path++)
        if (*path == L'/') *path = L'\\';
}
