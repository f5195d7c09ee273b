// Filters: effect of the x86 filters on ratio and speed for real executables
// (bench/corpus/executables.bin when bench/make-corpus has built it, else ELF
// files from /usr/bin), the speed of the native standard filters, and the
// VM interpreter's speed on a custom program.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "pack/filter_compressor.h"
#include "pack/vm_assembler.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads at most limit bytes. It returns an empty vector when the file cannot be opened. The second
// resize trims the buffer to what fread actually returned, so a short file gives a short vector.
Bytes readFile(const std::string& path, size_t limit) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    b.resize(limit);
    b.resize(std::fread(b.data(), 1, limit, f));
    std::fclose(f);
    return b;
}

std::vector<Bytes> executables() {
    std::vector<Bytes> files;
    Bytes corpus = readFile("bench/corpus/executables.bin", 64u << 20);
    if (!corpus.empty()) {
        // The blob is executables laid end to end: cut it at each ELF header
        // so that every file is an entry of its own, as `ulk a` would see it.
        size_t start = 0;
        // Starting at 1 stops the header at offset 0 from cutting off an empty piece. A signature
        // found less than 4096 bytes after the current start stays inside the current piece:
        // headers at 0, 10000 and 12000 give pieces [0, 10000) and [10000, end).
        for (size_t at = 1; at + 4 <= corpus.size(); at++)
            if (std::memcmp(&corpus[at], "\x7F" "ELF", 4) == 0 && at - start >= 4096) {
                files.emplace_back(corpus.begin() + start, corpus.begin() + at);
                start = at;
            }
        // The last piece runs to the end of the blob; a blob with no further header becomes one
        // entry.
        files.emplace_back(corpus.begin() + start, corpus.end());
        std::printf("executables: bench/corpus/executables.bin, %zu MB\n", corpus.size() >> 20);
        return files;
    }
    size_t total = 0;
    // Directory order is whatever readdir yields. Anything under 64 KB or not starting with the
    // ELF signature is skipped. The size test comes first, so memcmp never reads past a short
    // buffer.
    if (DIR* dir = opendir("/usr/bin")) {
        while (dirent* e = readdir(dir)) {
            Bytes b = readFile(std::string("/usr/bin/") + e->d_name, 16u << 20);
            if (b.size() < 65536 || std::memcmp(b.data(), "\x7F" "ELF", 4) != 0) continue;
            total += b.size();
            files.push_back(std::move(b));
            // Collection stops once the total passes 24 MiB. The last file can overshoot that
            // total by up to the 16 MiB read limit.
            if (total > (24u << 20)) break;
        }
        closedir(dir);
    }
    std::printf("executables: %zu ELF files from /usr/bin, %zu MB\n", files.size(), total >> 20);
    return files;
}

// Feeds packed bytes from memory and only counts the output. readPacked returns 0 at the end, and
// at must be reset before each entry.
struct Pipe : UnpackIO {
    const uint8_t* packed = nullptr;
    size_t size = 0, at = 0, written = 0;
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), size - at);
        std::memcpy(buffer, packed + at, n);
        at += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t*, size_t count) override { written += count; }
};

// For filters off and then on, compresses every file and then unpacks all of them through one
// Unpacker, timing the two phases apart. The ratio is packed over original, so lower is better.
// written adds up over all entries and is checked against the total original size.
void compressionFigures(const std::vector<Bytes>& files) {
    size_t original = 0;
    for (const Bytes& f : files) original += f.size();
    for (bool on : {false, true}) {
        LzEncoderOptions options;
        FilteringLzCompressor compressor(options, on);
        std::vector<Bytes> packed;
        size_t packedTotal = 0;
        auto start = Clock::now();
        for (const Bytes& f : files) {
            GrowArray<uint8_t> out;
            uint8_t method, version;
            compressor.compress(f.data(), f.size(), false, out, method, version);
            packed.emplace_back(out.data(), out.data() + out.size());
            packedTotal += out.size();
        }
        double packSeconds = secondsSince(start);
        Pipe pipe;
        Unpacker unpacker(pipe);
        unpacker.init();
        start = Clock::now();
        for (size_t i = 0; i < files.size(); i++) {
            pipe.packed = packed[i].data();
            pipe.size = packed[i].size();
            pipe.at = 0;
            // The expected size is set per entry before each unpackEntry call.
            unpacker.expectedSize = files[i].size();
            unpacker.unpackEntry(29, false);
        }
        double unpackSeconds = secondsSince(start);
        // Both speeds are given in original bytes per second, so pack and unpack figures compare
        // directly.
        std::printf("  filters %-4s ratio %.4f (%zu -> %zu), %u entries filtered, pack %.1f MB/s, unpack %.1f MB/s%s\n",
                    on ? "auto" : "none", double(packedTotal) / original, original, packedTotal,
                    compressor.filteredEntries(), original / packSeconds / 1e6, original / unpackSeconds / 1e6,
                    pipe.written == original ? "" : "  (OUTPUT SIZE MISMATCH)");
    }
}

// The native filters over 200 KB blocks in VM memory.
void nativeFigures(const std::vector<Bytes>& files) {
    FilterVm vm;
    // The VM memory must be allocated before memory() is copied into below.
    vm.allocate();
    const uint32_t block = 0x1D000;
    // With no executables the sample is all 0xE8 bytes. Otherwise the first file is cut or
    // zero-padded by resize to the block size of 0x1D000 (118784) bytes.
    Bytes sample(files.empty() ? Bytes(block, 0xE8) : files[0]);
    sample.resize(block);
    struct Kind {
        const char* name;
        uint32_t kind, r0;
    } kinds[] = {{"x86 call", 1, 0}, {"x86 call+jump", 2, 0}, {"ia64", 3, 0}, {"rgb", 4, 3 * 200 + 3},
                 {"audio (4 ch)", 5, 4}, {"delta (4 ch)", 6, 4}, {"text case", 7, 0}};
    for (const Kind& k : kinds) {
        // Registers handed to the filter: r0 is the per-kind value (603 for rgb, 4 for audio and
        // delta), r3 the global address, r4 the block length and r7 the memory size.
        uint32_t regs[8] = {k.r0, 0, 0, kVmGlobalAddress, block, 0, 0x10000, kVmMemorySize};
        int rounds = 0;
        auto start = Clock::now();
        double elapsed;
        do {
            // The filter rewrites memory in place, so the sample is copied back every round; that
            // copy is part of the timed figure.
            std::memcpy(vm.memory(), sample.data(), block);
            runStandardFilter(k.kind, vm.memory(), regs);
            rounds++;
        } while ((elapsed = secondsSince(start)) < 0.3);
        std::printf("  native %-14s %8.1f MB/s (including the block copy)\n", k.name, double(block) * rounds / elapsed / 1e6);
    }
}

// A custom program: the x86 call filter written in VM code, run by the interpreter.
void interpreterFigures(const std::vector<Bytes>& files) {
    using Op = VmOpcode;
    VmAssembler a;
    // The number in each trailing comment is the instruction's index. jumpTo targets those
    // indices, so inserting an instruction shifts every later target. The loop scans for 0xE8 up
    // to size minus 4 and, after each hit, subtracts pos + r6 from the operand and skips it.
    a.emit(Op::Mov, vmReg(0), vmImm(0));          // 0: pos
    a.emit(Op::Mov, vmReg(2), vmReg(4));          // 1: end = size - 4
    a.emit(Op::Sub, vmReg(2), vmImm(4));          // 2
    a.emit(Op::Cmp, vmReg(0), vmReg(2));          // 3: loop
    // Leaves the loop once pos reaches end.
    a.jumpTo(Op::Jae, 14);                        // 4
    a.emit(Op::Movzx, vmReg(1), vmMem(0));        // 5
    a.emit(Op::Inc, vmReg(0));                    // 6
    a.emit(Op::Cmp, vmReg(1), vmImm(0xE8));       // 7
    // Not 0xE8: back to the loop test at instruction 3.
    a.jumpTo(Op::Jnz, 3);                         // 8
    a.emit(Op::Mov, vmReg(5), vmReg(0));          // 9: offset = pos + r6
    a.emit(Op::Add, vmReg(5), vmReg(6));          // 10
    a.emit(Op::Sub, vmMem(0), vmReg(5));          // 11: a -= offset (simplified)
    // Steps over the four operand bytes so they are not scanned as opcodes.
    a.emit(Op::Add, vmReg(0), vmImm(4));          // 12
    a.jumpTo(Op::Jmp, 3);                         // 13
    GrowArray<uint8_t> code;
    a.finish(code);

    FilterVm vm;
    vm.allocate();
    FilterProgram holder, pending;
    // The program is prepared once into holder; pending shares its instructions and carries its
    // own global data and registers.
    FilterVm::prepareProgram(code.data(), uint32_t(code.size()), holder);
    const uint32_t block = 0x3B000;
    Bytes sample(files.empty() ? Bytes(block, 0x90) : files[0]);
    sample.resize(block);
    pending.shareInstructions(holder);
    // The fixed global area is zeroed, and the block length is then stored at kGlobalBlockLength
    // in host byte order.
    pending.globalData.resize(kVmFixedGlobalSize);
    std::memset(pending.globalData.data(), 0, kVmFixedGlobalSize);
    std::memcpy(pending.globalData.data() + kGlobalBlockLength, &block, 4);
    // Seven initial registers: r4 is the block length and r6 is 0x1000, the base that instructions
    // 9 and 10 add to pos.
    uint32_t init[7] = {0, 0, 0, kVmGlobalAddress, block, 0, 0x1000};
    std::memcpy(pending.initialRegisters, init, sizeof init);
    int rounds = 0;
    bool ok = true;
    auto start = Clock::now();
    double elapsed;
    do {
        // The program modifies memory, so the sample is written back before every run.
        vm.writeMemory(0, sample.data(), block);
        // One failed run clears ok for good, and the line then reports that the budget ran out.
        ok &= vm.executeProgram(pending);
        rounds++;
    } while ((elapsed = secondsSince(start)) < 0.5);
    std::printf("  interpreter (x86-like loop, %u instructions) %.1f MB/s%s\n", holder.instructionCount,
                double(block) * rounds / elapsed / 1e6, ok ? "" : " (budget ran out)");
}

}  // namespace

int main() {
    std::vector<Bytes> files = executables();
    std::printf("x86 filter on executables (LZ level 3):\n");
    compressionFigures(files);
    std::printf("standard filters:\n");
    nativeFigures(files);
    std::printf("virtual machine:\n");
    interpreterFigures(files);
    return 0;
}
