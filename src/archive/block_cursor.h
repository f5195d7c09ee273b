#pragma once
// The walk over an archive's blocks that goes on into its next volumes, one
// for listing, testing and extracting alike.
#include <cstddef>

class Archive;

class BlockCursor {
public:
    explicit BlockCursor(Archive& archive) : archive(archive) {}

    // The next block: its header decoded into the archive, the file position
    // where its data starts; its header size, or 0 when the walk ends. An end
    // block that announces a next volume leads into it, and so does the end
    // of a volume's file while the caller's entry continues there; the walk
    // goes on with the new volume's first block, read afresh, so that its
    // header is as stored. An end block that announces none ends the walk.
    size_t next(bool entryContinues);

    // The block last returned is the first one after a volume switch.
    bool enteredVolume() const { return entered; }
    // The walk ended because the next volume could not be opened.
    bool volumeMissing() const { return missing; }

private:
    bool follow();

    Archive& archive;
    bool entered = false;
    bool missing = false;
};
