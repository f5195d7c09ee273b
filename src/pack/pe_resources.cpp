// Reading and rebuilding the resource section of a PE32 or PE32+ image.
//
// The image is checked as far as the rebuild relies on it. The rebuild keeps
// the bytes before the resource section and patches the headers in them, so
// the headers and the section table must end within SizeOfHeaders and before
// any section's data, and the resource section must start after them; every
// write into the rebuilt image is bounded all the same. The resource
// directory starts a section, and every directory, name and data entry read
// from it lies inside the image.
//
// The tree is read three levels deep (type, name, language), as the system
// reads it, and flattened. Shared subdirectories or data could make a small
// tree name unbounded memory, so the walk counts what it has named (every
// directory table, data entry and data) and stops once that is more than the
// section holds, which no tree without sharing reaches; names are held to
// kMaxNameLength, since every resource below a name carries a copy of it.
#include "pack/pe_resources.h"

#include <algorithm>
#include <map>

#include "pack/pe_bytes.h"

namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kNewHeaderPointer = 0x3C;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kMagicPe32 = 0x10B, kMagicPe32Plus = 0x20B;
constexpr uint32_t kDirectoryResources = 2, kDirectoryCertificates = 4, kDirectoryRelocations = 5;
constexpr size_t kDirectoryHeaderSize = 16, kDirectoryEntrySize = 8, kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kMaxItems = 65536;
constexpr size_t kMaxNameLength = 256;
// A section the 32-bit size fields hold with room for the alignment.
constexpr size_t kMaxSectionSize = 0x7FFFFFFF;
constexpr uint32_t kDataAlignment = 8;
constexpr uint32_t kMaxFileAlignment = 0x10000;

// Offsets inside the optional header, the same for both forms.
constexpr size_t kInitializedDataSize = 8, kSectionAlignment = 32, kFileAlignment = 36, kImageSize = 56,
                 kHeadersSize = 60, kCheckSum = 64;

struct Section {
    size_t header;  // offset of its entry in the section table
    uint32_t virtualSize, address, rawSize, rawPointer;
};

struct Layout {
    size_t optional = 0;     // offset of the optional header
    size_t directories = 0;  // offset of the data directories
    uint32_t directoryCount = 0;
    uint32_t headersSize = 0;  // SizeOfHeaders: the headers and section table end within it
    uint32_t fileAlignment = 0, sectionAlignment = 0;
    std::vector<Section> sections;
};

std::string readLayout(const std::vector<uint8_t>& image, Layout& layout) {
    const size_t size = image.size();
    if (size < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') return "not a Windows program (no MZ header)";
    const size_t pe = readLe32(&image[kNewHeaderPointer]);
    if (pe > size || size - pe < 4 + kFileHeaderSize || readLe32(&image[pe]) != 0x4550)
        return "not a Windows program (no PE header)";
    const uint8_t* fileHeader = &image[pe + 4];
    const uint16_t sectionCount = readLe16(fileHeader + 2);
    const uint16_t optionalSize = readLe16(fileHeader + 16);
    layout.optional = pe + 4 + kFileHeaderSize;
    const size_t sectionTable = layout.optional + optionalSize;
    if (optionalSize < 2 || sectionTable + size_t(sectionCount) * kSectionHeaderSize > size)
        return "the program's headers are cut short";
    const uint16_t magic = readLe16(&image[layout.optional]);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) return "neither a 32-bit nor a 64-bit Windows program";
    const size_t countField = magic == kMagicPe32 ? 92 : 108;
    layout.directories = countField + 4;
    if (optionalSize < layout.directories) return "the program's optional header is cut short";
    layout.directoryCount = readLe32(&image[layout.optional + countField]);
    if (layout.directoryCount <= kDirectoryRelocations ||
        (optionalSize - layout.directories) / 8 < layout.directoryCount)
        return "the program's data directories are cut short";
    layout.directories += layout.optional;
    layout.fileAlignment = readLe32(&image[layout.optional + kFileAlignment]);
    layout.sectionAlignment = readLe32(&image[layout.optional + kSectionAlignment]);
    const auto powerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    if (!powerOfTwo(layout.fileAlignment) || !powerOfTwo(layout.sectionAlignment))
        return "the program's alignments are not powers of two";
    // The rebuilt section is padded to the file alignment: a larger one than
    // the format allows would pad it to gigabytes.
    if (layout.fileAlignment > kMaxFileAlignment) return "the program's file alignment is larger than 64 KB";
    const size_t headersEnd = sectionTable + size_t(sectionCount) * kSectionHeaderSize;
    layout.headersSize = readLe32(&image[layout.optional + kHeadersSize]);
    if (headersEnd > layout.headersSize || layout.headersSize > size)
        return "the program's headers do not lie within their size (SizeOfHeaders)";
    for (uint16_t i = 0; i < sectionCount; i++) {
        const size_t at = sectionTable + size_t(i) * kSectionHeaderSize;
        const uint8_t* s = &image[at];
        Section section{at, readLe32(s + 8), readLe32(s + 12), readLe32(s + 16), readLe32(s + 20)};
        if (section.rawSize != 0 && (section.rawPointer > size || section.rawSize > size - section.rawPointer))
            return "a section of the program lies outside the file";
        if (section.rawSize != 0 && section.rawPointer < headersEnd)
            return "a section of the program lies inside its headers";
        layout.sections.push_back(section);
    }
    return "";
}

uint32_t directoryAddress(const std::vector<uint8_t>& image, const Layout& layout, uint32_t index) {
    return readLe32(&image[layout.directories + index * 8]);
}
uint32_t directorySize(const std::vector<uint8_t>& image, const Layout& layout, uint32_t index) {
    return readLe32(&image[layout.directories + index * 8 + 4]);
}

// File offset of the raw data of the section that holds [address, address + size).
bool offsetOf(const Layout& layout, uint32_t address, uint32_t size, size_t& offset) {
    for (const Section& section : layout.sections) {
        if (address < section.address) continue;
        const uint32_t inside = address - section.address;
        if (inside > section.rawSize || size > section.rawSize - inside) continue;
        offset = size_t(section.rawPointer) + inside;
        return true;
    }
    return false;
}

const char kNamesTooMuch[] = "the resource tree names more bytes than its section holds";

// Walks the tree; offsets inside it are relative to its root, bounded by end.
class TreeReader {
public:
    TreeReader(const std::vector<uint8_t>& image, const Layout& layout, size_t root, size_t end)
        : image(image), layout(layout), root(root), end(end), budget(end - root) {}

    std::string read(std::vector<ResourceItem>& items) {
        ResourceItem path;
        return directory(0, 0, path, items);
    }

private:
    const std::vector<uint8_t>& image;
    const Layout& layout;
    size_t root, end;
    size_t budget;  // the bytes the tree may still name

    bool inside(size_t offset, size_t size) const { return offset <= end - root && size <= end - root - offset; }
    bool spend(size_t bytes) {
        if (bytes > budget) return false;
        budget -= bytes;
        return true;
    }

    std::string key(uint32_t field, ResourceKey& out) {
        out = {};
        if ((field & kHighBit) == 0) {
            out.id = static_cast<uint16_t>(field);
            return "";
        }
        const size_t at = field & ~kHighBit;
        if (!inside(at, 2)) return "a resource name lies outside the section";
        const size_t length = readLe16(&image[root + at]);
        if (length == 0 || !inside(at + 2, length * 2)) return "a resource name lies outside the section";
        if (length > kMaxNameLength) return "a resource name is longer than 256 characters";
        for (size_t i = 0; i < length; i++) out.text.push_back(static_cast<char16_t>(readLe16(&image[root + at + 2 + 2 * i])));
        return "";
    }

    std::string directory(int level, size_t at, ResourceItem& path, std::vector<ResourceItem>& items) {
        if (!inside(at, kDirectoryHeaderSize)) return "a resource directory lies outside the section";
        const size_t count = size_t(readLe16(&image[root + at + 12])) + readLe16(&image[root + at + 14]);
        if (!inside(at + kDirectoryHeaderSize, count * kDirectoryEntrySize))
            return "a resource directory lies outside the section";
        if (!spend(kDirectoryHeaderSize + count * kDirectoryEntrySize)) return kNamesTooMuch;
        for (size_t i = 0; i < count; i++) {
            const uint8_t* entry = &image[root + at + kDirectoryHeaderSize + i * kDirectoryEntrySize];
            const uint32_t target = readLe32(entry + 4);
            std::string error;
            if (level == 0) error = key(readLe32(entry), path.type);
            if (level == 1) error = key(readLe32(entry), path.name);
            if (level == 2) path.language = static_cast<uint16_t>(readLe32(entry));
            if (!error.empty()) return error;
            const bool subdirectory = (target & kHighBit) != 0;
            if (subdirectory != (level < 2)) return "the resource tree is not three levels deep";
            error = subdirectory ? directory(level + 1, target & ~kHighBit, path, items) : data(target, path, items);
            if (!error.empty()) return error;
        }
        return "";
    }

    std::string data(size_t at, ResourceItem& path, std::vector<ResourceItem>& items) {
        if (!inside(at, kDataEntrySize)) return "a resource entry lies outside the section";
        if (items.size() == kMaxItems) return "the resource tree names too many resources";
        const uint8_t* entry = &image[root + at];
        const uint32_t address = readLe32(entry), size = readLe32(entry + 4);
        size_t offset = 0;
        if (!offsetOf(layout, address, size, offset)) return "a resource's data lies outside the program";
        if (!spend(kDataEntrySize) || !spend(size)) return kNamesTooMuch;
        path.codePage = readLe32(entry + 8);
        path.data.assign(image.begin() + offset, image.begin() + offset + size);
        items.push_back(path);
        return "";
    }
};

// The section that starts with the resource directory.
std::string resourceSectionIndex(const std::vector<uint8_t>& image, const Layout& layout, size_t& index) {
    const uint32_t address = directoryAddress(image, layout, kDirectoryResources);
    if (address == 0 || directorySize(image, layout, kDirectoryResources) == 0) return "the program has no resources";
    for (index = 0; index < layout.sections.size(); index++) {
        const Section& section = layout.sections[index];
        if (section.address != address || section.rawSize == 0) continue;
        // The rebuild keeps the bytes before this section: the headers must be among them.
        if (section.rawPointer < layout.headersSize) return "the program's resources lie inside its headers";
        return "";
    }
    return "the program's resources do not start a section of their own";
}

bool keyBefore(const ResourceKey& a, const ResourceKey& b) {
    // Named entries come first, in order of their names; numbered ones follow
    // in ascending order. The system's lookup searches both halves by halving.
    if (a.text.empty() != b.text.empty()) return !a.text.empty();
    if (!a.text.empty()) return a.text < b.text;
    return a.id < b.id;
}

bool itemBefore(const ResourceItem& a, const ResourceItem& b) {
    if (!(a.type == b.type)) return keyBefore(a.type, b.type);
    if (!(a.name == b.name)) return keyBefore(a.name, b.name);
    return a.language < b.language;
}

}  // namespace

std::string readResources(const std::vector<uint8_t>& image, std::vector<ResourceItem>& items) {
    items.clear();
    Layout layout;
    std::string error = readLayout(image, layout);
    if (!error.empty()) return error;
    size_t index = 0;
    error = resourceSectionIndex(image, layout, index);
    if (!error.empty()) return error;
    const Section& section = layout.sections[index];
    TreeReader reader(image, layout, section.rawPointer, size_t(section.rawPointer) + section.rawSize);
    error = reader.read(items);
    if (!error.empty()) items.clear();
    return error;
}

std::vector<uint8_t> resourceSection(const std::vector<ResourceItem>& input, uint32_t sectionAddress) {
    std::vector<ResourceItem> items(input);
    std::stable_sort(items.begin(), items.end(), itemBefore);

    // The tree: every distinct type, every distinct name under a type.
    struct NameNode {
        size_t first, count;  // the items (languages) under this name
    };
    struct TypeNode {
        size_t first;
        std::vector<NameNode> names;
    };
    std::vector<TypeNode> types;
    for (size_t i = 0; i < items.size(); i++) {
        if (types.empty() || !(items[types.back().first].type == items[i].type)) types.push_back({i, {}});
        std::vector<NameNode>& names = types.back().names;
        if (names.empty() || !(items[names.back().first].name == items[i].name))
            names.push_back({i, 0});
        names.back().count++;
    }

    // Directories breadth first, then the data entries, the names and the data.
    const auto tableSize = [](size_t entries) { return kDirectoryHeaderSize + entries * kDirectoryEntrySize; };
    size_t cursor = tableSize(types.size());
    std::vector<size_t> typeTables, nameTables;
    for (const TypeNode& type : types) {
        typeTables.push_back(cursor);
        cursor += tableSize(type.names.size());
    }
    for (const TypeNode& type : types)
        for (const NameNode& name : type.names) {
            nameTables.push_back(cursor);
            cursor += tableSize(name.count);
        }
    const size_t dataEntries = cursor;
    cursor += items.size() * kDataEntrySize;
    std::map<std::u16string, size_t> nameOffsets;
    for (const ResourceItem& item : items)
        for (const ResourceKey* key : {&item.type, &item.name})
            if (!key->text.empty() && nameOffsets.emplace(key->text, cursor).second) cursor += 2 + 2 * key->text.size();
    std::vector<size_t> dataOffsets;
    for (const ResourceItem& item : items) {
        cursor = alignUp(static_cast<uint32_t>(cursor), kDataAlignment);
        dataOffsets.push_back(cursor);
        cursor += item.data.size();
    }

    std::vector<uint8_t> out(cursor);
    const auto writeTable = [&](size_t at, size_t named, size_t numbered) {
        writeLe16(&out[at + 12], static_cast<uint16_t>(named));
        writeLe16(&out[at + 14], static_cast<uint16_t>(numbered));
    };
    const auto keyField = [&](const ResourceKey& key) {
        return key.text.empty() ? uint32_t(key.id) : static_cast<uint32_t>(nameOffsets[key.text]) | kHighBit;
    };
    size_t namedTypes = 0;
    for (const TypeNode& type : types) namedTypes += !items[type.first].type.text.empty();
    writeTable(0, namedTypes, types.size() - namedTypes);
    size_t nameIndex = 0;
    for (size_t t = 0; t < types.size(); t++) {
        uint8_t* entry = &out[kDirectoryHeaderSize + t * kDirectoryEntrySize];
        writeLe32(entry, keyField(items[types[t].first].type));
        writeLe32(entry + 4, static_cast<uint32_t>(typeTables[t]) | kHighBit);
        size_t namedNames = 0;
        for (const NameNode& name : types[t].names) namedNames += !items[name.first].name.text.empty();
        writeTable(typeTables[t], namedNames, types[t].names.size() - namedNames);
        for (size_t n = 0; n < types[t].names.size(); n++, nameIndex++) {
            const NameNode& name = types[t].names[n];
            uint8_t* nameEntry = &out[typeTables[t] + kDirectoryHeaderSize + n * kDirectoryEntrySize];
            writeLe32(nameEntry, keyField(items[name.first].name));
            writeLe32(nameEntry + 4, static_cast<uint32_t>(nameTables[nameIndex]) | kHighBit);
            writeTable(nameTables[nameIndex], 0, name.count);
            for (size_t l = 0; l < name.count; l++) {
                const size_t item = name.first + l;
                uint8_t* languageEntry = &out[nameTables[nameIndex] + kDirectoryHeaderSize + l * kDirectoryEntrySize];
                writeLe32(languageEntry, items[item].language);
                writeLe32(languageEntry + 4, static_cast<uint32_t>(dataEntries + item * kDataEntrySize));
            }
        }
    }
    for (size_t i = 0; i < items.size(); i++) {
        uint8_t* entry = &out[dataEntries + i * kDataEntrySize];
        writeLe32(entry, sectionAddress + static_cast<uint32_t>(dataOffsets[i]));
        writeLe32(entry + 4, static_cast<uint32_t>(items[i].data.size()));
        writeLe32(entry + 8, items[i].codePage);
        std::copy(items[i].data.begin(), items[i].data.end(), out.begin() + dataOffsets[i]);
    }
    for (const auto& [text, at] : nameOffsets) {
        writeLe16(&out[at], static_cast<uint16_t>(text.size()));
        for (size_t i = 0; i < text.size(); i++) writeLe16(&out[at + 2 + 2 * i], text[i]);
    }
    return out;
}

std::string writeResources(std::vector<uint8_t>& image, const std::vector<ResourceItem>& items) {
    Layout layout;
    std::string error = readLayout(image, layout);
    if (!error.empty()) return error;
    size_t index = 0;
    error = resourceSectionIndex(image, layout, index);
    if (!error.empty()) return error;
    const Section resources = layout.sections[index];

    // What follows the resources in memory must be movable: only the base
    // relocations, which nothing but their data directory points at.
    const uint32_t relocations = directoryAddress(image, layout, kDirectoryRelocations);
    size_t imageEnd = 0;
    for (size_t i = 0; i < layout.sections.size(); i++) {
        const Section& section = layout.sections[i];
        if (section.rawSize != 0) imageEnd = std::max(imageEnd, size_t(section.rawPointer) + section.rawSize);
        // The sections before the resources keep their bytes where they are.
        if (section.address < resources.address && section.rawSize != 0 &&
            size_t(section.rawPointer) + section.rawSize > resources.rawPointer)
            return "a section before the program's resources has its data behind them";
        if (section.address < resources.address) continue;
        if (i < index || (section.rawSize != 0 && section.rawPointer < resources.rawPointer))
            return "the program's sections are not in address order";
        if (i > index && section.address != relocations)
            return "a section other than the relocations follows the program's resources";
    }
    for (uint32_t d = 0; d < layout.directoryCount; d++) {
        const uint32_t address = directoryAddress(image, layout, d);
        if (d == kDirectoryCertificates || d == kDirectoryRelocations || d == kDirectoryResources || address == 0)
            continue;
        if (address >= resources.address) return "a data directory points into or behind the program's resources";
    }

    // Data after the image, up to a certificate table, which is dropped.
    size_t overlayEnd = image.size();
    const uint32_t certificates = directoryAddress(image, layout, kDirectoryCertificates);
    if (directorySize(image, layout, kDirectoryCertificates) != 0 && certificates >= imageEnd &&
        certificates <= image.size())
        overlayEnd = certificates;

    const std::vector<uint8_t> section = resourceSection(items, resources.address);
    if (section.size() > kMaxSectionSize) return "the resources would not fit in a program";
    const uint32_t sectionSize = static_cast<uint32_t>(section.size());
    const uint32_t rawSize = alignUp(sectionSize, layout.fileAlignment);
    std::vector<uint8_t> out(image.begin(), image.begin() + resources.rawPointer);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(size_t(resources.rawPointer) + rawSize);
    // The headers lie before the resources (readLayout and resourceSectionIndex
    // made sure); a write that would land past the kept bytes fails the rebuild.
    bool overrun = false;
    const auto put = [&](size_t at, uint32_t value) {
        if (at > out.size() || out.size() - at < 4) overrun = true;
        else writeLe32(&out[at], value);
    };
    const auto get = [&](size_t at) { return at > out.size() || out.size() - at < 4 ? 0 : readLe32(&out[at]); };
    uint32_t nextAddress = alignUp(resources.address + std::max(sectionSize, 1u), layout.sectionAlignment);
    uint32_t imageSize = nextAddress;
    for (size_t i = index + 1; i < layout.sections.size(); i++) {
        const Section& moved = layout.sections[i];
        put(moved.header + 12, nextAddress);
        put(moved.header + 20, moved.rawSize != 0 ? static_cast<uint32_t>(out.size()) : 0);
        if (moved.address == relocations) put(layout.directories + kDirectoryRelocations * 8, nextAddress);
        out.insert(out.end(), image.begin() + moved.rawPointer, image.begin() + moved.rawPointer + moved.rawSize);
        imageSize = alignUp(nextAddress + std::max(moved.virtualSize, moved.rawSize), layout.sectionAlignment);
        nextAddress = imageSize;
    }
    if (imageEnd < overlayEnd) out.insert(out.end(), image.begin() + imageEnd, image.begin() + overlayEnd);

    const size_t header = layout.sections[index].header;
    put(header + 8, sectionSize);
    put(header + 16, rawSize);
    const size_t optional = layout.optional;
    put(optional + kInitializedDataSize, get(optional + kInitializedDataSize) - resources.rawSize + rawSize);
    put(optional + kImageSize, imageSize);
    put(optional + kCheckSum, 0);
    put(layout.directories + kDirectoryResources * 8 + 4, sectionSize);
    put(layout.directories + kDirectoryCertificates * 8, 0);
    put(layout.directories + kDirectoryCertificates * 8 + 4, 0);
    if (overrun) return "the program's headers lie outside the rebuilt image";
    image.swap(out);
    return "";
}
