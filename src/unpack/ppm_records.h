#pragma once
// Layouts of the PPM model's records inside the model memory. A context is
// exactly one 12-byte unit and a state 6 bytes; both are part of the stream
// format, because the moment the memory runs out (and the model restarts)
// depends on them. The records overlay each other over time (a free block
// becomes a context, a context's freqSum and stats hold its only state), so
// they are declared may_alias to keep type-based alias analysis out of it.
#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
#define PPM_MAY_ALIAS __attribute__((__may_alias__))
#else
#define PPM_MAY_ALIAS
#endif

struct PPM_MAY_ALIAS PpmState {
    uint8_t symbol;
    uint8_t freq;
    uint16_t successorLow;  // split in halves: states lie on 2-byte boundaries
    uint16_t successorHigh;

    uint32_t successor() const { return successorLow | static_cast<uint32_t>(successorHigh) << 16; }
    void setSuccessor(uint32_t ref) {
        successorLow = static_cast<uint16_t>(ref);
        successorHigh = static_cast<uint16_t>(ref >> 16);
    }
};
static_assert(sizeof(PpmState) == 6, "a state is 6 bytes of model memory");

struct PPM_MAY_ALIAS PpmContext {
    uint16_t statCount;  // symbols seen here, 1..256
    uint16_t freqSum;    // statCount >= 2: frequencies plus escape weight
    uint32_t stats;      // statCount >= 2: the state array
    uint32_t suffix;     // context of the next lower order; 0 for the root

    // With one symbol its state sits in place of freqSum and stats.
    PpmState* onlyState() { return reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(this) + 2); }
};
static_assert(sizeof(PpmContext) == 12, "a context is one unit");

// Secondary escape estimator: the estimate is sum >> shift.
struct SeeContext {
    uint16_t sum;
    uint8_t shift;
    uint8_t count;
};

// Where the range decoder takes its bytes from.
struct PpmByteSource {
    int (*read)(void* context);  // the next byte, 0..255
    void* context;
};
