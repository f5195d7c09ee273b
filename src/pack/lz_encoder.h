#pragma once
// The writer's LZ encoder: turns entry data into the LZ blocks that the
// Unpacker reads (unpack version 29). A hash-chain match finder with lazy
// evaluation feeds a token buffer; tokens are cut into blocks where the
// statistics change, each block gets canonical Huffman tables (sent absolute
// or as differences to the previous tables, whichever is smaller), and the
// encoder mirrors the decoder's state (window, recent distances, last match,
// low-offset repeats, tables) so that a solid run continues across entries.
//
// Output goes to a byte array owned by the caller. Other block kinds (PPM)
// can be interleaved: endLzBlock() closes the LZ block so that any block
// header may follow, and addForeignData() tells the encoder which bytes that
// block produced so that later matches may refer to them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/grow_array.h"

enum class LzTableMode : uint8_t {
    Smallest,  // per block, absolute or difference coding, whichever is shorter
    Absolute,  // never keep the previous tables (header bit 14 clear)
    KeepOld,   // always code lengths as differences to the previous tables
};

struct LzEncoderOptions {
    int level = 3;                   // 1..5: match search effort
    uint32_t windowSize = 0x400000;  // longest distance used: a power of two, 64 KB..4 MB

    // Switches that steer the stream; the defaults give the smallest output.
    // Tests use them to reach every decoder path on ordinary data.
    int maxCodeLength = 15;            // longest Huffman code; raised when too small for the symbols used
    uint32_t blockSymbols = 0;         // > 0: start a new block after this many symbols
    LzTableMode tableMode = LzTableMode::Smallest;
    bool useRepeatLast = true;         // code 258
    bool useRepeatDistances = true;    // codes 259..262
    bool useShortMatches = true;       // codes 263..270
    bool useLowOffsetRepeat = true;    // low-offset code 16
    bool preferRepeatLast = false;     // shorten a recent-distance match to the last length to use code 258
    bool keepTablesAcrossEntries = true;  // end of entry lets the next solid entry continue with the tables
    bool literalsOnly = false;         // emit no matches at all
};

// What the encoder emitted, summed over its lifetime; tests check that a
// forced path was really taken.
struct LzEncoderStats {
    uint64_t literals = 0;
    uint64_t matches = 0;          // codes 271..298
    uint64_t repeatMatches = 0;    // codes 259..262
    uint64_t repeatLast = 0;       // code 258
    uint64_t shortMatches = 0;     // codes 263..270
    uint64_t lowOffsetRepeats = 0; // low-offset code 16
    uint64_t absoluteHeaders = 0;  // block headers with bit 14 clear
    uint64_t keepOldHeaders = 0;   // block headers with bit 14 set
    uint64_t tableContinuations = 0;  // solid entries that began with the previous tables
    uint64_t filterRecords = 0;
    int longestCode = 0;           // longest code length in any table sent
};

class LzEncoder {
public:
    explicit LzEncoder(const LzEncoderOptions& options = {});
    ~LzEncoder();
    LzEncoder(const LzEncoder&) = delete;
    LzEncoder& operator=(const LzEncoder&) = delete;

    // Starts an entry whose packed bytes are appended to out. solid keeps the
    // window, tables and distances of the previous entry, as the decoder does
    // for an entry with the solid flag; otherwise everything starts afresh.
    void beginEntry(GrowArray<uint8_t>& out, bool solid);
    // Adds entry data; may be called any number of times per entry.
    void encode(const uint8_t* data, size_t size);
    // Emits code 257 followed by the record bytes (as built by
    // appendFilterRecord) at the current position: everything passed to
    // encode() before is coded before the record, so a record offset of 0
    // names the first byte of the next encode() call. False (and nothing
    // emitted) for a size no record can have.
    bool addFilterRecord(const uint8_t* recordBytes, size_t size);
    static constexpr size_t kMaxFilterRecord = 3 + 0xFFFF;  // flags, 16-bit length, body
    // Codes what is left, ends the entry's data and pads to a whole byte.
    void finishEntry();

    // Ends the current LZ block with code 256 and the new-block bit and pads
    // to a whole byte: the caller may then append a block of another kind.
    // Returns false when nothing was open (the entry has not started an LZ
    // block yet, so the caller's block comes first anyway).
    bool endLzBlock();
    // Bytes produced by another block kind since endLzBlock(): they join the
    // window but change no distances. The next encode() sends a new header.
    void addForeignData(const uint8_t* data, size_t size);

    const LzEncoderStats& stats() const { return counters; }
    // Bytes held by the buffers that grow as needed (tokens, filter records,
    // parse and low-offset scratch); the window and indexes have a fixed
    // size. Entries of any length must leave this bounded.
    size_t growingBytes() const;

    struct State;  // the encoder's working state, private to lz_encoder.cpp

private:
    std::unique_ptr<State> state;
    LzEncoderStats counters;
};

// Appends a filter record as it follows code 257 in the stream: the flags
// byte (bits 3..7 as given, bits 0..2 the length code), the length bytes the
// code needs, and the body. Bodies longer than 65535 bytes are refused.
bool appendFilterRecord(uint8_t flags, const uint8_t* body, size_t bodySize, GrowArray<uint8_t>& out);

// One-call compression of a whole non-solid entry into out (appended).
void compressLz(const uint8_t* data, size_t size, const LzEncoderOptions& options, GrowArray<uint8_t>& out);

// Header fields for an LZ entry: the method byte (0x31..0x35 by level) and the
// dictionary bits of the file flags (0x00E0 mask; never all three set).
uint8_t lzMethodByte(int level);
uint16_t lzDictionaryFlags(uint32_t windowSize);
