// POSIX backend of File. Narrow names are UTF-8 on this side.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/error_accounting.h"
#include "platform/charset.h"
#include "platform/file_table.h"
#include "platform/fs_ops.h"
#include "platform/posix/system_name.h"
#include "platform/process.h"

// The unnamed last parameter is ignored here. Names that fail namesFitFile are refused with
// ENAMETOOLONG before any system call.
bool File::open(const char* name, const wchar_t* nameW, bool update, bool) {
    if (!namesFitFile(name, nameW)) {
        createdHere = false;
        errno = ENAMETOOLONG;
        return false;
    }
    char buffer[kSystemNameSize];
    // O_CLOEXEC keeps the descriptor from being inherited across exec.
    int fd = ::open(systemName(name, nameW, buffer, sizeof buffer), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    createdHere = false;
    if (fd < 0) return false;
    struct stat st {};
    // Opening a folder read-only can succeed, so a folder is closed again here and refused with
    // EISDIR.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    // The handle is stored, the names kept and the file registered only once the open has fully
    // succeeded.
    handle = fd;
    storeNames(name, nameW);
    registerOpenFile(this);
    return true;
}

File::NewFile File::createFile(const char* name, const wchar_t* nameW, bool exclusive) {
    // createdHere and the names are set before the length check, so even a refused call leaves the
    // object naming the file.
    createdHere = true;
    storeNames(name, nameW);
    if (!namesFitFile(name, nameW)) {
        errno = ENAMETOOLONG;
        return NewFile::Failed;
    }
    char buffer[kSystemNameSize];
    // With exclusive, O_EXCL fails with EEXIST on an existing name, and O_NOFOLLOW fails with
    // ELOOP on a final symbolic link. Both are answered as Taken, any other failure as Failed.
    // Without exclusive, an existing file is truncated.
    const int how = exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    int fd = ::open(systemName(name, nameW, buffer, sizeof buffer), O_RDWR | O_CREAT | O_CLOEXEC | how, 0666);
    if (fd < 0) return errno == EEXIST || errno == ELOOP ? NewFile::Taken : NewFile::Failed;
    handle = fd;
    registerOpenFile(this);
    return NewFile::Created;
}

bool File::close() {
    bool ok = true;
    if (isOpen()) {
        ok = ::close(static_cast<int>(handle)) == 0;
        // If close fails while closeAllFilesRunning holds, the file stays in the table; in every
        // other case it is removed.
        if (ok || !closeAllFilesRunning()) unregisterOpenFile(this);
        handle = kInvalidHandle;
        if (!ok && reportErrors) closeFailed(fileName);
    }
    // closures counts every call, even one on a file that was not open.
    closures++;
    return ok;
}

int64_t File::read(void* buffer, size_t count) {
    ssize_t got;
    // Reads interrupted by a signal are repeated until they return or fail for another reason.
    do {
        got = ::read(static_cast<int>(handle), buffer, count);
    } while (got < 0 && errno == EINTR);
    // Some devices and pipes refuse large single reads.
    if (got < 0 && count > 20000 && isDevice()) got = ::read(static_cast<int>(handle), buffer, 20000);
    if (got >= 0) return got;
    if (reportErrors) readFailed(fileName);
    return -1;
}

// write may store only part of the data, so the loop continues after partial writes. The return is
// the byte count written, less than count when write fails or writes nothing.
size_t File::writeOnce(const void* buffer, size_t count) {
    const char* p = static_cast<const char*>(buffer);
    size_t left = count;
    while (left > 0) {
        ssize_t put = ::write(static_cast<int>(handle), p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        p += put;
        left -= static_cast<size_t>(put);
    }
    return count - left;
}

void File::seek(int64_t position, SeekOrigin origin) {
    if (!isOpen()) return;
    // lseek cannot take a negative offset relative to the current position or the end here, so it
    // is made absolute. At position 100, -30 from Current becomes 70 from Start.
    if (position < 0 && origin != SeekOrigin::Start) {
        int64_t base = origin == SeekOrigin::Current ? tell() : length();
        position += base;
        origin = SeekOrigin::Start;
    }
    int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    if (::lseek(static_cast<int>(handle), position, whence) < 0 && reportErrors) seekFailed(fileName);
}

int64_t File::tell() {
    off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (at < 0) {
        if (reportErrors) seekFailed(fileName);
        return -1;
    }
    return at;
}

int64_t File::length() {
    struct stat st {};
    // A failed fstat reads as length 0.
    if (fstat(static_cast<int>(handle), &st) != 0) return 0;
    return st.st_size;
}

void File::setLength(int64_t size) {
    // After a successful truncation the position goes back to 0. If the seek or the truncation
    // fails, no reset follows.
    if (::lseek(static_cast<int>(handle), size, SEEK_SET) >= 0 && ftruncate(static_cast<int>(handle), size) == 0)
        seek(0);
}

bool File::truncate() {
    // The file is cut at the current position.
    off_t at = ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
    return at >= 0 && ftruncate(static_cast<int>(handle), at) == 0;
}

bool File::isDevice() {
    struct stat st {};
    // Character devices and FIFOs count as devices; regular files and folders do not.
    return fstat(static_cast<int>(handle), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

void File::setTimes(const TimeValue* modification, const TimeValue*, const TimeValue* access) {
    // POSIX has no settable creation time.
    auto spec = [](const TimeValue* time) {
        timespec value{};
        value.tv_nsec = UTIME_OMIT;
        if (time == nullptr || !time->isSet()) return value;
        const uint64_t fileTime = time->toFileTime();
        value.tv_sec = static_cast<time_t>(posixSecondsOf(fileTime));
        value.tv_nsec = static_cast<long>(posixNanosecondsOf(fileTime));
        return value;
    };
    // futimens takes the access time first, then the modification time. UTIME_OMIT leaves an unset
    // time unchanged.
    const timespec times[2] = {spec(access), spec(modification)};
    if (isOpen()) futimens(static_cast<int>(handle), times);
}

