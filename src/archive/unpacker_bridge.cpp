#include "archive/unpacker_bridge.h"

#include <new>

#include "core/error_accounting.h"
#include "unpack/unpacker.h"

UnpackerBridge::UnpackerBridge(UnpackIO& io) {
    Unpacker* made = new (std::nothrow) Unpacker(io);
    if (made == nullptr) outOfMemory();
    made->init();
    unpacker = made;
}

UnpackerBridge::~UnpackerBridge() { delete static_cast<Unpacker*>(unpacker); }

void UnpackerBridge::unpackEntry(uint64_t expectedSize, int unpackVersion, bool solid) {
    Unpacker* u = static_cast<Unpacker*>(unpacker);
    u->expectedSize = expectedSize;
    u->unpackEntry(unpackVersion, solid);
}
