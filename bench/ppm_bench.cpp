// PPM against LZ on the text part of the benchmark corpus: decode speed of
// the PPM model (alone and through the Unpacker) and of the LZ decoder,
// compression ratios beside xz -6 and bzip2 -9, and the model memory.
// Usage: bench_ppm_bench [FILE] [ORDER] [MEMORY_MB]  (default
// bench/corpus/text.txt, order 6, 16 MB; at most 16 MB of the file is used).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "unpack/ppm_model.h"
#include "unpack/unpacker.h"

namespace {

// Process CPU time: the shared benchmark machine is often loaded, and wall
// time would mostly measure the other jobs.
struct Clock {
    using time_point = double;
    // CLOCK_PROCESS_CPUTIME_ID counts processor time used by every thread of the process, not
    // elapsed time.
    static time_point now() {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
};

double seconds(Clock::time_point since) { return Clock::now() - since; }

// Reads at most limit bytes; it returns an empty vector when the file cannot be opened, and the
// second resize trims the buffer to what fread returned.
std::vector<uint8_t> readFile(const char* path, size_t limit) {
    std::vector<uint8_t> v;
    FILE* f = std::fopen(path, "rb");
    if (!f) return v;
    v.resize(limit);
    v.resize(std::fread(v.data(), 1, limit, f));
    std::fclose(f);
    return v;
}

// Size of the tool's output for the file (the tool must be installed).
long toolSize(const std::string& command, const char* path) {
    // The file is piped into the tool, and wc -c counts the output bytes. The function returns -1
    // when popen fails or no number can be read.
    std::string line = command + " < '" + path + "' | wc -c";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    pclose(p);
    return n;
}

// Serves packed bytes straight from the array and only counts the output; readPacked returns 0
// once pos reaches the end.
struct MemoryIO : UnpackIO {
    const GrowArray<uint8_t>* packed;
    size_t pos = 0;
    uint64_t written = 0;
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(static_cast<size_t>(count), packed->size() - pos);
        std::memcpy(buffer, packed->data() + pos, n);
        pos += n;
        return static_cast<int>(n);
    }
    void writeUnpacked(const uint8_t*, size_t count) override { written += count; }
};

// One timed run, with no repeats and no warm-up. The speed is counted in input bytes, and the
// output count is returned through written for the final check.
double unpackerSpeed(const GrowArray<uint8_t>& packed, size_t size, uint64_t& written) {
    MemoryIO io;
    io.packed = &packed;
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.expectedSize = size;
    auto t = Clock::now();
    unpacker.unpackEntry(29, false);
    double s = seconds(t);
    written = io.written;
    return size / s / 1e6;
}

struct Source {
    const GrowArray<uint8_t>* packed;
    size_t pos = 0;
    // Static so it can go into PpmByteSource as a plain function pointer with the object passed as
    // self. Past the end it returns 0 rather than signalling the end.
    static int read(void* self) {
        auto* s = static_cast<Source*>(self);
        return s->pos < s->packed->size() ? s->packed->data()[s->pos++] : 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "bench/corpus/text.txt";
    int order = argc > 2 ? std::atoi(argv[2]) : 6;
    int memoryMb = argc > 3 ? std::atoi(argv[3]) : 16;
    // At most 16 MiB of the file is read.
    std::vector<uint8_t> data = readFile(path, 16 << 20);
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s (run bench/make-corpus)\n", path);
        return 1;
    }
    std::printf("input %s: %zu bytes; PPM order %d, %d MB\n", path, data.size(), order, memoryMb);

    GrowArray<uint8_t> ppmPacked;
    auto t = Clock::now();
    compressPpm(data.data(), data.size(), PpmEncoderOptions{order, memoryMb, true}, ppmPacked);
    double ppmEncode = data.size() / seconds(t) / 1e6;

    // The model alone: values straight from the range decoder; best of three.
    PpmModel model;
    size_t values = 0;
    double ppmModel = 0;
    // Best of three: the highest speed is kept, and each round restarts the model on a fresh
    // Source at the start of the packed data.
    for (int round = 0; round < 3; round++) {
        Source source{&ppmPacked};
        uint8_t escape = 2;
        values = 0;
        t = Clock::now();
        model.startPpmBlock(PpmByteSource{Source::read, &source}, escape);
        for (;;) {
            int c = model.decodePpmChar();
            if (c < 0) break;
            values++;
            // After an escape, a following 2 ends the block. Any other value continues the loop
            // without being counted, so values counts the escapes but not the values that follow
            // them.
            if (c == escape && model.decodePpmChar() == 2) break;
        }
        // Speed is measured in input bytes, not in decoded values.
        ppmModel = std::max(ppmModel, data.size() / seconds(t) / 1e6);
    }

    uint64_t ppmWritten = 0, lzWritten = 0;
    double ppmUnpacker = unpackerSpeed(ppmPacked, data.size(), ppmWritten);

    GrowArray<uint8_t> lzPacked;
    LzEncoderOptions lzOptions;
    lzOptions.level = 5;
    t = Clock::now();
    compressLz(data.data(), data.size(), lzOptions, lzPacked);
    double lzEncode = data.size() / seconds(t) / 1e6;
    double lzUnpacker = unpackerSpeed(lzPacked, data.size(), lzWritten);

    long xz = toolSize("xz -6 -c", path), bz = toolSize("bzip2 -9 -c", path);
    // A file of at least 16 MiB counts as cut, since readFile stops there.
    bool whole = data.size() < (16u << 20);
    // Packed size as a percentage of the input: 2,000,000 bytes packed from 8,000,000 prints
    // 25.00.
    auto ratio = [&](double packed) { return 100.0 * packed / data.size(); };

    std::printf("%-22s %12s %8s %12s %12s\n", "coder", "packed", "ratio%", "encode MB/s", "decode MB/s");
    std::printf("%-22s %12zu %8.2f %12.2f %12.2f  (model alone: %.2f MB/s, %zu values)\n", "PPM", ppmPacked.size(),
                ratio(ppmPacked.size()), ppmEncode, ppmUnpacker, ppmModel, values);
    std::printf("%-22s %12zu %8.2f %12.2f %12.2f\n", "LZ level 5", lzPacked.size(), ratio(lzPacked.size()), lzEncode,
                lzUnpacker);
    if (whole) {
        std::printf("%-22s %12ld %8.2f\n", "xz -6", xz, ratio(xz));
        std::printf("%-22s %12ld %8.2f\n", "bzip2 -9", bz, ratio(bz));
    } else {
        std::printf("(xz and bzip2 sizes are for the whole file, not comparable: input was cut to 16 MB)\n");
    }
    // The held figure rounds the asked size down to a multiple of 12 and adds 12: 16777216 asked
    // gives 16777212 + 12 = 16777224.
    std::printf("model memory: %u bytes asked, %u bytes held; restarts while decoding: %u\n", model.memorySize(),
                model.memorySize() / 12 * 12 + 12, model.restarts());
    // Warns when either Unpacker run wrote a byte count different from the input size.
    if (ppmWritten != data.size() || lzWritten != data.size())
        std::printf("warning: the Unpacker wrote %llu (PPM) and %llu (LZ) bytes\n",
                    static_cast<unsigned long long>(ppmWritten), static_cast<unsigned long long>(lzWritten));
    return 0;
}
