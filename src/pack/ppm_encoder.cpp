/*
 * Codes entries with PPM for the container writer. PpmEncoder writes a block start, then walks the
 * shared PpmModel for each symbol as the decoder would, taking the symbol's interval from the
 * known byte and handing it to the range encoder. compressPpm and PpmCompressor pick an escape
 * byte, start a block, code the data and end the entry. The encoder inside a PpmCompressor keeps
 * its model and escape byte between calls, so solid entries continue the previous one. startBlock
 * must run before any symbol is coded, since it points the range encoder at the output.
 */
#include "pack/ppm_encoder.h"

#include <algorithm>

#include "unpack/ppm_model.h"

PpmEncoder::PpmEncoder() : ppm(std::make_unique<PpmModel>()) {}
PpmEncoder::~PpmEncoder() = default;

bool PpmEncoder::hasModel() const { return ppm->codingContext != 0; }

// Orders up to 16 pass through unchanged. Above 16 only 16 plus a multiple of 3 can be stated, so
// 20 becomes 19 and 64 stays 64.
int PpmEncoder::representableOrder(int order) {
    order = std::clamp(order, 2, PpmModel::kMaxOrder);
    if (order <= 16) return order;
    return 16 + (order - 16) / 3 * 3;
}

// Maps 2..16 to 1..15 and 19, 22, ... 64 to 16..31, so the code fits the flags byte's five low
// bits; for example, 19 gives 1 + 15 = 16.
int PpmEncoder::orderCode(int order) {
    order = representableOrder(order);
    return order <= 16 ? order - 1 : (order - 16) / 3 + 15;
}

// The header bytes go out raw before the range encoder starts. The model is then reset with the
// same clamped memory and rounded order that the header states, so both sides begin alike.
void PpmEncoder::startBlock(GrowArray<uint8_t>& out, bool restart, int order, int memoryMb, int newEscape) {
    uint8_t flags = 0x80;
    if (newEscape >= 0) flags |= 0x40;
    if (restart) flags |= static_cast<uint8_t>(0x20 | orderCode(order));
    out.push(flags);
    if (restart) out.push(static_cast<uint8_t>(std::clamp(memoryMb, 1, 256) - 1));
    if (newEscape >= 0) {
        escape = static_cast<uint8_t>(newEscape);
        out.push(escape);
    }
    coder.start(out);
    if (restart) {
        ppm->memory.reserveModelMemory(static_cast<uint32_t>(std::clamp(memoryMb, 1, 256)));
        ppm->beginModel(static_cast<uint32_t>(representableOrder(order)));
    }
}

// Mirrors PpmModel::decodePpmChar: the same steps and updates, with the
// interval taken from the known symbol.
void PpmEncoder::encodeChar(uint8_t c) {
    PpmModel& m = *ppm;
    PpmContext* ctx = m.context(m.codingContext);
    // With several symbols, the states form cumulative intervals over freqSum. With frequencies 5,
    // 3, 2 and freqSum 12, the second symbol is coded as 5..8 and an escape as 10..12.
    if (ctx->statCount != 1) {
        PpmState* p = m.state(ctx->stats);
        uint32_t scale = ctx->freqSum;
        if (p->symbol == c) {
            coder.encode(0, p->freq, scale);
            m.firstHitFirst(ctx, p, scale);
        } else {
            uint32_t hi = p->freq;
            uint32_t left = ctx->statCount - 1;
            for (;;) {
                ++p;
                if (p->symbol == c) {
                    coder.encode(hi, hi + p->freq, scale);
                    m.firstHitOther(ctx, p);
                    break;
                }
                hi += p->freq;
                if (--left == 0) {
                    coder.encode(hi, scale, scale);
                    m.firstEscape(ctx);
                    break;
                }
            }
        }
    } else {
        // A context with a single symbol splits a fixed binary scale: the symbol takes the low
        // share given by its probability, and an escape takes the rest.
        PpmState* s = ctx->onlyState();
        uint16_t& probability = m.binaryProbability(ctx, s);
        if (s->symbol == c) {
            coder.encodeShift(0, probability, PpmModel::kBinaryScaleBits);
            m.binaryHit(s, probability);
        } else {
            coder.encodeShift(probability, PpmModel::kBinaryScale, PpmModel::kBinaryScaleBits);
            m.binaryEscape(s, probability);
        }
    }

    // An escape leaves no matched state, so the loop climbs to shorter contexts until one holds c.
    // Each interval is normalised before the next one is coded.
    while (m.matchedState == 0) {
        coder.normalize();
        // The root holds every symbol, so the climb always finds c.
        m.climbAfterEscape();
        ctx = m.context(m.codingContext);
        SeeContext* see;
        uint32_t scale = m.maskedEscapeWeight(ctx, see);
        PpmState* unmasked[256];
        uint32_t hi;
        // Symbols already tried in longer contexts are masked out. scale becomes the escape weight
        // plus hi, the sum of the unmasked frequencies, and an escape takes hi..scale.
        uint32_t n = m.collectUnmasked(ctx, unmasked, hi);
        scale += hi;
        uint32_t low = 0;
        uint32_t k = 0;
        for (; k < n && unmasked[k]->symbol != c; k++) low += unmasked[k]->freq;
        if (k < n) {
            coder.encode(low, low + unmasked[k]->freq, scale);
            m.maskedHit(ctx, unmasked[k], see);
        } else {
            coder.encode(hi, scale, scale);
            m.maskedEscape(ctx, see, scale, unmasked, n);
        }
    }
    m.afterSymbol();
    coder.normalize();
}

// A data byte equal to the escape byte is followed by code 1, so the decoder reads it as a
// literal.
void PpmEncoder::encodeData(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        encodeChar(data[i]);
        if (data[i] == escape) encodeChar(1);
    }
}

// Distance 1 sends length minus 4 (length 10 sends 6). Larger distances send distance minus 2 as
// three bytes, high first, then length minus 32, so distance 16 with length 40 sends 0, 0, 14, 8.
bool PpmEncoder::encodeCopy(uint32_t distance, uint32_t length) {
    if (distance == 1 && length >= 4 && length <= 259) {
        encodeChar(escape);
        encodeChar(5);
        encodeChar(static_cast<uint8_t>(length - 4));
        return true;
    }
    if (distance >= 2 && distance - 2 <= 0xFFFFFF && length >= 32 && length <= 287) {
        uint32_t d = distance - 2;
        encodeChar(escape);
        encodeChar(4);
        encodeChar(static_cast<uint8_t>(d >> 16));
        encodeChar(static_cast<uint8_t>(d >> 8));
        encodeChar(static_cast<uint8_t>(d));
        encodeChar(static_cast<uint8_t>(length - 32));
        return true;
    }
    return false;
}

void PpmEncoder::endEntry() {
    encodeChar(escape);
    encodeChar(2);
    coder.flush();
}

void PpmEncoder::endBlock() {
    encodeChar(escape);
    encodeChar(0);
    coder.flush();
}

// min_element returns the first smallest count, so ties go to the lowest byte value, and empty
// data gives 0.
uint8_t rarestByte(const uint8_t* data, size_t size) {
    uint32_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    return static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);
}

void compressPpm(const uint8_t* data, size_t size, const PpmEncoderOptions& options, GrowArray<uint8_t>& out) {
    PpmEncoder encoder;
    int escape = -1;
    if (options.chooseEscape) {
        uint8_t rare = rarestByte(data, size);
        if (rare != encoder.escapeByte()) escape = rare;
    }
    encoder.startBlock(out, true, options.order, options.memoryMb, escape);
    encoder.encodeData(data, size);
    encoder.endEntry();
}

PpmCompressor::PpmCompressor(const PpmEncoderOptions& options) : options(options) {}

// A streamed entry takes its escape byte from its first chunk.
void PpmCompressor::beginStream(const uint8_t* head, size_t headSize, uint64_t, bool solidContinue,
                                GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) {
    // A non-solid entry starts from escape byte 2, as the decoder does, so the rarest byte is
    // compared against that value.
    if (!solidContinue) encoder.resetEscape();
    int escape = -1;
    if (options.chooseEscape) {
        uint8_t rare = rarestByte(head, headSize);
        if (rare != encoder.escapeByte()) escape = rare;
    }
    // A solid entry reuses the model only when one exists. Without a restart, the order and memory
    // options are ignored.
    encoder.startBlock(out, !solidContinue || !encoder.hasModel(), options.order, options.memoryMb, escape);
    method = MethodBest;
    unpackVersion = 29;
}

void PpmCompressor::streamData(const uint8_t* data, size_t size) { encoder.encodeData(data, size); }

void PpmCompressor::endStream() { encoder.endEntry(); }

bool PpmCompressor::compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                             uint8_t& method, uint8_t& unpackVersion) {
    if (!solidContinue) encoder.resetEscape();
    int escape = -1;
    if (options.chooseEscape) {
        uint8_t rare = rarestByte(data, size);
        if (rare != encoder.escapeByte()) escape = rare;
    }
    bool restart = !solidContinue || !encoder.hasModel();
    encoder.startBlock(out, restart, options.order, options.memoryMb, escape);
    encoder.encodeData(data, size);
    encoder.endEntry();
    method = MethodBest;
    unpackVersion = 29;
    return true;
}
