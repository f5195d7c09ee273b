#pragma once
// `--method best`: each entry goes out as LZ (with the standard filters) or
// as PPM, whichever comes out smaller, with a margin for PPM's decoding time:
// PPM decodes text about ten times slower than LZ (some 20 ms a MB against
// 2 on the installer benchmark's machine), so it is chosen only when it codes
// the entry (or the trial sample) at least kPpmMinSavingPercent smaller. On
// that benchmark's text the entries PPM won by less saved 1.8 KB for 30 ms of
// decoding; the rule keeps the 23 KB of the others.
//
// A non-solid entry of any size is coded both ways on the two persistent
// encoders and the smaller result is kept (a trial on slices would misjudge
// LZ, whose long matches the slices cut); the LZ side, like the LZ method,
// keeps its filters only when they make the entry smaller. The loser's
// encoder is then brought to the state the decoder will be in (the LZ
// encoder learns the PPM-coded bytes as its new history, a PPM model that
// coded rejected data is restarted by the next PPM entry).
//
// A solid continuation cannot be coded twice from the same state. Only a
// text-like one is tried at all: elsewhere PPM loses to LZ once LZ has the
// run behind it, and a trial without that history would hand PPM entries
// that LZ codes far smaller. The trial codes the entry (up to kWholeTrial
// bytes, beyond that evenly spread slices) by PPM on a spare model and by LZ
// with its filters on a spare encoder that has seen the run's last
// kTrialHistory bytes, as the persistent one has; the entry is then coded
// once on the persistent encoder of the kind that won. A streamed entry
// cannot be coded twice either, solid or not: its kind comes from the same
// trial on its first chunk, and its LZ side keeps the filters planned from
// that chunk.
//
// In a solid run the block kinds hand over as the decoder expects: an entry
// that switches to PPM first closes an LZ block left open by the previous
// entry (its kept tables would otherwise start the entry), and an LZ entry
// after a PPM entry starts with a block header of its own.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pack/entry_compressor.h"
#include "pack/filter_compressor.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

struct BestOptions {
    LzEncoderOptions lz = [] {
        LzEncoderOptions o;
        o.level = 5;
        return o;
    }();
    bool filtersOn = true;
    PpmEncoderOptions ppm;
    // > 0: for a text-like entry whose PPM model starts afresh, the order is
    // tried on a sample and the model memory sized to the entry, up to this
    // many MB (what the decoder must then allocate). 0 keeps ppm as given.
    int ppmBudgetMb = 0;
};

// The PPM order and memory for an entry under a memory budget (see
// BestOptions::ppmBudgetMb); fallback when the entry is not text-like. data
// is the entry, or the first chunk of a streamed entry of entrySize bytes
// (0: size), by which the memory is sized.
PpmEncoderOptions choosePpmParameters(const uint8_t* data, size_t size, int budgetMb, const PpmEncoderOptions& fallback,
                                      uint64_t entrySize = 0);

class BestCompressor : public EntryCompressor {
public:
    enum class Kind : uint8_t { Lz, Ppm };
    static constexpr size_t kWholeTrial = size_t(1) << 20;
    static constexpr size_t kSlice = size_t(1) << 18;
    static constexpr int kSlices = 4;
    static constexpr size_t kTrialHistory = size_t(1) << 20;
    // The text a PPM model that starts inside a solid run is sized for.
    static constexpr uint64_t kSolidTextSpan = uint64_t(4) << 20;
    static constexpr uint32_t kPpmMinSavingPercent = 5;
    static bool ppmPays(size_t byPpm, size_t byLz);

    explicit BestCompressor(const BestOptions& options = {});
    ~BestCompressor() override;

    bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out, uint8_t& method,
                  uint8_t& unpackVersion) override;
    void beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize, bool solidContinue,
                     GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) override;
    void streamData(const uint8_t* data, size_t size) override;
    void endStream() override;
    // The larger of the LZ window and the 4 MB that PPM copies may reach.
    uint16_t dictionaryFlags() const override;

    // The kind chosen for the last entry, and counts over the run.
    Kind lastKind() const { return last; }
    uint32_t ppmEntries() const { return ppmCount; }
    uint32_t lzEntries() const { return lzCount; }

private:
    void encodeLz(const uint8_t* data, size_t size, bool solid, GrowArray<uint8_t>& out);
    // A non-solid entry by LZ with filters and without; the smaller is kept
    // in out and its encoder becomes the persistent one.
    void encodeLzFresh(const uint8_t* data, size_t size, GrowArray<uint8_t>& out);
    void encodePpm(PpmEncoder& encoder, bool restart, const uint8_t* data, size_t size, GrowArray<uint8_t>& out);
    // Trial on the spare encoders for a solid continuation.
    Kind trialChoice(const uint8_t* data, size_t size, bool solid);
    // Keeps the run's last kTrialHistory bytes for the LZ trial.
    void remember(const uint8_t* data, size_t size, bool solid);
    // After a PPM entry: the LZ side learns its bytes as history.
    void lzFollowsPpm(const uint8_t* data, size_t size, bool solid);
    void finish(Kind kind, uint8_t& method, uint8_t& unpackVersion);
    void planPpm(const uint8_t* data, size_t size, uint64_t entrySize, bool solid);

    BestOptions options;
    std::unique_ptr<LzEncoder> lz, trialLz;
    PpmEncoderOptions ppmChoice;  // order and memory of the next PPM restart
    PpmEncoder ppm, trialPpm;
    FilterRecordState records;
    GrowArray<uint8_t> history;  // the run's last bytes, oldest first
    bool ppmModelValid = false;  // the PPM encoder's model matches the decoder's
    bool sizedForRun = false;    // ppmChoice was made for the rest of a solid run
    Kind last = Kind::Lz;
    Kind streamKind = Kind::Lz;  // of the entry being streamed
    FilteredEntryCoder lzStream;
    GrowArray<uint8_t> discarded;  // output of an LZ start the decoder never reads
    uint32_t ppmCount = 0, lzCount = 0;
};
