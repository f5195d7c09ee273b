/*
 * Loads a message table from the message block of a file, reading it through a callback that seeks
 * before each read. Any failure to build the path or open the file returns without loading
 * anything.
 */
#include "driver/message_file.h"

#include <cstring>

#include "platform/file.h"
#include "platform/paths.h"

namespace {

int64_t readFile(void* source, int64_t offset, uint8_t* buffer, size_t count) {
    File& file = *static_cast<File*>(source);
    file.seek(offset);
    return file.read(buffer, count);
}

}  // namespace

void loadMessageBlock(MessageTable& table, const char* fileName, const char* modulePath, const wchar_t* fileNameW) {
    char path[1024];
    const char* name = fileName;
    const wchar_t* nameW = fileNameW;
    // A name with no folder part is joined to the folder of modulePath, and the wide name is
    // dropped because it no longer matches the built path. The function gives up when modulePath
    // has no folder or the joined path would need 1024 bytes or more.
    if (namePart(fileName) == fileName) {
        if (namePart(modulePath) == modulePath || std::strlen(modulePath) >= sizeof path) return;
        folderPart(modulePath, path);
        const size_t folderLength = std::strlen(path);
        if (folderLength + std::strlen(fileName) >= sizeof path) return;
        std::memcpy(path + folderLength, fileName, std::strlen(fileName) + 1);
        name = path;
        nameW = nullptr;
    }
    File file;
    file.reportErrors = false;
    if (!file.open(name, nameW)) return;
    loadMessageBlockFrom(table, readFile, &file);
}
