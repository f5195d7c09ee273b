// The installer services on Windows: registry, shell, process and COM calls.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>

#include "platform/installer_services.h"

namespace {

constexpr char kRememberedKey[] = "Software\\Zorvex SFX";

bool copyText(const char* text, char* output, size_t capacity) {
    const size_t length = std::strlen(text);
    if (length >= capacity) return false;
    std::memcpy(output, text, length + 1);
    return true;
}

// A REG_SZ value into output, always terminated.
bool readStringValue(HKEY root, const char* key, const char* name, char* output, size_t capacity) {
    if (capacity < 2) return false;
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity - 1);
    const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(output), &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    output[size] = 0;
    return true;
}

// One SHFileOperation request: the name list ends in two NUL bytes.
bool shellDelete(const char* path) {
    char names[MAX_PATH * 4 + 2];
    const size_t length = std::strlen(path);
    if (length + 2 > sizeof names) return false;
    std::memcpy(names, path, length);
    names[length] = 0;
    names[length + 1] = 0;
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = names;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace

bool readProgramFilesFolder(char* output, size_t capacity) {
    return readStringValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                           output, capacity);
}

bool readRememberedValue(const char* name, char* output, size_t capacity) {
    return readStringValue(HKEY_CURRENT_USER, kRememberedKey, name, output, capacity);
}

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

bool currentDirectory(char* output, size_t capacity) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), output);
    return length != 0 && length < capacity;
}

bool changeDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool deleteTree(const char* path) { return shellDelete(path); }

bool moveFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool deleteAtRestart(const char* path) { return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

bool startProgram(const char* verb, const char* program, const char* parameters, bool quiet, StartedProgram& started) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
    if (quiet) info.fMask |= SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return false;
    started.process = info.hProcess;
    return true;
}

void waitForInputIdle(StartedProgram& started, unsigned timeoutMs) {
    if (started.process != nullptr) WaitForInputIdle(static_cast<HANDLE>(started.process), timeoutMs);
}

bool waitForExit(StartedProgram& started, unsigned stepMs) {
    return started.process == nullptr ||
           WaitForSingleObject(static_cast<HANDLE>(started.process), stepMs) != WAIT_TIMEOUT;
}

void dropPendingMessage() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
}

void closeProgram(StartedProgram& started) {
    if (started.process != nullptr) CloseHandle(static_cast<HANDLE>(started.process));
    started.process = nullptr;
}

void pauseMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

bool shellFolderPath(ShellFolder folder, char* output, size_t capacity) {
    static const int kFolders[] = {CSIDL_PROGRAMS, CSIDL_STARTMENU, CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY};
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, kFolders[folder], &items) != S_OK || items == nullptr) return false;
    char path[MAX_PATH];
    const bool found = SHGetPathFromIDListA(items, path) != 0;
    CoTaskMemFree(items);
    return found && path[0] != 0 && copyText(path, output, capacity);
}

void notifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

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
        if (MultiByteToWideChar(CP_ACP, 0, link.linkFile, -1, name, MAX_PATH) != 0)
            saved = SUCCEEDED(file->Save(name, TRUE));
        file->Release();
    }
    shellLink->Release();
    OleUninitialize();
    return saved;
}
