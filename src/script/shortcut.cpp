// Shortcut: a shell link in a special folder to a file of the destination.
#include <cctype>
#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "platform/paths.h"
#include "platform/safe_path.h"
#include "script/installer_actions.h"
#include "script/script_line.h"

namespace {

constexpr size_t kPathCapacity = 1024;

ShellFolder folderOfPlace(const char* place) {
    switch (std::toupper(static_cast<unsigned char>(place[0]))) {
    case 'P': return FolderPrograms;
    case 'S': return FolderStartMenu;
    case 'T': return FolderStartup;
    default: return FolderDesktop;
    }
}

// Splits p2 into target and arguments: a quoted target ends at its closing
// quote; otherwise p2 is the target when it exists, else it is cut at the
// last blank or '/' before which an existing file or folder is named.
void splitTarget(const char* p2, char* target, char* arguments) {
    arguments[0] = 0;
    if (p2[0] == '"') {
        std::strcpy(target, p2 + 1);
        char* closing = target[0] != 0 ? findCharacter(nextCharacter(target), '"') : nullptr;
        if (closing != nullptr) {
            std::strcpy(arguments, closing + 1);
            *closing = 0;
        }
        return;
    }
    std::strcpy(target, p2);
    if (pathExists(p2, nullptr)) return;
    char prefix[kScriptLineCapacity];
    const char* cut = nullptr;
    for (const char* p = p2; *p != 0; p = nextCharacter(p)) {
        if (*p != ' ' && *p != '/') continue;
        const size_t length = static_cast<size_t>(p - p2);
        std::memcpy(prefix, p2, length);
        prefix[length] = 0;
        if (pathExists(prefix, nullptr)) cut = p;
    }
    if (cut == nullptr) return;
    target[cut - p2] = 0;
    const char* rest = cut;
    if (*rest == ' ')
        while (*rest == ' ') rest++;
    std::strcpy(arguments, rest);
}

bool appendText(char* path, const char* text) {
    const size_t length = std::strlen(path);
    if (length + std::strlen(text) >= kPathCapacity) return false;
    std::strcpy(path + length, text);
    return true;
}

bool appendSeparator(char* path) {
    const size_t length = std::strlen(path);
    if (length != 0 && isSeparator(path[length - 1])) return true;
    const char separator[2] = {kNativeSeparator, 0};
    return appendText(path, separator);
}

}  // namespace

bool writeShellLink(const char* target, const char* description, const char* linkFile, const char* arguments,
                    const char* iconFile) {
    char folder[kPathCapacity];
    if (std::strlen(target) >= sizeof folder) return false;
    std::strcpy(folder, target);
    cutNamePart(folder);
    return saveShellLink({target, description, linkFile, arguments, iconFile, folder[0] != 0 ? folder : nullptr});
}

char createShortcut(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5, const char* p6,
                    char* relativeLink) {
    // The subfolder may not leave the special folder.
    if (p3[0] != 0 && !isSafeArchivedName(p3)) return 0;
    char target[kScriptLineCapacity];
    char arguments[kScriptLineCapacity];
    splitTarget(p2, target, arguments);
    if (std::strlen(target) >= kPathCapacity) return 0;
    makeFullPath(target, target);

    char link[kPathCapacity];
    if (!shellFolderPath(folderOfPlace(p1), link, sizeof link)) return 0;
    if (!appendSeparator(link)) return 0;
    const size_t specialLength = std::strlen(link);
    if (p3[0] != 0 && !(appendText(link, p3) && appendSeparator(link))) return 0;
    char folder[kPathCapacity];
    std::strcpy(folder, link);
    // The link is named after p5, else after the target without its arguments.
    const char* name = namePart(p5[0] != 0 ? p5 : target);
    if (!isSafeArchivedName(name) || !appendText(link, name)) return 0;
    if (!hasExtension(link, "lnk") && !appendText(link, ".lnk")) return 0;
    toNativeSeparators(link);
    toNativeSeparators(folder);
    // Nor may a link below the special folder (a subfolder or the link file
    // itself) carry the shortcut elsewhere.
    char special[kPathCapacity];
    std::memcpy(special, link, specialLength);
    special[specialLength] = 0;
    if (!pathStaysInside(special, link + specialLength)) return 0;

    createFolderPath(link, nullptr, true);
    const bool saved = writeShellLink(target, p4[0] != 0 ? p4 : nullptr, link, arguments[0] != 0 ? arguments : nullptr,
                                      p6[0] != 0 ? p6 : nullptr);
    notifyFolderChanged(folder);
    if (!saved) return 0;
    if (relativeLink != nullptr) std::strcpy(relativeLink, link + specialLength);
    static const char kPlaces[] = {'P', 'S', 'T', 'D'};
    return kPlaces[folderOfPlace(p1)];
}
