// The parts of File that need no system call: names, reports and the
// object's life. The system calls live in the backend's file.cpp.
#include "platform/file.h"

#include <cstdio>
#include <cstring>

#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "platform/charset.h"
#include "platform/file_table.h"
#include "platform/fs_ops.h"
#include "platform/process.h"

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

// The backends' createFile does the work: create truncates what is there,
// createNew refuses it (and a link standing in its place).
bool File::create(const char* name, const wchar_t* nameW) { return createFile(name, nameW, false) == NewFile::Created; }

File::NewFile File::createNew(const char* name, const wchar_t* nameW) { return createFile(name, nameW, true); }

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


// A failed write asks the user whether to retry; a partial write is undone
// first so that the whole buffer lands once. Without a retry the run ends
// with the write error.
void File::write(const void* buffer, size_t count) {
    if (count == 0) return;
    for (;;) {
        const size_t written = writeOnce(buffer, count);
        if (written == count || !reportErrors) return;
        char message[2048];
        std::snprintf(message, sizeof message, loadText(MsgWriteError), fileName);
        bool retry;
        {
            SavedLastError keep;
            retry = userServices().askWriteRetry(message);
        }
        if (!retry) writeFailed(fileName);
        if (written > 0) seek(-static_cast<int64_t>(written), SeekOrigin::Current);
    }
}

uint8_t File::getByte() {
    uint8_t byte = 0;
    return read(&byte, 1) == 1 ? byte : 0;
}
