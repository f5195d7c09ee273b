// Filter records and filtered LZ coding for the writer.
#include "pack/filter_compressor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pack/filter_bit_writer.h"
#include "pack/filter_bytecode.h"
#include "unpack/filter_vm.h"

void FilterRecordState::reset() {
    for (int& p : programOf) p = -1;
    programCount = 0;
    lastProgram = 0;
    std::memset(rememberedLengths, 0, sizeof rememberedLengths);
}

void buildFilterRecord(FilterRecordState& state, const FilterBlock& block, GrowArray<uint8_t>& record) {
    const int kind = static_cast<int>(block.params.kind);
    FilterBitWriter body;
    uint8_t flags = 0;
    int number = state.programOf[kind];
    const bool isNew = number < 0;
    if (isNew) number = static_cast<int>(state.programCount);
    // Numbers are sent plus one: 0 would ask the reader to forget every program.
    if (isNew || uint32_t(number) != state.lastProgram) {
        flags |= 0x80;
        body.putNumber(uint32_t(number) + 1);
    }
    body.putNumber(0);  // the block starts where the record stands
    if (isNew || state.rememberedLengths[number] != block.length) {
        flags |= 0x20;
        body.putNumber(block.length);
    }
    // Registers not sent are 0 for every record, so parameters go every time.
    uint32_t mask = 0;
    if (block.params.r0) mask |= 1;
    if (block.params.r1) mask |= 2;
    if (mask) {
        flags |= 0x10;
        body.putBits(mask, 7);
        if (mask & 1) body.putNumber(block.params.r0);
        if (mask & 2) body.putNumber(block.params.r1);
    }
    if (isNew) {
        GrowArray<uint8_t> code;
        if (block.params.kind == kX64CodeFilter) x64CodeFilterBytecode(code);
        else standardFilterBytecode(block.params.kind, code);
        body.putNumber(static_cast<uint32_t>(code.size()));
        for (size_t i = 0; i < code.size(); i++) body.putByte(code[i]);
        state.programOf[kind] = number;
        state.programCount++;
    }
    state.lastProgram = uint32_t(number);
    state.rememberedLengths[number] = block.length;
    record.clear();
    appendFilterRecord(flags, body.bytes().data(), body.bytes().size(), record);
}

FilteredEntryCoder::~FilteredEntryCoder() { std::free(scratch); }

void FilteredEntryCoder::begin(LzEncoder& lz, FilterRecordState& state, const FilterPlan& entryPlan, bool solid,
                               GrowArray<uint8_t>& out) {
    encoder = &lz;
    records = &state;
    plan = entryPlan;
    haveBlock = false;
    received = coded = 0;
    held.clear();
    used = 0;
    if (!solid) state.reset();
    encoder->beginEntry(out, solid);
}

void FilteredEntryCoder::codeBlock(const uint8_t* original) {
    const FilterBlock& b = block;
    const uint32_t position = static_cast<uint32_t>(b.start);  // the reader's r6: low 32 bits
    if (scratch == nullptr) scratch = static_cast<uint8_t*>(std::calloc(kVmMemorySize + kVmSpareBytes, 1));
    encoded.resize(b.length);
    if (scratch != nullptr && encodeFilterBlock(b.params, original, b.length, position, encoded.data()) &&
        (b.params.kind == kX64CodeFilter
             ? x64CodeVerify(vm, x64Program, encoded.data(), original, b.length, position)
             : verifyFilterBlock(b.params, encoded.data(), original, b.length, position, scratch))) {
        buildFilterRecord(*records, b, record);
        encoder->addFilterRecord(record.data(), record.size());
        encoder->encode(encoded.data(), b.length);
        used++;
    } else {
        encoder->encode(original, b.length);
    }
    coded = b.start + b.length;
    haveBlock = false;
}

void FilteredEntryCoder::feed(const uint8_t* data, size_t size) {
    const uint64_t base = received;  // entry offset of data[0]
    received += size;
    plan.detectChunk(data, size, base);
    size_t at = 0;  // bytes of data handed on; coded == base + at from here on
    if (!held.empty()) {
        size_t missing = size_t(block.start + block.length - base);
        at = std::min(missing, size);
        held.append(data, at);
        if (at < missing) return;
        codeBlock(held.data());
        held.clear();
    }
    for (;;) {
        while (!haveBlock || block.start < coded) {
            haveBlock = plan.next(block);
            if (!haveBlock) break;
        }
        if (!haveBlock || block.start >= received) break;
        size_t plain = size_t(block.start - coded);
        encoder->encode(data + at, plain);
        at += plain;
        coded = block.start;
        if (block.start + block.length > received) {
            held.append(data + at, size - at);
            return;
        }
        codeBlock(data + at);
        at += block.length;
    }
    encoder->encode(data + at, size - at);
    coded = received;
}

uint32_t FilteredEntryCoder::finish() {
    // The entry ended inside a planned block (it came out shorter than expected).
    if (!held.empty()) encoder->encode(held.data(), held.size());
    held.clear();
    encoder->finishEntry();
    return used;
}

uint32_t encodeFilteredEntry(LzEncoder& encoder, FilterRecordState& state, const uint8_t* data, size_t size,
                             const FilterPlan& plan, bool solid, GrowArray<uint8_t>& out) {
    FilteredEntryCoder coder;
    coder.begin(encoder, state, plan, solid, out);
    coder.feed(data, size);
    return coder.finish();
}

FilteringLzCompressor::FilteringLzCompressor(const LzEncoderOptions& options, bool filtersOn)
    : options(options), filtersOn(filtersOn), encoder(new LzEncoder(options)), spare(new LzEncoder(options)) {}

FilteringLzCompressor::~FilteringLzCompressor() = default;

// A streamed entry is coded once, with the filters planned from its first
// chunk: there is no second pass to compare with.
void FilteringLzCompressor::beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize,
                                        bool solidContinue, GrowArray<uint8_t>& out, uint8_t& method,
                                        uint8_t& unpackVersion) {
    method = lzMethodByte(options.level);
    unpackVersion = 29;
    FilterPlan plan;
    if (filtersOn) plan.detect(head, headSize, expectedSize);
    stream.begin(*encoder, records, plan, solidContinue, out);
}

void FilteringLzCompressor::streamData(const uint8_t* data, size_t size) { stream.feed(data, size); }

void FilteringLzCompressor::endStream() {
    if (stream.finish()) filtered++;
}

bool FilteringLzCompressor::compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                                     uint8_t& method, uint8_t& unpackVersion) {
    method = lzMethodByte(options.level);
    unpackVersion = 29;
    FilterPlan plan;
    if (filtersOn) plan.detect(data, size, size);
    if (!solidContinue) records.reset();

    if (plan.empty()) {
        encodeFilteredEntry(*encoder, records, data, size, plan, solidContinue, out);
        return true;
    }
    // A solid continuation cannot be tried twice (both tries would need the
    // same starting state), so it keeps the filters the content asked for.
    if (solidContinue) {
        if (encodeFilteredEntry(*encoder, records, data, size, plan, true, out)) filtered++;
        return true;
    }
    // Try with and without filters on two encoders; the one whose result is
    // kept becomes the encoder that later solid entries continue from.
    GrowArray<uint8_t> withFilters, without;
    FilterPlan none;
    FilterRecordState plain;
    uint32_t used = encodeFilteredEntry(*encoder, records, data, size, plan, false, withFilters);
    encodeFilteredEntry(*spare, plain, data, size, none, false, without);
    if (used != 0 && withFilters.size() < without.size()) {
        out.append(withFilters.data(), withFilters.size());
        filtered++;
    } else {
        out.append(without.data(), without.size());
        std::swap(encoder, spare);
        records = plain;
    }
    return true;
}
