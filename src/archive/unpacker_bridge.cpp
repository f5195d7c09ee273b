#include "archive/unpacker_bridge.h"

#if __has_include("unpack/unpacker.h")
#include "unpack/unpacker.h"
#define ULK_HAVE_UNPACKER 1
#else
#define ULK_HAVE_UNPACKER 0
#endif

#if ULK_HAVE_UNPACKER
#include <new>

#include "core/error_accounting.h"

UnpackerBridge::UnpackerBridge(UnpackIO& io) {
    Unpacker* made = new (std::nothrow) Unpacker(io);
    if (made == nullptr) outOfMemory();
    made->init();
    unpacker = made;
}

UnpackerBridge::~UnpackerBridge() { delete static_cast<Unpacker*>(unpacker); }

bool UnpackerBridge::available() const { return true; }

void UnpackerBridge::unpackEntry(uint64_t expectedSize, int unpackVersion, bool solid) {
    Unpacker* u = static_cast<Unpacker*>(unpacker);
    u->expectedSize = expectedSize;
    u->unpackEntry(unpackVersion, solid);
}
#else
UnpackerBridge::UnpackerBridge(UnpackIO&) {}
UnpackerBridge::~UnpackerBridge() {}
bool UnpackerBridge::available() const { return false; }
void UnpackerBridge::unpackEntry(uint64_t, int, bool) {}
#endif
