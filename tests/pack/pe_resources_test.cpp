/*
 * Checks that the resource reader and the module branding handle a PE module as its format
 * requires, for both PE32 and PE32+ (the test parameter). syntheticModule builds a small
 * linker-style module from raw header bytes: code, a resource section built from moduleResources
 * or from a given section, relocations, and optionally trailing data and a certificate table.
 * headersOf, sectionField and directoryField read that layout back from the module bytes. walkTree
 * checks the rebuilt tree against the format's rules without going through readResources. The
 * refusal tests require that every rejected module is returned byte for byte unchanged, with an
 * error naming the reason.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pack/module_branding.h"
#include "pack/pe_bytes.h"
#include "pack/pe_resources.h"

namespace {

// The file alignment is also used as SizeOfHeaders and as the size of the code and relocation
// data, so each of those parts fills exactly one 0x200 block.
constexpr uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000;
// The code's page comes first and the resources' second; the relocation address is derived from
// the resource size rather than fixed.
constexpr uint32_t kTextAddress = 0x1000, kResourceAddress = 0x2000;

// The default language is used for every item except the picture, which is given 0x407.
ResourceItem item(uint16_t type, uint16_t id, std::vector<uint8_t> data, uint16_t language = 0x409) {
    ResourceItem r;
    r.type.id = type;
    r.name.id = id;
    r.language = language;
    r.data = std::move(data);
    return r;
}

// The module's resources in small: icon group 100 with two images, a named
// dialog, the side picture (German), a manifest without a level and a version
// resource.
std::vector<ResourceItem> moduleResources() {
    // The two icon images are also fed to iconGroupResource under ids 1 and 2, so the group names
    // exactly the images added before it.
    std::vector<ResourceItem> items;
    IconImage a, b;
    a.data = {0x89, 'P', 'N', 'G', 1};
    b.data = {0x89, 'P', 'N', 'G', 2, 2};
    items.push_back(item(kResourceIcon, 1, a.data));
    items.push_back(item(kResourceIcon, 2, b.data));
    items.push_back(item(kResourceGroupIcon, 100, iconGroupResource({a, b}, {1, 2})));
    // The dialog has the number 0 but a text name, so find, which only matches numbered names,
    // never returns it.
    ResourceItem dialog = item(5, 0, {'d', 'l', 'g'});
    dialog.name.text = u"STARTDLG";
    items.push_back(dialog);
    items.push_back(item(kResourceBitmap, 101, std::vector<uint8_t>(60, 0x42), 0x407));
    const std::string manifest = "<assembly>\n</assembly>\n";
    items.push_back(item(kResourceManifest, 1, {manifest.begin(), manifest.end()}));
    items.push_back(item(kResourceVersion, 1, std::vector<uint8_t>(92, 0x56)));
    return items;
}

// A module as the linker lays it out: headers, code, resources, then base
// relocations (which name one address of the code), and optionally data
// after the image and a certificate table.
std::vector<uint8_t> syntheticModule(bool plus, const std::vector<uint8_t>& overlay = {},
                                     const std::vector<uint8_t>& certificate = {},
                                     const std::vector<uint8_t>& section = {}) {
    // 224 or 240 is the optional header size that SizeOfOptionalHeader records and that places the
    // section table.
    const uint16_t optionalSize = plus ? 240 : 224;
    // The header block is one file-alignment unit; the e_lfanew at 0x3C points to 0x40, so the
    // optional header starts at 0x40 + 24 = 0x58.
    std::vector<uint8_t> m(kFileAlign);
    m[0] = 'M';
    m[1] = 'Z';
    writeLe32(&m[0x3C], 0x40);
    writeLe32(&m[0x40], 0x4550);
    writeLe16(&m[0x44], plus ? 0x8664 : 0x14C);
    writeLe16(&m[0x46], 3);
    writeLe16(&m[0x54], optionalSize);
    const size_t opt = 0x58;
    writeLe16(&m[opt], plus ? 0x20B : 0x10B);
    writeLe32(&m[opt + 32], kSectionAlign);
    writeLe32(&m[opt + 36], kFileAlign);
    writeLe32(&m[opt + 60], kFileAlign);
    writeLe32(&m[opt + 64], 0x12345);  // a checksum, which must go
    // The data directories start 96 bytes (PE32) or 112 bytes (PE32+) into the optional header;
    // the dword just before them holds their count, 16.
    const size_t directories = opt + (plus ? 112 : 96);
    writeLe32(&m[directories - 4], 16);
    // Example: for PE32 the section table starts at 0x58 + 224 = 0x138, and its three 40-byte
    // headers end at 0x1B0, inside the 0x200 header block.
    const size_t sections = opt + optionalSize;

    const std::vector<uint8_t> resources =
        section.empty() ? resourceSection(moduleResources(), kResourceAddress) : section;
    // Example: a 0x2A0-byte section takes 0x400 bytes of file and puts the relocations at
    // alignUp(0x22A0, 0x1000) = 0x3000.
    const uint32_t resourceRaw = alignUp(static_cast<uint32_t>(resources.size()), kFileAlign);
    const uint32_t relocAddress = alignUp(kResourceAddress + static_cast<uint32_t>(resources.size()), kSectionAlign);
    struct Sec {
        const char* name;
        uint32_t address, virtualSize, rawSize;
    } table[] = {{".text", kTextAddress, 0x180, kFileAlign},
                 {".rsrc", kResourceAddress, static_cast<uint32_t>(resources.size()), resourceRaw},
                 {".reloc", relocAddress, 12, kFileAlign}};
    // Raw data is placed back to back after the headers: code at 0x200, resources at 0x400,
    // relocations at 0x400 plus the resource section's aligned size.
    uint32_t raw = kFileAlign;
    for (size_t i = 0; i < 3; i++) {
        uint8_t* h = &m[sections + 40 * i];
        std::copy(table[i].name, table[i].name + std::char_traits<char>::length(table[i].name), h);
        writeLe32(h + 8, table[i].virtualSize);
        writeLe32(h + 12, table[i].address);
        writeLe32(h + 16, table[i].rawSize);
        writeLe32(h + 20, raw);
        raw += table[i].rawSize;
    }
    std::vector<uint8_t> text(kFileAlign, 0xC3);
    m.insert(m.end(), text.begin(), text.end());
    m.insert(m.end(), resources.begin(), resources.end());
    // Pads the resources to their aligned raw size so the relocations start where their section
    // header says.
    m.resize(m.size() + resourceRaw - resources.size());
    // One relocation block of 12 bytes: its page address, its size and one entry, padded to a
    // file-alignment unit.
    std::vector<uint8_t> reloc(kFileAlign);
    writeLe32(&reloc[0], kTextAddress);
    writeLe32(&reloc[4], 12);
    writeLe16(&reloc[8], 0x3010);
    m.insert(m.end(), reloc.begin(), reloc.end());
    // Directory 2 is the resource table and directory 5 the base relocations; both point into the
    // sections laid out above.
    writeLe32(&m[directories + 2 * 8], kResourceAddress);
    writeLe32(&m[directories + 2 * 8 + 4], static_cast<uint32_t>(resources.size()));
    writeLe32(&m[directories + 5 * 8], relocAddress);
    writeLe32(&m[directories + 5 * 8 + 4], 12);
    // SizeOfImage ends one section alignment past the relocations' address, which the branding
    // test expects to be kept in step with the moved relocations.
    writeLe32(&m[opt + 56], relocAddress + kSectionAlign);
    m.insert(m.end(), overlay.begin(), overlay.end());
    // The certificate directory takes a file offset, not an address, so it records the size the
    // module has before the table is appended.
    if (!certificate.empty()) {
        writeLe32(&m[directories + 4 * 8], static_cast<uint32_t>(m.size()));
        writeLe32(&m[directories + 4 * 8 + 4], static_cast<uint32_t>(certificate.size()));
        m.insert(m.end(), certificate.begin(), certificate.end());
    }
    return m;
}

struct Headers {
    size_t opt, directories, sections;
    uint16_t count;
};
// opt is e_lfanew plus the 4-byte signature and the 20-byte file header; SizeOfOptionalHeader lies
// 4 bytes before it and NumberOfSections 18 bytes before it.
Headers headersOf(const std::vector<uint8_t>& m) {
    const size_t opt = readLe32(&m[0x3C]) + 24;
    const bool plus = readLe16(&m[opt]) == 0x20B;
    return {opt, opt + (plus ? 112 : 96), opt + readLe16(&m[opt - 4]), readLe16(&m[opt - 18])};
}
// field is a byte offset inside a section header: 8 virtual size, 12 address, 16 raw size, 20 raw
// file offset.
uint32_t sectionField(const std::vector<uint8_t>& m, size_t index, size_t field) {
    return readLe32(&m[headersOf(m).sections + 40 * index + field]);
}
// field 0 is the directory's address and 4 its size.
uint32_t directoryField(const std::vector<uint8_t>& m, size_t index, size_t field) {
    return readLe32(&m[headersOf(m).directories + 8 * index + field]);
}

// Walks the resource tree of a module by the format's rules, independently
// of the reader: every table sorted (names first), every offset and data
// address inside the section; returns the number of data entries.
size_t walkTree(const std::vector<uint8_t>& m) {
    // Section 1 is the resource section in these modules, so the directory must match its address
    // and virtual size exactly.
    const uint32_t address = directoryField(m, 2, 0), size = directoryField(m, 2, 4);
    EXPECT_EQ(address, sectionField(m, 1, 12));
    EXPECT_EQ(size, sectionField(m, 1, 8));
    const size_t base = sectionField(m, 1, 20);
    size_t leaves = 0;
    // Level 0 holds types, 1 names and 2 languages; only level 2 entries point at data entries,
    // and each of those counts as one leaf.
    std::function<void(size_t, int)> walk = [&](size_t at, int level) {
        EXPECT_LE(at + 16, size);
        const size_t named = readLe16(&m[base + at + 12]), numbered = readLe16(&m[base + at + 14]);
        std::u16string previousName;
        uint32_t previousId = 0;
        for (size_t i = 0; i < named + numbered; i++) {
            const uint8_t* e = &m[base + at + 16 + 8 * i];
            const uint32_t key = readLe32(e), target = readLe32(e + 4);
            // An entry has the high bit set in its key exactly when it is one of the named
            // entries, which come before the numbered ones.
            EXPECT_EQ((key & 0x80000000u) != 0, i < named);
            if (i < named) {
                const size_t s = key & 0x7FFFFFFF;
                std::u16string name;
                // A name is stored as a 16-bit length followed by that many UTF-16 units at the
                // offset in the key.
                for (size_t c = 0; c < readLe16(&m[base + s]); c++)
                    name.push_back(static_cast<char16_t>(readLe16(&m[base + s + 2 + 2 * c])));
                EXPECT_LT(previousName, name);
                previousName = name;
            } else {
                // The first numbered entry has no predecessor to compare with, so ids must only
                // rise from the second on.
                if (i > named) {
                    EXPECT_LT(previousId, key);
                }
                previousId = key;
            }
            if (level < 2) {
                ASSERT_NE(target & 0x80000000u, 0u);
                walk(target & 0x7FFFFFFF, level + 1);
            } else {
                ASSERT_EQ(target & 0x80000000u, 0u);
                // A data entry holds an address, not a section offset, so its range is checked
                // against the resource directory's address span.
                const uint32_t dataAddress = readLe32(&m[base + target]), dataSize = readLe32(&m[base + target + 4]);
                EXPECT_GE(dataAddress, address);
                EXPECT_LE(dataAddress + dataSize, address + size);
                leaves++;
            }
        }
    };
    walk(0, 0);
    return leaves;
}

const ResourceItem* find(const std::vector<ResourceItem>& items, uint16_t type, uint16_t id) {
    for (const ResourceItem& r : items)
        if (r.type.text.empty() && r.type.id == type && r.name.text.empty() && r.name.id == id) return &r;
    return nullptr;
}

ModuleBrand sampleBrand() {
    ModuleBrand brand;
    for (int i = 0; i < 3; i++) {
        IconImage image;
        // Image sizes 16, 32 and 64 with 500, 501 and 502 data bytes.
        image.width = image.height = static_cast<uint8_t>(16 << i);
        image.data.assign(500 + i, static_cast<uint8_t>(i));
        image.data[0] = 40;
        brand.icon.push_back(image);
    }
    brand.versionFields = {{"ProductName", "Demo"}, {"FileVersion", "2.0.1.7"}};
    brand.executionLevel = "asInvoker";
    return brand;
}

class PeResources : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(PeResources, BrandingRebuildsTheSectionAndMovesTheRelocations) {
    // The four-byte tail stands in for data after the image, which must still end the module after
    // branding.
    const std::vector<uint8_t> original = syntheticModule(GetParam(), {'t', 'a', 'i', 'l'});
    std::vector<uint8_t> module = original;
    ASSERT_EQ(brandModule(module, sampleBrand()), "");

    std::vector<ResourceItem> items;
    ASSERT_EQ(readResources(module, items), "");
    // Every item readResources returns has to be a leaf that walkTree can reach, so the two counts
    // agree.
    EXPECT_EQ(walkTree(module), items.size());
    // The old images went with their group; the new ones took ids 1 to 3.
    const ResourceItem* group = find(items, kResourceGroupIcon, 100);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->data, iconGroupResource(sampleBrand().icon, {1, 2, 3}));
    for (uint16_t id = 1; id <= 3; id++) {
        ASSERT_NE(find(items, kResourceIcon, id), nullptr);
        EXPECT_EQ(find(items, kResourceIcon, id)->data, sampleBrand().icon[id - 1].data);
    }
    // Icon 4 would be left over if the old images had been kept beside the three new ones.
    EXPECT_EQ(find(items, kResourceIcon, 4), nullptr);
    EXPECT_EQ(find(items, kResourceVersion, 1)->data, versionInfoResource(sampleBrand().versionFields).data);
    const std::vector<uint8_t>& manifest = find(items, kResourceManifest, 1)->data;
    EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("level=\"asInvoker\""), std::string::npos);
    // Three new images, the group, dialog, picture, manifest and version: the module's two old
    // images were removed with their group.
    EXPECT_EQ(items.size(), 8u);  // 3 images, group, dialog, picture, manifest, version

    // Headers: the relocations follow the new section, keep their bytes and
    // their directory; the image size covers them; no checksum.
    const uint32_t resourceSize = sectionField(module, 1, 8);
    const uint32_t relocAddress = sectionField(module, 2, 12);
    // Example: with a rebuilt 0x5A0-byte section the relocations move to alignUp(0x25A0, 0x1000) =
    // 0x3000.
    EXPECT_EQ(relocAddress, alignUp(kResourceAddress + resourceSize, kSectionAlign));
    EXPECT_EQ(directoryField(module, 5, 0), relocAddress);
    // The relocations' raw data must start right behind the resources' aligned raw data, with no
    // gap.
    EXPECT_EQ(sectionField(module, 2, 20), sectionField(module, 1, 20) + sectionField(module, 1, 16));
    EXPECT_EQ(sectionField(module, 1, 16) % kFileAlign, 0u);
    const size_t oldReloc = sectionField(original, 2, 20), newReloc = sectionField(module, 2, 20);
    // The relocation bytes are compared a whole file-alignment unit long, padding included.
    EXPECT_TRUE(std::equal(original.begin() + oldReloc, original.begin() + oldReloc + kFileAlign,
                           module.begin() + newReloc));
    const Headers h = headersOf(module);
    EXPECT_EQ(readLe32(&module[h.opt + 56]), relocAddress + kSectionAlign);
    EXPECT_EQ(readLe32(&module[h.opt + 64]), 0u);
    // Code and headers before the resources are untouched; data after the image stays after it.
    EXPECT_TRUE(std::equal(original.begin() + kFileAlign, original.begin() + 2 * kFileAlign, module.begin() + kFileAlign));
    EXPECT_EQ(std::vector<uint8_t>(module.end() - 4, module.end()), (std::vector<uint8_t>{'t', 'a', 'i', 'l'}));
    // The module ends with the one relocation block and the four tail bytes, so nothing was left
    // behind the moved section.
    EXPECT_EQ(module.size(), newReloc + kFileAlign + 4);
}

TEST_P(PeResources, SameBrandTwiceGivesTheSameBytesAndGrowsOnlyByWhatWasAdded) {
    std::vector<uint8_t> once = syntheticModule(GetParam());
    const size_t before = once.size();
    // The second branding runs on an already branded module; identical output shows the rebuild
    // depends only on the tree and the brand.
    ASSERT_EQ(brandModule(once, sampleBrand()), "");
    std::vector<uint8_t> twice = once;
    ASSERT_EQ(brandModule(twice, sampleBrand()), "");
    EXPECT_EQ(once, twice);

    // An unchanged tree is written back no larger than it was.
    std::vector<uint8_t> unchanged = syntheticModule(GetParam());
    // An empty brand still rebuilds the section; it may shrink but must not exceed the size the
    // original module had.
    ASSERT_EQ(brandModule(unchanged, ModuleBrand{}), "");
    EXPECT_LE(unchanged.size(), before);

    // Growth: at most the new images, group and version, their directory
    // entries, and the alignment of the section.
    size_t added = 0;
    // Each image is allowed its data plus 56 bytes for directory and data entries and its record
    // in the group.
    for (const IconImage& image : sampleBrand().icon) added += image.data.size() + 8 + 16 + 24 + 8;
    added += versionInfoResource(sampleBrand().versionFields).data.size() + 6 + 3 * 14;
    // One extra file-alignment unit is allowed for the section's padding.
    EXPECT_LE(once.size(), before + added + kFileAlign);
}

TEST_P(PeResources, PictureIsReplacedInItsLanguageOrRemoved) {
    ModuleBrand brand;
    brand.picture = PictureChange::Replace;
    brand.pictureResource.assign(300, 0x77);
    std::vector<uint8_t> module = syntheticModule(GetParam());
    ASSERT_EQ(brandModule(module, brand), "");
    std::vector<ResourceItem> items;
    ASSERT_EQ(readResources(module, items), "");
    const ResourceItem* picture = find(items, kResourceBitmap, 101);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->data, brand.pictureResource);
    // The replacement must keep the original picture's 0x407 language rather than take the default
    // one.
    EXPECT_EQ(picture->language, 0x407);
    // Replacing neither adds nor removes an item.
    EXPECT_EQ(items.size(), moduleResources().size());

    // The module is already branded here, so removal is applied to the rebuilt section, not the
    // synthetic one.
    brand.picture = PictureChange::Remove;
    ASSERT_EQ(brandModule(module, brand), "");
    items.clear();
    ASSERT_EQ(readResources(module, items), "");
    EXPECT_EQ(find(items, kResourceBitmap, 101), nullptr);
    EXPECT_EQ(items.size(), moduleResources().size() - 1);
    // Removing the picture must not take the icon group with it.
    EXPECT_NE(find(items, kResourceGroupIcon, 100), nullptr);
}

TEST_P(PeResources, CertificateTableIsDroppedAndDataBeforeItKept) {
    // The two overlay bytes come before the certificate table, which is appended after them.
    std::vector<uint8_t> module = syntheticModule(GetParam(), {'a', 'b'}, std::vector<uint8_t>(64, 0xCE));
    ASSERT_EQ(brandModule(module, sampleBrand()), "");
    // Directory 4 is the certificate table; both its offset and size must be cleared.
    EXPECT_EQ(directoryField(module, 4, 0), 0u);
    EXPECT_EQ(directoryField(module, 4, 4), 0u);
    // The module still ends with the overlay, so the certificate bytes were cut off behind it.
    EXPECT_EQ(std::vector<uint8_t>(module.end() - 2, module.end()), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_P(PeResources, RefusesWhatItCannotRebuild) {
    const std::vector<uint8_t> good = syntheticModule(GetParam());
    // All offsets for corrupting the cases are taken from the good module; each case copies it and
    // changes one field.
    const Headers h = headersOf(good);
    struct Case {
        const char* label;
        std::vector<uint8_t> module;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"not a program", std::vector<uint8_t>(100, 0), "no MZ"});
    cases.push_back({"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 0x50), "no PE header"});
    // 0x150 bytes reach into the section table, which starts at 0x138 or 0x148, but not through
    // it.
    cases.push_back({"section table past the end", std::vector<uint8_t>(good.begin(), good.begin() + 0x150),
                     "cut short"});
    cases.push_back({"no resources", good, "no resources"});
    writeLe32(&cases.back().module[h.directories + 2 * 8], 0);
    cases.push_back({"resources inside another section", good, "section of their own"});
    writeLe32(&cases.back().module[h.directories + 2 * 8], kResourceAddress + 0x10);
    cases.push_back({"a code section behind the resources", good, "other than the relocations"});
    // Clearing the relocation directory's address leaves the section after the resources no longer
    // recognized as the relocations.
    writeLe32(&cases.back().module[h.directories + 5 * 8], 0);
    cases.push_back({"file alignment of 64 MB", good, "larger than 64 KB"});
    writeLe32(&cases.back().module[h.opt + 36], 0x4000000);
    cases.push_back({"code data over the resources", good, "has its data behind them"});
    // A raw size of three units makes the code's data run from 0x200 to 0x800, over the resources
    // at 0x400.
    writeLe32(&cases.back().module[h.sections + 16], kFileAlign * 3);
    cases.push_back({"a directory pointing behind", good, "points into or behind"});
    // Directory 6 is made to point 4 bytes into the resource section.
    writeLe32(&cases.back().module[h.directories + 6 * 8], kResourceAddress + 4);
    cases.push_back({"tree outside the section", good, "outside the section"});
    // Overwrites the target of the root's first entry with a subdirectory offset of 0x7000, beyond
    // the section.
    writeLe32(&cases.back().module[sectionField(good, 1, 20) + 16 + 4], 0x80000000u | 0x7000);
    cases.push_back({"data outside the program", good, "outside the program"});
    {
        // The first data entry: right behind the directories; point it far away.
        std::vector<ResourceItem> items;
        ASSERT_EQ(readResources(good, items), "");
        std::vector<uint8_t>& m = cases.back().module;
        const size_t base = sectionField(good, 1, 20);
        // Scans the section in 4-byte steps for the first dword pair that looks like a data entry:
        // an address in the section's first page followed by the first item's size.
        for (size_t at = base; at + 16 <= base + sectionField(good, 1, 8); at += 4) {
            if (readLe32(&m[at]) >= kResourceAddress && readLe32(&m[at]) < kResourceAddress + 0x1000 &&
                readLe32(&m[at + 4]) == items.front().data.size()) {
                // The new address is far beyond SizeOfImage, so the data lies outside the program.
                writeLe32(&m[at], 0x90000);
                break;
            }
        }
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> module = c.module;
        const std::string error = brandModule(module, sampleBrand());
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
        // A refused module must be left exactly as it was.
        EXPECT_EQ(module, c.module) << c.label;
    }
}

// Headers the rebuild cannot trust: it keeps the bytes before the resource
// section and patches the headers in them, so the headers and the section
// table must lie in that part, within SizeOfHeaders and before every
// section's data. Each row was a write outside the rebuilt image or a corrupt
// installer before the reader checked where the headers are.
TEST_P(PeResources, RefusesHeadersOutsideTheirPlace) {
    const std::vector<uint8_t> good = syntheticModule(GetParam());
    const Headers h = headersOf(good);
    // headersEnd is the offset just past the last section header in the good module.
    const size_t headersEnd = h.sections + 40 * h.count;
    const size_t resourceRaw = sectionField(good, 1, 20);
    // The PE headers and section table copied to at, with e_lfanew pointing there.
    const auto movedHeaders = [&](size_t at) {
        std::vector<uint8_t> m = good;
        if (m.size() < at + headersEnd) m.resize(at + headersEnd);
        std::copy(good.begin() + 0x40, good.begin() + headersEnd, m.begin() + at);
        writeLe32(&m[0x3C], static_cast<uint32_t>(at));
        return m;
    };
    struct Case {
        const char* label;
        std::vector<uint8_t> module;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"headers behind the image", movedHeaders(good.size()), "headers"});
    cases.push_back({"headers far behind the image", movedHeaders(good.size() + 0x10000), "headers"});
    cases.push_back({"headers inside the resources", movedHeaders(resourceRaw + 0x40), "headers"});
    cases.push_back({"headers inside the code", movedHeaders(kFileAlign + 0x40), "headers"});
    cases.push_back({"SizeOfHeaders short of the section table", good, "headers"});
    // SizeOfHeaders 8 bytes short of the section table's end leaves the last section header
    // outside it.
    writeLe32(&cases.back().module[h.opt + 60], static_cast<uint32_t>(headersEnd - 8));
    cases.push_back({"SizeOfHeaders past the resources", good, "headers"});
    // SizeOfHeaders reaching past the resources' raw offset overlaps their data.
    writeLe32(&cases.back().module[h.opt + 60], static_cast<uint32_t>(resourceRaw + 0x200));
    cases.push_back({"SizeOfHeaders past the file", good, "headers"});
    // A SizeOfHeaders near the 32-bit limit checks that the end is not taken past the file through
    // overflow.
    writeLe32(&cases.back().module[h.opt + 60], 0xFFFFFE00u);
    cases.push_back({"code data inside the section table", good, "headers"});
    // The code's raw data is made to start at the section table.
    writeLe32(&cases.back().module[h.sections + 20], static_cast<uint32_t>(h.sections));
    cases.push_back({"resource data inside the headers", good, "headers"});
    // The second header is the resources'; offset 0x100 places their data inside the headers.
    writeLe32(&cases.back().module[h.sections + 40 + 20], 0x100);
    for (const Case& c : cases) {
        std::vector<uint8_t> module = c.module;
        const std::string error = brandModule(module, sampleBrand());
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
        EXPECT_EQ(module, c.module) << c.label;
    }
}

namespace {

// A resource section whose tree shares its subdirectories: a root of types
// entries, all naming one directory of names entries, all naming one
// directory of languages entries, all naming one data entry of dataSize
// bytes. It names types * names * languages resources of that size.
std::vector<uint8_t> sharedTree(uint16_t types, uint16_t names, uint16_t languages, uint32_t dataSize,
                                uint16_t nameLength = 0) {
    // Layout in order: root table, type table, name table, the one data entry, the shared name
    // string, then the data, all filled with 0x5A first.
    const size_t typeTable = 16 + 8 * size_t(types), nameTable = typeTable + 16 + 8 * size_t(names);
    const size_t dataEntry = nameTable + 16 + 8 * size_t(languages), text = dataEntry + 16;
    const size_t data = text + 2 + 2 * size_t(nameLength);
    std::vector<uint8_t> section(data + dataSize, 0x5A);
    // Fills a table with count entries that all point at the same target; named entries all share
    // the one string at text, others get ids 1 upward.
    const auto table = [&](size_t at, uint16_t count, uint32_t target, bool named) {
        std::fill(section.begin() + at, section.begin() + at + 16, 0);
        writeLe16(&section[at + (named ? 12 : 14)], count);
        for (uint16_t i = 0; i < count; i++) {
            writeLe32(&section[at + 16 + 8 * i], named ? 0x80000000u | static_cast<uint32_t>(text) : i + 1u);
            writeLe32(&section[at + 16 + 8 * i + 4], target);
        }
    };
    table(0, types, 0x80000000u | static_cast<uint32_t>(typeTable), false);
    table(typeTable, names, 0x80000000u | static_cast<uint32_t>(nameTable), nameLength != 0);
    // The language entries point at the data entry itself, without the high bit, ending the tree.
    table(nameTable, languages, static_cast<uint32_t>(dataEntry), false);
    // The data entry's address is the data's section offset plus the section's address, since
    // syntheticModule places the given section at kResourceAddress.
    writeLe32(&section[dataEntry], kResourceAddress + static_cast<uint32_t>(data));
    writeLe32(&section[dataEntry + 4], dataSize);
    writeLe32(&section[dataEntry + 8], 0);
    writeLe32(&section[dataEntry + 12], 0);
    writeLe16(&section[text], nameLength);
    return section;
}

}  // namespace

// A tree may not name more bytes than its section holds: shared directories
// or data made a small module name gigabytes, all copied before the count of
// resources refused it.
TEST_P(PeResources, RefusesATreeThatNamesMoreThanItsSection) {
    // Each section is put into a synthetic module and read; cases with a reason must fail with
    // nothing read.
    const struct {
        const char* label;
        std::vector<uint8_t> section;
        const char* reason;  // nullptr: read
    } cases[] = {
        {"one resource", sharedTree(1, 1, 1, 4000), nullptr},
        {"a few languages of a name", sharedTree(1, 1, 3, 16), nullptr},
        {"shared subdirectories", sharedTree(1000, 1000, 1000, 4000), "names more bytes than its section holds"},
        {"shared data, few resources", sharedTree(1, 1, 40, 4000), "names more bytes than its section holds"},
        {"shared directories, empty data", sharedTree(2000, 2000, 1, 0), "names more bytes than its section holds"},
        {"a name of 256 characters", sharedTree(1, 1, 1, 4, 256), nullptr},
        {"a name of 257 characters", sharedTree(1, 1, 1, 4, 257), "longer than 256 characters"},
    };
    // Example: sharedTree(1, 1, 40, 4000) names 40 * 4000 = 160000 bytes from a section of about
    // 4400 bytes, so it must be refused.
    for (const auto& c : cases) {
        // A given section overrides moduleResources, and its size sets the resource section's size
        // and the relocations' address.
        const std::vector<uint8_t> module = syntheticModule(GetParam(), {}, {}, c.section);
        std::vector<ResourceItem> items;
        const std::string error = readResources(module, items);
        if (c.reason == nullptr) {
            EXPECT_EQ(error, "") << c.label;
            EXPECT_FALSE(items.empty()) << c.label;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
            EXPECT_TRUE(items.empty()) << c.label;
        }
    }
}

// false runs every PeResources test as PE32 and true as PE32+, named by the lambda.
INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeResources, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pe32Plus" : "Pe32"; });
