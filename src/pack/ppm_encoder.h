#pragma once
// The writer's PPM encoder: the same PpmModel as the decoder (the update
// steps are shared code), driven by the known symbol, with the range encoder
// that the decoder's range decoder reads.
//
// A PPM block starts with its flags byte (bit 7 set; bit 6: a new escape
// byte follows; bit 5: restart with new order and memory), then the memory
// byte and the escape byte when flagged, then the range-coded values. In the
// coded values the escape byte introduces a code: 0 a new block header
// follows, 1 the escape byte itself, 2 the end of the entry's data, 3 a
// filter record, 4 and 5 copies. The model and the escape byte carry over
// from one entry of a solid run to the next, as in the decoder.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/grow_array.h"
#include "pack/entry_compressor.h"
#include "pack/ppm_range_encoder.h"

class PpmModel;

struct PpmEncoderOptions {
    int order = 6;      // 2..64; rounded down to an order the block start can state
    int memoryMb = 16;  // 1..256
    bool chooseEscape = true;  // pick the rarest byte of an entry as its escape byte
};

class PpmEncoder {
public:
    PpmEncoder();
    ~PpmEncoder();
    PpmEncoder(const PpmEncoder&) = delete;
    PpmEncoder& operator=(const PpmEncoder&) = delete;

    // Writes a block start to out and starts the range encoder there. With
    // restart the model begins afresh with the order (rounded as the format
    // requires) and memory; otherwise it continues (a model must exist).
    // newEscape in 0..255 changes the escape byte; -1 keeps it.
    void startBlock(GrowArray<uint8_t>& out, bool restart, int order, int memoryMb, int newEscape = -1);
    // Codes one model value as it is (no escaping).
    void encodeChar(uint8_t value);
    // Codes entry bytes; the escape byte is sent as escape, 1.
    void encodeData(const uint8_t* data, size_t size);
    // Codes a copy the decoder makes from its window: distance 1 with length
    // 4..259 (escape, 5) or distance 2..0x1000001 with length 32..287
    // (escape, 4). False when the pair cannot be stated.
    bool encodeCopy(uint32_t distance, uint32_t length);
    // Ends the entry's data (escape, 2) and flushes the range encoder.
    void endEntry();
    // Ends the block so that a block header of either kind follows
    // (escape, 0); flushes the range encoder.
    void endBlock();

    // The escape byte the decoder holds; a non-solid entry resets it to 2.
    uint8_t escapeByte() const { return escape; }
    void resetEscape() { escape = 2; }
    bool hasModel() const;
    const PpmModel& model() const { return *ppm; }

    // The order a block start can state for a wish (2..16, 19, 22, ... 64),
    // and its order code.
    static int representableOrder(int order);
    static int orderCode(int order);

private:
    std::unique_ptr<PpmModel> ppm;
    PpmRangeEncoder coder;
    uint8_t escape = 2;
};

// The rarest byte value of the data (the lowest of equals): a good escape.
uint8_t rarestByte(const uint8_t* data, size_t size);

// One-call PPM coding of a non-solid entry into out (appended): block start
// with restart, the data, end of entry.
void compressPpm(const uint8_t* data, size_t size, const PpmEncoderOptions& options, GrowArray<uint8_t>& out);

// The container writer's compressor for --method ppm. One instance serves a
// whole archive, so that solid entries continue the model.
class PpmCompressor : public EntryCompressor {
public:
    explicit PpmCompressor(const PpmEncoderOptions& options = {});
    bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out, uint8_t& method,
                  uint8_t& unpackVersion) override;
    void beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize, bool solidContinue,
                     GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) override;
    void streamData(const uint8_t* data, size_t size) override;
    void endStream() override;
    uint16_t dictionaryFlags() const override { return 0x00C0; }  // the decoder's 4 MB window

private:
    PpmEncoderOptions options;
    PpmEncoder encoder;
};
