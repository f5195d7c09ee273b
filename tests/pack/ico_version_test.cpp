/*
 * Tests the icon-file parser, the group resource built from its images, version field and numeric
 * version parsing, the layout of the version resource and the rewrite of a manifest's execution
 * level. Helpers in the anonymous namespaces build small icon files in memory and read the version
 * resource back by its own node rules, so each test checks bytes rather than the writer's word.
 * Each malformed case starts from one good file and changes a single field, so the expected reason
 * names that field's failure.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pack/ico_file.h"
#include "pack/module_branding.h"
#include "pack/pe_bytes.h"
#include "pack/version_info.h"

namespace {

// An icon file: directory, entries, then the images in order. Each image is
// given as its bytes; the entries point at them.
std::vector<uint8_t> icoFile(const std::vector<std::vector<uint8_t>>& images) {
    // Six header bytes, then one 16-byte entry per image; images are appended after the table, so
    // with two images the first sits at offset 38 and the second at 38 + 12 = 50.
    std::vector<uint8_t> file(6 + 16 * images.size());
    // Type 1 marks an icon; the refusal test writes 2 here to make a cursor.
    writeLe16(&file[2], 1);
    writeLe16(&file[4], static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
        uint8_t* entry = &file[6 + 16 * i];
        // Width and height are 16 shifted by the index: 16 for the first image, 32 for the second,
        // which is the width the well-formed test expects.
        entry[0] = entry[1] = static_cast<uint8_t>(16 << i);
        writeLe16(entry + 4, 1);
        writeLe16(entry + 6, 32);
        writeLe32(entry + 8, static_cast<uint32_t>(images[i].size()));
        // The offset is the file's size just before this image is inserted, so each entry points
        // exactly at its own bytes.
        writeLe32(entry + 12, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), images[i].begin(), images[i].end());
    }
    return file;
}

// Starts with the PNG signature; four arbitrary bytes follow.
std::vector<uint8_t> pngImage() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4}; }
std::vector<uint8_t> bitmapImage() {
    // A leading 40, the bitmap header size, followed by filler; the "neither" case below lacks
    // both this and the PNG signature.
    std::vector<uint8_t> image(40 + 64, 0x11);
    writeLe32(&image[0], 40);
    return image;
}

}  // namespace

TEST(IcoFile, ReadsEveryImageOfAWellFormedFile) {
    const IcoContents icon = parseIcoFile(icoFile({pngImage(), bitmapImage()}));
    ASSERT_EQ(icon.error, "");
    ASSERT_EQ(icon.images.size(), 2u);
    EXPECT_EQ(icon.images[0].data, pngImage());
    EXPECT_EQ(icon.images[1].data, bitmapImage());
    EXPECT_EQ(icon.images[1].width, 32);
    EXPECT_EQ(icon.images[1].bitCount, 32);

    // The module's own icon is a real file of the same form.
    std::ifstream in(std::string(ULK_SOURCE_DIR) + "/src/resources/ulksfx.ico", std::ios::binary);
    const std::vector<uint8_t> own{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const IcoContents ownIcon = parseIcoFile(own);
    EXPECT_EQ(ownIcon.error, "");
    EXPECT_EQ(ownIcon.images.size(), readLe16(&own[4]));

    // The group resource lists the images with resource ids for offsets.
    const std::vector<uint8_t> group = iconGroupResource(icon.images, {7, 9});
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(readLe16(&group[4]), 2);
    EXPECT_EQ(readLe32(&group[6 + 14 + 8]), bitmapImage().size());
    EXPECT_EQ(readLe16(&group[6 + 14 + 12]), 9);
}

TEST(IcoFile, RefusesMalformedFilesWithAReason) {
    const std::vector<uint8_t> good = icoFile({pngImage(), bitmapImage()});
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not an icon file"});
    cases.push_back({"cursor type", good, "not an icon file"});
    // Byte 2 is the type; 2 makes it a cursor.
    cases.back().file[2] = 2;
    cases.push_back({"no images", good, "1 to 255 images"});
    writeLe16(&cases.back().file[4], 0);
    cases.push_back({"count past the table", good, "cut short"});
    // 200 entries need 6 + 3200 bytes of table, far more than the 50-byte file.
    writeLe16(&cases.back().file[4], 200);
    // Twenty bytes hold the header but not the whole first entry, which ends at 22.
    cases.push_back({"directory cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "cut short"});
    cases.push_back({"image past the end", good, "outside the file"});
    // The second entry's size field, at 22 + 8, claims 1000 bytes.
    writeLe32(&cases.back().file[6 + 16 + 8], 1000);
    cases.push_back({"image inside the directory", good, "outside the file"});
    // The first image's offset points into the directory itself.
    writeLe32(&cases.back().file[6 + 12], 6);
    cases.push_back({"empty image", good, "outside the file"});
    writeLe32(&cases.back().file[6 + 8], 0);
    cases.push_back({"offset overflows", good, "outside the file"});
    // An offset near the top of the 32-bit range, whose sum with the size wraps in 32-bit
    // arithmetic, must still be caught.
    writeLe32(&cases.back().file[6 + 12], 0xFFFFFFF0u);
    // Reasons number images from 1, so the second image is "image 2".
    cases.push_back({"neither PNG nor bitmap", icoFile({pngImage(), std::vector<uint8_t>(60, 0x22)}), "image 2: neither"});
    for (const Case& c : cases) {
        const IcoContents icon = parseIcoFile(c.file);
        EXPECT_NE(icon.error.find(c.reason), std::string::npos) << c.label << ": " << icon.error;
        // A refused file yields no images at all, never the ones read before the fault.
        EXPECT_TRUE(icon.images.empty()) << c.label;
    }
}

namespace {

// An icon file of count entries that all name the same bitmap of size bytes.
std::vector<uint8_t> sharedImageIco(uint16_t count, uint32_t size) {
    // Every entry names the one image right after the table, so the file stays small while the
    // sizes its entries claim add up to count times size.
    std::vector<uint8_t> file(6 + 16 * size_t(count));
    writeLe16(&file[2], 1);
    writeLe16(&file[4], count);
    for (uint16_t i = 0; i < count; i++) {
        writeLe32(&file[6 + 16 * i + 8], size);
        writeLe32(&file[6 + 16 * i + 12], static_cast<uint32_t>(6 + 16 * size_t(count)));
    }
    std::vector<uint8_t> image(size, 0x11);
    writeLe32(&image[0], 40);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

}  // namespace

// The images are copied into the module, so together they may hold no more
// than a module can (524,272 bytes): a small file whose entries all name the
// same bytes is refused on its entries alone, before any image is copied.
TEST(IcoFile, RefusesImagesThatAddUpToMoreThanAModuleHolds) {
    // 255 × 2055 = 524,025 stays under 524,272; 255 × 2056 = 524,280 goes over; 2 × 300,000 fails
    // though one such image alone would also fail.
    const struct {
        uint16_t count;
        uint32_t size;
        bool refused;
    } cases[] = {
        {255, 2055, false},  // 524,025 bytes
        {255, 2056, true},   // 524,280 bytes
        {255, 4u << 20, true},
        {1, 524272, false},
        {1, 524273, true},
        {2, 300000, true},
    };
    for (const auto& c : cases) {
        const IcoContents icon = parseIcoFile(sharedImageIco(c.count, c.size));
        const std::string label = std::to_string(c.count) + " x " + std::to_string(c.size);
        if (c.refused) {
            // The message must carry the exact sum, computed in 64 bits here.
            EXPECT_NE(icon.error.find("the images add up to " + std::to_string(uint64_t(c.count) * c.size) +
                                      " bytes; an installer's module holds at most 524272"),
                      std::string::npos)
                << label << ": " << icon.error;
            EXPECT_TRUE(icon.images.empty()) << label;
        } else {
            EXPECT_EQ(icon.error, "") << label;
            EXPECT_EQ(icon.images.size(), c.count) << label;
        }
    }
}

TEST(VersionInfo, FieldsAndNumericVersions) {
    VersionField field;
    // Only the first '=' splits, so the value keeps later ones.
    EXPECT_EQ(parseVersionField("ProductName=Demo = App", field), "");
    EXPECT_EQ(field.key, "ProductName");
    EXPECT_EQ(field.value, "Demo = App");
    EXPECT_EQ(parseVersionField("LegalCopyright=", field), "");
    // Keys come from a fixed list and are matched with case, as the next line shows.
    EXPECT_NE(parseVersionField("Comments=x", field).find("unknown key \"Comments\""), std::string::npos);
    EXPECT_NE(parseVersionField("productname=x", field).find("unknown key"), std::string::npos);
    EXPECT_NE(parseVersionField("ProductName", field).find("KEY=VALUE"), std::string::npos);

    const struct {
        const char* text;
        bool numeric;
        uint64_t value;
    } versions[] = {
        {"1.2.3.4", true, 0x0001000200030004ull}, {"65535.0.0.1", true, 0xFFFF000000000001ull},
        {"2.5", true, 0x0002000500000000ull},     {"7", true, 0x0007000000000000ull},
        {"65536.0.0.0", false, 0},                {"1.2.3.4.5", false, 0},
        {"1..2", false, 0},                       {"1.2.", false, 0},
        {"", false, 0},                           {"1.0 beta", false, 0},
        {"000001", false, 0},
    };
    for (const auto& v : versions) {
        uint64_t value = 0;
        EXPECT_EQ(parseNumericVersion(v.text, value), v.numeric) << v.text;
        if (v.numeric) {
            EXPECT_EQ(value, v.value) << v.text;
        }
    }
}

namespace {

// A node of the version resource, read back by its own rules.
struct VersionNode {
    std::u16string key;
    std::vector<uint8_t> value;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
size_t align4(size_t at) { return (at + 3) & ~size_t(3); }

// Node layout: total length, value length and type (1 for text), each 16 bits, then a
// zero-terminated UTF-16 key, padding to 4, the value, padding, and children up to the total
// length.
VersionNode readNode(const std::vector<uint8_t>& data, size_t at, size_t& end) {
    VersionNode node;
    const size_t length = readLe16(&data[at]);
    const size_t valueLength = readLe16(&data[at + 2]);
    const bool text = readLe16(&data[at + 4]) == 1;
    end = at + length;
    EXPECT_LE(end, data.size());
    size_t p = at + 6;
    while (readLe16(&data[p]) != 0) {
        node.key.push_back(static_cast<char16_t>(readLe16(&data[p])));
        p += 2;
    }
    // Adding 2 steps past the key's terminating zero before aligning.
    p = align4(p + 2);
    // Text values count 16-bit units, so their byte size is twice the value length.
    const size_t valueBytes = text ? valueLength * 2 : valueLength;
    node.value.assign(data.begin() + p, data.begin() + p + valueBytes);
    p = align4(p + valueBytes);
    // Children are read one after another until the parent's own length is used up.
    while (p < end) {
        size_t childEnd = 0;
        node.children.push_back(readNode(data, p, childEnd));
        p = align4(childEnd);
    }
    // The children must fill the node exactly, up to its final padding.
    EXPECT_EQ(p, align4(end));
    return node;
}

}  // namespace

TEST(VersionInfo, ResourceHoldsTheFixedNumbersAndTheStrings) {
    const VersionResource resource = versionInfoResource(
        {{"ProductName", "D\xC3\xA9mo \xF0\x9F\x93\xA6"}, {"FileVersion", "1.2.3.4"}, {"CompanyName", "Acme"}});
    ASSERT_EQ(resource.error, "");
    size_t end = 0;
    const VersionNode root = readNode(resource.data, 0, end);
    EXPECT_EQ(end, resource.data.size());
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // The fixed block is 52 bytes and starts with the signature 0xFEEF04BD.
    ASSERT_EQ(root.value.size(), 52u);
    EXPECT_EQ(readLe32(&root.value[0]), 0xFEEF04BDu);
    EXPECT_EQ(readLe32(&root.value[8]), 0x00010002u);   // file version, high half
    EXPECT_EQ(readLe32(&root.value[12]), 0x00030004u);  // low half
    EXPECT_EQ(readLe32(&root.value[16]), 0x00010002u);  // product version follows the file version
    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& table = root.children[0].children.at(0);
    EXPECT_EQ(root.children[0].key, u"StringFileInfo");
    // Language 0409 with code page 04b0 in the key; the translation value holds the same pair as
    // two 16-bit words.
    EXPECT_EQ(table.key, u"040904b0");
    ASSERT_EQ(table.children.size(), 3u);
    EXPECT_EQ(table.children[0].key, u"ProductName");
    const std::u16string expected = u"D\u00e9mo \U0001F4E6";
    std::u16string value;
    for (size_t i = 0; i + 1 < table.children[0].value.size(); i += 2)
        value.push_back(static_cast<char16_t>(readLe16(&table.children[0].value[i])));
    // The stored value includes its terminating zero.
    EXPECT_EQ(value, expected + u'\0');
    const VersionNode& translation = root.children[1].children.at(0);
    EXPECT_EQ(translation.key, u"Translation");
    EXPECT_EQ(readLe32(translation.value.data()), 0x04B00409u);

    // \xC3 opens a two-byte sequence but '(' cannot continue it.
    EXPECT_NE(versionInfoResource({{"ProductName", "bad \xC3("}}).error.find("not UTF-8"), std::string::npos);
    // Forty thousand UTF-16 units would need 80,000 bytes, more than a 16-bit node length can
    // hold.
    EXPECT_NE(versionInfoResource({{"ProductName", std::string(40000, 'x')}}).error.find("too long"),
              std::string::npos);
}

TEST(ManifestLevel, ReplacesOrAddsTheRequestedLevel) {
    const struct {
        const char* label;
        std::string manifest;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"level replaced", "<a><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></a>",
         "<a><requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/></a>"},
        {"single quotes", "<requestedExecutionLevel level='requireAdministrator'/>",
         "<requestedExecutionLevel level='highestAvailable'/>"},
        {"element without level", "<requestedExecutionLevel uiAccess=\"false\"/>",
         "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>"},
        {"no trust info", "<assembly>\n</assembly>", nullptr},
        {"not a manifest", "<nothing/>", nullptr},
    };
    for (const auto& c : cases) {
        std::string manifest = c.manifest;
        // The call returns whether the manifest was changed; the existing quote style and the
        // other attributes are kept.
        const bool changed = setExecutionLevel(manifest, "highestAvailable");
        // Here a trustInfo block is added rather than edited, so the output is checked by
        // searching instead of by exact text.
        if (std::string(c.label) == "no trust info") {
            ASSERT_TRUE(changed);
            EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"highestAvailable\""), std::string::npos);
            EXPECT_LT(manifest.find("</trustInfo>"), manifest.find("</assembly>"));
        } else if (c.expected == nullptr) {
            EXPECT_FALSE(changed) << c.label;
        } else {
            EXPECT_EQ(manifest, c.expected) << c.label;
        }
    }
}
