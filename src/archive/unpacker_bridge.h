#pragma once
// The extraction's one handle on the decompressor: an Unpacker bound to a
// pipe, created once and reused for the entries of a run (its window is what a
// solid archive carries from one entry to the next). The Unpacker is only
// declared here, so its own header stays out of the files that include this one.
#include <cstdint>
#include <memory>

#include "unpack/unpack_io.h"

class Unpacker;

class UnpackerBridge {
public:
    explicit UnpackerBridge(UnpackIO& io);
    ~UnpackerBridge();
    UnpackerBridge(const UnpackerBridge&) = delete;
    UnpackerBridge& operator=(const UnpackerBridge&) = delete;

    void unpackEntry(uint64_t expectedSize, int unpackVersion, bool solid);

private:
    std::unique_ptr<Unpacker> unpacker;
};
