// Size and speed of every method on the benchmark corpus (bench/make-corpus),
// one table per file class: our LZ levels 1..5, PPM at two settings and
// `--method best`, beside gzip -9, xz -6, xz -9 and bzip2 -9 timed from here
// in the same run. Each row gives the ratio, the size against xz -6, and pack
// and unpack speed in MB per second of processor time (ours and the tools'
// alike, so other load on the shared machine does not distort the figures);
// a smaller archive that is slower to unpack shows.
// Usage: bench_ratio_bench [corpus folder] [row filter]
//   (default bench/corpus; the filter keeps rows whose name contains it,
//   the tools always run so that the xz -6 column stays meaningful).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "memory_pipe.h"
#include "core/crc32.h"
#include "pack/best_compressor.h"
#include "pack/filter_compressor.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

namespace {

double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

long fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1;
}

// Unpacks once to check the round trip, then times the best of at least
// five more runs (more while they take under a second of processor time).
double unpackSpeed(const GrowArray<uint8_t>& packed, const std::vector<uint8_t>& data, bool& ok) {
    MemoryPipe pipe;
    pipe.packed = packed.data();
    pipe.size = packed.size();
    double best = 1e30, spent = 0;
    for (int round = 0; round <= 5 || (spent < 1.0 && round < 50); ++round) {
        pipe.at = 0;
        pipe.produced = 0;
        pipe.check = 0xFFFFFFFFu;
        Unpacker unpacker(pipe);
        unpacker.init();
        unpacker.expectedSize = data.size();
        double start = cpuSeconds();
        unpacker.unpackEntry(29, false);
        double took = cpuSeconds() - start;
        spent += took;
        if (round == 0) {
            ok = pipe.produced == data.size() && pipe.check == crc32Update(0xFFFFFFFFu, data.data(), data.size());
        } else if (took < best) {
            best = took;
        }
    }
    return double(data.size()) / 1e6 / best;
}

struct Row {
    std::string name;
    std::function<void(const std::vector<uint8_t>&, GrowArray<uint8_t>&)> pack;
};

std::vector<Row> ourRows() {
    std::vector<Row> rows;
    for (int level = 1; level <= 5; ++level) {
        rows.push_back({"ulk lz " + std::to_string(level), [level](const std::vector<uint8_t>& d, GrowArray<uint8_t>& out) {
                            LzEncoderOptions o;
                            o.level = level;
                            compressLz(d.data(), d.size(), o, out);
                        }});
    }
    // What `ulk a --level 5` does: the standard filters where they pay.
    rows.push_back({"ulk lz 5 filters", [](const std::vector<uint8_t>& d, GrowArray<uint8_t>& out) {
                        LzEncoderOptions o;
                        o.level = 5;
                        FilteringLzCompressor lz(o);
                        uint8_t method = 0, version = 0;
                        lz.compress(d.data(), d.size(), false, out, method, version);
                    }});
    for (auto [order, mb] : {std::pair{6, 16}, std::pair{12, 128}}) {
        rows.push_back({"ulk ppm o" + std::to_string(order) + " " + std::to_string(mb) + "MB",
                        [order, mb](const std::vector<uint8_t>& d, GrowArray<uint8_t>& out) {
                            compressPpm(d.data(), d.size(), PpmEncoderOptions{order, mb, true}, out);
                        }});
    }
    for (int budget : {0, 128}) {
        rows.push_back({budget ? "ulk best budget " + std::to_string(budget) + "MB" : std::string("ulk best"),
                        [budget](const std::vector<uint8_t>& d, GrowArray<uint8_t>& out) {
                            BestOptions options;
                            options.ppmBudgetMb = budget;
                            BestCompressor best(options);
                            uint8_t method = 0, version = 0;
                            best.compress(d.data(), d.size(), false, out, method, version);
                        }});
    }
    return rows;
}

void benchFile(const std::string& path, const std::string& name, const std::string& filter) {
    std::vector<uint8_t> data = readFile(path);
    if (data.empty()) return;
    double mb = double(data.size()) / 1e6;

    // The tools first: their xz -6 size is the yardstick of every row.
    struct ToolRow {
        const char* name;
        const char* pack;
        const char* unpack;
        long size = -1;
        double packSpeed = 0, unpackSpeed = 0;
    };
    ToolRow tools[] = {{"gzip -9", "gzip -9", "gzip -d"}, {"xz -6", "xz -6", "xz -d"},
                       {"xz -9", "xz -9", "xz -d"},       {"bzip2 -9", "bzip2 -9", "bzip2 -d"}};
    std::string packed = "/tmp/ratio_bench." + std::to_string(getpid());
    for (ToolRow& t : tools) {
        double start = childCpuSeconds();
        if (std::system((std::string(t.pack) + " -c '" + path + "' > " + packed).c_str()) != 0) continue;
        double packSeconds = childCpuSeconds() - start;
        t.size = fileSize(packed);
        start = childCpuSeconds();
        if (std::system((std::string(t.unpack) + " -c " + packed + " > /dev/null").c_str()) != 0) continue;
        t.packSpeed = mb / packSeconds;
        t.unpackSpeed = mb / (childCpuSeconds() - start);
    }
    std::remove(packed.c_str());
    double xz6 = double(tools[1].size);

    std::printf("\n%s: %.1f MB\n", name.c_str(), mb);
    std::printf("  %-20s %7s %8s %10s %12s\n", "method", "ratio", "vs xz-6", "pack MB/s", "unpack MB/s");
    auto line = [&](const std::string& row, double size, double pack, double unpack, const char* note) {
        std::printf("  %-20s %7.3f %8.3f %10.2f %12.1f%s\n", row.c_str(), double(data.size()) / size,
                    xz6 > 0 ? size / xz6 : 0.0, pack, unpack, note);
    };
    for (const ToolRow& t : tools) {
        if (t.size <= 0) {
            std::printf("  %-20s (not available)\n", t.name);
            continue;
        }
        line(t.name, double(t.size), t.packSpeed, t.unpackSpeed, "");
    }
    for (const Row& row : ourRows()) {
        if (!filter.empty() && row.name.find(filter) == std::string::npos) continue;
        GrowArray<uint8_t> out;
        double start = cpuSeconds();
        row.pack(data, out);
        double packSeconds = cpuSeconds() - start;
        bool ok = false;
        double unpack = unpackSpeed(out, data, ok);
        line(row.name, double(out.size()), mb / packSeconds, unpack, ok ? "" : "  ROUND TRIP FAILED");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "bench/corpus";
    std::string filter = argc > 2 ? argv[2] : "";
    int found = 0;
    for (const char* name : kCorpusFiles) {
        std::string path = folder + "/" + name;
        if (fileSize(path) <= 0) continue;
        ++found;
        benchFile(path, name, filter);
    }
    if (found == 0) {
        std::fprintf(stderr, "no corpus in %s: run bench/make-corpus first\n", folder.c_str());
        return 1;
    }
    return 0;
}
