#include "cli/extract_tracker.h"

#include "archive/archive.h"
#include "cli/archive_reports.h"
#include "core/error_accounting.h"
#include "platform/fs_ops.h"

void ExtractTracker::cannotOpen(const char* archiveName, uint32_t systemError) {
    reportCannotOpen(archiveName, systemError);
}

// Scripts must see a failure here, not the warning code.
void ExtractTracker::notAnArchive(const char* archiveName) {
    reportNotAnArchive(archiveName);
    raiseError(ExitFatal);
}

void ExtractTracker::archiveOpened() {
    if (!destination.empty()) createFolderPath(destination.c_str(), nullptr, false);
}

void ExtractTracker::fileDone(const FileHeader& header, uint32_t storedAttributes, const char* name,
                              const wchar_t* nameW, bool intact) {
    if (!intact) return;
    runTotals.files++;
    runTotals.bytes += header.unpackedSize;
    if (!testing && header.hostSystem == HostUnix) setUnixMode(name, nameW, storedAttributes);
}

bool ExtractTracker::takeFolder(const FileHeader& header, uint32_t storedAttributes, const char* name,
                                const wchar_t* nameW) {
    // Only the modification time: the tool restores no other.
    folders.push_back({name, nameW != nullptr ? nameW : L"", header.mtime, header.hostSystem == HostUnix,
                       storedAttributes});
    return true;
}

void ExtractTracker::finishFolders() {
    // A folder's mode may forbid writing into it, and setting a folder's time
    // does not touch its parent's: so children first, each mode before its time.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        const wchar_t* nameW = folder->nameW.empty() ? nullptr : folder->nameW.c_str();
        if (folder->unixMode) setUnixMode(folder->name.c_str(), nameW, folder->mode);
        setFolderTimes(folder->name.c_str(), nameW, &folder->mtime, nullptr, nullptr);
    }
    folders.clear();
}
