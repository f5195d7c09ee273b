// A folder entry: made (or found) under its destination name, a file in its
// way replaced as the overwrite mode says, its attributes and times set.
#include "archive/archive.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "extract/extraction.h"
#include "extract/output_file.h"
#include "platform/fs_ops.h"

// Creation is tried at once; only on failure is the path checked, a file in the way dealt with,
// parent folders made and creation tried again.
void Extraction::extractFolder(const FileHeader& header, uint32_t storedAttributes) {
    extractedCount++;
    if (options.testMode()) {
        produced.done = true;  // its service blocks are checked too
        return;
    }
    DestinationNames& names = produced.names;
    const char* name = names.name;
    const wchar_t* nameW = names.wideOrNull();
    if (options.recorder != nullptr) options.recorder->aboutToCreate(name, nameW, true);
    int result = createOneFolder(name, nameW, header.hostAttributes);
    bool exists = false;
    if (result != FolderCreated) {
        exists = pathExists(name, nameW);
        if (exists && !isFolderAttributes(getAttributes(name, nameW))) {
            // Without a File object, a file standing in the folder's place is deleted, kept or
            // renamed as the mode answers. A rename rewrites names.name in place, which name still
            // points at, and clears the wide twin, so nameW is read again.
            createOutputFile(nullptr, names.name, names.nameW, header.dosModTime, header.unpackedSize,
                             options.overwriteMode);
            // A kept file is not an existing folder, so the second attempt then fails into the
            // error branch.
            exists = false;
            nameW = names.wideOrNull();
        }
        createFolderPath(name, nameW, true);
        result = createOneFolder(name, nameW, header.hostAttributes);
    }
    if (result == FolderCreated) {
        produced.done = true;
    } else if (exists) {
        setAttributes(name, nameW, header.hostAttributes);
        produced.done = true;
    } else {
        reportError(loadText(MsgCannotCreateFolder), name);
        raiseError(ExitCreate);
    }
    if (!produced.done) return;
    // An observer that takes the folder also takes over setting its times.
    if (options.observer != nullptr && options.observer->takeFolder(header, storedAttributes, name, nameW)) return;
    setFolderTimes(name, nameW, options.setModificationTime ? &header.mtime : nullptr,
                   options.setCreationTime ? &header.ctime : nullptr,
                   options.setAccessTime ? &header.atime : nullptr);
}
