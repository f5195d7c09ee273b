// The block dispatcher: one block of an archive's walk by its kind. Volume
// ends and end blocks lead into the next volume, authenticity blocks end the
// selection, service blocks apply to the entry produced before them, and file
// blocks go to file_entry.cpp.
#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "core/error_accounting.h"
#include "extract/extraction.h"

namespace {

bool followVolume(Archive& archive) {
    if (openNextVolume(archive, nullptr)) return true;
    raiseError(ExitWarning);
    return false;
}

}  // namespace

bool Extraction::extractBlock(Archive& archive, size_t headerSize) {
    // The end of a volume leads on only when the last entry continues.
    if (headerSize == 0) {
        if (!pipe.nextVolumeNeeded || !followVolume(archive)) return false;
        walk.authenticityFound = false;
    }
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
    case BlockEnd:
        if ((archive.endHeader.flags & EndNextVolume) == 0 || !followVolume(archive)) return false;
        walk.authenticityFound = false;
        archive.seek(archive.blockOffset);  // the loop reads the new volume's first block again
        return true;
    default:
        break;
    }
    archive.skipToNextBlock();
    return true;
}
