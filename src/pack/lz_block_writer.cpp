/*
 * Turns blocks of LZ tokens into the packed bit stream. For each block it counts symbols and
 * decides whether an entry's first block can go on with the Huffman tables already in force or
 * needs new ones; then it writes any header and the tokens. The four alphabets share one length
 * array, and a header codes it through a small code-length code, either as plain lengths or as
 * differences to the last tables. Current codes, previous lengths, the low-offset repeat state and
 * the parser's prices persist across blocks and entries. resetStream starts them afresh,
 * beginEntry and endEntry bracket each entry, and writeBlock is called in between.
 */
#include "pack/lz_block_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pack/huffman_builder.h"

using namespace lz;

namespace {

// The four alphabets' code lengths lie back to back in one array, in this order; these are each
// table's first index into lengths, code and previousLengths.
constexpr int kMainBase = 0;
constexpr int kDistanceBase = kMainSymbols;
constexpr int kLowBase = kDistanceBase + kDistanceSymbols;
constexpr int kRepeatBase = kLowBase + kLowOffsetSymbols;

// Code-length symbols: 0..15 a length (difference), 16/17 repeat the previous
// length 3..10 / 11..138 times, 18/19 zeros 3..10 / 11..138 times.
struct LengthItem {
    // extraBits is 0, 3 or 7, and extra holds a run's length less 3 or less 11.
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
};

// Zero runs, and runs that repeat the length just before, are taken from the new lengths alone.
// Any other length becomes its difference to previous modulo 16: 3 against a previous 7 gives
// (3-7)&15 = 12, and against all-zero previous lengths it is the plain length. Runs stop at 138,
// the most one item can hold.
size_t lengthItems(const uint8_t* lengths, const uint8_t* previous, LengthItem* items) {
    size_t n = 0;
    int i = 0;
    while (i < kAllLengths) {
        int value = lengths[i];
        auto runOf = [&](auto same) {
            int r = 0;
            while (i + r < kAllLengths && r < 138 && same(lengths[i + r])) ++r;
            return r;
        };
        if (value == 0) {
            int r = runOf([](int v) { return v == 0; });
            if (r >= 3) {
                // Example: 12 zeros give symbol 19 with 7 extra bits holding 1; 2 zeros fall
                // through and go out one by one.
                items[n++] = r <= 10 ? LengthItem{18, 3, uint8_t(r - 3)} : LengthItem{19, 7, uint8_t(r - 11)};
                i += r;
                continue;
            }
        } else if (i > 0 && value == lengths[i - 1]) {
            int r = runOf([&](int v) { return v == value; });
            if (r >= 3) {
                items[n++] = r <= 10 ? LengthItem{16, 3, uint8_t(r - 3)} : LengthItem{17, 7, uint8_t(r - 11)};
                i += r;
                continue;
            }
        }
        items[n++] = LengthItem{uint8_t((value - previous[i]) & 15), 0, 0};
        ++i;
    }
    return n;
}

// The 20 code-length-table lengths in 4 bits each; 15 escapes either a real
// 15 (followed by 0) or a run of 3..17 zeros (followed by the count less 2).
template <typename Put>
void putCodeLengthLengths(const uint8_t* lengths, Put put) {
    // Example: the lengths 4, 0, 0, 0, 0, 0, 15 go out as 4; then 15, 3 for five zeros; then 15, 0
    // for a real 15. A run count less 2 is never 0, so a 0 after 15 marks a real 15.
    for (int i = 0; i < kCodeLengthSymbols;) {
        int v = lengths[i];
        if (v == 0) {
            int r = 0;
            while (i + r < kCodeLengthSymbols && r < 17 && lengths[i + r] == 0) ++r;
            if (r >= 3) {
                put(15, 4);
                put(uint32_t(r - 2), 4);
                i += r;
                continue;
            }
        }
        put(uint32_t(v), 4);
        if (v == 15) put(0, 4);
        ++i;
    }
}

// A block's code lengths as they would be coded (against the previous
// block's or alone), with the bits that takes.
struct TablePlan {
    LengthItem items[kAllLengths];
    size_t itemCount = 0;
    uint8_t cltLengths[kCodeLengthSymbols];
    uint16_t cltCodes[kCodeLengthSymbols];
    uint64_t bits = 0;

    // bits starts at 2 for the two bits writeHeader puts before the code-length table. The byte
    // alignment before them is not counted.
    void build(const uint8_t* lengths, const uint8_t* previous, int maxLength) {
        itemCount = lengthItems(lengths, previous, items);
        uint32_t freq[kCodeLengthSymbols] = {};
        for (size_t k = 0; k < itemCount; ++k) ++freq[items[k].symbol];
        // The code-length code keeps the same length limit as the main tables.
        buildCodeLengths(freq, kCodeLengthSymbols, maxLength, cltLengths);
        assignCanonicalCodes(cltLengths, kCodeLengthSymbols, cltCodes);
        bits = 2;
        putCodeLengthLengths(cltLengths, [&](uint32_t, int n) { bits += uint64_t(n); });
        for (size_t k = 0; k < itemCount; ++k) bits += cltLengths[items[k].symbol] + items[k].extraBits;
    }
};

}  // namespace

void LzHistogram::clear() { std::memset(this, 0, sizeof(*this)); }

void LzHistogram::add(const LzHistogram& other) {
    for (int i = 0; i < kMainSymbols; ++i) main[i] += other.main[i];
    for (int i = 0; i < kDistanceSymbols; ++i) distance[i] += other.distance[i];
    for (int i = 0; i < kLowOffsetSymbols; ++i) lowOffset[i] += other.lowOffset[i];
    for (int i = 0; i < kRepeatLengthSymbols; ++i) repeatLength[i] += other.repeatLength[i];
}

// Maps a token to the symbols it is coded with. A match's length symbol is its length less 3 less
// the distance's lengthBonus, and only distances in slots above 9 add a low-offset symbol.
// writeBlock leaves matches out of this, because their low offsets also depend on the repeat plan.
void LzHistogram::count(const LzToken& t) {
    switch (t.kind) {
    case LzTokenKind::Literal: ++main[t.value]; break;
    case LzTokenKind::Filter: ++main[kFilterRecord]; break;
    case LzTokenKind::RepeatLast: ++main[kRepeatLast]; break;
    case LzTokenKind::Repeat:
        ++main[kFirstRepeat + t.value];
        ++repeatLength[lengthSlot(t.length - 2u)];
        break;
    case LzTokenKind::Short: ++main[kFirstShort + shortSlot(t.distance)]; break;
    case LzTokenKind::Match: {
        ++main[kFirstLength + lengthSlot(t.length - 3u - uint32_t(lengthBonus(t.distance)))];
        int slot = distanceSlot(t.distance - 1);
        ++distance[slot];
        if (slot > 9) ++lowOffset[(t.distance - 1) & 15];
        break;
    }
    }
}

namespace {

// Bits an ideal code would spend on these counts: total*log2(total) - sum of f*log2(f), which
// equals the sum of f*-log2(f/total). Example: counts 2 and 2 give 8 - 4 = 4 bits, one per symbol;
// no counts give 0.
double entropyOf(const uint32_t* f, int n) {
    double total = 0, sum = 0;
    for (int i = 0; i < n; ++i) {
        if (f[i] == 0) continue;
        total += f[i];
        sum += f[i] * std::log2(double(f[i]));
    }
    return total > 0 ? total * std::log2(total) - sum : 0;
}

}  // namespace

double LzHistogram::entropyBits() const {
    return entropyOf(main, kMainSymbols) + entropyOf(distance, kDistanceSymbols) +
           entropyOf(lowOffset, kLowOffsetSymbols) + entropyOf(repeatLength, kRepeatLengthSymbols);
}

int LzHistogram::usedSymbols() const {
    int n = 0;
    for (uint32_t f : main) n += f != 0;
    for (uint32_t f : distance) n += f != 0;
    for (uint32_t f : lowOffset) n += f != 0;
    for (uint32_t f : repeatLength) n += f != 0;
    return n;
}

// Prices are in sixteenths of a bit. The second loop must follow the first, since it lowers the
// 256 literals from 9 to 8 bits; the four repeat symbols get 6 to 9 bits by index.
void LzPrices::setDefaults() {
    for (int i = 0; i < kMainSymbols; ++i) main[i] = 16 * 9;
    for (int i = 0; i < 256; ++i) main[i] = 16 * 8;
    for (int i = 0; i < 4; ++i) main[kFirstRepeat + i] = uint16_t(16 * (6 + i));
    for (int i = 0; i < kDistanceSymbols; ++i) distance[i] = 16 * 6;
    for (int i = 0; i < kRepeatLengthSymbols; ++i) repeatLength[i] = 16 * 4;
    lowOffset = 16 * 4;
    literalAverage = 16 * 8;
}

namespace {

// One table: price = -log2 of (count + prior share) / (total + prior), in
// 1/16 bit; the prior shares follow the tables' prices.
void blendTable(const uint16_t* tables, const uint32_t* counts, int n, uint32_t priorWeight, uint16_t* out) {
    // prior has room for kMainSymbols entries only, so n must not exceed that. Each table price is
    // turned back into the probability it stands for, 2^(-price/16).
    double prior[kMainSymbols];
    double priorSum = 0, total = 0;
    for (int i = 0; i < n; ++i) {
        prior[i] = std::exp2(-double(tables[i]) / 16);
        priorSum += prior[i];
        total += counts[i];
    }
    // With no counts, the table prices stand unchanged.
    if (total == 0) {
        std::memcpy(out, tables, sizeof(uint16_t) * size_t(n));
        return;
    }
    // The priors are scaled to add up to priorWeight, so they act as that many extra samples.
    // Example: with priorWeight 0, a count of 25 out of 100 gives -log2(0.25) = 2 bits, stored as
    // 32; a zero count gives infinity and is clamped to 24 bits.
    double scale = double(priorWeight) / priorSum, all = total + priorWeight;
    for (int i = 0; i < n; ++i) {
        double bits = -std::log2((counts[i] + prior[i] * scale) / all);
        // Rounded to the nearest sixteenth and held between 1 and 24 bits.
        out[i] = uint16_t(std::clamp(bits * 16 + 0.5, 16.0, 16.0 * 24));
    }
}

}  // namespace

// The low-offset price is copied, not blended. The literal average is recomputed as the
// count-weighted mean of the blended literal prices, and keeps the tables' value when no literal
// was counted.
void blendPrices(const LzPrices& tables, const LzHistogram& counts, uint32_t priorWeight, LzPrices& out) {
    blendTable(tables.main, counts.main, kMainSymbols, priorWeight, out.main);
    blendTable(tables.distance, counts.distance, kDistanceSymbols, priorWeight, out.distance);
    blendTable(tables.repeatLength, counts.repeatLength, kRepeatLengthSymbols, priorWeight, out.repeatLength);
    out.lowOffset = tables.lowOffset;
    uint64_t literals = 0, literalPrice = 0;
    for (int i = 0; i < 256; ++i) literals += counts.main[i], literalPrice += uint64_t(counts.main[i]) * out.main[i];
    out.literalAverage = literals ? uint16_t(literalPrice / literals) : tables.literalAverage;
}

LzBlockWriter::LzBlockWriter(const LzEncoderOptions& options, LzEncoderStats& stats)
    : options(options), stats(stats) {
    resetStream();
    price.setDefaults();
}

// Zeroed previous lengths make a first relative header code the plain lengths. Without valid
// tables, the next block must write a header.
void LzBlockWriter::resetStream() {
    std::memset(previousLengths, 0, sizeof(previousLengths));
    std::memset(code, 0, sizeof(code));
    tablesValid = false;
    lzOpen = false;
    lastLowOffset = 0;
    lowOffsetRepeats = 0;
    // A fresh entry is parsed alike whatever came before it, so entries
    // coded on different threads come out the same.
    price.setDefaults();
}

// Only tables kept by the last endEntry let this entry's first block go on in the open block.
// entryStart limits that chance to the first writeBlock call.
void LzBlockWriter::beginEntry() {
    lzOpen = tablesValid;
    entryStart = true;
}

// Decides for each long distance how its low 4 bits travel: as a symbol
// 0..15, as symbol 16 (this and the next 15 long distances reuse the last
// low offset), or implied by a pending repeat. Code 16 is chosen only when
// the 15 distances it covers all follow in these tokens, so the repeat count
// is used up before the tokens end.
void LzBlockWriter::planLowOffsets(const LzToken* tokens, size_t count, uint32_t lastLow, int repeats,
                                   uint32_t* lowFreq) {
    // lowFreq is added to, not cleared. Tokens whose low bits need nothing of their own keep -1,
    // including every token that is not a long match.
    lowPlan.resize(count);
    longTokens.clear();
    for (size_t i = 0; i < count; ++i) {
        lowPlan[i] = -1;
        if (tokens[i].kind == LzTokenKind::Match && distanceSlot(tokens[i].distance - 1) > 9) longTokens.push(uint32_t(i));
    }
    size_t n = longTokens.size();
    // run[k]: how many long distances from k on share the low offset of k.
    GrowArray<uint32_t> run(n);
    // Filled from the back, so each run extends the one after it. Example: low offsets 5, 5, 7
    // give runs 2, 1, 1.
    for (size_t k = n; k-- > 0;) {
        uint32_t low = (tokens[longTokens[k]].distance - 1) & 15;
        run[k] = 1;
        if (k + 1 < n && ((tokens[longTokens[k + 1]].distance - 1) & 15) == low) run[k] += run[k + 1];
    }
    // While a repeat is pending, the plan stays -1 and lastLow is left as is. Example: with
    // useLowOffsetRepeat set, lastLow 5 and 20 long distances all ending in 5, the first gets code
    // 16, the next 15 are implied, and the last 4 (run 4, below 16) go out as 5.
    for (size_t k = 0; k < n; ++k) {
        uint32_t low = (tokens[longTokens[k]].distance - 1) & 15;
        int8_t& plan = lowPlan[longTokens[k]];
        if (repeats > 0) {
            --repeats;  // low == lastLow, guaranteed by the run check that started the repeat
        } else if (options.useLowOffsetRepeat && low == lastLow && run[k] >= 16) {
            plan = kLowOffsetRepeat;
            repeats = 15;
            ++lowFreq[kLowOffsetRepeat];
        } else {
            plan = int8_t(low);
            lastLow = low;
            ++lowFreq[low];
        }
    }
}

// Bits the tokens take with the given lengths, header excluded. The result is UINT64_MAX when a
// used symbol has length 0 there, so tables that cannot code the block are never kept.
uint64_t LzBlockWriter::tableCost(const LzHistogram& h, const uint8_t* lengths) const {
    uint64_t bits = 0;
    auto add = [&](const uint32_t* f, int n, const uint8_t* len) {
        for (int i = 0; i < n; ++i) {
            if (f[i] == 0) continue;
            if (len[i] == 0) return false;
            bits += uint64_t(f[i]) * len[i];
        }
        return true;
    };
    if (!add(h.main, kMainSymbols, lengths + kMainBase) || !add(h.distance, kDistanceSymbols, lengths + kDistanceBase) ||
        !add(h.lowOffset, kLowOffsetSymbols, lengths + kLowBase) ||
        !add(h.repeatLength, kRepeatLengthSymbols, lengths + kRepeatBase))
        return UINT64_MAX;
    return bits;
}

// Example of the smoothing: counts 3 and 0 become 13 and 1. The configured limit is held to 1..15,
// and stats.longestCode keeps the longest code chosen over all calls.
void LzBlockWriter::chooseLengths(const LzHistogram& counts, uint8_t* lengths, bool everySymbol) {
    // Every symbol gets a code when its count is raised by one against
    // counts scaled by 4: the used symbols lose a small fraction of a bit.
    LzHistogram smoothed;
    const LzHistogram* h = &counts;
    if (everySymbol) {
        smoothed = counts;
        for (uint32_t& f : smoothed.main) f = 4 * f + 1;
        for (uint32_t& f : smoothed.distance) f = 4 * f + 1;
        for (uint32_t& f : smoothed.lowOffset) f = 4 * f + 1;
        for (uint32_t& f : smoothed.repeatLength) f = 4 * f + 1;
        h = &smoothed;
    }
    int maxLength = std::clamp(options.maxCodeLength, 1, 15);
    int longest = 0;
    longest = std::max(longest, buildCodeLengths(h->main, kMainSymbols, maxLength, lengths + kMainBase));
    longest = std::max(longest, buildCodeLengths(h->distance, kDistanceSymbols, maxLength, lengths + kDistanceBase));
    longest = std::max(longest, buildCodeLengths(h->lowOffset, kLowOffsetSymbols, maxLength, lengths + kLowBase));
    longest = std::max(longest,
                       buildCodeLengths(h->repeatLength, kRepeatLengthSymbols, maxLength, lengths + kRepeatBase));
    stats.longestCode = std::max(stats.longestCode, longest);
}

// The header: byte-aligned, a 0 bit (LZ), the keep-old bit, the code-length
// table, then the 404 lengths either absolute or as differences modulo 16
// to the previous ones.
void LzBlockWriter::writeHeader(PackedBitWriter& bits, const uint8_t* lengths) {
    // zeros serve as the previous lengths for the absolute plan, so its items are plain lengths.
    // Each thread reuses its own pair of plans, and each plan is rebuilt before it is read.
    static const uint8_t zeros[kAllLengths] = {};
    int maxLength = std::clamp(options.maxCodeLength, 1, 15);
    static thread_local TablePlan absolute, relative;
    absolute.build(lengths, zeros, maxLength);
    bool keepOld;
    // Absolute mode always writes plain lengths and KeepOld always writes differences; any other
    // mode takes whichever plan costs fewer bits.
    if (options.tableMode == LzTableMode::Absolute) {
        keepOld = false;
    } else {
        relative.build(lengths, previousLengths, maxLength);
        keepOld = options.tableMode == LzTableMode::KeepOld || relative.bits < absolute.bits;
    }
    const TablePlan& plan = keepOld ? relative : absolute;
    // These are the two bits TablePlan::build counts in its starting 2.
    bits.alignToByte();
    bits.putBits(keepOld ? 1 : 0, 2);
    putCodeLengthLengths(plan.cltLengths, [&](uint32_t v, int n) { bits.putBits(v, n); });
    for (size_t k = 0; k < plan.itemCount; ++k) {
        const LengthItem& item = plan.items[k];
        bits.putBits(plan.cltCodes[item.symbol], plan.cltLengths[item.symbol]);
        bits.putBits(item.extra, item.extraBits);
    }
    ++(keepOld ? stats.keepOldHeaders : stats.absoluteHeaders);
    // Installing only after the header means previousLengths still held the old tables while the
    // relative plan was built.
    installTables(lengths);
}

// Every new table also resets the low-offset state. For that reason writeBlock plans the low
// offsets of fresh tables from lastLow 0 with no repeats.
void LzBlockWriter::installTables(const uint8_t* lengths) {
    std::memcpy(previousLengths, lengths, kAllLengths);
    uint16_t codes[kAllLengths];
    assignCanonicalCodes(lengths + kMainBase, kMainSymbols, codes + kMainBase);
    assignCanonicalCodes(lengths + kDistanceBase, kDistanceSymbols, codes + kDistanceBase);
    assignCanonicalCodes(lengths + kLowBase, kLowOffsetSymbols, codes + kLowBase);
    assignCanonicalCodes(lengths + kRepeatBase, kRepeatLengthSymbols, codes + kRepeatBase);
    for (int i = 0; i < kAllLengths; ++i) code[i] = Code{lengths[i], codes[i]};
    tablesValid = true;
    lzOpen = true;
    lastLowOffset = 0;
    lowOffsetRepeats = 0;

    // Prices for the parser; a symbol these tables leave out gets a guess of
    // what it would cost once the next tables include it.
    auto fill = [&](uint16_t* out, int n, const uint8_t* len, int unused) {
        for (int i = 0; i < n; ++i) out[i] = uint16_t(16 * (len[i] ? len[i] : unused));
    };
    // Unused symbols are priced at 12, 8 and 7 bits per table. The low-offset price is the mean
    // length of the coded symbols 0..15, leaving out symbol 16. Example: lengths 3, 3, 4 and 4
    // give 16*14/4 = 56, or 3.5 bits; with none coded it is 4 bits.
    fill(price.main, kMainSymbols, lengths + kMainBase, 12);
    fill(price.distance, kDistanceSymbols, lengths + kDistanceBase, 8);
    fill(price.repeatLength, kRepeatLengthSymbols, lengths + kRepeatBase, 7);
    uint32_t lowSum = 0, lowCount = 0;
    for (int i = 0; i < 16; ++i)
        if (lengths[kLowBase + i]) lowSum += lengths[kLowBase + i], ++lowCount;
    price.lowOffset = uint16_t(lowCount ? 16 * lowSum / lowCount : 16 * 4);
}

void LzBlockWriter::writeBlock(PackedBitWriter& bits, const LzToken* tokens, size_t count, const uint8_t* records,
                               bool forNextEntry) {
    // Only an entry's first block may go on in an open block; every later block with tokens gets
    // new tables.
    bool mayContinue = entryStart && lzOpen;
    entryStart = false;
    // An empty block in an open LZ block writes nothing, and it counts as continuing only at an
    // entry's start.
    if (count == 0 && lzOpen) {
        stats.tableContinuations += mayContinue;
        return;
    }

    LzHistogram h;
    h.clear();
    for (size_t i = 0; i < count; ++i) {
        // Low offsets are planned below, so a match counts only its length and distance slots here.
        const LzToken& t = tokens[i];
        if (t.kind == LzTokenKind::Match) {
            ++h.main[kFirstLength + lengthSlot(t.length - 3u - uint32_t(lengthBonus(t.distance)))];
            ++h.distance[distanceSlot(t.distance - 1)];
        } else {
            h.count(t);
        }
    }
    ++h.main[kEndOfBlock];  // every block ends with code 256

    // Continuing pays only for the tokens. New tables also pay for their relative header, the old
    // block's end code, closeBlock's 1 bit and up to 7 alignment bits. Ties keep the old tables.
    if (mayContinue) {
        LzHistogram carried = h;
        // The old tables would go on with the carried low-offset state, so their low offsets are
        // planned from lastLowOffset and the pending repeats.
        planLowOffsets(tokens, count, lastLowOffset, lowOffsetRepeats, carried.lowOffset);
        uint8_t oldLengths[kAllLengths];
        for (int i = 0; i < kAllLengths; ++i) oldLengths[i] = code[i].length;
        uint64_t keepCost = tableCost(carried, oldLengths);
        if (keepCost != UINT64_MAX) {
            LzHistogram fresh = h;
            planLowOffsets(tokens, count, 0, 0, fresh.lowOffset);
            uint8_t lengths[kAllLengths];
            chooseLengths(fresh, lengths);
            TablePlan plan;
            plan.build(lengths, previousLengths, std::clamp(options.maxCodeLength, 1, 15));
            uint64_t newCost = tableCost(fresh, lengths) + plan.bits + code[kEndOfBlock].length + 1 + 7;
            if (keepCost <= newCost) {
                // Planned again because the fresh plan above overwrote lowPlan, which writeTokens
                // reads.
                planLowOffsets(tokens, count, lastLowOffset, lowOffsetRepeats, carried.lowOffset);
                ++stats.tableContinuations;
                writeTokens(bits, tokens, count, records);
                return;
            }
        }
    }

    // installTables resets the low-offset state, so this plan starts from 0 with no repeats,
    // matching what writeTokens sees after the header.
    planLowOffsets(tokens, count, 0, 0, h.lowOffset);
    uint8_t lengths[kAllLengths];
    // forNextEntry gives every symbol a code, so tables kept for the next entry never fail
    // tableCost for want of a code.
    chooseLengths(h, lengths, forNextEntry);
    // An open block must be closed before a new header.
    if (lzOpen) closeBlock(bits);
    writeHeader(bits, lengths);
    writeTokens(bits, tokens, count, records);

    // Main lengths start at index 0, so lengths[i] is literal i's code length. The parser's
    // literal average changes only once at least 64 literals back it.
    uint64_t literalBits = 0, literalCount = 0;
    for (int i = 0; i < 256; ++i) literalBits += uint64_t(h.main[i]) * lengths[i], literalCount += h.main[i];
    if (literalCount >= 64) price.literalAverage = uint16_t(16 * literalBits / literalCount);
}

// Relies on lowPlan from the last planLowOffsets over these same tokens, and on the repeat state
// that plan started from. The state at the end is stored for a block that continues.
void LzBlockWriter::writeTokens(PackedBitWriter& bits, const LzToken* tokens, size_t count, const uint8_t* records) {
    uint32_t lastLow = lastLowOffset;
    int repeats = lowOffsetRepeats;
    for (size_t i = 0; i < count; ++i) {
        const LzToken& t = tokens[i];
        switch (t.kind) {
        case LzTokenKind::Literal: putMain(bits, t.value); break;
        case LzTokenKind::Filter:
            putMain(bits, kFilterRecord);
            {
                // For a filter token, distance is an offset into records. A record starts with a
                // 3-byte little-endian size, and its bytes from index 4 on go out whole, 8 bits
                // each.
                const uint8_t* record = records + t.distance;
                uint32_t size = record[0] | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16;
                for (uint32_t k = 0; k < size; ++k) bits.putBits(record[4 + k], 8);
            }
            break;
        case LzTokenKind::RepeatLast: putMain(bits, kRepeatLast); break;
        case LzTokenKind::Repeat: {
            putMain(bits, kFirstRepeat + t.value);
            // The repeat's length less 2 goes out as a repeat-length slot code followed by its
            // extra bits.
            uint32_t v = t.length - 2u;
            int slot = lengthSlot(v);
            const Code& c = code[kRepeatBase + slot];
            bits.putBits(c.bits, c.length);
            bits.putBits(v - kLengthBase[slot], kLengthBits[slot]);
            break;
        }
        case LzTokenKind::Short: {
            int slot = shortSlot(t.distance);
            putMain(bits, kFirstShort + slot);
            bits.putBits(t.distance - 1 - kShortBase[slot], kShortBits[slot]);
            break;
        }
        case LzTokenKind::Match: {
            uint32_t v = t.length - 3u - uint32_t(lengthBonus(t.distance));
            int slot = lengthSlot(v);
            putMain(bits, kFirstLength + slot);
            bits.putBits(v - kLengthBase[slot], kLengthBits[slot]);
            uint32_t x = t.distance - 1;
            int ds = distanceSlot(x);
            const Code& dc = code[kDistanceBase + ds];
            bits.putBits(dc.bits, dc.length);
            int extraBits = kDistanceSlots.bits[ds];
            uint32_t extra = x - kDistanceSlots.base[ds];
            // Slots up to 9 send all extra bits at once. Above 9, the high bits go first, and the
            // low 4 follow as a low-offset symbol, or as nothing when a pending repeat implies
            // them.
            if (ds <= 9) {
                bits.putBits(extra, extraBits);
                break;
            }
            bits.putBits(extra >> 4, extraBits - 4);
            int plan = lowPlan[i];
            if (plan >= 0) {
                const Code& lc = code[kLowBase + plan];
                bits.putBits(lc.bits, lc.length);
                if (plan == kLowOffsetRepeat) {
                    repeats = 15;
                    ++stats.lowOffsetRepeats;
                } else {
                    lastLow = uint32_t(plan);
                }
            } else {
                --repeats;
            }
            break;
        }
        }
    }
    lastLowOffset = lastLow;
    lowOffsetRepeats = repeats;
}

// Ends the open block with the end code and a 1 bit, then pads to a byte. The tables stop being
// valid, so the next block writes a header.
void LzBlockWriter::closeBlock(PackedBitWriter& bits) {
    putMain(bits, kEndOfBlock);
    bits.putBits(1, 1);
    bits.alignToByte();
    lzOpen = false;
    tablesValid = false;
}

void LzBlockWriter::endEntry(PackedBitWriter& bits, bool keepTables) {
    // Every entry ends on an end code inside an LZ block, so with none open, an empty block with
    // fresh tables is written first.
    if (!lzOpen) {
        // Nothing coded since the last header of another kind: an empty LZ
        // block carries the end code.
        writeBlock(bits, nullptr, 0, nullptr);
    }
    putMain(bits, kEndOfBlock);
    // keepTables chooses the 2 bits after the end code. It also decides, through tablesValid,
    // whether the next beginEntry can reopen these tables; lzOpen is cleared either way.
    bits.putBits(keepTables ? 0 : 1, 2);
    bits.alignToByte();
    tablesValid = keepTables;
    lzOpen = false;
}
