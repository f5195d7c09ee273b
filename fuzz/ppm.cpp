// Fuzz target for the PPM model. Mode byte 0: the rest is a PPM block start
// followed by coded data, decoded value by value with the escape codes that
// start a new block (escape, 0) or end the entry (escape, 2); every order
// and memory size a block can state is accepted or refused cleanly, and
// memory that cannot be had ends with the out-of-memory exit (code 8).
// Mode byte 1: the rest is entry data that must come back unchanged through
// the writer's encoder and the decoder.
//
// Run with ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64
// to reach the out-of-memory path for the larger memory sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error_accounting.h"
#include "core/user_services.h"
#include "pack/ppm_encoder.h"
#include "unpack/ppm_model.h"

namespace {

struct ExitThrown {
    int code;
};

[[noreturn]] void throwingExit(int code) { throw ExitThrown{code}; }

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    static int read(void* self) {
        auto* in = static_cast<Input*>(self);
        return in->pos < in->size ? in->data[in->pos++] : (in->pos++, 0);
    }
};

void decodeStream(const uint8_t* data, size_t size) {
    Input in{data, size};
    PpmModel model;
    uint8_t escape = 2;
    PpmByteSource source{Input::read, &in};
    if (!model.startPpmBlock(source, escape)) return;
    for (int steps = 0; steps < (1 << 17) && in.pos <= size + 8; steps++) {
        int c = model.decodePpmChar();
        if (c < 0) {
            // Failed models stay failed until a restart.
            if (model.decodePpmChar() != -1) std::abort();
            return;
        }
        if (c != escape) continue;
        int e = model.decodePpmChar();
        if (e == 2 || e < 0) return;
        if (e == 0 && !model.startPpmBlock(source, escape)) return;
    }
}

void roundTrip(const uint8_t* data, size_t size) {
    if (size < 2) return;
    PpmEncoderOptions options;
    options.order = 2 + data[0] % 63;
    options.memoryMb = 1;
    options.chooseEscape = (data[1] & 1) != 0;
    GrowArray<uint8_t> packed;
    compressPpm(data + 2, size - 2, options, packed);
    Input in{packed.data(), packed.size()};
    PpmModel model;
    uint8_t escape = 2;
    if (!model.startPpmBlock(PpmByteSource{Input::read, &in}, escape)) std::abort();
    size_t at = 2;
    for (;;) {
        int c = model.decodePpmChar();
        if (c < 0) std::abort();
        if (c == escape) {
            int e = model.decodePpmChar();
            if (e == 2) break;
            if (e != 1) std::abort();
        }
        if (at >= size || data[at++] != c) std::abort();
    }
    if (at != size || in.pos != packed.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        setProcessExitHook(throwingExit);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    try {
        if (data[0] & 1)
            roundTrip(data + 1, size - 1);
        else
            decodeStream(data + 1, size - 1);
    } catch (const ExitThrown& e) {
        if (e.code != 8) std::abort();  // only unobtainable model memory may end a run
    }
    return 0;
}
