#pragma once
// The coding side of the LZ encoder: tokens from the parser become a block
// with its Huffman tables, and the writer keeps a mirror of the decoder's
// table state (previous lengths, whether the tables are valid, whether the
// stream is inside an LZ block, the low-offset repeat state) so that every
// block header and every symbol means to the decoder what it means here.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"
#include "pack/packed_bit_writer.h"
#include "pack/lz_encoder.h"
#include "pack/lz_symbols.h"

enum class LzTokenKind : uint8_t { Literal, Match, Repeat, RepeatLast, Short, Filter };

struct LzToken {
    uint32_t distance;  // Match, Short: the distance; Filter: offset of its size and bytes in the record store
    uint16_t length;    // match length
    LzTokenKind kind;
    uint8_t value;      // Literal: the byte; Repeat: index of the recent distance
};

// Symbol counts of the four coded tables.
struct LzHistogram {
    uint32_t main[lz::kMainSymbols];
    uint32_t distance[lz::kDistanceSymbols];
    uint32_t lowOffset[lz::kLowOffsetSymbols];
    uint32_t repeatLength[lz::kRepeatLengthSymbols];

    void clear();
    void add(const LzHistogram& other);
    // Counts the token's symbols; low offsets are counted as if each long
    // distance coded its own (good enough for estimates).
    void count(const LzToken& token);
    // Estimated bits of the symbols (entropy), without extra bits.
    double entropyBits() const;
    int usedSymbols() const;
};

// Bit prices (in 1/16 bit) the parser uses to compare choices, taken from the
// tables of the last block written.
struct LzPrices {
    uint16_t main[lz::kMainSymbols];
    uint16_t distance[lz::kDistanceSymbols];
    uint16_t repeatLength[lz::kRepeatLengthSymbols];
    uint16_t lowOffset;  // average low-offset code
    uint16_t literalAverage;
    void setDefaults();
};

// Prices for a block still being gathered: the counts of its symbols so far
// move the prices of the last block's tables (the prior, worth priorWeight
// symbols of each table) towards the code lengths this block will get.
void blendPrices(const LzPrices& tables, const LzHistogram& counts, uint32_t priorWeight, LzPrices& out);

class LzBlockWriter {
public:
    LzBlockWriter(const LzEncoderOptions& options, LzEncoderStats& stats);

    // Non-solid start: what the decoder's non-solid reset does to table state.
    void resetStream();
    // A new entry begins: in a solid run with valid tables the decoder goes
    // straight on with LZ symbols.
    void beginEntry();

    // Codes tokens as one block. A block at the start of a solid entry may go
    // on with the tables of the previous entry when that is cheaper. With
    // forNextEntry the tables give every symbol a code (a little dearer for
    // this block), so that the next solid entry can always go on with them.
    void writeBlock(PackedBitWriter& bits, const LzToken* tokens, size_t count, const uint8_t* records,
                    bool forNextEntry = false);
    // Code 256 and the new-block bit: a block header of any kind follows.
    void closeBlock(PackedBitWriter& bits);
    // Code 256 and the end-of-entry bits (opening a header first when none is open).
    void endEntry(PackedBitWriter& bits, bool keepTables);
    // Another block kind produced output: its header is already written.
    void foreignBlock() {
        lzOpen = false;
        tablesValid = false;
    }

    bool inLzBlock() const { return lzOpen; }
    size_t scratchBytes() const { return lowPlan.reserved() + longTokens.reserved() * sizeof(uint32_t); }
    const LzPrices& prices() const { return price; }

private:
    struct Code {
        uint8_t length;
        uint16_t bits;
    };
    void planLowOffsets(const LzToken* tokens, size_t count, uint32_t lastLow, int repeats,
                        uint32_t* lowFreq);
    uint64_t tableCost(const LzHistogram& h, const uint8_t* lengths) const;
    void chooseLengths(const LzHistogram& h, uint8_t* lengths, bool everySymbol = false);
    void writeHeader(PackedBitWriter& bits, const uint8_t* lengths);
    void installTables(const uint8_t* lengths);
    void writeTokens(PackedBitWriter& bits, const LzToken* tokens, size_t count, const uint8_t* records);
    void putMain(PackedBitWriter& bits, int symbol) { bits.putBits(code[symbol].bits, code[symbol].length); }

    const LzEncoderOptions& options;
    LzEncoderStats& stats;
    uint8_t previousLengths[lz::kAllLengths];
    Code code[lz::kAllLengths];
    bool tablesValid = false;
    bool lzOpen = false;
    bool entryStart = false;
    uint32_t lastLowOffset = 0;
    int lowOffsetRepeats = 0;
    GrowArray<int8_t> lowPlan;      // per token: low-offset symbol, or -1 when implied
    GrowArray<uint32_t> longTokens;  // scratch for the plan
    LzPrices price;
};
