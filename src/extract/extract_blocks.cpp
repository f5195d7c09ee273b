// The block dispatcher: one block of an archive's walk by its kind.
// Authenticity blocks end the selection, service blocks apply to the entry
// produced before them, and file blocks go to file_entry.cpp; the cursor of
// the walk has followed end blocks into the next volume.
#include <cstring>

#include "archive/archive.h"
#include "extract/extraction.h"

bool Extraction::extractBlock(Archive& archive) {
    switch (archive.currentBlockType) {
    case BlockFile:
        return extractFileBlock(archive);
    case BlockOldAuthenticity:
    case BlockAuthenticity:
        walk.authenticityFound = true;
        break;
    case BlockService:
        if (std::strcmp(archive.serviceHeader.fileName, "AV") == 0) walk.authenticityFound = true;
        if (produced.done)
            applyServiceBlock(serviceBlocks, options, archive, produced.names.name, produced.names.wideOrNull());
        break;
    default:
        break;
    }
    archive.skipToNextBlock();
    return true;
}
