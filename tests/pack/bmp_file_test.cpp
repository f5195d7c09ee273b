/*
 * Tests `parseBmpFile`, which takes a whole BMP file and returns either a `BmpContents` with
 * width, height, a run-length flag and a resource, or an error string with an empty resource. The
 * resource is a 40-byte info header, the palette and the pixels packed back to back. A local
 * builder writes consistent file and info headers, so each case can start from a valid file and
 * damage one field. The first test walks accepted forms down to the module's own picture. The
 * second pairs each hostile variant with a fragment of the refusal it must produce.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "archive/block_format.h"
#include "pack/bmp_file.h"
#include "pack/module_branding.h"
#include "pack/pe_bytes.h"
#include "pack/pe_resources.h"

namespace {

// A BMP file: file header, 40-byte info header, palette, pixels, with the
// sizes and offsets filled in as a well-behaved writer would.
std::vector<uint8_t> bmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours,
                             const std::vector<uint8_t>& pixels) {
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry; for 4 colours that is 14 + 40 + 16 = 70.
    const size_t pixelsAt = 14 + 40 + 4 * size_t(colours);
    std::vector<uint8_t> file(pixelsAt + pixels.size());
    file[0] = 'B';
    file[1] = 'M';
    // Offset 10 of the file header holds where the pixels start, measured from the file's first
    // byte.
    writeLe32(&file[10], static_cast<uint32_t>(pixelsAt));
    uint8_t* info = &file[14];
    // Info header fields by offset: size, width, height, planes, bits a pixel, compression, image
    // size at 20 and palette count at 32; the other fields stay zero.
    writeLe32(info, 40);
    writeLe32(info + 4, static_cast<uint32_t>(width));
    writeLe32(info + 8, static_cast<uint32_t>(height));
    writeLe16(info + 12, 1);
    writeLe16(info + 14, bits);
    writeLe32(info + 16, compression);
    writeLe32(info + 20, static_cast<uint32_t>(pixels.size()));
    writeLe32(info + 32, colours);
    // Each palette entry's first byte is its own index (offset 54 is the first entry), so entries
    // differ and a misplaced palette shows.
    for (uint32_t i = 0; i < colours; i++) file[54 + 4 * i] = static_cast<uint8_t>(i);
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<ptrdiff_t>(pixelsAt));
    // The declared file size is written last, once the vector has its final length, so it matches
    // the real size.
    writeLe32(&file[2], static_cast<uint32_t>(file.size()));
    return file;
}

// 3 by 2, 24 bits: rows of 9 bytes padded to 12.
std::vector<uint8_t> rgbFile() { return bmpFile(3, 2, 24, 0, 0, std::vector<uint8_t>(24, 0x40)); }

// 4 by 2, 8 bits run-length coded: a run of 4, a row end, two literal
// pixels and a run of 2, then the end mark.
const std::vector<uint8_t> kRunLength = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 3, 0, 1};
// Four colours make a 16-byte palette, and compression 1 marks 8-bit run-length coding.
std::vector<uint8_t> rleFile() { return bmpFile(4, 2, 8, 1, 4, kRunLength); }

}  // namespace

TEST(BmpFile, AcceptsEachFormAndBuildsTheResourceFromItsParts) {
    const BmpContents rgb = parseBmpFile(rgbFile());
    ASSERT_EQ(rgb.error, "");
    EXPECT_EQ(rgb.width, 3);
    EXPECT_EQ(rgb.height, 2);
    // Three 24-bit pixels are 9 bytes, padded to 12 a row; two rows give 24 pixel bytes behind the
    // 40-byte header.
    EXPECT_EQ(rgb.resource.size(), 40u + 24);
    // The image size field, at offset 20 of the resource's header, carries the real pixel byte
    // count.
    EXPECT_EQ(readLe32(&rgb.resource[20]), 24u);

    const BmpContents rle = parseBmpFile(rleFile());
    ASSERT_EQ(rle.error, "");
    EXPECT_TRUE(rle.runLength);
    // Header, 4 palette entries of 4 bytes, then the coded bytes as they stood in the file.
    EXPECT_EQ(rle.resource.size(), 40u + 16 + kRunLength.size());

    // Top-down 8-bit rows, a palette of 0 meaning 256, a gap before the pixels
    // and a later info header: the resource has a 40-byte header, the palette
    // right behind it and the pixels right behind that.
    std::vector<uint8_t> file = bmpFile(2, -2, 8, 0, 256, std::vector<uint8_t>(8, 7));
    // A palette count of 0 at 8 bits must be read as 256; the builder already laid down all 1024
    // palette bytes.
    writeLe32(&file[14 + 32], 0);
    // Six filler bytes go between palette and pixels; the pixel offset and file size are then
    // rewritten to match.
    file.insert(file.begin() + 14 + 40 + 1024, 6, 0xEE);
    writeLe32(&file[10], 14 + 40 + 1024 + 6);
    writeLe32(&file[2], static_cast<uint32_t>(file.size()));
    const BmpContents gap = parseBmpFile(file);
    ASSERT_EQ(gap.error, "");
    // A negative height marks top-down rows; the parsed height is its magnitude.
    EXPECT_EQ(gap.height, 2);
    ASSERT_EQ(gap.resource.size(), 40u + 1024 + 8);
    // The resource states the count outright, 256, rather than keeping the file's 0.
    EXPECT_EQ(readLe32(&gap.resource[32]), 256u);
    // The first pixel byte follows the palette directly, so the six-byte gap is gone.
    EXPECT_EQ(gap.resource[40 + 1024], 7);

    std::vector<uint8_t> v5(rgbFile());
    // 84 bytes inserted after the 40-byte header turn it into a 124-byte header; the size, pixel
    // offset and file size are patched to fit.
    v5.insert(v5.begin() + 54, 124 - 40, 0x55);
    writeLe32(&v5[14], 124);
    writeLe32(&v5[10], 14 + 124);
    writeLe32(&v5[2], static_cast<uint32_t>(v5.size()));
    const BmpContents later = parseBmpFile(v5);
    // Converters that code each row's padding: 3 pixels a row, runs of 4.
    const std::vector<uint8_t> padded = {4, 1, 0, 0, 4, 2, 0, 1};
    // Rows of 3 pixels are padded to 4 bytes, so a run of 4 that covers the padding is accepted.
    EXPECT_EQ(parseBmpFile(bmpFile(3, 2, 8, 1, 4, padded)).error, "");
    const std::vector<uint8_t> pastPadding = {5, 1, 0, 1};
    // A run of 5 goes past even the padded row and is refused.
    EXPECT_NE(parseBmpFile(bmpFile(3, 2, 8, 1, 4, pastPadding)).error, "");

    // 4 bits, no palette count: 16 colours.
    EXPECT_EQ(parseBmpFile(bmpFile(5, 1, 4, 0, 0, std::vector<uint8_t>(4))).error, "the palette is cut short");
    // Sixteen colours give a 64-byte palette; five 4-bit pixels take 3 bytes, padded to 4.
    const BmpContents four = parseBmpFile(bmpFile(5, 1, 4, 0, 16, std::vector<uint8_t>(4)));
    EXPECT_EQ(four.error, "");
    EXPECT_EQ(four.resource.size(), 40u + 64 + 4);
    // The check of the 124-byte-header file comes here: its resource header is cut back to 40
    // bytes.
    ASSERT_EQ(later.error, "");
    EXPECT_EQ(readLe32(&later.resource[0]), 40u);
    EXPECT_EQ(later.resource.size(), 40u + 24);

    // The module's own picture is one of them.
    std::ifstream in(std::string(ULK_SOURCE_DIR) + "/src/resources/side.bmp", std::ios::binary);
    // If the picture cannot be opened, the vector stays empty and the parse fails with "not a BMP
    // file".
    const std::vector<uint8_t> own{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(parseBmpFile(own).error, "");
}

TEST(BmpFile, RefusesHostileFilesWithAReason) {
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        const char* reason;
    };
    const std::vector<uint8_t> rgb = rgbFile(), rle = rleFile();
    std::vector<Case> cases;
    // Returns a pointer into the vector to the new case's own copy, so one field can be damaged at
    // once. It is used within the same statement, because the next `push_back` may move the cases.
    const auto add = [&](const char* label, const std::vector<uint8_t>& base, const char* reason) {
        cases.push_back({label, base, reason});
        return &cases.back().file;
    };
    add("empty", {}, "not a BMP file");
    add("file header cut", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 16), "not a BMP file");
    (*add("not BM", rgb, "not a BMP file"))[1] = 'A';
    add("info header cut", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 40), "info header is cut short");
    // Only the 40-byte and larger headers are read; a 12-byte header is refused by its size.
    writeLe32(&(*add("oldest header", rgb, "an info header of 12 bytes"))[14], 12);
    writeLe32(&(*add("header size huge", rgb, "an info header of"))[14], 0xFFFFFFF0u);
    // A declared size shorter than the bytes present is refused, and so is one longer than the
    // bytes present (next case).
    writeLe32(&(*add("declared size short", rgb, "says it has 77 bytes"))[2], 77);
    add("cut after the header", std::vector<uint8_t>(rgb.begin(), rgb.end() - 3), "says it has");
    writeLe16(&(*add("two planes", rgb, "one plane"))[14 + 12], 2);
    writeLe16(&(*add("32 bits", rgb, "32 bits a pixel"))[14 + 14], 32);
    writeLe16(&(*add("1 bit", rgb, "1 bits a pixel"))[14 + 14], 1);
    add("4-bit run length", bmpFile(4, 2, 4, 2, 0, kRunLength), "compression 2");
    writeLe32(&(*add("8-bit palette over 256", rle, "at most 256"))[14 + 32], 257);
    add("4-bit palette over 16", bmpFile(4, 2, 4, 0, 17, std::vector<uint8_t>(8)), "at most 16 for 4 bits");
    writeLe32(&(*add("bit fields", rgb, "compression 3"))[14 + 16], 3);
    writeLe32(&(*add("24-bit run length", rgb, "compression 1"))[14 + 16], 1);
    // A side of zero, a negative width, the most negative height and a width whose row size would
    // overflow all draw the same range refusal.
    writeLe32(&(*add("zero width", rgb, "each side may be"))[14 + 4], 0);
    writeLe32(&(*add("negative width", rgb, "each side may be"))[14 + 4], 0xFFFFFFFFu);
    writeLe32(&(*add("zero height", rgb, "each side may be"))[14 + 8], 0);
    writeLe32(&(*add("most negative height", rgb, "each side may be"))[14 + 8], 0x80000000u);
    writeLe32(&(*add("width that overflows the row size", rgb, "each side may be"))[14 + 4], 0x7FFFFFFFu);
    // A negative height on a run-length file asks for top-down coded rows, which are refused.
    writeLe32(&(*add("top-down run length", rle, "from the bottom up"))[14 + 8], static_cast<uint32_t>(-2));
    // 200 colours need 800 palette bytes, far more than the file holds.
    writeLe32(&(*add("palette past the end", rle, "palette is cut short"))[14 + 32], 200);
    // The pixel offset 62 falls inside the 16-byte palette, which ends at 70.
    writeLe32(&(*add("pixels inside the palette", rle, "not between"))[10], 14 + 40 + 8);
    writeLe32(&(*add("pixels past the end", rgb, "not between"))[10], 0xFFFFFF00u);
    {
        std::vector<uint8_t>& file = *add("pixels start too late for their rows", rgb, "the pixels need 24 bytes");
        // Offset 58 leaves 20 bytes of the 78-byte file for pixels that need 24.
        writeLe32(&file[10], 14 + 40 + 4);
    }
    // An image size of 20 is less than the 24 bytes the rows need.
    writeLe32(&(*add("image size under the rows", rgb, "said to take 20 bytes"))[14 + 20], 20);
    // Three rows of 12 bytes need 36 bytes, but only 24 follow the offset.
    writeLe32(&(*add("taller than the data", rgb, "the pixels need 36 bytes"))[14 + 8], 3);
    writeLe32(&(*add("coded size zero", rle, "coded pixels are said to take 0"))[14 + 20], 0);
    writeLe32(&(*add("coded size past the end", rle, "said to take 999"))[14 + 20], 999);
    (*add("run past the row", rle, "reach past the picture"))[14 + 40 + 16] = 5;
    (*add("literal past the row", rle, "reach past the picture"))[14 + 40 + 16 + 5] = 9;
    {
        // A move up past the last row, then a run there.
        std::vector<uint8_t> moved = {0, 2, 0, 3, 1, 1, 0, 1};
        // The move goes up 3 rows in a 2-row picture, and the run then starts outside it.
        add("move past the top", bmpFile(4, 2, 8, 1, 4, moved), "reach past the picture");
        std::vector<uint8_t> rows = {0, 0, 0, 0, 1, 1, 0, 1};
        // Two row ends move past both rows before a run is coded.
        add("run after the last row", bmpFile(4, 2, 8, 1, 4, rows), "reach past the picture");
        std::vector<uint8_t> unended = {4, 1, 0, 0, 4, 2};
        add("no end mark", bmpFile(4, 2, 8, 1, 4, unended), "lack their end mark");
        std::vector<uint8_t> cutMove = {4, 1, 0, 2};
        add("move cut short", bmpFile(4, 2, 8, 1, 4, cutMove), "lack their end mark");
    }
    {
        // A 24-bit picture whose pixels spell the archive's marker.
        std::vector<uint8_t> pixels(24, 0);
        const uint8_t marker[kMarkerSize] = {0x55, 0x6C, 0x6B, 0x21, 0x1A, 0x07, 0x00};
        std::copy(marker, marker + kMarkerSize, pixels.begin() + 5);
        // These pixel bytes would be mistaken for the archive marker where the picture is stored,
        // so the file is refused.
        add("archive marker", bmpFile(3, 2, 24, 0, 0, pixels), "take for its archive's marker");
    }
    {
        // 512 KB of 24-bit pixels: more than the module can be.
        const int32_t side = 420;
        // Each row is 420 × 3 = 1260 bytes, already a multiple of 4, and 420 rows give 529200
        // bytes, over the 524288 of 512 KB.
        const size_t rows = (size_t(side) * 3 + 3) / 4 * 4 * side;
        add("larger than the module", bmpFile(side, side, 24, 0, 0, std::vector<uint8_t>(rows, 1)),
            "an installer's module holds at most");
    }
    for (const Case& test : cases) {
        const BmpContents got = parseBmpFile(test.file);
        // The reason is matched as a substring, so a case names only the telling part of the
        // message.
        EXPECT_NE(got.error.find(test.reason), std::string::npos) << test.label << ": " << got.error;
        // Any refusal must also leave the resource empty.
        EXPECT_TRUE(got.resource.empty()) << test.label;
    }
}
