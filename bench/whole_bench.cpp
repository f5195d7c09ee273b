// What the wholeness check adds to the start of an installer: the time of
// checkArchiveWhole on a large archive, with the file in the page cache and
// with it dropped from the cache (as after a download to a slow disk).
// Usage: bench_whole_bench [ARCHIVE]. Without one, a 500 MB archive of 115
// stored entries is written to the temporary folder first and removed after.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/whole_archive.h"
#include "core/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 115;
constexpr uint64_t kTotalBytes = 500ull << 20;

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A block with its head filled in and its check computed.
std::vector<uint8_t> block(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> h = {0, 0, type, 0, 0, 0, 0};
    h.insert(h.end(), body.begin(), body.end());
    h[5] = uint8_t(h.size());
    h[6] = uint8_t(h.size() >> 8);
    const uint32_t check = crc32Of(h.data() + 2, h.size() - 2) & 0xFFFF;
    h[0] = uint8_t(check);
    h[1] = uint8_t(check >> 8);
    return h;
}

bool writeArchive(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const uint8_t marker[] = {0x55, 0x6C, 0x6B, 0x21, 0x1A, 0x07, 0x00};
    std::fwrite(marker, 1, sizeof marker, f);
    const auto main = block(0x73, std::vector<uint8_t>(6, 0));
    std::fwrite(main.data(), 1, main.size(), f);
    std::vector<uint8_t> data(kTotalBytes / kEntries);
    uint32_t seed = 7;
    for (auto& b : data) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int i = 0; i < kEntries; i++) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        std::vector<uint8_t> body;
        put32(body, uint32_t(data.size()));
        put32(body, uint32_t(data.size()));
        body.push_back(2);
        put32(body, 0);
        put32(body, 0x52CF645C);
        body.push_back(29);
        body.push_back(0x30);
        put16(body, unsigned(name.size()));
        put32(body, 0x20);
        body.insert(body.end(), name.begin(), name.end());
        const auto header = block(0x74, body);
        std::fwrite(header.data(), 1, header.size(), f);
        std::fwrite(data.data(), 1, data.size(), f);
    }
    const auto end = block(0x7B, {});
    std::fwrite(end.data(), 1, end.size(), f);
    return std::fclose(f) == 0;
}

void dropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Median of the runs, in milliseconds.
double timeCheck(const std::string& path, bool cold, int runs, Wholeness& result) {
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        if (cold) dropFromCache(path);
        const auto start = Clock::now();
        result = checkArchiveWhole(path.c_str(), nullptr);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

const char* describe(Wholeness w) {
    return w == Wholeness::Whole ? "whole" : w == Wholeness::Incomplete ? "incomplete" : "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    bool made = false;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = (std::filesystem::temp_directory_path() / ("whole_bench_" + std::to_string(getpid()) + ".ulk")).string();
        if (!writeArchive(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        made = true;
    }
    const double megabytes = double(std::filesystem::file_size(path)) / (1 << 20);
    Wholeness result = Wholeness::Unknown;
    const double warm = timeCheck(path, false, 21, result);
    const double cold = timeCheck(path, true, 5, result);
    std::printf("wholeness check, %.0f MB archive (%s): %.3f ms cached, %.3f ms uncached\n", megabytes,
                describe(result), warm, cold);
    if (made) std::filesystem::remove(path);
    return 0;
}
