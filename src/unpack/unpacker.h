#pragma once
// The decoder of the format's compressed data (unpack versions 29 and 36).
//
// One Unpacker decodes a run of entries into a 4 MB sliding window. Packed
// bytes come in through UnpackIO::readPacked into a 32 KB input buffer; the
// window leaves through UnpackIO::writeUnpacked, transformed by pending
// filters where the stream asks for it. A block is either LZ (five canonical
// Huffman tables) or PPM (PpmModel); in a solid run the window, the tables,
// the recent distances, the filters and the PPM model carry over from one
// entry to the next.
//
// Files: unpacker.cpp (entry control, input refill, block headers, write-out),
// lz_decoder.cpp (the symbol loop and match copy; lz_alphabet.h gives its
// length and distance slots), ppm_block.cpp (PPM-mode
// escape codes), filter_queue.cpp (filter records and filtered write-out),
// huffman.cpp, bit_reader.cpp.
#include <cstddef>
#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/huffman.h"
#include "unpack/unpack_io.h"

class PpmModel;
struct FilterQueue;
struct FilterEntry;

class Unpacker {
public:
    static constexpr uint32_t kWindowSize = 0x400000;
    static constexpr uint32_t kWindowMask = kWindowSize - 1;
    // Longest LZ match: length slot 27 (224 + 31) + 3, plus 2 for a far distance.
    static constexpr uint32_t kMaxLzMatch = 260;
    // The window is written out before a symbol when fewer free bytes than
    // this are left before unwritten data. One more than the longest match:
    // a match that filled the window exactly would bring putPos back onto
    // flushedPos, which reads as "nothing unwritten", and lose the window.
    static constexpr uint32_t kWindowReserve = kMaxLzMatch + 1;
    // Bytes allocated past the window's end: room for the chunked match copy
    // to run over the end of a match (what it overwrites there it restores).
    static constexpr uint32_t kWindowSlack = 64;
    static constexpr uint32_t kTableLengths = 299 + 60 + 17 + 28;

    explicit Unpacker(UnpackIO& io);
    ~Unpacker();
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Allocates the window (out of memory is fatal) and resets the state.
    void init();
    // Decodes one entry of version 29 or 36; other versions do nothing. The
    // outcome shows in the data that reached the pipe (its size and CRC).
    void unpackEntry(int version, bool solid);

    uint64_t expectedSize = 0;  // unpacked size of the current entry; set before each entry

    // For the PPM range decoder: the next whole input byte, refilling the
    // buffer when the read position nears its end. Past the end of the packed
    // data it yields zeros (and keeps counting, so the main loop sees that
    // the input is exhausted).
    int readInputByte() {
        if (input.bytePos > BitReader::kBufferSize - 30) readInput();
        if (input.bytePos < readEnd) return input.buffer[input.bytePos++];
        if (input.bytePos < readEnd + BitReader::kSlack) input.bytePos++;
        return 0;
    }
    // The escape byte of PPM blocks; a PPM block start may change it.
    uint8_t ppmEscape = 2;

private:
    enum class BlockKind : uint8_t { Lz, Ppm };
    // Why the fast symbol loop handed control back.
    enum class LzStop : uint8_t { Check, EndOfBlock, FilterRecord };

    bool readInput();
    void nonSolidReset();
    void decodeEntry(bool solid);
    bool readBlockTables();
    void buildLzTables(const uint8_t* lengths);
    bool readBlockEnd();
    LzStop decodeLzSymbols();
    bool startPpmBlock();
    bool decodePpmStep();
    void releasePpm();
    void copyMatch(uint32_t length, uint32_t distance);
    void copyPpmMatch(uint32_t length, uint32_t distance);

    // Write-out (plain and filtered).
    void flushWindow();
    void emitRange(uint32_t start, uint32_t end);
    void emitBytes(const uint8_t* data, size_t count);
    bool windowNearlyFull() const {
        return flushedPos != putPos && ((flushedPos - putPos) & kWindowMask) < kWindowReserve;
    }

    // Filter records (filter_queue.cpp).
    bool readFilterFromBits();
    bool readFilterFromPpm();
    bool addFilter(uint32_t flags, const uint8_t* body, uint32_t length);
    void resetFilters();
    FilterQueue& filterQueue();
    void runFilter(FilterEntry& filter);

    UnpackIO& io;
    BitReader input;
    int32_t readEnd = 0;    // valid bytes in the input buffer
    int32_t readLimit = 0;  // readEnd - 30: past it the main loop refills
    bool inputFailed = false;

    uint8_t* window = nullptr;
    uint32_t putPos = 0;      // next decoded byte goes here
    uint32_t flushedPos = 0;  // first byte not yet written out
    uint64_t writtenSize = 0;

    HuffTable mainTable;
    HuffTable distanceTable;
    HuffTable lowOffsetTable;
    HuffTable repeatLengthTable;
    HuffTable codeLengthTable;
    uint8_t previousLengths[kTableLengths] = {};
    bool tablesValid = false;
    BlockKind blockKind = BlockKind::Lz;

    uint32_t recentDistances[4] = {};
    uint32_t lastMatchLength = 0;
    uint32_t lastLowOffset = 0;
    int32_t lowOffsetRepeats = 0;

    PpmModel* ppm = nullptr;           // made at the first PPM block
    FilterQueue* filters = nullptr;    // made at the first filter record
};
