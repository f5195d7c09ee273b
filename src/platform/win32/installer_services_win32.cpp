// The installer services on Windows: registry, shell, process and COM calls.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "platform/folder_security.h"
#include "platform/installer_services.h"

namespace {

// This key under HKEY_CURRENT_USER holds every value read, written and deleted by the
// remembered-value calls.
constexpr char kRememberedKey[] = "Software\\Zorvex SFX";

// When the text does not fit, output is left untouched and the result is false. For example, with
// capacity 5, "abcd" fits and "abcde" does not.
bool copyText(const char* text, char* output, size_t capacity) {
    const size_t length = std::strlen(text);
    if (length >= capacity) return false;
    std::memcpy(output, text, length + 1);
    return true;
}

// A REG_SZ value into output, always terminated; view may pick the
// registry's 64-bit view (KEY_WOW64_64KEY).
bool readStringValue(HKEY root, const char* key, const char* name, char* output, size_t capacity, REGSAM view = 0) {
    // One byte is held back so the terminator always fits. For example, with capacity 10, at most
    // 9 bytes are read, and output[size] is set to 0 after them. A value of any type other than
    // REG_SZ fails.
    if (capacity < 2) return false;
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity - 1);
    const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(output), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    output[size] = 0;
    return true;
}

// The tree below path, a buffer of kTreePathCapacity units that the walk
// extends and restores. The attributes are read before anything else: a
// reparse point (symbolic link, junction, mount point) is removed as what it
// is (a folder link with RemoveDirectory, a file link with DeleteFile; a
// folder link that only DeleteFile removes is a file system's own link seen
// as one) and never entered, and its attributes are left as they are.
constexpr size_t kTreePathCapacity = 32768;
// A folder deeper than this is left in place and makes the removal report failure.
constexpr int kMaxTreeDepth = 256;  // deeper trees are left rather than walked on the stack

// path holds length units. The walk writes "\*" after them, then each child's name, and puts the
// terminator back before removing the folder itself.
bool removeTreeAt(wchar_t* path, size_t length, int depth) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder link is tried with RemoveDirectoryW first, then DeleteFileW.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return (folder ? RemoveDirectoryW(path) || DeleteFileW(path) : DeleteFileW(path)) != 0;
    // Read-only is lifted first because a read-only entry is not deleted. The attribute is cleared
    // even when the removal later fails.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!folder) return DeleteFileW(path) != 0;
    // The three units are for "\*" and the terminator.
    if (depth > kMaxTreeDepth || length + 3 > kTreePathCapacity) return false;
    bool removed = true;
    path[length] = L'\\';
    path[length + 1] = L'*';
    path[length + 2] = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const wchar_t* name = found.cFileName;
            // "." and ".." are skipped, since walking them would reach the folder itself or its
            // parent.
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
            const size_t nameLength = lstrlenW(name);
            // A child whose path would not fit is skipped and marks the walk failed. The folder
            // then stays non-empty, and its own removal fails.
            if (length + 1 + nameLength >= kTreePathCapacity) {
                removed = false;
                continue;
            }
            std::memcpy(path + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
            // A failed child does not stop the walk, so as much as possible is removed.
            removed &= removeTreeAt(path, length + 1 + nameLength, depth + 1);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    path[length] = 0;
    // RemoveDirectoryW runs even after a child failed, and the result is true only if it succeeds
    // and every child was removed.
    return RemoveDirectoryW(path) != 0 && removed;
}

}  // namespace

// This reads from the default registry view, unlike the uninstall entries.
bool readProgramFilesFolder(char* output, size_t capacity) {
    return readStringValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                           output, capacity);
}

bool readRememberedValue(const char* name, char* output, size_t capacity) {
    return readStringValue(HKEY_CURRENT_USER, kRememberedKey, name, output, capacity);
}

// The key is created when missing. The stored size includes the terminator.
bool writeRememberedValue(const char* name, const char* data) {
    HKEY handle;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &handle, &disposition) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                       static_cast<DWORD>(std::strlen(data) + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// This fails when the key or the value does not exist.
bool deleteRememberedValue(const char* name) {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return false;
    const LONG result = RegDeleteValueA(handle, name);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

namespace {

// The trailing backslash lets the id be appended directly.
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The entry's key name; false when it does not fit.
bool entryKeyName(const char* id, char* key, size_t capacity) {
    if (std::strlen(kUninstallKey) + std::strlen(id) >= capacity) return false;
    std::strcpy(key, kUninstallKey);
    std::strcat(key, id);
    return true;
}

HKEY entryRoot(bool machine) { return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

// The key is created in the 64-bit view. A value with text is written as REG_SZ, and any other
// value as a REG_DWORD of number. A failed value does not stop the rest, and the result is true
// only if all were written.
bool writeUninstallEntry(bool machine, const char* id, const EntryValue* values, size_t count) {
    char key[256];
    HKEY handle;
    DWORD disposition;
    if (!entryKeyName(id, key, sizeof key) ||
        RegCreateKeyExA(entryRoot(machine), key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_WOW64_64KEY,
                        nullptr, &handle, &disposition) != ERROR_SUCCESS)
        return false;
    bool written = true;
    for (size_t i = 0; i < count; i++) {
        const EntryValue& value = values[i];
        const DWORD number = value.number;
        const LONG result =
            value.text != nullptr
                ? RegSetValueExA(handle, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                                 static_cast<DWORD>(std::strlen(value.text) + 1))
                : RegSetValueExA(handle, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        written = written && result == ERROR_SUCCESS;
    }
    RegCloseKey(handle);
    return written;
}

bool readUninstallEntry(bool machine, const char* id, const char* name, char* output, size_t capacity) {
    char key[256];
    return entryKeyName(id, key, sizeof key) &&
           readStringValue(entryRoot(machine), key, name, output, capacity, KEY_WOW64_64KEY);
}

// The key is deleted from its parent opened in the same 64-bit view that writeUninstallEntry
// writes to.
bool deleteUninstallEntry(bool machine, const char* id) {
    char key[256];
    if (!entryKeyName(id, key, sizeof key)) return false;
    // RegDeleteKeyEx (which takes the view) is missing before XP x64: the
    // parent is opened in the 64-bit view and the entry deleted below it.
    HKEY parent;
    if (RegOpenKeyExA(entryRoot(machine), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_WRITE | KEY_WOW64_64KEY, &parent) != ERROR_SUCCESS)
        return false;
    const LONG result = RegDeleteKeyA(parent, id);
    RegCloseKey(parent);
    return result == ERROR_SUCCESS;
}

// The text is eight zero-padded digits, four for the year, then two each for month and day, so
// output needs 9 bytes.
void localDateText(char* output) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wsprintfA(output, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
}

// The folder buffer leaves 32 bytes beyond MAX_PATH for the numbered suffix. The names 0 to 999
// are tried in the temp folder, and a name taken moves on to the next one. Any other failure ends
// the call.
bool startCopyOfProgram(const char* program, const char* arguments) {
    char folder[MAX_PATH + 32];
    if (!systemTempFolder(folder, MAX_PATH)) return false;
    const size_t length = std::strlen(folder);
    bool made = false;
    for (unsigned n = 0; n < 1000 && !made; n++) {
        wsprintfA(folder + length, "UlkRemove%u", n);
        const FreshFolder fresh = createFreshFolder(folder, false);
        if (fresh == FreshFolder::Failed) return false;
        made = fresh == FreshFolder::Created;
    }
    if (!made) return false;
    char copy[MAX_PATH + 48];
    wsprintfA(copy, "%s\\uninstall.exe", folder);
    // TRUE refuses to overwrite, although the folder was just created empty.
    if (!CopyFileA(program, copy, TRUE)) return false;
    StartedProgram started;
    // The copy is started quietly with its own folder as working folder, and the handle is closed
    // at once without waiting.
    if (!startProgram(nullptr, copy, arguments, folder, true, started)) return false;
    closeProgram(started);
    return true;
}

// A length of capacity - 1 or more is refused, which keeps room for an added backslash and the
// terminator. It also rejects the larger size the system returns when the buffer is too small. For
// example, with capacity 260, at most 258 characters are accepted.
bool systemTempFolder(char* output, size_t capacity) {
    if (capacity < 2) return false;
    const DWORD length = GetTempPathA(static_cast<DWORD>(capacity - 1), output);
    if (length == 0 || length >= capacity - 1) return false;
    if (output[length - 1] != '\\') {
        output[length] = '\\';
        output[length + 1] = 0;
    }
    return true;
}

namespace {

// A well-known group or account of the system: SYSTEM or the administrators.
PSID wellKnownSid(DWORD rid, bool builtinGroup) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    const bool made = builtinGroup ? AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0,
                                                              0, 0, 0, 0, 0, &sid)
                                   : AllocateAndInitializeSid(&ntAuthority, 1, rid, 0, 0, 0, 0, 0, 0, 0, &sid);
    return made ? sid : nullptr;
}

// Creates the folder with the descriptor that lets only the administrators
// and SYSTEM in (platform/folder_security.h says why).
BOOL createAdminOnlyFolder(const char* path) {
    // The buffer is aligned for the descriptor structure. A zero size from
    // adminOnlyFolderDescriptor means no descriptor, and then no folder is created.
    alignas(4) BYTE descriptor[kAdminOnlyDescriptorSize];
    if (adminOnlyFolderDescriptor(descriptor, sizeof descriptor) == 0) return FALSE;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    return CreateDirectoryA(path, &attributes);
}

}  // namespace

// The result tells apart a fresh folder, a name already in use, and a failure.
FreshFolder createFreshFolder(const char* path, bool administratorsOnly) {
    const BOOL created = administratorsOnly ? createAdminOnlyFolder(path) : CreateDirectoryA(path, nullptr);
    if (created) return FreshFolder::Created;
    const DWORD error = GetLastError();
    // An entry of another user that this one may not even see counts as taken.
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED
               ? FreshFolder::NameTaken
               : FreshFolder::Failed;
}

// With a null token, CheckTokenMembership checks the calling thread's token. A failed check counts
// as not a member.
bool processIsElevated() {
    PSID administrators = wellKnownSid(DOMAIN_ALIAS_RID_ADMINS, true);
    if (administrators == nullptr) return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

// When the buffer is too small, GetCurrentDirectoryA returns the size it needs, so only a length
// below capacity means the path was written.
bool currentDirectory(char* output, size_t capacity) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), output);
    return length != 0 && length < capacity;
}

bool changeDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// The 32768-unit walk buffer is allocated on the heap rather than the stack. Trailing separators
// are stripped down to no fewer than three units, so "C:\a\" becomes "C:\a" while "C:\" keeps its
// backslash.
bool deleteTree(const char* path) {
    auto* walked = static_cast<wchar_t*>(std::malloc(kTreePathCapacity * sizeof(wchar_t)));
    if (walked == nullptr) return false;
    bool removed = false;
    if (toWide(path, walked, kTreePathCapacity)) {
        size_t length = lstrlenW(walked);
        while (length > 3 && (walked[length - 1] == L'\\' || walked[length - 1] == L'/')) walked[--length] = 0;
        removed = removeTreeAt(walked, length, 0);
    }
    std::free(walked);
    return removed;
}

bool moveFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

// A null target with MOVEFILE_DELAY_UNTIL_REBOOT schedules the file for deletion at the next
// restart.
bool deleteAtRestart(const char* path) { return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

// A length of capacity or more is the size needed, so it counts as failure.
bool systemFolder(char* output, size_t capacity) {
    const UINT length = GetSystemDirectoryA(output, static_cast<UINT>(capacity));
    return length != 0 && length < capacity;
}

// SEE_MASK_NOCLOSEPROCESS returns the process handle, which may be null when no new process was
// started. closeProgram releases it.
bool startProgram(const char* verb, const char* program, const char* parameters, const char* workingFolder,
                  bool quiet, StartedProgram& started) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
    if (quiet) info.fMask |= SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = workingFolder;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return false;
    started.process = info.hProcess;
    return true;
}

void waitForInputIdle(StartedProgram& started, unsigned timeoutMs) {
    if (started.process != nullptr) WaitForInputIdle(static_cast<HANDLE>(started.process), timeoutMs);
}

// The result is true when there is no process, or when the wait ends for any reason other than a
// timeout. This lets callers poll in steps of stepMs.
bool waitForExit(StartedProgram& started, unsigned stepMs) {
    return started.process == nullptr ||
           WaitForSingleObject(static_cast<HANDLE>(started.process), stepMs) != WAIT_TIMEOUT;
}

// At most one message is removed from the calling thread's queue.
void dropPendingMessage() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
}

void closeProgram(StartedProgram& started) {
    if (started.process != nullptr) CloseHandle(static_cast<HANDLE>(started.process));
    started.process = nullptr;
}

void pauseMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

// folder is used directly as an index into the four-entry table, so its value must be 0 to 3.
bool shellFolderPath(ShellFolder folder, char* output, size_t capacity) {
    static const int kFolders[] = {CSIDL_PROGRAMS, CSIDL_STARTMENU, CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY};
    LPITEMIDLIST items = nullptr;
    // The item list is freed with CoTaskMemFree whether or not the path lookup succeeds.
    if (SHGetSpecialFolderLocation(nullptr, kFolders[folder], &items) != S_OK || items == nullptr) return false;
    char path[MAX_PATH];
    const bool found = SHGetPathFromIDListA(items, path) != 0;
    CoTaskMemFree(items);
    // An empty path counts as failure, as does a path that does not fit output.
    return found && path[0] != 0 && copyText(path, output, capacity);
}

void notifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

// OLE is initialised and uninitialised within each call. Only target and linkFile are required,
// and the description defaults to empty text.
bool saveShellLink(const ShellLinkFields& link) {
    if (FAILED(OleInitialize(nullptr))) return false;
    IShellLinkA* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&shellLink)))) {
        OleUninitialize();
        return false;
    }
    shellLink->SetPath(link.target);
    shellLink->SetDescription(link.description != nullptr ? link.description : "");
    if (link.iconFile != nullptr) shellLink->SetIconLocation(link.iconFile, 0);
    if (link.arguments != nullptr) shellLink->SetArguments(link.arguments);
    if (link.workingFolder != nullptr) shellLink->SetWorkingDirectory(link.workingFolder);
    bool saved = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t name[MAX_PATH];
        // The link file name is converted with the ANSI code page into a MAX_PATH buffer. If the
        // conversion fails nothing is saved, and the result is false.
        if (MultiByteToWideChar(CP_ACP, 0, link.linkFile, -1, name, MAX_PATH) != 0)
            saved = SUCCEEDED(file->Save(name, TRUE));
        file->Release();
    }
    shellLink->Release();
    OleUninitialize();
    return saved;
}
