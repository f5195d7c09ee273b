// LZ coding on the benchmark corpus (bench/make-corpus): per file class, our
// compression ratio and speed at levels 1, 3 and 5 beside gzip -9 and xz -6
// (the installed tools, timed from here), and our decoding speed beside
// zlib's inflate and libdeflate's decoder on the same data compressed at
// level 6. Speeds are MB per second of processor time (ours and the tools'
// alike), so that other load on the machine does not distort the comparison.
// Usage: bench_lz_bench [corpus folder] (default bench/corpus).
#include <libdeflate.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "memory_pipe.h"
#include "core/crc32.h"
#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

namespace {

// Processor time of this process, or of its finished children.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Repeats work for at least 0.3 s of processor time; returns seconds per run.
template <typename Work>
double timeOf(Work work) {
    int rounds = 0;
    double start = cpuSeconds(), elapsed = 0;
    do {
        work();
        ++rounds;
    } while ((elapsed = cpuSeconds() - start) < 0.3);
    return elapsed / rounds;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; returns the processor time of its processes, or -1.
double runTool(const std::string& command) {
    double start = childCpuSeconds();
    int rc = std::system(command.c_str());
    return rc == 0 ? childCpuSeconds() - start : -1;
}

long fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1;
}

void benchFile(const std::string& path, const std::string& name) {
    std::vector<uint8_t> data = readFile(path);
    if (data.empty()) return;
    double mb = double(data.size()) / 1e6;
    std::printf("\n%s: %.1f MB\n", name.c_str(), mb);
    std::printf("  %-22s %8s %10s %10s\n", "compressor", "ratio", "pack MB/s", "unpack MB/s");

    // Ours.
    double ourUnpackLevel3 = 0;
    for (int level : {1, 3, 5}) {
        LzEncoderOptions options;
        options.level = level;
        GrowArray<uint8_t> packed;
        double start = cpuSeconds();
        compressLz(data.data(), data.size(), options, packed);
        double packSeconds = cpuSeconds() - start;
        MemoryPipe pipe;
        pipe.packed = packed.data();
        pipe.size = packed.size();
        Unpacker unpacker(pipe);
        unpacker.init();
        uint32_t expected = crc32Update(0xFFFFFFFFu, data.data(), data.size());
        double unpackSeconds = timeOf([&] {
            pipe.at = 0;
            pipe.produced = 0;
            pipe.check = 0xFFFFFFFFu;
            unpacker.expectedSize = data.size();
            unpacker.unpackEntry(29, false);
        });
        bool ok = pipe.produced == data.size() && pipe.check == expected;
        if (level == 3) ourUnpackLevel3 = mb / unpackSeconds;
        std::printf("  %-22s %8.3f %10.1f %10.1f%s\n", ("ulk lz level " + std::to_string(level)).c_str(),
                    double(data.size()) / double(packed.size()), mb / packSeconds, mb / unpackSeconds,
                    ok ? "" : "  ROUND TRIP FAILED");
    }

    // zlib and libdeflate at level 6: ratio and decoding speed.
    {
        uLongf bound = compressBound(uLong(data.size()));
        std::vector<uint8_t> packed(bound);
        double start = cpuSeconds();
        compress2(packed.data(), &bound, data.data(), uLong(data.size()), 6);
        double packSeconds = cpuSeconds() - start;
        packed.resize(bound);
        std::vector<uint8_t> out(data.size());
        double unpackSeconds = timeOf([&] {
            uLongf outSize = uLongf(out.size());
            uncompress(out.data(), &outSize, packed.data(), uLong(packed.size()));
        });
        std::printf("  %-22s %8.3f %10.1f %10.1f\n", "zlib level 6", double(data.size()) / double(packed.size()),
                    mb / packSeconds, mb / unpackSeconds);
        std::printf("  %-22s %8s %10s %9.2fx\n", "ulk level 3 / inflate", "", "", ourUnpackLevel3 * unpackSeconds / mb);
    }
    {
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(c, data.size()));
        double start = cpuSeconds();
        size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), packed.data(), packed.size());
        double packSeconds = cpuSeconds() - start;
        libdeflate_free_compressor(c);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        std::vector<uint8_t> out(data.size());
        double unpackSeconds = timeOf([&] {
            size_t got = 0;
            libdeflate_deflate_decompress(d, packed.data(), n, out.data(), out.size(), &got);
        });
        libdeflate_free_decompressor(d);
        std::printf("  %-22s %8.3f %10.1f %10.1f\n", "libdeflate level 6", double(data.size()) / double(n),
                    mb / packSeconds, mb / unpackSeconds);
    }

    // The tools, by the processor time of the shell, the tool and the redirection.
    for (const char* tool : {"gzip -6", "gzip -9", "xz -6"}) {
        std::string out = "/tmp/lz_bench_tool." + std::to_string(getpid());
        double seconds = runTool(std::string(tool) + " -c '" + path + "' > " + out);
        long packed = fileSize(out);
        std::remove(out.c_str());
        if (seconds < 0 || packed <= 0) {
            std::printf("  %-22s (not available)\n", tool);
            continue;
        }
        std::printf("  %-22s %8.3f %10.1f %10s\n", tool, double(data.size()) / double(packed), mb / seconds, "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "bench/corpus";
    int found = 0;
    for (const char* name : kCorpusFiles) {
        std::string path = folder + "/" + name;
        if (fileSize(path) <= 0) continue;
        ++found;
        benchFile(path, name);
    }
    if (found == 0) {
        std::fprintf(stderr, "no corpus in %s: run bench/make-corpus first\n", folder.c_str());
        return 1;
    }
    return 0;
}
