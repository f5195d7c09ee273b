#include "pack/best_compressor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pack/filter_plan.h"

namespace {

// Rounds the PPM escape byte to the rarest byte of the entry, as the PPM
// method does; -1 keeps the current one.
int escapeFor(const PpmEncoder& encoder, const PpmEncoderOptions& options, const uint8_t* data, size_t size) {
    if (!options.chooseEscape) return -1;
    uint8_t rare = rarestByte(data, size);
    return rare != encoder.escapeByte() ? rare : -1;
}

// Slices of an entry spread evenly over it (the whole entry when small).
void sampleOf(const uint8_t* data, size_t size, size_t whole, size_t slice, int slices, GrowArray<uint8_t>& sample) {
    if (size <= whole) {
        sample.append(data, size);
        return;
    }
    size_t step = (size - slice) / size_t(slices - 1);
    for (int i = 0; i < slices; i++) sample.append(data + step * size_t(i), slice);
}

// Text, source code, markup: mostly printable bytes and line ends.
bool textLike(const uint8_t* data, size_t size) {
    size_t printable = 0, n = std::min<size_t>(size, 65536);
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = data[i];
        printable += (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t' || c >= 0xC0;
    }
    return n >= 256 && printable * 10 >= n * 9;
}

}  // namespace

PpmEncoderOptions choosePpmParameters(const uint8_t* data, size_t size, int budgetMb,
                                      const PpmEncoderOptions& fallback, uint64_t entrySize) {
    if (budgetMb <= 0 || !textLike(data, size)) return fallback;
    PpmEncoderOptions choice = fallback;
    // High orders keep many contexts: the model wants about 16 bytes per
    // input byte before it has to restart; more than that is never touched.
    uint64_t bytes = std::min<uint64_t>(std::max<uint64_t>(entrySize, size), uint64_t(1) << 40);
    uint64_t wanted = (bytes * 16 + (1u << 20) - 1) >> 20;
    choice.memoryMb = int(std::clamp<uint64_t>(wanted, 1, uint64_t(std::min(budgetMb, 256))));
    // The order that codes a sample smallest; the sample is too small to
    // fill the model, so its memory is the chosen one.
    GrowArray<uint8_t> sample;
    sampleOf(data, size, size_t(1) << 19, size_t(1) << 17, 4, sample);
    size_t smallest = SIZE_MAX;
    for (int order : {4, 6, 8, 12, 16}) {
        GrowArray<uint8_t> out;
        PpmEncoderOptions trial = choice;
        trial.order = order;
        compressPpm(sample.data(), sample.size(), trial, out);
        if (out.size() < smallest) smallest = out.size(), choice.order = order;
    }
    return choice;
}

bool BestCompressor::ppmPays(size_t byPpm, size_t byLz) {
    return uint64_t(byPpm) * 100 <= uint64_t(byLz) * (100 - kPpmMinSavingPercent);
}

BestCompressor::BestCompressor(const BestOptions& options)
    : options(options),
      lz(std::make_unique<LzEncoder>(options.lz)),
      trialLz(std::make_unique<LzEncoder>(options.lz)),
      ppmChoice(options.ppm) {}

BestCompressor::~BestCompressor() = default;

uint16_t BestCompressor::dictionaryFlags() const {
    return std::max(lzDictionaryFlags(options.lz.windowSize), lzDictionaryFlags(0x400000));
}

void BestCompressor::encodeLz(const uint8_t* data, size_t size, bool solid, GrowArray<uint8_t>& out) {
    FilterPlan plan;
    if (options.filtersOn) plan.detect(data, size, size);
    encodeFilteredEntry(*lz, records, data, size, plan, solid, out);
}

void BestCompressor::encodeLzFresh(const uint8_t* data, size_t size, GrowArray<uint8_t>& out) {
    FilterPlan plan;
    if (options.filtersOn) plan.detect(data, size, size);
    uint32_t used = encodeFilteredEntry(*lz, records, data, size, plan, false, out);
    if (used == 0) return;
    GrowArray<uint8_t> plain;
    FilterRecordState plainRecords;
    encodeFilteredEntry(*trialLz, plainRecords, data, size, FilterPlan(), false, plain);
    if (plain.size() >= out.size()) return;
    out.clear();
    out.append(plain.data(), plain.size());
    std::swap(lz, trialLz);
    records = plainRecords;
}

void BestCompressor::remember(const uint8_t* data, size_t size, bool solid) {
    if (!solid) history.clear();
    if (size >= kTrialHistory) {
        history.clear();
        history.append(data + size - kTrialHistory, kTrialHistory);
        return;
    }
    history.append(data, size);
    // Trimmed in steps, so that each byte moves at most once per step.
    if (history.size() >= 2 * kTrialHistory) {
        size_t drop = history.size() - kTrialHistory;
        std::memmove(history.data(), history.data() + drop, kTrialHistory);
        history.resize(kTrialHistory);
    }
}

void BestCompressor::encodePpm(PpmEncoder& encoder, bool restart, const uint8_t* data, size_t size,
                               GrowArray<uint8_t>& out) {
    int escape = escapeFor(encoder, options.ppm, data, size);
    encoder.startBlock(out, restart || !encoder.hasModel(), ppmChoice.order, ppmChoice.memoryMb, escape);
    encoder.encodeData(data, size);
    encoder.endEntry();
}

void BestCompressor::lzFollowsPpm(const uint8_t* data, size_t size, bool solid) {
    if (!solid) {
        // The decoder started this entry afresh: so does the LZ side, with
        // the PPM-coded bytes as its only history.
        discarded.clear();
        lz->beginEntry(discarded, false);
        records.reset();
    }
    lz->addForeignData(data, size);
}

BestCompressor::Kind BestCompressor::trialChoice(const uint8_t* data, size_t size, bool solid) {
    if (solid && !textLike(data, size)) return Kind::Lz;
    GrowArray<uint8_t> sample;
    sampleOf(data, size, kWholeTrial, kSlice, kSlices, sample);
    GrowArray<uint8_t> byLz, byPpm;
    FilterPlan plan;
    if (options.filtersOn) plan.detect(sample.data(), sample.size(), sample.size());
    FilterRecordState trialRecords;
    if (solid && !history.empty()) {
        discarded.clear();
        trialLz->beginEntry(discarded, false);
        trialLz->addForeignData(history.data(), history.size());
    }
    encodeFilteredEntry(*trialLz, trialRecords, sample.data(), sample.size(), plan, solid && !history.empty(), byLz);
    trialPpm.resetEscape();
    encodePpm(trialPpm, true, sample.data(), sample.size(), byPpm);
    return ppmPays(byPpm.size(), byLz.size()) ? Kind::Ppm : Kind::Lz;
}

// The model's order and memory can change only where it starts afresh. In a
// solid run the model goes on into the text entries that follow, so it is
// sized for more than the entry; the run's first entry, which could not know
// it starts a run, was sized for itself alone, so the first text entry that
// continues the run has the model restart at the run's size.
void BestCompressor::planPpm(const uint8_t* data, size_t size, uint64_t entrySize, bool solid) {
    uint64_t runSize = solid ? std::max<uint64_t>(entrySize, kSolidTextSpan) : entrySize;
    if (!solid || !ppmModelValid) {
        ppmChoice = choosePpmParameters(data, size, options.ppmBudgetMb, options.ppm, runSize);
        sizedForRun = solid;
    } else if (!sizedForRun && options.ppmBudgetMb > 0 && textLike(data, size)) {
        ppmChoice = choosePpmParameters(data, size, options.ppmBudgetMb, options.ppm, runSize);
        ppmModelValid = false;  // the next PPM entry restarts with these
        sizedForRun = true;
    }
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

// A streamed entry is coded once, the kind chosen by a trial on its first
// chunk; the side not chosen follows as in a solid continuation.
void BestCompressor::beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize, bool solidContinue,
                                 GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) {
    if (!solidContinue) ppm.resetEscape();
    planPpm(head, headSize, expectedSize, solidContinue);
    streamKind = trialChoice(head, headSize, solidContinue);
    if (!solidContinue) history.clear();
    if (streamKind == Kind::Ppm) {
        if (solidContinue) {
            // As in compress: kept LZ tables would start the entry inside an LZ block.
            lz->beginEntry(out, true);
            lz->endLzBlock();
        } else {
            discarded.clear();
            lz->beginEntry(discarded, false);
            records.reset();
        }
        int escape = escapeFor(ppm, options.ppm, head, headSize);
        ppm.startBlock(out, !solidContinue || !ppmModelValid || !ppm.hasModel(), ppmChoice.order,
                       ppmChoice.memoryMb, escape);
        ppmModelValid = true;
    } else {
        if (!solidContinue) ppmModelValid = false;  // the escape went back to 2 above
        FilterPlan plan;
        if (options.filtersOn) plan.detect(head, headSize, expectedSize);
        lzStream.begin(*lz, records, plan, solidContinue, out);
    }
    finish(streamKind, method, unpackVersion);
}

void BestCompressor::streamData(const uint8_t* data, size_t size) {
    remember(data, size, true);
    if (streamKind == Kind::Ppm) {
        ppm.encodeData(data, size);
        lz->addForeignData(data, size);
    } else {
        lzStream.feed(data, size);
    }
}

void BestCompressor::endStream() {
    if (streamKind == Kind::Ppm)
        ppm.endEntry();
    else
        lzStream.finish();
}

bool BestCompressor::compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                              uint8_t& method, uint8_t& unpackVersion) {
    if (!solidContinue) ppm.resetEscape();
    planPpm(data, size, size, solidContinue);

    if (!solidContinue) {
        // Both ways for real: a fresh entry starts both encoders afresh.
        GrowArray<uint8_t> byLz, byPpm;
        encodeLzFresh(data, size, byLz);
        encodePpm(ppm, true, data, size, byPpm);
        if (ppmPays(byPpm.size(), byLz.size())) {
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
        remember(data, size, false);
        return true;
    }

    Kind kind = trialChoice(data, size, true);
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
    remember(data, size, true);
    return true;
}
