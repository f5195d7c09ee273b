// Filter records and the filtered write-out of the window.
//
// A record names a program (by number; a new number brings its bytecode) and
// a block of the window relative to the current position. Records queue
// pending filters; the write-out runs each one as soon as its whole block
// has been decoded and writes the filter's output in place of the block.
#include "unpack/filter_queue.h"

#include <algorithm>
#include <new>

#include "core/error_accounting.h"
#include "unpack/ppm_model.h"
#include "unpack/unpacker.h"

namespace {

// The variable-length number shared by filter records and bytecode.
uint32_t readFilterNumber(BitReader& reader) {
    uint32_t v = reader.peekBits();
    switch (v & 0xC000) {
    case 0x0000:
        reader.skipBits(6);
        return (v >> 10) & 0x0F;
    case 0x4000:
        if ((v & 0x3C00) != 0) {
            reader.skipBits(10);
            return (v >> 6) & 0xFF;
        }
        reader.skipBits(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
    case 0x8000:
        reader.skipBits(2);
        return reader.readBits(16);
    default: {
        reader.skipBits(2);
        uint32_t high = reader.readBits(16);
        return high << 16 | reader.readBits(16);
    }
    }
}

void storeLittleEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

FilterEntry* newFilterEntry() {
    FilterEntry* entry = new (std::nothrow) FilterEntry();
    if (entry == nullptr) outOfMemory();
    return entry;
}

// A record body is parsed from a private copy of at most 32 KB. Fields that
// claim bits beyond the bytes held make the record damaged; nothing is read
// past them (the reader's slack covers the widest field).
class RecordReader {
public:
    RecordReader(BitReader& r, const uint8_t* body, uint32_t length) : reader(r) {
        held = static_cast<uint64_t>(reader.load(body, length)) * 8;
    }
    bool ok() const { return position() <= held; }
    uint32_t number() { return ok() ? readFilterNumber(reader) : 0; }
    uint32_t bits(uint32_t k) { return ok() ? reader.readBits(k) : 0; }
    // Copies n whole bytes if the body holds them.
    bool bytes(uint8_t* out, uint32_t n) {
        if (!ok() || held - position() < static_cast<uint64_t>(n) * 8) return false;
        for (uint32_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>(reader.readBits(8));
        return true;
    }

private:
    uint64_t position() const { return static_cast<uint64_t>(reader.bytePos) * 8 + reader.bitPos; }
    BitReader& reader;
    uint64_t held = 0;
};

}  // namespace

void FilterQueue::clear() {
    for (size_t i = 0; i < pending.size(); i++) delete pending[i];
    for (size_t i = 0; i < programs.size(); i++) delete programs[i];
    pending.clear();
    programs.clear();
    rememberedLengths.clear();
    lastProgram = 0;
    generation++;
}

void FilterQueue::removePending(size_t slot) {
    delete pending[slot];
    pending[slot] = nullptr;
}

FilterQueue& Unpacker::filterQueue() {
    if (filters == nullptr) {
        filters = new (std::nothrow) FilterQueue();
        if (filters == nullptr) outOfMemory();
    }
    return *filters;
}

void Unpacker::resetFilters() {
    if (filters != nullptr) filters->clear();
}

bool Unpacker::readFilterFromBits() {
    uint32_t flags = input.readBits(8);
    uint32_t length = (flags & 7) + 1;
    if (length == 7) {
        length = input.readBits(8) + 7;
    } else if (length == 8) {
        length = input.readBits(16);
    }
    FilterQueue& queue = filterQueue();
    queue.recordBody.resize(length);
    for (uint32_t i = 0; i < length; i++) {
        // Past the end of the input only the last byte may be missing.
        if (input.bytePos >= readEnd - 1 && !readInput() && length - i > 1) return false;
        queue.recordBody[i] = static_cast<uint8_t>(input.readBits(8));
    }
    return addFilter(flags, queue.recordBody.data(), length);
}

bool Unpacker::readFilterFromPpm() {
    int flags = ppm->decodePpmChar();
    if (flags < 0) return false;
    uint32_t length = (static_cast<uint32_t>(flags) & 7) + 1;
    if (length == 7) {
        int v = ppm->decodePpmChar();
        if (v < 0) return false;
        length = static_cast<uint32_t>(v) + 7;
    } else if (length == 8) {
        int high = ppm->decodePpmChar();
        if (high < 0) return false;
        int low = ppm->decodePpmChar();
        if (low < 0) return false;
        length = static_cast<uint32_t>(high) * 256 + static_cast<uint32_t>(low);
    }
    FilterQueue& queue = filterQueue();
    queue.recordBody.resize(length);
    for (uint32_t i = 0; i < length; i++) {
        int v = ppm->decodePpmChar();
        if (v < 0) return false;
        queue.recordBody[i] = static_cast<uint8_t>(v);
    }
    return addFilter(static_cast<uint32_t>(flags), queue.recordBody.data(), length);
}

bool Unpacker::addFilter(uint32_t flags, const uint8_t* body, uint32_t length) {
    FilterQueue& queue = filterQueue();
    if (!queue.vm.allocated()) queue.vm.allocate();
    queue.generation++;
    RecordReader record(queue.reader, body, length);

    uint32_t number = queue.lastProgram;
    if (flags & 0x80) {
        uint32_t n = record.number();
        if (n == 0) {
            resetFilters();
            number = 0;
        } else {
            number = n - 1;
        }
    }
    if (number > queue.programs.size() || number > queue.rememberedLengths.size()) return false;
    queue.lastProgram = number;
    bool isNew = number == queue.programs.size();
    FilterEntry* holder;
    if (isNew) {
        holder = newFilterEntry();
        // Runnable from the start: a holder whose bytecode is refused below
        // passes blocks through unchanged when a later record names it.
        FilterVm::prepareBareProgram(holder->program);
        queue.programs.push(holder);
        queue.rememberedLengths.push(0);
    } else {
        holder = queue.programs[number];
        holder->runCount++;
    }

    // Squeeze out the empty slots, keeping the order, and queue the filter.
    size_t used = 0;
    for (size_t i = 0; i < queue.pending.size(); i++) {
        if (queue.pending[i] != nullptr) queue.pending[used++] = queue.pending[i];
    }
    if (used >= FilterQueue::kMaxPendingFilters) return false;
    queue.pending.resize(used + 1);
    size_t slot = used;
    FilterEntry* filter = newFilterEntry();
    queue.pending[slot] = filter;
    filter->runCount = holder->runCount;
    filter->holder = holder;

    auto fail = [&] {
        queue.removePending(slot);
        return false;
    };

    uint32_t offset = record.number();
    if (flags & 0x40) offset += 258;
    filter->blockStart = (putPos + offset) & kWindowMask;
    filter->blockLength = (flags & 0x20) ? record.number() : queue.rememberedLengths[number];
    filter->deferred = flushedPos != putPos && ((flushedPos - putPos) & kWindowMask) <= offset;
    queue.rememberedLengths[number] = filter->blockLength;

    uint32_t* registers = filter->program.initialRegisters;
    std::fill(registers, registers + 7, 0);
    registers[3] = kVmGlobalAddress;
    registers[4] = filter->blockLength;
    registers[5] = filter->runCount;
    if (flags & 0x10) {
        uint32_t mask = record.bits(7);
        for (int i = 0; i < 7; i++) {
            if (mask & (1u << i)) registers[i] = record.number();
        }
    }

    if (isNew) {
        uint32_t size = record.number();
        if (size >= 0x10000 || size == 0) return fail();
        GrowArray<uint8_t> bytecode(size);
        if (!record.bytes(bytecode.data(), size)) return fail();
        FilterVm::prepareProgram(bytecode.data(), size, holder->program);
    }
    filter->program.shareInstructions(holder->program);

    GrowArray<uint8_t>& global = filter->program.globalData;
    global.resize(kVmFixedGlobalSize);
    std::fill(global.data(), global.data() + kVmFixedGlobalSize, 0);
    for (int i = 0; i < 7; i++) storeLittleEndian32(global.data() + i * 4, registers[i]);
    storeLittleEndian32(global.data() + kGlobalBlockLength, filter->blockLength);
    storeLittleEndian32(global.data() + kGlobalRunCount, filter->runCount);

    if (flags & 0x08) {
        uint32_t count = record.number();
        if (count >= 0x10000) return fail();
        global.resize(kVmFixedGlobalSize + count);
        if (!record.bytes(global.data() + kVmFixedGlobalSize, count)) return fail();
    }
    if (!record.ok()) return fail();
    return true;
}

void Unpacker::runFilter(FilterEntry& filter) {
    FilterProgram& program = filter.program;
    if (program.globalData.size() < kVmFixedGlobalSize) return;
    program.initialRegisters[6] = static_cast<uint32_t>(writtenSize);
    storeLittleEndian32(program.globalData.data() + kGlobalWrittenLow, static_cast<uint32_t>(writtenSize));
    storeLittleEndian32(program.globalData.data() + kGlobalWrittenHigh, static_cast<uint32_t>(writtenSize >> 32));
    // Static data of 1..8191 bytes travels with the run (see FilterEntry::holder).
    const GrowArray<uint8_t>& statics = filter.holder->program.staticData;
    program.staticData.clear();
    if (statics.size() > 0 && statics.size() < kVmGlobalSize) program.staticData.append(statics.data(), statics.size());
    filters->vm.executeProgram(program);
    program.staticData.release();
}

void Unpacker::flushWindow() {
    if (filters == nullptr || filters->pending.empty()) {
        emitRange(flushedPos, putPos);
        flushedPos = putPos;
        return;
    }
    FilterQueue& queue = *filters;
    // The write-out below depends only on the window position and the queue;
    // when the last one with the same inputs changed nothing, this one would
    // not either. (A damaged stream can keep the window full behind an
    // unfinished block and ask for a write-out on every symbol.)
    if (queue.quietGeneration == queue.generation && queue.quietPutPos == putPos) return;
    bool changed = false;
    uint32_t border = flushedPos;
    uint32_t ahead = (putPos - border) & kWindowMask;
    FilterVm& vm = queue.vm;

    for (size_t i = 0; i < queue.pending.size(); i++) {
        FilterEntry* filter = queue.pending[i];
        if (filter == nullptr) continue;
        if (filter->deferred) {
            filter->deferred = false;
            changed = true;
            continue;
        }
        uint32_t blockStart = filter->blockStart;
        uint32_t blockLength = filter->blockLength;
        if (((blockStart - border) & kWindowMask) >= ahead) continue;
        if (border != blockStart) {
            emitRange(border, blockStart);
            border = blockStart;
            ahead = (putPos - border) & kWindowMask;
            changed = true;
        }
        if (blockLength > ahead) {
            for (size_t j = i; j < queue.pending.size(); j++) {
                if (queue.pending[j] != nullptr && queue.pending[j]->deferred) {
                    queue.pending[j]->deferred = false;
                    changed = true;
                }
            }
            flushedPos = border;
            if (!changed) {
                queue.quietGeneration = queue.generation;
                queue.quietPutPos = putPos;
            }
            return;
        }

        uint32_t blockEnd = (blockStart + blockLength) & kWindowMask;
        if (blockStart < blockEnd || blockEnd == 0) {
            vm.writeMemory(0, window + blockStart, blockLength);
        } else {
            uint32_t first = kWindowSize - blockStart;
            vm.writeMemory(0, window + blockStart, first);
            vm.writeMemory(first, window, blockEnd);
        }
        runFilter(*filter);
        const uint8_t* output = vm.output(filter->program);
        uint32_t outputSize = filter->program.outputSize;
        queue.removePending(i);

        // Chained filters work on the previous one's output in place.
        while (i + 1 < queue.pending.size()) {
            FilterEntry* next = queue.pending[i + 1];
            if (next == nullptr || next->blockStart != blockStart || next->blockLength != outputSize ||
                next->deferred) {
                break;
            }
            vm.writeMemory(0, output, outputSize);
            runFilter(*next);
            output = vm.output(next->program);
            outputSize = next->program.outputSize;
            queue.removePending(++i);
        }

        // A filter's output replaces its block whole, but like plain output it
        // never goes past the entry's size.
        emitBytes(output, outputSize);
        border = blockEnd;
        ahead = (putPos - border) & kWindowMask;
        changed = true;
    }
    emitRange(border, putPos);
    flushedPos = putPos;
}
