#include "pack/ico_file.h"

#include "archive/block_format.h"
#include "pack/pe_bytes.h"

namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
// A group larger than this cannot be told apart from a corrupt count, and no
// icon file needs more sizes than this.
constexpr uint16_t kMaxImages = 255;
constexpr uint32_t kBitmapInfoHeaderSize = 40;
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An image is a PNG stream or a bitmap that starts with an info header;
// anything else would be drawn as garbage or refused by the system.
bool looksLikeImage(const uint8_t* data, uint32_t size) {
    if (size >= sizeof kPngSignature) {
        bool png = true;
        for (size_t i = 0; i < sizeof kPngSignature; i++) png = png && data[i] == kPngSignature[i];
        if (png) return true;
    }
    return size > kBitmapInfoHeaderSize && readLe32(data) == kBitmapInfoHeaderSize;
}

}  // namespace

IcoContents parseIcoFile(const std::vector<uint8_t>& file) {
    IcoContents result;
    if (file.size() < kDirectorySize || readLe16(&file[0]) != 0 || readLe16(&file[2]) != 1) {
        result.error = "not an icon file (it must start with the icon directory: 0, 1, count)";
        return result;
    }
    const uint16_t count = readLe16(&file[4]);
    if (count == 0 || count > kMaxImages) {
        result.error = "an icon file holds 1 to 255 images, this one says " + std::to_string(count);
        return result;
    }
    const size_t tableEnd = kDirectorySize + size_t(count) * kFileEntrySize;
    if (file.size() < tableEnd) {
        result.error = "the icon directory is cut short";
        return result;
    }
    // Every entry is checked before any image is copied: entries may all name
    // the same bytes, so the copies could add up to far more than the file.
    uint64_t total = 0;
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t* entry = &file[kDirectorySize + size_t(i) * kFileEntrySize];
        const uint32_t size = readLe32(entry + 8);
        const uint32_t offset = readLe32(entry + 12);
        const std::string which = "image " + std::to_string(i + 1) + ": ";
        if (size == 0 || offset < tableEnd || offset > file.size() || size > file.size() - offset) {
            result.error = which + "its data lies outside the file";
            return result;
        }
        if (!looksLikeImage(&file[offset], size)) {
            result.error = which + "neither a PNG image nor a bitmap";
            return result;
        }
        total += size;
    }
    // The whole module must end before the archive's marker could start.
    constexpr size_t kModuleLimit = kSfxMarkerSearchEnd - kMarkerSize;
    if (total > kModuleLimit) {
        result.error = "the images add up to " + std::to_string(total) + " bytes; an installer's module holds at most " +
                       std::to_string(kModuleLimit);
        return result;
    }
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t* entry = &file[kDirectorySize + size_t(i) * kFileEntrySize];
        const uint32_t size = readLe32(entry + 8);
        const uint32_t offset = readLe32(entry + 12);
        IconImage image;
        image.width = entry[0];
        image.height = entry[1];
        image.colorCount = entry[2];
        image.planes = readLe16(entry + 4);
        image.bitCount = readLe16(entry + 6);
        image.data.assign(file.begin() + offset, file.begin() + offset + size);
        result.images.push_back(std::move(image));
    }
    return result;
}

std::vector<uint8_t> iconGroupResource(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
    std::vector<uint8_t> group(kDirectorySize + images.size() * kGroupEntrySize);
    writeLe16(&group[2], 1);
    writeLe16(&group[4], static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
        uint8_t* entry = &group[kDirectorySize + i * kGroupEntrySize];
        entry[0] = images[i].width;
        entry[1] = images[i].height;
        entry[2] = images[i].colorCount;
        writeLe16(entry + 4, images[i].planes);
        writeLe16(entry + 6, images[i].bitCount);
        writeLe32(entry + 8, static_cast<uint32_t>(images[i].data.size()));
        writeLe16(entry + 12, ids[i]);
    }
    return group;
}
