// The parts of File that need no system call: names, reports and the
// object's life. The system calls live in the backend's file.cpp.
#include "platform/file.h"

#include <cstring>

#include "driver/error_accounting.h"
#include "platform/charset.h"
#include "platform/file_table.h"
#include "platform/fs_ops.h"

File::File() {
    fileName[0] = 0;
    fileNameW[0] = 0;
}

File::~File() {
    if (isOpen()) {
        if (createdHere)
            deleteFile();
        else
            close();
    }
    // A close that failed during closeAllFiles keeps its entry; it must not
    // outlive the object.
    unregisterOpenFile(this);
}

void File::storeNames(const char* name, const wchar_t* nameW) {
    if (nameW != nullptr) {
        wideCopyN(fileNameW, nameW, 1023);
        fileNameW[1023] = 0;
    } else {
        fileNameW[0] = 0;
    }
    if (name != nullptr && *name != 0) {
        std::strncpy(fileName, name, 1023);
        fileName[1023] = 0;
    } else if (nameW == nullptr || !toNarrow(nameW, fileName, sizeof fileName)) {
        fileName[0] = 0;
    }
}

bool File::openWithReport(const char* name, const wchar_t* nameW) {
    if (open(name, nameW, false, false)) return true;
    openFailed(name != nullptr && *name != 0 ? name : fileName);
    return false;
}

bool File::createWithReport(const char* name, const wchar_t* nameW) {
    if (create(name, nameW)) return true;
    raiseError(ExitCreate);
    createFailed(fileName);
    return false;
}

bool File::deleteFile() {
    if (isOpen()) close();
    return removeFile(fileName, fileNameW);
}

bool File::setAttr(uint32_t attributes) { return setAttributes(fileName, fileNameW, attributes); }

uint8_t File::getByte() {
    uint8_t byte = 0;
    return read(&byte, 1) == 1 ? byte : 0;
}
