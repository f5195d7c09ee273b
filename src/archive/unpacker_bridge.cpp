/*
 * Owns one Unpacker, created without throwing, with a failed allocation reported through
 * outOfMemory.
 */
#include "archive/unpacker_bridge.h"

#include <new>

#include "core/error_accounting.h"
#include "unpack/unpacker.h"

UnpackerBridge::UnpackerBridge(UnpackIO& io) : unpacker(new (std::nothrow) Unpacker(io)) {
    if (unpacker == nullptr) outOfMemory();
    unpacker->init();
}

// Here, where the Unpacker is complete.
UnpackerBridge::~UnpackerBridge() = default;

void UnpackerBridge::unpackEntry(uint64_t expectedSize, int unpackVersion, bool solid) {
    // Set before every entry, since the same Unpacker serves the whole run.
    unpacker->expectedSize = expectedSize;
    unpacker->unpackEntry(unpackVersion, solid);
}
