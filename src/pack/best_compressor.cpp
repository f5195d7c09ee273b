#include "pack/best_compressor.h"

#include <algorithm>

#include "pack/filter_plan.h"

namespace {

// Rounds the PPM escape byte to the rarest byte of the entry, as the PPM
// method does; -1 keeps the current one.
int escapeFor(const PpmEncoder& encoder, const PpmEncoderOptions& options, const uint8_t* data, size_t size) {
    if (!options.chooseEscape) return -1;
    uint8_t rare = rarestByte(data, size);
    return rare != encoder.escapeByte() ? rare : -1;
}

}  // namespace

BestCompressor::BestCompressor(const BestOptions& options)
    : options(options), lz(std::make_unique<LzEncoder>(options.lz)), trialLz(std::make_unique<LzEncoder>(options.lz)) {}

BestCompressor::~BestCompressor() = default;

uint16_t BestCompressor::dictionaryFlags() const {
    return std::max(lzDictionaryFlags(options.lz.windowSize), lzDictionaryFlags(0x400000));
}

void BestCompressor::encodeLz(const uint8_t* data, size_t size, bool solid, GrowArray<uint8_t>& out) {
    if (!solid) records.reset();
    GrowArray<FilterBlock> blocks;
    if (options.filtersOn) planFilters(data, size, blocks);
    encodeFilteredEntry(*lz, records, data, size, blocks, solid, out);
}

void BestCompressor::encodePpm(PpmEncoder& encoder, bool restart, const uint8_t* data, size_t size,
                               GrowArray<uint8_t>& out) {
    int escape = escapeFor(encoder, options.ppm, data, size);
    encoder.startBlock(out, restart || !encoder.hasModel(), options.ppm.order, options.ppm.memoryMb, escape);
    encoder.encodeData(data, size);
    encoder.endEntry();
}

void BestCompressor::lzFollowsPpm(const uint8_t* data, size_t size, bool solid) {
    if (!solid) {
        // The decoder started this entry afresh: so does the LZ side, with
        // the PPM-coded bytes as its only history.
        GrowArray<uint8_t> none;
        lz->beginEntry(none, false);
        records.reset();
    }
    lz->addForeignData(data, size);
}

BestCompressor::Kind BestCompressor::trialChoice(const uint8_t* data, size_t size) {
    // The sample: the whole entry, or slices spread evenly over it.
    GrowArray<uint8_t> sample;
    if (size <= kWholeTrial) {
        sample.append(data, size);
    } else {
        size_t step = (size - kSlice) / (kSlices - 1);
        for (int i = 0; i < kSlices; i++) sample.append(data + step * i, kSlice);
    }
    GrowArray<uint8_t> byLz, byPpm;
    trialLz->beginEntry(byLz, false);
    trialLz->encode(sample.data(), sample.size());
    trialLz->finishEntry();
    trialPpm.resetEscape();
    encodePpm(trialPpm, true, sample.data(), sample.size(), byPpm);
    return byPpm.size() < byLz.size() ? Kind::Ppm : Kind::Lz;
}

void BestCompressor::finish(Kind kind, uint8_t& method, uint8_t& unpackVersion) {
    last = kind;
    if (kind == Kind::Ppm) {
        ppmCount++;
        method = MethodBest;
    } else {
        lzCount++;
        method = lzMethodByte(options.lz.level);
    }
    unpackVersion = 29;
}

bool BestCompressor::compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                              uint8_t& method, uint8_t& unpackVersion) {
    if (!solidContinue) ppm.resetEscape();

    if (!solidContinue && size <= kWholeTrial) {
        // Both ways for real: a fresh entry starts both encoders afresh.
        GrowArray<uint8_t> byLz, byPpm;
        encodeLz(data, size, false, byLz);
        encodePpm(ppm, true, data, size, byPpm);
        if (byPpm.size() < byLz.size()) {
            out.append(byPpm.data(), byPpm.size());
            ppmModelValid = true;
            lzFollowsPpm(data, size, false);
            finish(Kind::Ppm, method, unpackVersion);
        } else {
            out.append(byLz.data(), byLz.size());
            // The decoder's escape byte went back to 2 and its model does not
            // know this data: the next PPM entry restarts.
            ppm.resetEscape();
            ppmModelValid = false;
            finish(Kind::Lz, method, unpackVersion);
        }
        return true;
    }

    Kind kind = trialChoice(data, size);
    if (kind == Kind::Ppm) {
        if (solidContinue) {
            // Kept LZ tables would make the decoder start inside an LZ block:
            // close it so that the PPM block start is read as a header.
            lz->beginEntry(out, true);
            lz->endLzBlock();
        }
        encodePpm(ppm, !solidContinue || !ppmModelValid, data, size, out);
        ppmModelValid = true;
        lzFollowsPpm(data, size, solidContinue);
    } else {
        encodeLz(data, size, solidContinue, out);
        if (!solidContinue) ppmModelValid = false;
    }
    finish(kind, method, unpackVersion);
    return true;
}
