// The process-wide table of open files and the saved-position helper; the
// system calls themselves live in the backend's file.cpp.
#include "platform/file_table.h"

#include <cstring>

#include "platform/charset.h"

namespace {
File* openFiles[kOpenFileTableSize] = {};
bool closingAll = false;
}  // namespace

void registerOpenFile(File* file) {
    for (auto& slot : openFiles)
        if (slot == nullptr) {
            slot = file;
            return;
        }
    // A full table leaves the file unregistered.
}

void unregisterOpenFile(File* file) {
    for (auto& slot : openFiles)
        if (slot == file) slot = nullptr;
}

bool closeAllFilesRunning() { return closingAll; }

bool closeAllFiles() {
    closingAll = true;
    bool allClosed = true;
    for (auto& slot : openFiles) {
        if (slot == nullptr) continue;
        File* file = slot;
        file->reportErrors = false;
        bool done = file->createdHere ? file->deleteFile() : file->close();
        if (done)
            slot = nullptr;
        else
            allClosed = false;
    }
    closingAll = false;
    return allClosed;
}

SavedPosition::SavedPosition(File& file) : file(file), position(file.tell()), closures(file.closureCount()) {}

SavedPosition::~SavedPosition() {
    if (file.closureCount() == closures) file.seek(position);
}

bool namesFitFile(const char* name, const wchar_t* nameW) {
    return (name == nullptr || strnlen(name, 1024) < 1024) && (nameW == nullptr || wideLength(nameW) < 1024);
}
