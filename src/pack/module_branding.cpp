/*
 * Rewrites the resource section of a module image. brandModule reads every resource into a list of
 * items, lets each requested change (icon, side picture, version, manifest execution level) edit
 * that list in turn, then writes the list into a copy of the bytes. The first failing step skips
 * the rest, and the caller's bytes are swapped with the copy only when every step and the write
 * succeed. A replacement takes the language of the first resource it replaces, or US English when
 * there was none. setExecutionLevel is the text edit that the manifest step applies to each
 * manifest.
 */
#include "pack/module_branding.h"

#include <algorithm>
#include <set>

#include "pack/pe_bytes.h"
#include "pack/pe_resources.h"

namespace {

constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kVersionId = 1;
// A group resource is a 6-byte header (reserved, type, count) followed by 14-byte entries, each
// with its RT_ICON id at offset 12.
constexpr size_t kGroupHeaderSize = 6, kGroupEntrySize = 14;

// A resource named by a string has non-empty text, so only numeric ids match.
bool isType(const ResourceItem& item, uint16_t type) { return item.type.text.empty() && item.type.id == type; }
bool isNumbered(const ResourceItem& item, uint16_t type, uint16_t id) {
    return isType(item, type) && item.name.text.empty() && item.name.id == id;
}

// The RT_ICON ids a group resource lists.
std::set<uint16_t> iconsOfGroup(const std::vector<uint8_t>& group) {
    std::set<uint16_t> ids;
    if (group.size() < kGroupHeaderSize) return ids;
    // The count is capped to the entries that fit in the data. A 34-byte group that claims 5
    // entries yields min(5, (34-6)/14) = 2, so the reads below stay inside the data.
    const size_t count = std::min<size_t>(readLe16(&group[4]), (group.size() - kGroupHeaderSize) / kGroupEntrySize);
    for (size_t i = 0; i < count; i++) ids.insert(readLe16(&group[kGroupHeaderSize + i * kGroupEntrySize + 12]));
    return ids;
}

// The language of the first resource that matches, or US English.
template <typename Match>
uint16_t languageOf(const std::vector<ResourceItem>& items, Match match) {
    for (const ResourceItem& item : items)
        if (match(item)) return item.language;
    return kEnglishUs;
}

// Group 100 and the images only it uses go; the new images take the lowest
// ids no other group uses, so that branding the same module twice gives the
// same bytes.
std::string replaceIcon(std::vector<ResourceItem>& items, const std::vector<IconImage>& images) {
    const auto isOurGroup = [](const ResourceItem& item) { return isNumbered(item, kResourceGroupIcon, kModuleIconGroup); };
    // The language is looked up before the erase below removes the group.
    const uint16_t language = languageOf(items, isOurGroup);
    // ours collects the icon ids listed by group 100; others collects the ids listed by every
    // other group.
    std::set<uint16_t> ours, others;
    for (const ResourceItem& item : items) {
        if (!isType(item, kResourceGroupIcon)) continue;
        const std::set<uint16_t> ids = iconsOfGroup(item.data);
        (isOurGroup(item) ? ours : others).insert(ids.begin(), ids.end());
    }
    // Removes group 100 in every language, and each image that only group 100 uses. Images that
    // another group also lists stay, so that group stays complete.
    std::erase_if(items, [&](const ResourceItem& item) {
        if (isOurGroup(item)) return true;
        return isType(item, kResourceIcon) && item.name.text.empty() && ours.count(item.name.id) != 0 &&
               others.count(item.name.id) == 0;
    });
    // taken includes the shared images kept above, so the new images never collide with them.
    std::set<uint16_t> taken;
    for (const ResourceItem& item : items)
        if (isType(item, kResourceIcon) && item.name.text.empty()) taken.insert(item.name.id);
    std::vector<uint16_t> ids;
    // Takes the lowest free ids from 1 up. Example: taken {1,2,5} with three images gives 3, 4 and
    // 6.
    for (uint16_t id = 1; ids.size() < images.size(); id++) {
        // The uint16_t wraps to 0 only after every id up to 65535 has been tried without finding
        // enough free ones.
        if (id == 0) return "no free icon ids are left in the module";
        if (taken.count(id) == 0) ids.push_back(id);
    }
    for (size_t i = 0; i < images.size(); i++) {
        ResourceItem icon;
        icon.type.id = kResourceIcon;
        icon.name.id = ids[i];
        icon.language = language;
        icon.data = images[i].data;
        items.push_back(std::move(icon));
    }
    ResourceItem group;
    group.type.id = kResourceGroupIcon;
    group.name.id = kModuleIconGroup;
    group.language = language;
    // ids[i] is the id given to images[i] above, so the group lists each image under its new id.
    group.data = iconGroupResource(images, ids);
    items.push_back(std::move(group));
    return "";
}

// Every language of bitmap 101 goes; the new one takes the first one's.
void replacePicture(std::vector<ResourceItem>& items, PictureChange change, const std::vector<uint8_t>& resource) {
    const auto isOurs = [](const ResourceItem& item) { return isNumbered(item, kResourceBitmap, kModulePicture); };
    // The language is taken before the erase, because the erase removes every language of bitmap
    // 101.
    const uint16_t language = languageOf(items, isOurs);
    std::erase_if(items, isOurs);
    // Remove ends here, once the bitmap is deleted; only Replace adds the new bitmap.
    if (change != PictureChange::Replace) return;
    ResourceItem item;
    item.type.id = kResourceBitmap;
    item.name.id = kModulePicture;
    item.language = language;
    item.data = resource;
    items.push_back(std::move(item));
}

std::string replaceVersion(std::vector<ResourceItem>& items, const std::vector<VersionField>& fields) {
    VersionResource version = versionInfoResource(fields);
    // The resource is built before the list is touched, so a field error leaves the items as they
    // were.
    if (!version.error.empty()) return version.error;
    const uint16_t language = languageOf(items, [](const ResourceItem& item) { return isType(item, kResourceVersion); });
    // Every RT_VERSION resource goes, whatever its name or language; the new one is always id 1.
    std::erase_if(items, [](const ResourceItem& item) { return isType(item, kResourceVersion); });
    ResourceItem item;
    item.type.id = kResourceVersion;
    item.name.id = kVersionId;
    item.language = language;
    item.data = std::move(version.data);
    items.push_back(std::move(item));
    return "";
}

// Every manifest resource is edited. One that has neither requestedExecutionLevel nor </assembly>
// fails the branding, and so does a module with no manifest at all.
std::string replaceLevel(std::vector<ResourceItem>& items, const std::string& level) {
    bool found = false;
    for (ResourceItem& item : items) {
        if (!isType(item, kResourceManifest)) continue;
        std::string text(item.data.begin(), item.data.end());
        if (!setExecutionLevel(text, level)) return "the module's manifest has no </assembly> tag";
        item.data.assign(text.begin(), text.end());
        found = true;
    }
    return found ? "" : "the module has no manifest";
}

}  // namespace

bool setExecutionLevel(std::string& manifest, const std::string& level) {
    // Only the first requestedExecutionLevel element is looked at, and a level attribute counts
    // only if it starts before that element's closing '>'.
    const size_t element = manifest.find("<requestedExecutionLevel");
    if (element != std::string::npos) {
        const size_t close = manifest.find('>', element);
        const size_t attribute = manifest.find(" level=", element);
        if (attribute != std::string::npos && attribute < close) {
            // 7 is the length of " level=", so open indexes the opening quote.
            const size_t open = attribute + 7;
            const char quote = manifest[open];
            const size_t end = manifest.find(quote, open + 1);
            // Either quote character is accepted, and the closing quote must come before the '>'.
            // Only the value between the quotes is replaced: level="asInvoker" becomes
            // level="requireAdministrator".
            if ((quote == '"' || quote == '\'') && end != std::string::npos && end < close) {
                manifest.replace(open + 1, end - open - 1, level);
                return true;
            }
        }
        // 24 is the length of "<requestedExecutionLevel", so the attribute goes right after the
        // element name. This is reached when no quoted value was found.
        manifest.insert(element + 24, " level=\"" + level + "\"");
        return true;
    }
    // The trustInfo block is inserted just before the last </assembly>.
    const size_t end = manifest.rfind("</assembly>");
    if (end == std::string::npos) return false;
    manifest.insert(end,
                    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
                    "    <security>\n"
                    "      <requestedPrivileges>\n"
                    "        <requestedExecutionLevel level=\"" +
                        level +
                        "\" uiAccess=\"false\"/>\n"
                        "      </requestedPrivileges>\n"
                        "    </security>\n"
                        "  </trustInfo>\n");
    return true;
}

std::string brandModule(std::vector<uint8_t>& module, const ModuleBrand& brand) {
    std::vector<ResourceItem> items;
    // If the read fails, every branding step is skipped and the error is returned.
    std::string error = readResources(module, items);
    if (error.empty() && !brand.icon.empty()) error = replaceIcon(items, brand.icon);
    if (error.empty() && brand.picture != PictureChange::Keep) replacePicture(items, brand.picture, brand.pictureResource);
    if (error.empty() && !brand.versionFields.empty()) error = replaceVersion(items, brand.versionFields);
    if (error.empty() && !brand.executionLevel.empty()) error = replaceLevel(items, brand.executionLevel);
    // The resources are written into a copy, so a failing write leaves the caller's module
    // untouched.
    std::vector<uint8_t> rebuilt(module);
    if (error.empty()) error = writeResources(rebuilt, items);
    if (error.empty()) module.swap(rebuilt);
    return error;
}
