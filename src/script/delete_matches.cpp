// Delete: removes what a mask matches in the destination. The mask must stay
// inside the destination: a mask that is absolute, has a drive, a UNC or
// device name, a ':' or a ".." component, or passes through a link, is
// refused as a whole, and so is a mask with wildcards when the destination
// is a root folder. A matched link is removed as a link.
#include <cstdio>
#include <cstring>

#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "platform/paths.h"
#include "platform/safe_path.h"
#include "script/installer_actions.h"

namespace {

// A destination that is a root folder ("C:\", "\\server\share\" or "/").
bool isRootFolder(const char* folder) {
    char root[1024];
    pathRoot(folder, root);
    const size_t length = std::strlen(folder);
    return length < 4 || length <= std::strlen(root);
}

bool isSafeMask(const char* destination, const char* mask) {
    if (!isSafeArchivedName(mask)) return false;
    const size_t folderLength = static_cast<size_t>(namePart(mask) - mask);
    if (folderLength == 0) return true;
    char folder[1024];
    if (folderLength >= sizeof folder) return false;
    std::memcpy(folder, mask, folderLength);
    folder[folderLength] = 0;
    return pathStaysInside(destination, folder);
}

// An undeletable match moves aside to "<name>.<n>.tmp" and goes at restart.
void moveAside(const char* name) {
    char aside[1024 + 16];
    for (unsigned n = 0;; n++) {
        std::snprintf(aside, sizeof aside, "%s.%u.tmp", name, n);
        if (!pathExists(aside, nullptr)) break;
    }
    if (moveFile(name, aside) && ntMajorVersion() != 0) deleteAtRestart(aside);
}

}  // namespace

void deleteMatches(const char* mask) {
    char destination[1024];
    if (!currentDirectory(destination, sizeof destination)) return;
    if (!isSafeMask(destination, mask)) return;
    char pattern[1024];
    const size_t length = std::strlen(destination);
    const bool separated = length != 0 && isSeparator(destination[length - 1]);
    const int written = separated ? std::snprintf(pattern, sizeof pattern, "%s%s", destination, mask)
                                  : std::snprintf(pattern, sizeof pattern, "%s%c%s", destination, kNativeSeparator, mask);
    if (written < 0 || static_cast<size_t>(written) >= sizeof pattern) return;

    // Never a wildcard sweep of a root folder, neither of its folders nor
    // of its files.
    if (hasWildcards(mask) && isRootFolder(destination)) return;
    FileFinder finder;
    finder.setMask(pattern);
    FoundEntry match;
    while (finder.next(match)) {
        // A link goes as a link: its target lies elsewhere, and neither its
        // content nor its attributes are touched.
        if (match.attributes & kAttrReparsePoint) {
            deleteTree(match.name);
            continue;
        }
        clearAttributes(match.name, nullptr);
        if (match.isFolder && ntMajorVersion() != 4) deleteTree(match.name);
        if (!pathExists(match.name, nullptr)) continue;
        if (removeFile(match.name, nullptr)) continue;
        moveAside(match.name);
    }
}
