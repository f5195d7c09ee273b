// Windows: a file's descriptor through GetFileSecurity and its streams
// through the stream search of Windows Vista and later, looked up at run
// time so that the programs still start on older systems.
#include <windows.h>

#include <cwchar>

#include "platform/charset.h"
#include "platform/ntfs_source.h"

namespace {

// The stream search's record (standard information level).
struct StreamRecord {
    LARGE_INTEGER size;
    WCHAR name[MAX_PATH + 36];
};
using FindFirstStream = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStream = BOOL(WINAPI*)(HANDLE, void*);

bool widePath(const char* path, wchar_t* out, size_t capacity) { return toWide(path, out, capacity); }

}  // namespace

bool readFileSecurity(const char* path, GrowArray<uint8_t>& descriptor) {
    wchar_t name[1024];
    if (!widePath(path, name, 1024)) return false;
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                        DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(name, wanted, nullptr, 0, &needed);
    if (needed == 0) return false;
    descriptor.resize(needed);
    if (!GetFileSecurityW(name, wanted, descriptor.data(), needed, &needed)) return false;
    descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
    return true;
}

void listFileStreams(const char* path, StreamVisitor visit, void* context) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    auto findFirst = reinterpret_cast<FindFirstStream>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstStreamW")));
    auto findNext = reinterpret_cast<FindNextStream>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextStreamW")));
    wchar_t name[1024];
    if (findFirst == nullptr || findNext == nullptr || !widePath(path, name, 1024)) return;
    StreamRecord record;
    HANDLE search = findFirst(name, 0, &record, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // ":name:$DATA"; the main stream is "::$DATA".
        wchar_t* stream = record.name[0] == L':' ? record.name + 1 : record.name;
        wchar_t* type = std::wcschr(stream, L':');
        if (type == nullptr || std::wcscmp(type, L":$DATA") != 0 || type == stream) continue;
        *type = 0;
        visit(context, stream);
    } while (findNext(search, &record));
    FindClose(search);
}
