// Fuzzes the readers of ulk's resource writer: the input is taken both as a
// module (PE32 or PE32+) and as an icon file. Besides memory safety:
// - a module whose resources read is written back with them, and when the
//   writer takes it, its output reads again with the same resources (in the
//   writer's order); when it refuses, the module is unchanged;
// - branding such a module gives a module that reads again, with the level
//   in its manifest (when it has one), the given version resource and the
//   given icon as group 100;
// - an icon file that reads holds 1 to 255 images that together fit a module,
//   and its group resource lists them all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "pack/ico_file.h"
#include "pack/module_branding.h"
#include "pack/pe_bytes.h"
#include "pack/pe_resources.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool keyBefore(const ResourceKey& a, const ResourceKey& b) {
    if (a.text.empty() != b.text.empty()) return !a.text.empty();
    return a.text.empty() ? a.id < b.id : a.text < b.text;
}

// The writer's order: types, then names, then languages; a stable sort keeps
// entries with the same three in the order the tree listed them.
void sortLikeTheWriter(std::vector<ResourceItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const ResourceItem& a, const ResourceItem& b) {
        if (!(a.type == b.type)) return keyBefore(a.type, b.type);
        if (!(a.name == b.name)) return keyBefore(a.name, b.name);
        return a.language < b.language;
    });
}

bool sameItems(const std::vector<ResourceItem>& a, const std::vector<ResourceItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!(a[i].type == b[i].type) || !(a[i].name == b[i].name) || a[i].language != b[i].language ||
            a[i].codePage != b[i].codePage || a[i].data != b[i].data)
            return false;
    return true;
}

void checkRoundTrip(const std::vector<uint8_t>& module, std::vector<ResourceItem> items) {
    std::vector<uint8_t> rebuilt = module;
    if (!writeResources(rebuilt, items).empty()) {
        check(rebuilt == module);  // a refusal leaves the image as it was
        return;
    }
    std::vector<ResourceItem> again;
    check(readResources(rebuilt, again).empty());
    sortLikeTheWriter(items);
    check(sameItems(items, again));
}

void checkBrand(const std::vector<uint8_t>& module, const std::vector<ResourceItem>& items) {
    ModuleBrand brand;
    IconImage icon;
    icon.width = icon.height = 16;
    icon.data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    brand.icon = {icon, icon};
    brand.versionFields = {{"ProductName", "Fuzz"}, {"FileVersion", "1.2.3.4"}};
    bool hasManifest = false;
    for (const ResourceItem& item : items) hasManifest |= item.type.text.empty() && item.type.id == kResourceManifest;
    if (hasManifest) brand.executionLevel = "asInvoker";
    std::vector<uint8_t> branded = module;
    if (!brandModule(branded, brand).empty()) {
        check(branded == module);
        return;
    }
    std::vector<ResourceItem> again;
    check(readResources(branded, again).empty());
    const std::vector<uint8_t> version = versionInfoResource(brand.versionFields).data;
    size_t versions = 0;
    for (const ResourceItem& item : again) {
        if (!item.type.text.empty()) continue;
        if (item.type.id == kResourceVersion) {
            versions++;
            check(item.data == version);
        }
        if (item.type.id == kResourceManifest) {
            const std::string text(item.data.begin(), item.data.end());
            check(text.find("level=\"asInvoker\"") != std::string::npos ||
                  text.find("level='asInvoker'") != std::string::npos);
        }
    }
    check(versions == 1);
    // Group 100 lists two images, each an icon resource with the given bytes.
    const ResourceItem* group = nullptr;
    for (const ResourceItem& item : again)
        if (item.type.text.empty() && item.type.id == kResourceGroupIcon && item.name.text.empty() &&
            item.name.id == kModuleIconGroup)
            group = &item;
    check(group != nullptr && group->data.size() == 6 + 2 * 14);
    for (size_t i = 0; i < 2; i++) {
        const uint16_t id = readLe16(&group->data[6 + 14 * i + 12]);
        size_t found = 0;
        for (const ResourceItem& item : again)
            if (item.type.text.empty() && item.type.id == kResourceIcon && item.name.text.empty() && item.name.id == id) {
                found++;
                check(item.data == icon.data);
            }
        check(found == 1);
    }
}

void checkIcon(const std::vector<uint8_t>& file) {
    const IcoContents icon = parseIcoFile(file);
    if (!icon.error.empty()) {
        check(icon.images.empty());
        return;
    }
    check(!icon.images.empty() && icon.images.size() <= 255);
    size_t total = 0;
    std::vector<uint16_t> ids;
    for (const IconImage& image : icon.images) {
        check(!image.data.empty() && image.data.size() <= file.size());
        total += image.data.size();
        ids.push_back(static_cast<uint16_t>(ids.size() + 1));
    }
    check(total <= kSfxMarkerSearchEnd - kMarkerSize);
    const std::vector<uint8_t> group = iconGroupResource(icon.images, ids);
    check(group.size() == 6 + 14 * icon.images.size() && readLe16(&group[4]) == icon.images.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    checkIcon(input);
    std::vector<ResourceItem> items;
    if (!readResources(input, items).empty()) {
        check(items.empty());
        return 0;
    }
    size_t named = 0;
    for (const ResourceItem& item : items) named += item.data.size();
    check(named <= size);  // no tree names more than its section holds
    checkRoundTrip(input, items);
    checkBrand(input, items);
    return 0;
}
