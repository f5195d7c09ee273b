#include "extract/entry_names.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

// The working names of an entry (the narrow name is already in the ANSI code page): the
// wide name replaces the narrow one when it converts cleanly, and both are
// stripped of anything that could reach above the destination.
void buildWorkingNames(const FileHeader& header, EntryNames& names) {
    std::memcpy(names.working, header.fileName, kNameCapacity);
    names.workingW[0] = 0;
    names.useWide = (header.flags & FileUnicodeName) != 0;
    if (names.useWide) {
        stripUnsafePrefix(header.fileNameW, names.workingW);
        char narrow[kNameCapacity];
        if (toNarrow(names.workingW, narrow, sizeof narrow) && isValidFileName(narrow))
            std::memcpy(names.working, narrow, kNameCapacity);
    }
    char stripped[kNameCapacity];
    stripUnsafePrefix(names.working, stripped);
    std::memcpy(names.working, stripped, kNameCapacity);
    // Messages and the output path both use the system's own separator.
    toNativeSeparators(names.working);
    toNativeSeparators(names.workingW);
}

// The last line of defence: what is left after stripping must name something
// inside the destination, reached without following links out of it. Both
// forms are walked: the file is made through the wide name when there is
// one, and through the narrow name when that fails and the name is repaired.
bool staysInsideDestination(const ExtractOptions& options, const EntryNames& names) {
    const bool wide = names.useWide && names.workingW[0] != 0;
    if (!isSafeArchivedName(names.working)) return false;
    if (wide && !isSafeArchivedName(names.workingW)) return false;
    if (options.testMode()) return true;  // nothing is created
    const char* root = options.destination[0] != 0 ? options.destination : ".";
    if (!pathStaysInside(root, names.working)) return false;
    if (!wide) return true;
    wchar_t rootW[kNameCapacity];
    if (options.destinationW[0] != 0)
        wideCopy(rootW, options.destinationW);
    else if (!toWide(root, rootW, kNameCapacity))
        return false;
    return pathStaysInside(rootW, names.workingW);
}

// The destination names of an entry: the destination joined with the
// archived name. False when the joined name does not fit its buffer.
bool buildDestinationNames(Extractor& extractor, const ExtractOptions& options, const EntryNames& names) {
    size_t prefix = std::strlen(options.destination);
    if (prefix + std::strlen(names.working) >= kNameCapacity) return false;
    std::strcpy(extractor.destName, options.destination);
    std::strcat(extractor.destName, names.working);
    toNativeSeparators(extractor.destName);
    extractor.destNameW[0] = 0;
    if (names.useWide) {
        wchar_t prefixW[kNameCapacity];
        if (options.destinationW[0] != 0)
            wideCopy(prefixW, options.destinationW);
        else if (!toWide(options.destination, prefixW, kNameCapacity))
            return false;
        if (wideLength(prefixW) + wideLength(names.workingW) >= kNameCapacity) return false;
        wideCopy(extractor.destNameW, prefixW);
        wideAppend(extractor.destNameW, names.workingW);
        toNativeSeparators(extractor.destNameW);
    }
    return true;
}
