#include "archive/block_cursor.h"

#include "archive/archive.h"
#include "archive/volume.h"

bool BlockCursor::follow() {
    if (!openNextVolume(archive, nullptr)) {
        missing = true;
        return false;
    }
    entered = true;
    // The volume switch has read (and prepared) the first block; it is read
    // again from its start.
    archive.seek(archive.blockOffset);
    return true;
}

size_t BlockCursor::next(bool entryContinues) {
    entered = false;
    for (;;) {
        const size_t size = archive.readBlockHeader();
        if (size == 0) {
            if (!entryContinues || !follow()) return 0;
            continue;
        }
        if (archive.currentBlockType != BlockEnd) return size;
        if ((archive.endHeader.flags & EndNextVolume) == 0 || !follow()) return 0;
    }
}
