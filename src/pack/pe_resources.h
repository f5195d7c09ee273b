#pragma once
// The resource section of a Windows executable (PE32 or PE32+), read into a
// flat list and written back. ulk uses it to brand an installer's module:
// the list is edited (icon, version, manifest) and the section is rebuilt in
// place, so the module grows only by what the new resources need.
#include <cstdint>
#include <string>
#include <vector>

// A type or a name in the resource tree: a number, or a string when text is
// not empty.
struct ResourceKey {
    uint16_t id = 0;
    std::u16string text;
    bool operator==(const ResourceKey& other) const { return id == other.id && text == other.text; }
};

struct ResourceItem {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
};

constexpr uint16_t kResourceBitmap = 2;
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;
constexpr uint16_t kResourceVersion = 16;
constexpr uint16_t kResourceManifest = 24;

// Every resource of the image. Empty on success, otherwise why the image
// cannot be read (for the user): among others headers outside SizeOfHeaders
// or behind a section's data, a tree that names more bytes than its section
// holds (shared directories or data), or a name longer than 256 characters.
std::string readResources(const std::vector<uint8_t>& image, std::vector<ResourceItem>& items);

// Replaces the image's resources with the given ones. The resource section
// keeps its place; only a section of base relocations may follow it, and is
// moved behind the new one. The image size, the section sizes and the data
// directories follow; the checksum is cleared (nothing checks it for a
// program, and a signing tool sets it for the whole file) and a certificate
// table is dropped, since changed contents void it and the signature of an
// installer belongs at the end of the whole file. Data after the image (if
// any) stays after it. Empty on success, otherwise why not.
std::string writeResources(std::vector<uint8_t>& image, const std::vector<ResourceItem>& items);

// The section's bytes for these resources, placed at the given address:
// directories in the order the system's lookup expects, then names, then data.
std::vector<uint8_t> resourceSection(const std::vector<ResourceItem>& items, uint32_t sectionAddress);
