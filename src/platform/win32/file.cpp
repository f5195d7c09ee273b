// Windows backend of File: ANSI calls, wide calls on the NT family when a
// wide name exists.
#include "platform/file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/error_accounting.h"
#include "platform/charset.h"
#include "platform/file_table.h"
#include "platform/fs_ops.h"
#include "platform/process.h"
#include "platform/win32/filetime.h"
#include "platform/win32/wide_name.h"

namespace {

// The handle field keeps the system HANDLE as an intptr_t (see open and createFile); this reverses
// that cast for each system call.
HANDLE systemHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// WideName chooses the call: with a wide form CreateFileW gets it, otherwise CreateFileA gets the
// narrow name, with a null name passed as an empty string.
HANDLE openHandle(const char* name, const wchar_t* nameW, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    const WideName wide(name, nameW);
    if (wide.get() != nullptr) return CreateFileW(wide.get(), access, share, nullptr, disposition, flags, nullptr);
    return CreateFileA(name != nullptr ? name : "", access, share, nullptr, disposition, flags, nullptr);
}

// The 64-bit position call; failure is the all-ones low part with a last error.
bool movePointer(HANDLE handle, int64_t position, DWORD method, int64_t* result = nullptr) {
    // The 64-bit position is split: the high half goes in and comes back through high. For example
    // 0x100000010 is passed as high 1 and low 0x10.
    LONG high = static_cast<LONG>(position >> 32);
    // The last error is cleared first because an all-ones low part is also a real position, such
    // as 0xFFFFFFFF, and only a set last error tells a failure apart.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(handle, static_cast<LONG>(position & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    // high goes through DWORD before widening, so a high half with its top bit set is not
    // sign-extended into the upper bits.
    if (result != nullptr) *result = static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
    return true;
}

}  // namespace

// On every failure createdHere ends false and nothing is stored or registered. The names are
// stored and the file is registered only once a handle exists.
bool File::open(const char* name, const wchar_t* nameW, bool update, bool shared) {
    if (!namesFitFile(name, nameW)) {
        createdHere = false;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Read access is always asked for. Update adds write access, and shared lets other openers
    // write while this handle is open.
    const DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
    const DWORD share = FILE_SHARE_READ | (shared ? FILE_SHARE_WRITE : 0);
    HANDLE opened = openHandle(name, nameW, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    createdHere = false;
    if (opened == INVALID_HANDLE_VALUE) return false;
    handle = reinterpret_cast<intptr_t>(opened);
    storeNames(name, nameW);
    registerOpenFile(this);
    return true;
}

// Unlike open, the names are stored and createdHere is set before anything can fail, so both hold
// even when Failed or Taken is returned.
File::NewFile File::createFile(const char* name, const wchar_t* nameW, bool exclusive) {
    createdHere = true;
    storeNames(name, nameW);
    if (!namesFitFile(name, nameW)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NewFile::Failed;
    }
    // CREATE_NEW fails on anything under the name, a link or junction too.
    HANDLE created = openHandle(name, nameW, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                exclusive ? CREATE_NEW : CREATE_ALWAYS, 0);
    // Taken is returned only when the name already exists, which can happen only with CREATE_NEW.
    // Any other error is Failed.
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::Taken : NewFile::Failed;
    }
    handle = reinterpret_cast<intptr_t>(created);
    registerOpenFile(this);
    return NewFile::Created;
}

// closures counts every call, even on a file that is not open. The handle is reset whether or not
// CloseHandle succeeds, so a second close does nothing to the system. A failed close leaves the
// file registered only while closeAllFilesRunning() is true.
bool File::close() {
    bool ok = true;
    if (isOpen()) {
        ok = CloseHandle(systemHandle(handle)) != 0;
        if (ok || !closeAllFilesRunning()) unregisterOpenFile(this);
        handle = kInvalidHandle;
        if (!ok && reportErrors) closeFailed(fileName);
    }
    closures++;
    return ok;
}

int64_t File::read(void* buffer, size_t count) {
    // One system read takes at most 4 GB - 1; larger requests read what fits.
    DWORD want = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(count);
    DWORD got = 0;
    if (ReadFile(systemHandle(handle), buffer, want, &got, nullptr)) return got;
    // Consoles and pipes may refuse large single reads.
    if (count > 20000 && isDevice() && ReadFile(systemHandle(handle), buffer, 20000, &got, nullptr)) return got;
    if (reportErrors) readFailed(fileName);
    return -1;
}

// written starts at 0, so a call that writes nothing returns 0. The result is the count the system
// reported, which may be less than count.
size_t File::writeOnce(const void* buffer, size_t count) {
    DWORD written = 0;
    WriteFile(systemHandle(handle), buffer, static_cast<DWORD>(count), &written, nullptr);
    return written;
}

void File::seek(int64_t position, SeekOrigin origin) {
    if (!isOpen()) return;
    // A negative offset from Current or End becomes an absolute one. For example, with length 100,
    // seek(-10, End) becomes seek(90, Start).
    if (position < 0 && origin != SeekOrigin::Start) {
        position += origin == SeekOrigin::Current ? tell() : length();
        origin = SeekOrigin::Start;
    }
    const DWORD method = origin == SeekOrigin::Start ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
    if (!movePointer(systemHandle(handle), position, method) && reportErrors) seekFailed(fileName);
}

int64_t File::tell() {
    int64_t position = -1;
    if (!movePointer(systemHandle(handle), 0, FILE_CURRENT, &position)) {
        if (reportErrors) seekFailed(fileName);
        return -1;
    }
    return position;
}

int64_t File::length() {
    // saved is made before the seek. The length is the position tell() reports at the end.
    SavedPosition saved(*this);
    seek(0, SeekOrigin::End);
    return tell();
}

void File::setLength(int64_t size) {
    // The pointer is moved to size and the end set there, which either cuts the file or extends
    // it. Only when both succeed is the position rewound to 0.
    if (movePointer(systemHandle(handle), size, FILE_BEGIN) && SetEndOfFile(systemHandle(handle))) seek(0);
}

// The file is cut at the current position.
bool File::truncate() { return SetEndOfFile(systemHandle(handle)) != 0; }

void File::setTimes(const TimeValue* modification, const TimeValue* creation, const TimeValue* access) {
    auto given = [](const TimeValue* time) { return time != nullptr && time->isSet(); };
    auto convert = [](const TimeValue* time) { return toFiletime(time->toFileTime()); };
    // The slots follow SetFileTime's order: creation, access, write. A time that is not given is
    // passed as nullptr, so the file keeps that time.
    FILETIME times[3] = {};
    if (given(creation)) times[0] = convert(creation);
    if (given(access)) times[1] = convert(access);
    if (given(modification)) times[2] = convert(modification);
    SetFileTime(systemHandle(handle), given(creation) ? &times[0] : nullptr, given(access) ? &times[1] : nullptr,
                given(modification) ? &times[2] : nullptr);
}

// This covers character devices such as consoles, and pipes. read uses it to decide on its smaller
// retry.
bool File::isDevice() {
    const DWORD type = GetFileType(systemHandle(handle));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

