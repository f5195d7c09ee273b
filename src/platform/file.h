#pragma once
// File: the one way the program reads and writes files. Failed reads, writes,
// seeks and closes become the messages and exit codes of error accounting
// while reportErrors is set. Every open file is listed in a process-wide table
// so that a fatal exit can close them all and delete the ones this run made.
#include <cstddef>
#include <cstdint>

#include "platform/time_value.h"

enum class SeekOrigin { Start, Current, End };

class File {
public:
    File();
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open(const char* name, const wchar_t* nameW, bool update = false, bool shared = false);
    bool openWithReport(const char* name, const wchar_t* nameW);
    bool create(const char* name, const wchar_t* nameW);
    // Creates the file only when nothing stands under the name, not even a
    // link (which is never followed): for temporaries, whose names others
    // can predict. Taken tells the caller to try another name.
    enum class NewFile { Created, Taken, Failed };
    NewFile createNew(const char* name, const wchar_t* nameW);
    bool createWithReport(const char* name, const wchar_t* nameW);
    bool close();
    bool deleteFile();

    // Bytes read (0 at the end), or -1 when the read failed and errors are not reported.
    int64_t read(void* buffer, size_t count);
    void write(const void* buffer, size_t count);
    void seek(int64_t position, SeekOrigin origin = SeekOrigin::Start);
    int64_t tell();
    int64_t length();
    void setLength(int64_t size);
    bool truncate();
    void setTimes(const TimeValue* modification, const TimeValue* creation, const TimeValue* access);
    bool isDevice();
    uint8_t getByte();

    bool isOpen() const { return handle != kInvalidHandle; }
    const char* name() const { return fileName; }
    const wchar_t* nameW() const { return fileNameW; }
    int closureCount() const { return closures; }

    bool createdHere = false;
    bool reportErrors = true;

    static constexpr intptr_t kInvalidHandle = -1;

protected:
    intptr_t handle = kInvalidHandle;
    char fileName[1024];
    wchar_t fileNameW[1024];
    int closures = 0;

private:
    void storeNames(const char* name, const wchar_t* nameW);
    // One attempt at the whole buffer (the backend's): the bytes written.
    size_t writeOnce(const void* buffer, size_t count);
    NewFile createFile(const char* name, const wchar_t* nameW, bool exclusive);
    friend bool closeAllFiles();
};

// Closes every registered file; files created in this run are deleted.
bool closeAllFiles();

// Remembers a file's position and returns to it on release, unless the file
// was closed in between.
class SavedPosition {
public:
    explicit SavedPosition(File& file);
    ~SavedPosition();
    SavedPosition(const SavedPosition&) = delete;
    SavedPosition& operator=(const SavedPosition&) = delete;

private:
    File& file;
    int64_t position;
    int closures;
};
