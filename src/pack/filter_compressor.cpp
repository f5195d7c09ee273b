// Filter records and filtered LZ coding for the writer.
#include "pack/filter_compressor.h"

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
        standardFilterBytecode(block.params.kind, code);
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

uint32_t encodeFilteredEntry(LzEncoder& encoder, FilterRecordState& state, const uint8_t* data, size_t size,
                             const GrowArray<FilterBlock>& blocks, bool solid, GrowArray<uint8_t>& out) {
    if (!solid) state.reset();
    encoder.beginEntry(out, solid);
    GrowArray<uint8_t> encoded, record;
    uint8_t* scratch = static_cast<uint8_t*>(std::calloc(kVmMemorySize + kVmSpareBytes, 1));
    uint32_t used = 0;
    uint64_t pos = 0;
    for (size_t i = 0; i < blocks.size(); i++) {
        const FilterBlock& b = blocks[i];
        if (b.start < pos || b.start + b.length > size) continue;
        encoded.resize(b.length);
        const uint8_t* original = data + b.start;
        const uint32_t position = static_cast<uint32_t>(b.start);  // the reader's r6: low 32 bits
        if (scratch == nullptr || !encodeFilterBlock(b.params, original, b.length, position, encoded.data()) ||
            !verifyFilterBlock(b.params, encoded.data(), original, b.length, position, scratch))
            continue;
        encoder.encode(data + pos, size_t(b.start - pos));
        buildFilterRecord(state, b, record);
        encoder.addFilterRecord(record.data(), record.size());
        encoder.encode(encoded.data(), b.length);
        pos = b.start + b.length;
        used++;
    }
    encoder.encode(data + pos, size_t(size - pos));
    encoder.finishEntry();
    std::free(scratch);
    return used;
}

FilteringLzCompressor::FilteringLzCompressor(const LzEncoderOptions& options, bool filtersOn)
    : options(options), filtersOn(filtersOn), encoder(new LzEncoder(options)), spare(new LzEncoder(options)) {}

FilteringLzCompressor::~FilteringLzCompressor() = default;

void FilteringLzCompressor::beginStream(const uint8_t*, size_t, uint64_t, bool solidContinue,
                                        GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) {
    method = lzMethodByte(options.level);
    unpackVersion = 29;
    if (!solidContinue) records.reset();
    encoder->beginEntry(out, solidContinue);
}

void FilteringLzCompressor::streamData(const uint8_t* data, size_t size) { encoder->encode(data, size); }

void FilteringLzCompressor::endStream() { encoder->finishEntry(); }

bool FilteringLzCompressor::compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                                     uint8_t& method, uint8_t& unpackVersion) {
    method = lzMethodByte(options.level);
    unpackVersion = 29;
    GrowArray<FilterBlock> blocks;
    if (filtersOn) planFilters(data, size, blocks);
    if (!solidContinue) records.reset();

    if (blocks.empty()) {
        encodeFilteredEntry(*encoder, records, data, size, blocks, solidContinue, out);
        return true;
    }
    // A solid continuation cannot be tried twice (both tries would need the
    // same starting state), so it keeps the filters the content asked for.
    if (solidContinue) {
        if (encodeFilteredEntry(*encoder, records, data, size, blocks, true, out)) filtered++;
        return true;
    }
    // Try with and without filters on two encoders; the one whose result is
    // kept becomes the encoder that later solid entries continue from.
    GrowArray<uint8_t> withFilters, without;
    GrowArray<FilterBlock> none;
    FilterRecordState plain;
    uint32_t used = encodeFilteredEntry(*encoder, records, data, size, blocks, false, withFilters);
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
