// Reads an installer's brand back through the system, as Explorer and the
// file's properties do, for the end-to-end tests under Wine. Prints, one per
// line (UTF-8):
//   group NAME             every icon group (EnumResourceNames)
//   icon WxH               every image of group 100 that LoadImage loads at its size
//   version KEY=VALUE      the version strings (GetFileVersionInfoW, VerQueryValueW)
//   fixed a.b.c.d a.b.c.d  file and product version of the fixed file info
//   level LEVEL            the manifest's requested execution level
//   picture WxH            bitmap 101 as LoadImage loads it
//   pixel X,Y RRGGBB       its top-left, top-right, bottom-left and middle pixels
// Usage: resource_probe FILE. Exit code 0, or 1 when the file cannot be loaded.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The first call only measures the size. With length -1, the terminator is counted and converted
// too, and pop_back removes it. A failed conversion gives an empty string.
std::string utf8(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// Called by EnumResourceNamesW for each name. A name is either an integer id or a string, and
// IS_INTRESOURCE tells which. Returning TRUE keeps the enumeration going.
BOOL CALLBACK printGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR) {
    if (IS_INTRESOURCE(name)) std::printf("group %u\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    else std::printf("group %s\n", utf8(name).c_str());
    return TRUE;
}

#pragma pack(push, 2)
// One entry of an icon group. Packing to 2 keeps it at 14 bytes, with bytes at offset 8 and id at
// 12, as the loop's stride assumes.
struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// 14 is the icon-group resource type. Group 100 has a 6-byte header whose entry count sits at
// offset 4, and 14-byte entries follow it.
void printIcons(HMODULE module) {
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), printGroup, 0);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14));
    if (found == nullptr) return;
    const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    for (WORD i = 0; i < count; i++) {
        const GroupEntry* entry = reinterpret_cast<const GroupEntry*>(group + 6 + 14 * i);
        // A width or height byte of 0 stands for 256.
        const int width = entry->width == 0 ? 256 : entry->width, height = entry->height == 0 ? 256 : entry->height;
        // Loading by group id lets LoadImage choose the image for the requested size. A size is
        // printed only when the bitmap that comes back is exactly that wide.
        HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(100), IMAGE_ICON, width, height, 0);
        if (icon == nullptr) continue;
        ICONINFO info{};
        BITMAP bitmap{};
        if (GetIconInfo(static_cast<HICON>(icon), &info)) {
            // Monochrome icons have no color bitmap, so the mask gives the size instead.
            // GetIconInfo hands back bitmaps the caller must delete.
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
        if (bitmap.bmWidth == width) std::printf("icon %dx%d\n", width, height);
        DestroyIcon(static_cast<HICON>(icon));
    }
}

// Reads the version data from the file path, not from the loaded module.
void printVersion(const wchar_t* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return;
    const wchar_t* keys[] = {L"ProductName",    L"CompanyName",    L"FileDescription", L"FileVersion",
                             L"ProductVersion", L"LegalCopyright", L"OriginalFilename"};
    for (const wchar_t* key : keys) {
        // Only this one string block is queried. A file whose strings sit under another language
        // or code page prints no version lines.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
            std::printf("version %s=%s\n", utf8(key).c_str(), utf8(value).c_str());
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\\" returns the fixed info. Each version is two DWORDs, split here into high
    // and low words.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
        std::printf("fixed %u.%u.%u.%u %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                    LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                    LOWORD(fixed->dwProductVersionLS));
}

// 24 is the manifest resource type, and 1 is its id. The text is copied with its resource size,
// because the resource is not NUL-terminated.
void printLevel(HMODULE module) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr) return;
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string manifest(text, SizeofResource(module, found));
    const size_t element = manifest.find("requestedExecutionLevel");
    // If the element is missing, the search starts at the end, finds nothing, and no level line is
    // printed.
    const size_t level = manifest.find("level=", element == std::string::npos ? manifest.size() : element);
    if (level == std::string::npos) return;
    // The character after "level=" is the opening quote, and end is the next matching quote. For
    // level="asInvoker", asInvoker is printed.
    const size_t end = manifest.find(manifest[level + 6], level + 7);
    std::printf("level %s\n", manifest.substr(level + 7, end - level - 7).c_str());
}

void printPicture(HMODULE module) {
    HBITMAP picture =
        static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (picture == nullptr) return;
    BITMAP info{};
    GetObjectW(picture, sizeof info, &info);
    std::printf("picture %ldx%ld\n", static_cast<long>(info.bmWidth), static_cast<long>(info.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    // Samples the top-left, top-right, bottom-left and middle pixels.
    const POINT points[] = {{0, 0}, {info.bmWidth - 1, 0}, {0, info.bmHeight - 1}, {info.bmWidth / 2, info.bmHeight / 2}};
    for (const POINT& p : points) {
        const COLORREF c = GetPixel(dc, p.x, p.y);
        std::printf("pixel %ld,%ld %02X%02X%02X\n", static_cast<long>(p.x), static_cast<long>(p.y), GetRValue(c),
                    GetGValue(c), GetBValue(c));
    }
    // The old object is selected back before the DC and bitmap are deleted, because a bitmap still
    // selected into a DC should not be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A wrong argument count prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource_probe FILE\n");
        return 2;
    }
    // Loading as a data file and image resource maps the file for its resources without running
    // any of its code.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::fprintf(stderr, "resource_probe: cannot load the file (error %lu)\n", GetLastError());
        return 1;
    }
    printIcons(module);
    printLevel(module);
    printPicture(module);
    FreeLibrary(module);
    // Version data is read from the path, so it does not need the module that was just freed.
    printVersion(argv[1]);
    return 0;
}
