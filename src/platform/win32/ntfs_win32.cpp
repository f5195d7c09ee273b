// Windows backend of the NTFS extras: privileges of the process token,
// SetFileSecurity, and the raw times of a file.
#include <windows.h>

#include "platform/fs_ops.h"
#include "platform/ntfs_access.h"
#include "platform/win32/filetime.h"

namespace {

bool useWide(const wchar_t* nameW) { return isNtSystem() && nameW != nullptr && *nameW != 0; }

}  // namespace

bool NtfsAccess::available() { return isNtSystem(); }

bool NtfsAccess::enablePrivilege(const char* privilege) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES wanted = {};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool held = false;
    if (LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid)) {
        // The call succeeds also when the token lacks the privilege; only a
        // last error of 0 afterwards says it was really assigned.
        SetLastError(NO_ERROR);
        held = AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == NO_ERROR;
    }
    CloseHandle(token);
    return held;
}

bool NtfsAccess::setSecurity(const char* name, const wchar_t* nameW, uint32_t information, const uint8_t* descriptor,
                             size_t) {
    auto* data = const_cast<uint8_t*>(descriptor);
    if (useWide(nameW)) return SetFileSecurityW(nameW, information, data) != 0;
    return SetFileSecurityA(name, information, data) != 0;
}

void NtfsAccess::restoreTimes(const char* name, const wchar_t* nameW, uint64_t creation, uint64_t access,
                              uint64_t write) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file = useWide(nameW)
                      ? CreateFileW(nameW, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)
                      : CreateFileA(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const FILETIME times[3] = {toFiletime(creation), toFiletime(access), toFiletime(write)};
    SetFileTime(file, &times[0], &times[1], &times[2]);
    CloseHandle(file);
}
