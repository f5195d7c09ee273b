#include "pack/bmp_file.h"

#include "archive/archive.h"
#include "archive/block_format.h"
#include "pack/pe_bytes.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kRunLength8 = 1;
constexpr uint32_t kMaxPaletteColours = 256;

// Info header fields, as offsets from the start of the info header.
constexpr size_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitCountAt = 14, kCompressionAt = 16,
                 kImageSizeAt = 20, kColoursUsedAt = 32, kColoursImportantAt = 36;

// Walks run-length coded 8-bit pixels and returns how many bytes they take
// up to and with the end mark, or 0 when a command reaches past the data or
// past the picture, or the end mark is missing. Some converters code each
// row's padding too (up to a multiple of four pixels), which the system
// drops; anything further is refused rather than left to the system's
// decoder to clip.
size_t runLengthSize(const uint8_t* data, size_t size, uint32_t pictureWidth, uint32_t height) {
    const uint32_t width = (pictureWidth + 3) / 4 * 4;
    size_t at = 0;
    uint32_t x = 0, y = 0;
    while (at + 2 <= size) {
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {  // a run of one value
            if (y >= height || count > width - x) return 0;
            x += count;
        } else if (value == 0) {  // end of a row
            if (y >= height) return 0;
            x = 0;
            y++;
        } else if (value == 1) {  // end of the picture
            return at;
        } else if (value == 2) {  // move right and up
            if (at + 2 > size) return 0;
            const uint8_t right = data[at], up = data[at + 1];
            at += 2;
            if (right > width - x || up > height - y) return 0;
            x += right;
            y += up;
        } else {  // value literal pixels, padded to an even count
            const size_t padded = value + (value & 1u);
            if (y >= height || value > width - x || padded > size - at) return 0;
            x += value;
            at += padded;
        }
    }
    return 0;
}

BmpContents refused(std::string reason) {
    BmpContents result;
    result.error = std::move(reason);
    return result;
}

}  // namespace

BmpContents parseBmpFile(const std::vector<uint8_t>& file) {
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return refused("not a BMP file (it must start with \"BM\" and its headers)");
    const uint32_t declaredSize = readLe32(&file[2]);
    const uint32_t pixelsAt = readLe32(&file[10]);
    const uint8_t* info = &file[kFileHeaderSize];
    const uint32_t headerSize = readLe32(info);
    if (headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize && headerSize != kV5HeaderSize)
        return refused("an info header of " + std::to_string(headerSize) +
                       " bytes; accepted are those of 40, 108 and 124 bytes");
    if (file.size() - kFileHeaderSize < headerSize) return refused("the info header is cut short");
    if (declaredSize != file.size())
        return refused("the file says it has " + std::to_string(declaredSize) + " bytes, it has " +
                       std::to_string(file.size()));

    const int32_t width = static_cast<int32_t>(readLe32(info + kWidthAt));
    const int32_t signedHeight = static_cast<int32_t>(readLe32(info + kHeightAt));
    const uint16_t bitCount = readLe16(info + kBitCountAt);
    const uint32_t compression = readLe32(info + kCompressionAt);
    const uint32_t imageSize = readLe32(info + kImageSizeAt);
    const uint32_t coloursUsed = readLe32(info + kColoursUsedAt);
    if (readLe16(info + kPlanesAt) != 1) return refused("a bitmap has one plane, this one says " +
                                                        std::to_string(readLe16(info + kPlanesAt)));
    const bool runLength = compression == kRunLength8 && bitCount == 8;
    if (!(compression == kUncompressed && (bitCount == 4 || bitCount == 8 || bitCount == 24)) && !runLength)
        return refused(std::to_string(bitCount) + " bits a pixel with compression " + std::to_string(compression) +
                       "; accepted are 8 bits (uncompressed or run-length coded), 4 and 24 bits (uncompressed)");
    // The sign of the height says which row comes first; the most negative
    // value has no positive twin and is refused with the other huge ones.
    if (width <= 0 || width > kMaxPictureSide || signedHeight == 0 || signedHeight < -kMaxPictureSide ||
        signedHeight > kMaxPictureSide)
        return refused("a picture of " + std::to_string(width) + " by " + std::to_string(signedHeight) +
                       " pixels; each side may be 1 to " + std::to_string(kMaxPictureSide));
    if (runLength && signedHeight < 0) return refused("run-length coded rows must run from the bottom up");
    const uint32_t height = static_cast<uint32_t>(signedHeight < 0 ? -signedHeight : signedHeight);

    // No count means a full palette for the bits a pixel; 24-bit pixels need
    // none, but a writer may add one as a hint.
    const uint32_t fullPalette = bitCount == 24 ? 0 : 1u << bitCount;
    const uint32_t colours = coloursUsed != 0 ? coloursUsed : fullPalette;
    if (colours > kMaxPaletteColours || (bitCount != 24 && colours > fullPalette))
        return refused("a palette of " + std::to_string(coloursUsed) + " colours; at most " +
                       std::to_string(bitCount == 24 ? kMaxPaletteColours : fullPalette) + " for " +
                       std::to_string(bitCount) + " bits a pixel");
    const size_t paletteAt = kFileHeaderSize + headerSize;
    const size_t paletteSize = size_t(colours) * 4;
    if (paletteSize > file.size() - paletteAt) return refused("the palette is cut short");
    if (pixelsAt < paletteAt + paletteSize || pixelsAt > file.size())
        return refused("the pixels are said to start at " + std::to_string(pixelsAt) +
                       ", which is not between the palette's end and the file's");
    const size_t available = file.size() - pixelsAt;

    size_t pixelsSize;
    if (runLength) {
        if (imageSize == 0 || imageSize > available)
            return refused("the coded pixels are said to take " + std::to_string(imageSize) + " bytes, the file has " +
                           std::to_string(available) + " after their start");
        pixelsSize = runLengthSize(&file[pixelsAt], imageSize, uint32_t(width), height);
        if (pixelsSize == 0) return refused("the run-length coded pixels reach past the picture or lack their end mark");
    } else {
        const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
        const uint64_t needed = stride * height;
        if (needed > available)
            return refused("the pixels need " + std::to_string(needed) + " bytes, the file has " +
                           std::to_string(available) + " after their start");
        if (imageSize != 0 && imageSize < needed)
            return refused("the pixels are said to take " + std::to_string(imageSize) + " bytes, they need " +
                           std::to_string(needed));
        pixelsSize = static_cast<size_t>(needed);
    }

    BmpContents result;
    std::vector<uint8_t>& resource = result.resource;
    resource.assign(info, info + kInfoHeaderSize);
    writeLe32(&resource[0], kInfoHeaderSize);
    writeLe32(&resource[kImageSizeAt], static_cast<uint32_t>(pixelsSize));
    writeLe32(&resource[kColoursUsedAt], colours);
    if (readLe32(&resource[kColoursImportantAt]) > colours) writeLe32(&resource[kColoursImportantAt], 0);
    resource.insert(resource.end(), file.begin() + paletteAt, file.begin() + paletteAt + paletteSize);
    resource.insert(resource.end(), file.begin() + pixelsAt, file.begin() + pixelsAt + pixelsSize);

    // The module with the picture must end before the archive's marker could
    // start, and hold nothing the installer would take for that marker.
    constexpr size_t kModuleLimit = kSfxMarkerSearchEnd - kMarkerSize;
    if (resource.size() > kModuleLimit)
        return refused("the picture takes " + std::to_string(resource.size()) +
                       " bytes; an installer's module holds at most " + std::to_string(kModuleLimit));
    for (size_t i = 0; i + kMarkerSize <= resource.size(); i++)
        if (isArchiveMarker(&resource[i]))
            return refused("it holds bytes that the installer would take for its archive's marker");
    result.width = width;
    result.height = static_cast<int32_t>(height);
    result.bitCount = bitCount;
    result.runLength = runLength;
    return result;
}
