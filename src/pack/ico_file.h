#pragma once
// Icon files (.ico): a directory of images, each a PNG stream or a device-
// independent bitmap with its mask. An installer's icon replaces the module's
// icon group 100 with every image of such a file: the images become RT_ICON
// resources and the directory, with resource ids in place of file offsets,
// becomes the RT_GROUP_ICON resource.
#include <cstdint>
#include <string>
#include <vector>

struct IconImage {
    uint8_t width = 0;   // 0 stands for 256
    uint8_t height = 0;  // 0 stands for 256
    uint8_t colorCount = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> data;  // the image as stored in the file
};

// Every image of an .ico file, or an empty list and a reason (for the user)
// when the file is not a well-formed icon file.
struct IcoContents {
    std::vector<IconImage> images;
    std::string error;
};
IcoContents parseIcoFile(const std::vector<uint8_t>& file);

// The RT_GROUP_ICON resource for images stored as RT_ICON resources with the
// given ids (one per image, same order).
std::vector<uint8_t> iconGroupResource(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);
