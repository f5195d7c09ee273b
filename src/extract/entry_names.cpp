/*
 * Prepares an entry's names for extraction. workingNames takes the narrow header name, or the wide
 * name's narrow form when that converts to a valid name, and strips both of prefixes reaching
 * above the destination. staysInsideDestination then requires both forms to be safe and, outside
 * test mode, to stay inside the destination. destinationNames joins the destination with the
 * working names, or gives nothing when they do not fit.
 */
#include "extract/entry_names.h"

#include <cstring>

#include "archive/archive.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

EntryNames workingNames(const FileHeader& header) {
    EntryNames names;
    std::memcpy(names.working, header.fileName, kNameCapacity);
    names.useWide = (header.flags & FileUnicodeName) != 0;
    if (names.useWide) {
        // The wide name's narrow form replaces the header's narrow name only when it converts and
        // passes isValidFileName; otherwise the header's name is kept.
        stripUnsafePrefix(header.fileNameW, names.workingW);
        char narrow[kNameCapacity];
        if (toNarrow(names.workingW, narrow, sizeof narrow) && isValidFileName(narrow))
            std::memcpy(names.working, narrow, kNameCapacity);
    }
    char stripped[kNameCapacity];
    // Stripping comes after the replacement, so the narrow name is stripped whichever source it
    // came from.
    stripUnsafePrefix(names.working, stripped);
    std::memcpy(names.working, stripped, kNameCapacity);
    toNativeSeparators(names.working);
    toNativeSeparators(names.workingW);
    return names;
}

// Both forms are checked: the file is made through the wide name when there
// is one, and through the narrow name when that fails and the name is repaired.
bool staysInsideDestination(const ExtractOptions& options, const EntryNames& names) {
    // The wide form is checked only when the entry has one and it is non-empty after stripping.
    const bool wide = names.useWide && names.workingW[0] != 0;
    if (!isSafeArchivedName(names.working)) return false;
    if (wide && !isSafeArchivedName(names.workingW)) return false;
    if (options.testMode()) return true;
    // An empty destination means the current folder.
    const char* root = options.destination[0] != 0 ? options.destination : ".";
    if (!pathStaysInside(root, names.working)) return false;
    if (!wide) return true;
    wchar_t rootW[kNameCapacity];
    // The wide root comes from destinationW, or from converting root; a root that cannot convert
    // refuses the entry.
    if (options.destinationW[0] != 0)
        wideCopy(rootW, options.destinationW);
    else if (!toWide(root, rootW, kNameCapacity))
        return false;
    return pathStaysInside(rootW, names.workingW);
}

std::optional<DestinationNames> destinationNames(const ExtractOptions& options, const EntryNames& names) {
    DestinationNames joined;
    // No separator is inserted: "C:\Out\" and "bin\a.exe" give "C:\Out\bin\a.exe". The >= check
    // leaves room for the terminator.
    if (std::strlen(options.destination) + std::strlen(names.working) >= kNameCapacity) return std::nullopt;
    std::strcpy(joined.name, options.destination);
    std::strcat(joined.name, names.working);
    toNativeSeparators(joined.name);
    if (names.useWide) {
        wchar_t prefixW[kNameCapacity];
        if (options.destinationW[0] != 0)
            wideCopy(prefixW, options.destinationW);
        else if (!toWide(options.destination, prefixW, kNameCapacity))
            return std::nullopt;
        // The wide pair is length-checked on its own; when it overflows, nothing is returned.
        if (wideLength(prefixW) + wideLength(names.workingW) >= kNameCapacity) return std::nullopt;
        wideCopy(joined.nameW, prefixW);
        wideAppend(joined.nameW, names.workingW);
        toNativeSeparators(joined.nameW);
    }
    return joined;
}
