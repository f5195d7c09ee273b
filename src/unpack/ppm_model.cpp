// PPM block start, model start and restart, and the decoder's coding steps.
// The update steps that the writer's encoder shares are in this file too (so
// that the decoder's hot path can inline them) and in ppm_learn.cpp.
#include "unpack/ppm_model.h"

#include <algorithm>
#include <cstring>

#include "unpack/unpacker.h"

namespace {

// Indexed by a binary column's low three bits; row i of binaryProbs starts at kBinaryScale minus
// the entry divided by i + 2.
constexpr uint16_t kBinaryInit[8] = {15581, 7999, 22975, 18675, 25761, 23228, 26162, 24657};
// Indexed by a binary probability shifted right by 10; that probability stays below 2^14, so the
// index is 0..15.
constexpr uint8_t kEscapeBase[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

int readFromUnpacker(void* unpacker) { return static_cast<Unpacker*>(unpacker)->readInputByte(); }

}  // namespace

// Only zeroes the tables; beginModel fills them at the first block with the restart bit, and until
// then matchedState 0 makes decodePpmChar return -1.
PpmModel::PpmModel() {
    std::memset(seeContexts, 0, sizeof seeContexts);
    fallbackSee = SeeContext{0, 7, 0};
    std::memset(exclusionMask, 0, sizeof exclusionMask);
    std::memset(seeRowOfCount, 0, sizeof seeRowOfCount);
    std::memset(binColumnOfCount, 0, sizeof binColumnOfCount);
    std::memset(highSymbolFlag, 0, sizeof highSymbolFlag);
    std::memset(binaryProbs, 0, sizeof binaryProbs);
}

// coder.source keeps the Unpacker's address for the whole block.
bool PpmModel::startPpmBlock(Unpacker& unpacker, uint8_t& escape) {
    return startPpmBlock(PpmByteSource{readFromUnpacker, &unpacker}, escape);
}

bool PpmModel::startPpmBlock(PpmByteSource source, uint8_t& escape) {
    coder.source = source;
    return readBlockStart(escape);
}

// Flags byte: bit 7 marks PPM (tested by the caller), bit 6 a new escape
// byte, bit 5 a restart with new parameters, bits 0..4 the order code.
bool PpmModel::readBlockStart(uint8_t& escape) {
    uint32_t flags = coder.nextByte();
    bool restart = (flags & 0x20) != 0;
    uint32_t memoryMb = 0;
    // A continuation block without model memory fails before the escape byte or the decoder's four
    // bytes are read.
    if (restart)
        memoryMb = coder.nextByte();
    else if (!memory.hasMemory())
        return false;
    if (flags & 0x40) escape = static_cast<uint8_t>(coder.nextByte());
    coder.startDecoder();
    if (restart) {
        // Codes 0..15 give orders 1..16; above, the order climbs by 3 up to 64.
        uint32_t order = (flags & 0x1F) + 1;
        // E.g. code 16 gives 17 and then 16 + 3 = 19; code 31 gives 16 + 16 * 3 = 64.
        if (order > 16) order = 16 + (order - 16) * 3;
        // Order code 0 gives order 1: the memory is freed and the block start returns false.
        if (order == 1) {
            releaseModelMemory();
            return false;
        }
        memory.reserveModelMemory(memoryMb + 1);
        beginModel(order);
    }
    return codingContext != 0;
}

void PpmModel::beginModel(uint32_t order) {
    // Mask entries start at 0, so stamp 1 leaves every symbol unmasked.
    maskStamp = 1;
    maxOrder = order;
    rebuildModel();
    // Indexed by a suffix's statCount - 1: one symbol gives column 0, two give 2, three to eleven
    // give 4, more give 6.
    binColumnOfCount[0] = 0;
    binColumnOfCount[1] = 2;
    std::memset(binColumnOfCount + 2, 4, 9);
    std::memset(binColumnOfCount + 11, 6, 256 - 11);
    // Rows 0, 1, 2, then row r repeated r - 2 times.
    for (int i = 0; i < 3; i++) seeRowOfCount[i] = static_cast<uint8_t>(i);
    // Row 4 covers indices 4..5 and row 5 covers 6..8; index 255 lands in row 24, the last of the
    // 25 rows.
    for (int i = 3, row = 3, left = 1; i < 256; i++) {
        seeRowOfCount[i] = static_cast<uint8_t>(row);
        if (--left == 0) left = ++row - 2;
    }
    // Symbols 64..255 get 8; the binary column then peaks at 1 + 6 + 8 + 2 * 8 + 32 = 63 of 64.
    std::memset(highSymbolFlag, 0, 64);
    std::memset(highSymbolFlag + 64, 8, 256 - 64);
    // With shift 7 maskedHit never adapts fallbackSee.
    fallbackSee.shift = 7;
}

void PpmModel::rebuildModel() {
    std::memset(exclusionMask, 0, sizeof exclusionMask);
    memory.resetUnits();
    // For order 6 this is -7; while hitRun is negative, (hitRun >> 26) & 0x20 adds 32 to the
    // binary column, which seven counted hits undo.
    hitRunStart = -static_cast<int32_t>(std::min<uint32_t>(maxOrder, 12)) - 1;

    uint32_t root = memory.takeContextUnit();
    codingContext = topContext = root;
    PpmContext* ctx = context(root);
    ctx->suffix = 0;
    orderGap = maxOrder;
    // 256 frequencies of 1 plus an escape weight of 1.
    ctx->statCount = 256;
    ctx->freqSum = 257;
    // 256 states of 6 bytes fill 128 units of 12; matchedState gives the first decode a previous
    // symbol (0) to read.
    ctx->stats = matchedState = memory.takeUnits(128);
    hitRun = hitRunStart;
    previousHit = 0;
    PpmState* s = state(ctx->stats);
    for (int i = 0; i < 256; i++) {
        s[i].symbol = static_cast<uint8_t>(i);
        s[i].freq = 1;
        s[i].setSuccessor(0);
    }
    for (int i = 0; i < 128; i++)
        for (int k = 0; k < 8; k++)
            for (int m = 0; m < 64; m += 8)
                binaryProbs[i][k + m] = static_cast<uint16_t>(kBinaryScale - kBinaryInit[k] / (i + 2));
    // The first estimate is sum >> shift = 5i + 10, e.g. 10 in row 0 and 130 in row 24.
    for (int i = 0; i < 25; i++)
        for (int k = 0; k < 16; k++) seeContexts[i][k] = SeeContext{static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
}

void PpmModel::clearMask() {
    maskStamp = 1;
    std::memset(exclusionMask, 0, sizeof exclusionMask);
}

// ---- Shared update steps -------------------------------------------------

uint16_t& PpmModel::binaryProbability(const PpmContext* ctx, const PpmState* s) {
    previousHighFlag = highSymbolFlag[state(matchedState)->symbol];
    uint32_t column = previousHit + binColumnOfCount[context(ctx->suffix)->statCount - 1] + previousHighFlag +
                      2 * highSymbolFlag[s->symbol] + ((hitRun >> 26) & 0x20);
    return binaryProbs[(s->freq - 1) & 127][column];
}

void PpmModel::binaryHit(PpmState* s, uint16_t& probability) {
    matchedState = refOf(s);
    if (s->freq < 128) s->freq++;
    uint32_t p = probability;
    // p = 8192 gains 128 - 64 to 8256; the step reaches 0 at 16352, so p stays below kBinaryScale.
    probability = static_cast<uint16_t>(p + 128 - ((p + 32) >> 7));
    previousHit = 1;
    hitRun++;
}

void PpmModel::binaryEscape(PpmState* s, uint16_t& probability) {
    uint32_t p = probability;
    // 8192 loses 64 to 8128, and 8128 >> 10 = 7 picks the escape base.
    p -= (p + 32) >> 7;
    probability = static_cast<uint16_t>(p);
    escapeBase = kEscapeBase[p >> 10];
    maskedCount = 1;
    exclusionMask[s->symbol] = maskStamp;
    previousHit = 0;
    matchedState = 0;
}

void PpmModel::firstHitFirst(PpmContext* ctx, PpmState* p, uint32_t scale) {
    uint32_t hi = p->freq;
    // Counts as a hit only when the first state held over half the scale, e.g. 60 of 100.
    previousHit = 2 * hi > scale;
    hitRun += previousHit;
    matchedState = refOf(p);
    p->freq = static_cast<uint8_t>(hi + 4);
    ctx->freqSum += 4;
    if (hi + 4 > kMaxFreq) scaleDownFrequencies(ctx);
}

void PpmModel::firstHitOther(PpmContext* ctx, PpmState* p) {
    previousHit = 0;
    matchedState = refOf(p);
    p->freq += 4;
    ctx->freqSum += 4;
    if (p[0].freq > p[-1].freq) {
        std::swap(p[0], p[-1]);
        matchedState = refOf(p - 1);
        if (p[-1].freq > kMaxFreq) scaleDownFrequencies(ctx);
    }
}

void PpmModel::firstEscape(PpmContext* ctx) {
    previousHit = 0;
    previousHighFlag = highSymbolFlag[state(matchedState)->symbol];
    PpmState* s = state(ctx->stats);
    // Excludes every symbol of this context from the lower orders.
    for (uint32_t i = ctx->statCount; i != 0; i--, s++) exclusionMask[s->symbol] = maskStamp;
    maskedCount = ctx->statCount;
    matchedState = 0;
}

uint32_t PpmModel::maskedEscapeWeight(PpmContext* ctx, SeeContext*& see) {
    uint32_t statCount = ctx->statCount;
    // A context with all 256 symbols has no SEE row; returning here also avoids reading the root's
    // suffix 0.
    if (statCount == 256) {
        see = &fallbackSee;
        return 1;
    }
    // The unmasked symbols, at least 1 after climbAfterEscape, so one of them picks
    // seeRowOfCount[0].
    int diff = static_cast<int>(statCount - maskedCount);
    int column = (diff < static_cast<int>(context(ctx->suffix)->statCount) - static_cast<int>(statCount)) +
                 2 * (ctx->freqSum < 11 * statCount) + 4 * (static_cast<int>(maskedCount) > diff) +
                 previousHighFlag;
    see = &seeContexts[seeRowOfCount[(diff - 1) & 255]][column];
    // maskedEscape adds the whole scale back to sum; a weight of 0 becomes 1 so the escape
    // interval is never empty.
    uint32_t escape = see->sum >> see->shift;
    see->sum = static_cast<uint16_t>(see->sum - escape);
    return escape != 0 ? escape : 1;
}

void PpmModel::maskedHit(PpmContext* ctx, PpmState* p, SeeContext* see) {
    // Doubling sum while raising shift keeps sum >> shift but makes later adjustments finer; e.g.
    // shift 3 resets count to 24.
    if (see->shift < 7 && --see->count == 0) {
        see->sum = static_cast<uint16_t>(see->sum * 2);
        see->count = static_cast<uint8_t>(3 << see->shift);
        see->shift++;
    }
    matchedState = refOf(p);
    p->freq += 4;
    ctx->freqSum += 4;
    if (p->freq > kMaxFreq) scaleDownFrequencies(ctx);
    // A new stamp unmasks all symbols; when it wraps to 0, afterSymbol clears the array.
    maskStamp++;
    hitRun = hitRunStart;
}

uint32_t PpmModel::collectUnmasked(PpmContext* ctx, PpmState** out, uint32_t& hi) const {
    uint32_t n = 0, sum = 0;
    uint32_t want = ctx->statCount - maskedCount;
    PpmState* p = state(ctx->stats);
    // Branch-free: whether a symbol is masked follows no pattern the branch
    // predictor could learn. Every state is stored and only the unmasked ones
    // advance n; out has room for all 256.
    const uint8_t stamp = maskStamp;
    for (uint32_t i = ctx->statCount; i != 0 && n < want; i--, p++) {
        uint32_t keep = exclusionMask[p->symbol] != stamp;
        out[n] = p;
        n += keep;
        // 0u - keep is all ones for an unmasked state and 0 for a masked one.
        sum += p->freq & (0u - keep);
    }
    hi = sum;
    return n;
}

void PpmModel::maskedEscape(PpmContext* ctx, SeeContext* see, uint32_t scale, PpmState* const* unmasked,
                            uint32_t n) {
    // The next suffix then codes only symbols not seen here.
    for (uint32_t k = 0; k < n; k++) exclusionMask[unmasked[k]->symbol] = maskStamp;
    see->sum = static_cast<uint16_t>(see->sum + scale);
    maskedCount = ctx->statCount;
}

bool PpmModel::climbAfterEscape() {
    do {
        orderGap++;
        codingContext = context(codingContext)->suffix;
        if (!validContext(codingContext)) return false;
    } while (context(codingContext)->statCount == maskedCount);
    // The suffixes of a context know all its symbols, so a context reached
    // here has more symbols than are masked; anything else is corrupt.
    PpmContext* ctx = context(codingContext);
    return ctx->statCount > maskedCount && ctx->statCount != 1 && validStats(ctx->stats, ctx->statCount);
}

void PpmModel::afterSymbol() {
    uint32_t successor = state(matchedState)->successor();
    // A successor above textPtr is a real context, taken directly at full order without
    // learnSymbol.
    if (orderGap == 0 && successor > memory.textPtr) {
        codingContext = topContext = successor;
        // The next symbol starts by reading this context; its record is
        // rarely in cache after a long run of other contexts.
        __builtin_prefetch(memory.base + successor);
        return;
    }
    learnSymbol();
    // 0 after a restart in learnSymbol or a stamp wrap in maskedHit.
    if (maskStamp == 0) clearMask();
}

// ---- Decoding ------------------------------------------------------------

int PpmModel::decodePpmChar() {
    // matchedState is 0 only after a failure (or before the first block):
    // the binary step and the first pass both read the previous symbol.
    if (matchedState == 0 || !validContext(codingContext)) return -1;
    PpmContext* ctx = context(codingContext);
    if (ctx->statCount != 1) {
        // Corrupt data can leave a reference outside the units area, so it is checked before any
        // state is read.
        if (!validStats(ctx->stats, ctx->statCount)) return fail();
        uint32_t scale = ctx->freqSum;
        uint32_t count = coder.currentCount(scale);
        // Also rejects kBadCount from a collapsed range.
        if (count >= scale) return fail();
        PpmState* p = state(ctx->stats);
        uint32_t hi = p->freq;
        if (count < hi) {
            coder.lowCount = 0;
            coder.highCount = hi;
            firstHitFirst(ctx, p, scale);
        } else {
            // After the last state the count lies in the escape interval, from hi up to scale.
            uint32_t left = ctx->statCount - 1;
            for (;;) {
                ++p;
                hi += p->freq;
                if (hi > count) {
                    coder.lowCount = hi - p->freq;
                    coder.highCount = hi;
                    firstHitOther(ctx, p);
                    break;
                }
                if (--left == 0) {
                    coder.lowCount = hi;
                    coder.highCount = scale;
                    firstEscape(ctx);
                    break;
                }
            }
        }
    } else {
        PpmState* s = ctx->onlyState();
        uint16_t& probability = binaryProbability(ctx, s);
        uint32_t count = coder.currentCountShift(kBinaryScaleBits);
        if (count >= kBinaryScale) return fail();
        if (count < probability) {
            coder.lowCount = 0;
            coder.highCount = probability;
            binaryHit(s, probability);
        } else {
            coder.lowCount = probability;
            coder.highCount = kBinaryScale;
            binaryEscape(s, probability);
        }
    }
    coder.consume();

    while (matchedState == 0) {
        // The previous step's interval was consumed but not yet normalized.
        coder.normalize();
        if (!climbAfterEscape()) return fail();
        ctx = context(codingContext);
        SeeContext* see;
        uint32_t scale = maskedEscapeWeight(ctx, see);
        PpmState* unmasked[256];
        uint32_t hi;
        uint32_t n = collectUnmasked(ctx, unmasked, hi);
        // E.g. escape weight 3 and frequencies 10 and 5 give scale 18: counts 0..9 and 10..14 pick
        // symbols, 15..17 escape.
        scale += hi;
        uint32_t count = coder.currentCount(scale);
        if (count >= scale) return fail();
        if (count < hi) {
            uint32_t k = 0;
            hi = unmasked[0]->freq;
            while (hi <= count) hi += unmasked[++k]->freq;
            PpmState* p = unmasked[k];
            coder.lowCount = hi - p->freq;
            coder.highCount = hi;
            maskedHit(ctx, p, see);
        } else {
            coder.lowCount = hi;
            coder.highCount = scale;
            maskedEscape(ctx, see, scale, unmasked, n);
        }
        coder.consume();
    }

    // Read before afterSymbol, which can restart the model and reuse this memory.
    int symbol = state(matchedState)->symbol;
    afterSymbol();
    coder.normalize();
    return symbol;
}
