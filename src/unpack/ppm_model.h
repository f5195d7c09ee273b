#pragma once
// The PPM context model of PPM blocks (orders 2..64 over the 256 byte values,
// with information inheritance, binary contexts and secondary escape
// estimation), coupled to a carry-less range decoder.
//
// Encoder and decoder must evolve the model identically, so the model's
// update steps live here once: the decoder in ppm_model.cpp and the writer's
// PpmEncoder (src/pack/ppm_encoder.*) differ only in how a step picks its
// interval (from the code value, or from the known symbol). Every context
// and state lives in the UnitAllocator's memory and is addressed by a 32-bit
// reference (a byte offset into that memory), so running out of memory
// happens at the same symbol on both sides and restarts the model there.
//
// Files: ppm_model.cpp (block start, model start and restart, the coding
// steps' updates, decoding), ppm_learn.cpp (learning a symbol, successor
// contexts, rescaling), ppm_records.h (the record layouts), sub_allocator.*
// (UnitAllocator), range_decoder.h.
#include <cstddef>
#include <cstdint>

#include "unpack/ppm_records.h"
#include "unpack/range_decoder.h"
#include "unpack/sub_allocator.h"

class Unpacker;
class PpmEncoder;

class PpmModel {
public:
    static constexpr int kMaxOrder = 64;
    static constexpr int kMaxFreq = 124;
    static constexpr int kBinaryScaleBits = 14;
    static constexpr uint32_t kBinaryScale = 1u << kBinaryScaleBits;

    PpmModel();
    ~PpmModel() = default;
    PpmModel(const PpmModel&) = delete;
    PpmModel& operator=(const PpmModel&) = delete;

    // Starts a PPM block. The input is byte-aligned on the flags byte (the one
    // whose bit 7 marked the block as PPM); the parameters and the four bytes
    // that start the range decoder are read from it. May set escape (the
    // Unpacker's escape byte). False for a continuation block without model
    // memory and for order code 0 (which releases the memory). Model memory
    // that cannot be obtained is the fatal out-of-memory error.
    // The source stays in use by decodePpmChar until the next block start.
    bool startPpmBlock(Unpacker& unpacker, uint8_t& escape);
    bool startPpmBlock(PpmByteSource source, uint8_t& escape);

    // The next byte value 0..255, or -1 when the data cannot come from this
    // model (the caller stops the entry). After -1 every further call returns
    // -1 until a block start with the restart bit.
    int decodePpmChar();

    // Frees the model memory (order code 0, or the owner going away).
    void releaseModelMemory() { memory.releaseModelMemory(); codingContext = 0; matchedState = 0; }

    // Introspection for tests and benchmarks.
    bool hasMemory() const { return memory.hasMemory(); }
    int order() const { return static_cast<int>(maxOrder); }
    uint32_t memorySize() const { return memory.memorySize; }
    uint32_t restarts() const { return restartCount; }

private:
    friend class PpmEncoder;
    friend struct PpmModelProbe;  // white-box checks in tests

    // Model start and restart (ppm_model.cpp).
    void beginModel(uint32_t order);
    void rebuildModel();
    bool readBlockStart(uint8_t& escape);

    // Record access. References are offsets into the model memory.
    PpmContext* context(uint32_t ref) const { return reinterpret_cast<PpmContext*>(memory.base + ref); }
    PpmState* state(uint32_t ref) const { return reinterpret_cast<PpmState*>(memory.base + ref); }
    uint32_t refOf(const void* p) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - memory.base);
    }
    // A context reference the model may follow: above the text area and
    // inside the memory.
    bool validContext(uint32_t ref) const { return ref > memory.textPtr && ref <= memory.memoryEnd; }
    // A state array of count states that lies wholly inside the units area.
    bool validStats(uint32_t ref, uint32_t count) const {
        return ref > memory.textPtr && ref <= memory.memoryEnd &&
               count * sizeof(PpmState) <= memory.blockSize - ref;
    }

    // The shared update steps (ppm_update.cpp). Each coding step first
    // chooses an interval, then calls the update that matches its outcome.
    uint16_t& binaryProbability(const PpmContext* ctx, const PpmState* s);
    void binaryHit(PpmState* s, uint16_t& probability);
    void binaryEscape(PpmState* s, uint16_t& probability);
    void firstHitFirst(PpmContext* ctx, PpmState* p, uint32_t scale);
    void firstHitOther(PpmContext* ctx, PpmState* p);
    void firstEscape(PpmContext* ctx);
    // Picks the escape estimator of a masked pass and returns the escape
    // weight (the start of the pass's scale); see is null for the full root.
    uint32_t maskedEscapeWeight(PpmContext* ctx, SeeContext*& see);
    // The states of ctx whose symbols are not masked, in stored order, and
    // the sum of their frequencies.
    uint32_t collectUnmasked(PpmContext* ctx, PpmState** out, uint32_t& hi) const;
    void maskedHit(PpmContext* ctx, PpmState* p, SeeContext* see);
    void maskedEscape(PpmContext* ctx, SeeContext* see, uint32_t scale, PpmState* const* unmasked, uint32_t n);
    // Climbs to the next suffix that has unmasked symbols; false when the
    // chain ends (the data is inconsistent).
    bool climbAfterEscape();
    // Everything after a symbol was coded: the successor shortcut or
    // learnSymbol, then the mask reset after a stamp wrap.
    void afterSymbol();
    void learnSymbol();
    uint32_t buildSuccessorChain(bool skip, PpmState* p1);
    void scaleDownFrequencies(PpmContext* ctx);
    void clearMask();
    int fail() {
        matchedState = 0;
        return -1;
    }

    UnitAllocator memory;
    RangeDecoder coder;

    SeeContext seeContexts[25][16];
    SeeContext fallbackSee;
    uint32_t codingContext = 0;  // reference of the context being coded
    uint32_t topContext = 0;     // highest-order context of the position
    uint32_t matchedState = 0;   // state of the symbol just coded; 0 while escaping
    uint32_t maskedCount = 0;
    uint32_t escapeBase = 0;
    uint32_t orderGap = 0;
    uint32_t maxOrder = 0;
    int32_t hitRun = 0;
    int32_t hitRunStart = 0;
    uint8_t maskStamp = 0;
    uint8_t previousHit = 0;
    uint8_t previousHighFlag = 0;
    uint32_t restartCount = 0;
    uint8_t exclusionMask[256];
    uint8_t seeRowOfCount[256];
    uint8_t binColumnOfCount[256];
    uint8_t highSymbolFlag[256];
    uint16_t binaryProbs[128][64];
};
