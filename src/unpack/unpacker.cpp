#include "unpack/unpacker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/error_accounting.h"
#include "unpack/filter_queue.h"

Unpacker::Unpacker(UnpackIO& pipe) : io(pipe) {}

Unpacker::~Unpacker() {
    std::free(window);
    releasePpm();
    delete filters;
}

void Unpacker::init() {
    if (window == nullptr) {
        // Zeroed so that a match reaching behind the first byte of a fresh
        // stream copies defined bytes.
        window = static_cast<uint8_t*>(std::calloc(kWindowSize + kWindowSlack, 1));
        if (window == nullptr) outOfMemory();
    }
    nonSolidReset();
}

void Unpacker::unpackEntry(int version, bool solid) {
    if (version != 29 && version != 36) return;
    if (window == nullptr) init();
    decodeEntry(solid);
}

void Unpacker::nonSolidReset() {
    tablesValid = false;
    std::fill(std::begin(recentDistances), std::end(recentDistances), 0);
    lastMatchLength = 0;
    std::fill(std::begin(previousLengths), std::end(previousLengths), 0);
    putPos = flushedPos = 0;
    ppmEscape = 2;
    resetFilters();
}

// Refills the input buffer behind the unread bytes. Fails only when the
// decoder has already read past the valid data or the pipe reports an error;
// the end of the packed data is not a failure by itself, decoding goes on
// with what is left in the buffer.
bool Unpacker::readInput() {
    int32_t unread = readEnd - input.bytePos;
    if (unread < 0) return false;
    if (input.bytePos > BitReader::kBufferSize / 2) {
        if (unread > 0) std::memmove(input.buffer, input.buffer + input.bytePos, static_cast<size_t>(unread));
        input.bytePos = 0;
        readEnd = unread;
    }
    int want = (BitReader::kBufferSize - readEnd) & ~15;
    int got = want > 0 ? io.readPacked(input.buffer + readEnd, want) : 0;
    if (got > 0) readEnd += std::min(got, want);
    readLimit = readEnd - 30;
    // Whatever the decoder peeks at past the valid bytes reads as zero.
    std::memset(input.buffer + readEnd, 0, BitReader::kSlack);
    return got >= 0;
}

void Unpacker::decodeEntry(bool solid) {
    if (!solid) nonSolidReset();
    input.rewind();
    readEnd = readLimit = 0;
    writtenSize = 0;

    if (!readInput()) return;
    if ((!solid || !tablesValid) && !readBlockTables()) return;

    for (;;) {
        putPos &= kWindowMask;
        if (input.bytePos > readLimit && !readInput()) break;
        if (windowNearlyFull()) {
            flushWindow();
            if (writtenSize > expectedSize) return;
        }
        if (blockKind == BlockKind::Ppm) {
            if (!decodePpmStep()) break;
            continue;
        }
        LzStop stop = decodeLzSymbols();
        if (stop == LzStop::EndOfBlock) {
            if (!readBlockEnd()) break;
        } else if (stop == LzStop::FilterRecord) {
            if (!readFilterFromBits()) break;
        }
    }
    flushWindow();
}

// After code 256: a 1 bit announces a new block header; 0 ends the entry's
// data, and the next bit tells whether the next solid entry starts with a
// block header of its own.
bool Unpacker::readBlockEnd() {
    uint32_t bits = input.peekBits();
    if (bits & 0x8000) {
        input.skipBits(1);
        tablesValid = false;
        return readBlockTables();
    }
    input.skipBits(2);
    tablesValid = (bits & 0x4000) == 0;
    return false;
}

bool Unpacker::readBlockTables() {
    if (input.bytePos > readEnd - 25 && !readInput()) return false;
    input.alignToByte();
    uint32_t bits = input.peekBits();
    if (bits & 0x8000) {
        blockKind = BlockKind::Ppm;
        return startPpmBlock();
    }
    blockKind = BlockKind::Lz;
    lastLowOffset = 0;
    lowOffsetRepeats = 0;
    // Bit 14 set: the lengths are sent as changes to the previous block's.
    if ((bits & 0x4000) == 0) std::fill(std::begin(previousLengths), std::end(previousLengths), 0);
    input.skipBits(2);

    uint8_t codeLengths[20];
    for (uint32_t i = 0; i < 20;) {
        uint32_t v = input.readBits(4);
        if (v != 15) {
            codeLengths[i++] = static_cast<uint8_t>(v);
            continue;
        }
        uint32_t zeros = input.readBits(4);
        if (zeros == 0) {
            codeLengths[i++] = 15;
            continue;
        }
        for (uint32_t n = zeros + 2; n > 0 && i < 20; n--) codeLengths[i++] = 0;
    }
    buildHuffTable(codeLengths, 20, codeLengthTable);

    uint8_t lengths[kTableLengths];
    for (uint32_t i = 0; i < kTableLengths;) {
        if (input.bytePos > readEnd - 5 && !readInput()) return false;
        uint32_t c = decodeSymbol(input, codeLengthTable);
        if (c < 16) {
            lengths[i] = static_cast<uint8_t>((c + previousLengths[i]) & 15);
            i++;
            continue;
        }
        uint32_t count = (c == 16 || c == 18) ? 3 + input.readBits(3) : 11 + input.readBits(7);
        if (c < 18) {
            // A repeat needs a previous length; at the first entry the data is damaged.
            if (i == 0) return false;
            for (; count > 0 && i < kTableLengths; count--, i++) lengths[i] = lengths[i - 1];
        } else {
            for (; count > 0 && i < kTableLengths; count--) lengths[i++] = 0;
        }
    }
    tablesValid = true;
    if (input.bytePos > readEnd) return false;

    buildLzTables(lengths);
    std::memcpy(previousLengths, lengths, kTableLengths);
    return true;
}

// Plain write-out of window[start, end), which may wrap.
void Unpacker::emitRange(uint32_t start, uint32_t end) {
    if (end < start) {
        emitBytes(window + start, kWindowSize - start);
        emitBytes(window, end);
    } else {
        emitBytes(window + start, end - start);
    }
}

// Unfiltered output is cut at the entry's size; writtenSize still counts
// everything, so the caller sees when a stream overruns its entry.
void Unpacker::emitBytes(const uint8_t* data, size_t count) {
    if (writtenSize >= expectedSize) return;
    uint64_t room = expectedSize - writtenSize;
    size_t n = count < room ? count : static_cast<size_t>(room);
    if (n > 0) io.writeUnpacked(data, n);
    writtenSize += count;
}
