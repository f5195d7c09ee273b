// The parts of FileFinder that need no system call; the search itself lives
// in the backend's fs_ops file.
#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"

FileFinder::FileFinder() {
    mask[0] = 0;
    maskW[0] = 0;
}

FileFinder::~FileFinder() { closeSearch(); }

void FileFinder::setMask(const char* newMask, const wchar_t* newMaskW) {
    closeSearch();
    std::strncpy(mask, newMask, sizeof mask - 1);
    mask[sizeof mask - 1] = 0;
    if (newMaskW != nullptr && *newMaskW != 0) {
        wideCopyN(maskW, newMaskW, 1023);
        maskW[1023] = 0;
    } else if (!toWide(mask, maskW, 1024)) {
        maskW[0] = 0;
    }
    firstCall = true;
}
