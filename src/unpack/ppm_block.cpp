// PPM blocks inside the Unpacker: the block start and the escape codes that
// carry block ends, matches and filter records through the PPM byte stream.
#include <new>

#include "core/error_accounting.h"
#include "unpack/ppm_model.h"
#include "unpack/unpacker.h"

bool Unpacker::startPpmBlock() {
    if (ppm == nullptr) {
        ppm = new (std::nothrow) PpmModel();
        if (ppm == nullptr) outOfMemory();
    }
    return ppm->startPpmBlock(*this, ppmEscape);
}

void Unpacker::releasePpm() {
    delete ppm;
    ppm = nullptr;
}

// One step of the main loop in a PPM block; false stops the entry. Plain
// bytes are decoded here in a run for as long as the main loop would do
// nothing between them: the input is not yet due for a refill and the
// window has room (the checks of the main loop, in its order).
bool Unpacker::decodePpmStep() {
    int ch;
    for (;;) {
        ch = ppm->decodePpmChar();
        if (ch < 0) return false;
        if (ch == ppmEscape) break;
        window[putPos] = static_cast<uint8_t>(ch);
        putPos = (putPos + 1) & kWindowMask;
        if (input.bytePos > readLimit || windowNearlyFull()) return true;
    }
    int code = ppm->decodePpmChar();
    switch (code) {
    case 0:
        return readBlockTables();
    case 2:
    case -1:
        return false;
    case 3:
        return readFilterFromPpm();
    case 4: {
        uint32_t distance = 0;
        for (int i = 0; i < 3; i++) {
            int v = ppm->decodePpmChar();
            if (v < 0) return false;
            distance = distance << 8 | static_cast<uint32_t>(v);
        }
        int length = ppm->decodePpmChar();
        if (length < 0) return false;
        copyPpmMatch(static_cast<uint32_t>(length) + 32, distance + 2);
        return true;
    }
    case 5: {
        int length = ppm->decodePpmChar();
        if (length < 0) return false;
        copyPpmMatch(static_cast<uint32_t>(length) + 4, 1);
        return true;
    }
    default:
        window[putPos++] = static_cast<uint8_t>(ch);
        return true;
    }
}

// PPM copies can be longer (up to 287 bytes) than the reserve that the main
// loop keeps free in the window. A copy that would reach unwritten bytes (or
// fill the window exactly, which would read as empty) writes the window out
// first, as the main loop does before a symbol when the reserve runs short.
void Unpacker::copyPpmMatch(uint32_t length, uint32_t distance) {
    if (flushedPos != putPos && length >= ((flushedPos - putPos) & kWindowMask)) flushWindow();
    copyMatch(length, distance);
}
