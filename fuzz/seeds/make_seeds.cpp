// Writes the small seed corpora of the fuzzers: archives from the writer for
// the header reader (long names, Unicode names, encrypted headers, every
// block type, volumes), PPM streams from the encoder for the PPM model and
// the unpacker, assembled programs for the filter VM, and small modules and
// an icon file for the resource writer's readers. Usage:
//   make_fuzz_seeds OUTPUT_FOLDER
// makes OUTPUT_FOLDER/{header_reader,ppm,unpacker,filter_vm,pe_resources}/<name>.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/entry_compressor.h"
#include "pack/filter_bytecode.h"
#include "pack/filter_compressor.h"
#include "pack/ico_file.h"
#include "pack/lz_encoder.h"
#include "pack/module_branding.h"
#include "pack/pe_bytes.h"
#include "pack/pe_resources.h"
#include "pack/ppm_encoder.h"
#include "pack/vm_assembler.h"
#include "pack/x64_code_filter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Empty until main sets it from the command line; every save call joins it with a folder name, so
// main must set it before any seed function runs.
fs::path outputRoot;

// Creates the folder (with its parents) on each call; if the file cannot be opened, that one seed
// is skipped without a message and the other seeds are still written.
void save(const char* folder, const char* name, const Bytes& bytes) {
    const fs::path dir = outputRoot / folder;
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / name).string().c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// sizeof counts the closing NUL, so textBytes copies sizeof kText - 1 bytes to keep the NUL out of
// the seeds.
const char kText[] =
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps again, "
    "and again the lazy dog sleeps; records: id=1 name=alpha, id=2 name=beta, id=3 name=gamma.\n";

// Repeats kText whole, so the data is highly repetitive, which gives the LZ and PPM coders matches
// and contexts to work on.
Bytes textBytes(size_t repeat) {
    Bytes out;
    for (size_t i = 0; i < repeat; i++) out.insert(out.end(), kText, kText + sizeof kText - 1);
    return out;
}

// Fixed values, so every run writes byte-identical archives.
TimeValue someTime() {
    TimeValue t;
    t.year = 2024, t.month = 5, t.day = 17, t.hour = 9, t.minute = 41, t.second = 7, t.remainder = 1234567;
    return t;
}

// Runs the whole writer on a memory sink and returns the requested volume, or an empty vector when
// the writer produced fewer volumes than that.
Bytes archiveOf(ArchiveWriterOptions options, const std::vector<WriterEntry>& entries, size_t volume = 0) {
    MemorySink sink;
    ArchiveWriter writer(sink, std::move(options));
    writer.begin();
    for (const WriterEntry& entry : entries) writer.add(entry);
    writer.finish();
    return sink.volumes.size() > volume ? sink.volumes[volume] : Bytes{};
}

// e.data only borrows the caller's bytes, so the vector must outlive every use of the entry; the
// same time is given to all three stamps.
WriterEntry fileEntry(const std::string& name, const Bytes& data) {
    WriterEntry e;
    e.name = name;
    e.data = data.data();
    e.size = data.size();
    e.mtime = e.ctime = e.atime = someTime();
    e.precision = {3, 2, 1, -1};
    return e;
}

// small and some live to the end of the function, so the entries that borrow them stay valid until
// each archive has been written.
void headerSeeds() {
    const Bytes small = textBytes(1);
    const Bytes some = textBytes(4);
    WriterEntry folder;
    folder.name = "dir";
    folder.isDirectory = true;

    {  // stored entries, a folder, both Unicode name forms, extended times
        WriterEntry utf8 = fileEntry("dir/\xD0\x96\xE2\x82\xAC-utf8.txt", small);
        utf8.nameForm = NameForm::Utf8;
        WriterEntry encoded = fileEntry("dir/gr\xC3\xBC\xC3\x9F" "e.txt", small);
        encoded.nameForm = NameForm::Encoded;
        save("header_reader", "plain-names", archiveOf({}, {folder, fileEntry("a.txt", small), utf8, encoded}));
    }
    {  // name fields at and past the 4095 kept bytes, with and without a NUL
        std::vector<WriterEntry> entries;
        // 4096 bytes is one past the 4095 kept bytes; in the 4097-byte name the NUL sits at index
        // 4095, right after the kept part.
        for (size_t length : {size_t(4096), size_t(4097)}) {
            WriterEntry e = fileEntry("", {});
            e.rawName.assign(length, 'n');
            if (length == 4097) e.rawName[4095] = 0;
            e.extraFlags = 0x0200;
            entries.push_back(e);
        }
        save("header_reader", "long-names", archiveOf({}, entries));
    }
    {  // encrypted headers (the fuzzer answers the password prompt with "fuzz"), comment, salt
        ArchiveWriterOptions options;
        options.password = "fuzz";
        options.encryptHeaders = true;
        // 36 is the highest encryption version Archive::identifyArchive accepts; a larger value
        // makes it return false with a warning.
        options.encryptionVersion = 36;
        options.comment = Bytes(kText, kText + 40);
        save("header_reader", "encrypted-headers", archiveOf(options, {fileEntry("secret.txt", small)}));
    }
    {  // solid LZ data, an old-style comment in the main header, large sizes, a comment block
        LzEncoderOptions lz;
        FilteringLzCompressor compressor(lz, true);
        ArchiveWriterOptions options;
        options.compressor = &compressor;
        options.solid = true;
        options.comment = Bytes(kText, kText + 60);
        options.endExtraFlags = 0x0002 | 0x0008;
        options.endDataCrc = 0x12345678;
        WriterEntry large = fileEntry("large.txt", some);
        large.largeSizes = true;
        save("header_reader", "solid-comment", archiveOf(options, {fileEntry("one.txt", some), large}));
    }
    {  // every other block type: old comment, both authenticity blocks, a block with a data size
        MemorySink sink;
        ArchiveWriter writer(sink, {});
        writer.begin();
        writer.addRawBlock(0x75, 0, {5, 0, 29, 0x30, 0, 0, 'o', 'l', 'd', '!', '!'});
        writer.addRawBlock(0x76, 0, {1, 2, 3, 4});
        writer.addRawBlock(0x79, 0, {5, 6, 7, 8});
        writer.addRawBlock(0x77, 0x8000, {4, 0, 0, 0}, {'d', 'a', 't', 'a'});
        WriterEntry service;
        service.service = true;
        service.name = "ACL";
        service.serviceData = {1, 2, 3, 4, 5, 6, 7, 8};
        writer.add(service);
        writer.add(fileEntry("after.txt", small));
        writer.finish();
        // Indexes the first volume directly, because this archive is written without a volume
        // size.
        save("header_reader", "block-types", sink.volumes[0]);
    }
    {  // the first volume of a set
        ArchiveWriterOptions options;
        // A 512-byte volume limit splits the archive into several volumes; archiveOf keeps only
        // volume 0.
        options.volumeSize = 512;
        save("header_reader", "first-volume", archiveOf(options, {fileEntry("split.txt", some)}));
    }
}

// The PPM model's input: mode byte 0, then a block start and coded data.
void ppmSeeds() {
    const Bytes text = textBytes(6);
    // One seed per order for the PPM fuzzer and one for the unpacker, each named after its order.
    for (int order : {2, 6, 16}) {
        PpmEncoderOptions options;
        options.order = order;
        options.memoryMb = 1;
        // Only the order-6 seeds turn chooseEscape on, so both settings of that option appear in
        // the corpus.
        options.chooseEscape = order == 6;
        GrowArray<uint8_t> packed;
        compressPpm(text.data(), text.size(), options, packed);
        // The leading 0 is the mode byte that selects plain decoding of the stream that follows
        // it.
        Bytes seed{0};
        seed.insert(seed.end(), packed.data(), packed.data() + packed.size());
        save("ppm", ("ppm-order" + std::to_string(order)).c_str(), seed);
        // The unpacker's input: flags byte (one entry, version 29), expected size / 64, the stream.
        PpmCompressor compressor(options);
        GrowArray<uint8_t> entry;
        uint8_t method = 0, version = 0;
        compressor.compress(text.data(), text.size(), false, entry, method, version);
        // Rounds up to whole 64-byte units, so the expected size is never below the text's size;
        // for example, 100 bytes gives (100 + 63) / 64 = 2 units, that is 128 bytes.
        const size_t units = (text.size() + 63) / 64;
        // In the unpacker fuzzer, 0x70 gives bits 0-1 = 0 (one entry), bit 2 = 0 (version 29), bit
        // 3 = 0 (not solid), bits 4-6 = 7 (reads of up to 16 << 7 = 2048 bytes) and bit 7 = 0;
        // then the unit count follows as little-endian 16 bits.
        Bytes unpackerSeed{0x70, uint8_t(units), uint8_t(units >> 8)};
        unpackerSeed.insert(unpackerSeed.end(), entry.data(), entry.data() + entry.size());
        save("unpacker", ("ppm-order" + std::to_string(order)).c_str(), unpackerSeed);
    }
    // Round-trip mode: mode byte 1, order byte, escape byte, data.
    Bytes roundTrip{1, 4, 1};
    // The first 200 bytes of the six repeats, which hold more than 200 bytes.
    roundTrip.insert(roundTrip.end(), text.begin(), text.begin() + 200);
    save("ppm", "round-trip", roundTrip);
}

// The filter VM's input: bytecode length, bytecode, seven registers, block.
Bytes vmSeed(const GrowArray<uint8_t>& code, const Bytes& block) {
    // The bytecode length goes out as two little-endian bytes, low byte first.
    Bytes seed{uint8_t(code.size()), uint8_t(code.size() >> 8)};
    seed.insert(seed.end(), code.data(), code.data() + code.size());
    // Registers r0 to r6 become i * 3 as little-endian 32-bit values: 0, 3, 6, 9, 12, 15 and 18,
    // so r4 = 12.
    for (int i = 0; i < 7; i++) seed.insert(seed.end(), {uint8_t(i * 3), 0, 0, 0});
    seed.insert(seed.end(), block.begin(), block.end());
    return seed;
}

void vmSeeds() {
    const Bytes block = textBytes(2);
    using Op = VmOpcode;
    {  // a loop over the block: byte loads, arithmetic, compare and jump, a store
        VmAssembler a;
        // With r4 = 12 from vmSeed, the loop reads the bytes at offsets 0 to 11, adds 3, XORs each
        // with its offset and stores it back, until r1 reaches 12.
        a.emit(Op::Mov, vmReg(1), vmImm(0));
        a.emitByte(Op::Movzx, vmReg(2), vmMem(1));   // 1: loop
        a.emit(Op::Add, vmReg(2), vmImm(3));
        a.emit(Op::Xor, vmReg(2), vmReg(1));
        a.emitByte(Op::Mov, vmMem(1), vmReg(2));
        a.emit(Op::Inc, vmReg(1));
        a.emit(Op::Cmp, vmReg(1), vmReg(4));
        a.jumpTo(Op::Jb, 1);
        a.emit(Op::Mov, vmAbs(0x3C020), vmReg(4));  // output size
        a.emit(Op::Ret);
        GrowArray<uint8_t> code;
        a.finish(code);
        save("filter_vm", "byte-loop", vmSeed(code, block));
    }
    {  // the stack, calls, flags and the wide arithmetic
        VmAssembler a;
        a.emit(Op::Push, vmImm(0x12345678));
        // Calls instruction 6; the subroutine's final Ret returns to Pusha, and the later Pop
        // takes 0x12345678 into r3.
        a.jumpTo(Op::Call, 6);
        a.emit(Op::Pusha);
        a.emit(Op::Popa);
        a.emit(Op::Pop, vmReg(3));
        a.emit(Op::Ret);
        a.emit(Op::Mul, vmReg(0), vmImm(7));           // 6: called
        a.emit(Op::Div, vmReg(0), vmImm(3));
        a.emit(Op::Pushf);
        a.emit(Op::Popf);
        a.emit(Op::Adc, vmReg(5), vmReg(0));
        a.emit(Op::Sbb, vmReg(6), vmImm(1));
        a.emit(Op::Shl, vmReg(5), vmImm(3));
        a.emit(Op::Sar, vmReg(6), vmImm(2));
        a.emit(Op::Xchg, vmReg(5), vmMem(0, 16));
        a.emit(Op::Ret);
        GrowArray<uint8_t> code;
        a.finish(code);
        save("filter_vm", "calls-and-flags", vmSeed(code, block));
    }
    // Kinds are numbered from 1 up to and including kStandardFilterCount, one seed each, all run
    // on the same text block.
    for (int kind = 1; kind <= kStandardFilterCount; kind++) {
        GrowArray<uint8_t> code;
        standardFilterBytecode(static_cast<StandardFilter>(kind), code);
        save("filter_vm", ("standard-" + std::to_string(kind)).c_str(), vmSeed(code, block));
    }
    {
        // The writer's x86-64 program on code-like bytes: calls, RIP-relative
        // loads, its end-mark byte in the data and a field cut by the end.
        const uint8_t piece[] = {0xE8, 0x10, 0, 0, 0, 0x48, 0x8B, 0x05, 0x20, 0, 0, 0, 0xF1, 0xFF, 0x15,
                                 0xF0, 0xFF, 0xFF, 0xFF, 0x8B, 0x45, 0x08, 0x90};
        Bytes code64;
        // Forty copies of the 23-byte piece plus the 5-byte tail make 925 bytes.
        for (int i = 0; i < 40; i++) code64.insert(code64.end(), piece, piece + sizeof piece);
        code64.insert(code64.end(), {0x48, 0x8D, 0x0D, 1, 2});
        GrowArray<uint8_t> code;
        x64CodeFilterBytecode(code);
        // After the program: r0..r6, the count of extra global bytes, those
        // bytes (the second seed puts a table of its own there), the block.
        auto seed = [&](const Bytes& extraGlobal) {
            Bytes s{uint8_t(code.size()), uint8_t(code.size() >> 8)};
            s.insert(s.end(), code.data(), code.data() + code.size());
            // Eight values, unlike vmSeed's seven: r4 holds the block length (925), and the eighth
            // gives the count of extra global bytes that follow the registers.
            const uint32_t regs[8] = {0, 0, 0, 0x3C000, uint32_t(code64.size()), 1, 0xFFFFF000u,
                                      uint32_t(extraGlobal.size())};
            for (uint32_t r : regs) s.insert(s.end(), {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)});
            s.insert(s.end(), extraGlobal.begin(), extraGlobal.end());
            s.insert(s.end(), code64.begin(), code64.end());
            return s;
        };
        save("filter_vm", "x64-code", seed({}));
        // A 256-byte table, so the eighth value becomes 256 and the table goes between the
        // registers and the block.
        Bytes table(256, 0);
        table[0xE8] = table[0xFF] = 1, table[0x8B] = 2, table[0xF1] = 3, table[0x90] = 7;
        save("filter_vm", "x64-code-table", seed(table));
    }
}

}  // namespace

// A module as the linker lays it out, as small as it goes: headers, one
// section of code, the resources and the base relocations.
Bytes moduleSeed(bool plus, const std::vector<ResourceItem>& items) {
    // kAlign is the file alignment, kSectionAlign the section alignment, and kResources the
    // address the resource section is placed at, which resourceSection needs to compute its
    // offsets.
    constexpr uint32_t kAlign = 0x200, kSectionAlign = 0x1000, kResources = 0x2000;
    // 224 and 240 are the standard sizes of the PE32 and PE32+ optional headers with all 16 data
    // directories.
    const uint16_t optionalSize = plus ? 240 : 224;
    Bytes m(kAlign);
    m[0] = 'M';
    m[1] = 'Z';
    // e_lfanew points at 0x40, where the PE signature goes; the file header follows at 0x44.
    writeLe32(&m[0x3C], 0x40);
    writeLe32(&m[0x40], 0x4550);
    // The machine field is x86-64 for PE32+ and i386 for PE32; the next field declares three
    // sections.
    writeLe16(&m[0x44], plus ? 0x8664 : 0x14C);
    writeLe16(&m[0x46], 3);
    writeLe16(&m[0x54], optionalSize);
    // Section headers start at 0x138 for PE32 and 0x148 for PE32+; three 40-byte headers end at
    // 0x1B0 or 0x1C0, inside the 0x200-byte header area.
    const size_t opt = 0x58, directories = opt + (plus ? 112 : 96), sections = opt + optionalSize;
    writeLe16(&m[opt], plus ? 0x20B : 0x10B);
    // Offsets 32, 36 and 60 of the optional header are the section alignment, the file alignment
    // and the size of headers.
    writeLe32(&m[opt + 32], kSectionAlign);
    writeLe32(&m[opt + 36], kAlign);
    writeLe32(&m[opt + 60], kAlign);
    // NumberOfRvaAndSizes sits just before the directory array and declares all 16 entries.
    writeLe32(&m[directories - 4], 16);
    const Bytes resources = resourceSection(items, kResources);
    // For example, 0x230 bytes of resources give resourceRaw = 0x400 and relocations =
    // alignUp(0x2230, 0x1000) = 0x3000.
    const uint32_t resourceRaw = alignUp(static_cast<uint32_t>(resources.size()), kAlign);
    const uint32_t relocations = alignUp(kResources + static_cast<uint32_t>(resources.size()), kSectionAlign);
    // Each row is the virtual address, virtual size, raw size and raw offset of the code, resource
    // and relocation sections; the raw data follows on from the 0x200 header bytes.
    const uint32_t table[3][4] = {{0x1000, 0x10, kAlign, kAlign},
                                  {kResources, static_cast<uint32_t>(resources.size()), resourceRaw, 2 * kAlign},
                                  {relocations, 12, kAlign, 2 * kAlign + resourceRaw}};
    for (size_t i = 0; i < 3; i++) {
        uint8_t* h = &m[sections + 40 * i];
        h[0] = '.';
        writeLe32(h + 8, table[i][1]);
        writeLe32(h + 12, table[i][0]);
        writeLe32(h + 16, table[i][2]);
        writeLe32(h + 20, table[i][3]);
    }
    // Fills the code section's raw bytes (0x200 to 0x400) with 0xC3, the x86 return opcode.
    m.resize(2 * kAlign, 0xC3);
    m.insert(m.end(), resources.begin(), resources.end());
    // Pads the resources up to resourceRaw, then appends the relocation section's zeroed 0x200 raw
    // bytes.
    m.resize(2 * kAlign + resourceRaw);
    m.resize(m.size() + kAlign);
    // One base relocation block for page 0x1000, 12 bytes long: an 8-byte header plus two zero
    // entries.
    writeLe32(&m[2 * kAlign + resourceRaw], 0x1000);
    writeLe32(&m[2 * kAlign + resourceRaw + 4], 12);
    // Data directory 2 is the resource table and 5 the base relocation table, each 8 bytes
    // (address, size).
    writeLe32(&m[directories + 2 * 8], kResources);
    writeLe32(&m[directories + 2 * 8 + 4], static_cast<uint32_t>(resources.size()));
    writeLe32(&m[directories + 5 * 8], relocations);
    writeLe32(&m[directories + 5 * 8 + 4], 12);
    // SizeOfImage ends one section alignment past the relocation section, the last section.
    writeLe32(&m[opt + 56], relocations + kSectionAlign);
    return m;
}

// Every item gets the same language, so only the type, id and data vary between items.
ResourceItem resourceItem(uint16_t type, uint16_t id, const std::string& data) {
    ResourceItem item;
    item.type.id = type;
    item.name.id = id;
    item.language = 0x409;
    item.data.assign(data.begin(), data.end());
    return item;
}

void peSeeds() {
    IconImage png, bitmap;
    // In an icon directory entry a width or height of 0 stands for 256.
    png.width = png.height = 0;
    png.data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    bitmap.width = bitmap.height = 16;
    // A 40-byte header that starts with its own size (40), followed by 32 bytes of filler.
    bitmap.data.assign(40 + 32, 0x22);
    writeLe32(bitmap.data.data(), 40);
    std::vector<ResourceItem> items = {
        resourceItem(kResourceIcon, 1, std::string(png.data.begin(), png.data.end())),
        resourceItem(kResourceIcon, 2, std::string(bitmap.data.begin(), bitmap.data.end())),
        resourceItem(kResourceManifest, 1,
                     "<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel "
                     "level=\"requireAdministrator\"/></requestedPrivileges></security></trustInfo></assembly>"),
    };
    ResourceItem version = resourceItem(kResourceVersion, 1, "");
    version.data = versionInfoResource({{"ProductName", "Seed"}}).data;
    items.push_back(version);
    ResourceItem group;
    group.type.id = kResourceGroupIcon;
    group.name.id = kModuleIconGroup;
    group.data = iconGroupResource({png, bitmap}, {1, 2});
    items.push_back(group);
    // Gives the dialog a text name and the next item a text type, so name and type strings are
    // both exercised alongside numeric ids.
    ResourceItem dialog = resourceItem(5, 0, "dialog");
    dialog.name.text = u"STARTDLG";
    items.push_back(dialog);
    ResourceItem named = resourceItem(0, 7, "named type");
    named.type.text = u"STARTDLG";
    items.push_back(named);
    save("pe_resources", "pe32", moduleSeed(false, items));
    save("pe_resources", "pe32plus", moduleSeed(true, items));
    save("pe_resources", "pe32-one-resource", moduleSeed(false, {resourceItem(kResourceManifest, 1, "<assembly></assembly>")}));

    // The icon file of the two images.
    Bytes ico(6 + 2 * 16);
    // The icon file header: type 1 (icon) and two images, each with a 16-byte directory entry.
    writeLe16(&ico[2], 1);
    writeLe16(&ico[4], 2);
    for (size_t i = 0; i < 2; i++) {
        const IconImage& image = i == 0 ? png : bitmap;
        uint8_t* entry = &ico[6 + 16 * i];
        entry[0] = image.width;
        entry[1] = image.height;
        writeLe16(entry + 4, 1);
        writeLe16(entry + 6, 32);
        writeLe32(entry + 8, static_cast<uint32_t>(image.data.size()));
        // Each image's offset is the file size before it is appended, so the images follow the
        // directory in order; the first starts at 6 + 32 = 38.
        writeLe32(entry + 12, static_cast<uint32_t>(ico.size()));
        ico.insert(ico.end(), image.data.begin(), image.data.end());
    }
    save("pe_resources", "icon", ico);
}

// Any argument count other than one folder exits with code 2; otherwise the four seed sets are
// written and it returns 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    outputRoot = argv[1];
    headerSeeds();
    ppmSeeds();
    vmSeeds();
    peSeeds();
    return 0;
}
