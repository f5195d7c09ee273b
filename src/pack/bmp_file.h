#pragma once
// Bitmap files (.bmp) for an installer's side picture. A bitmap resource is
// the file without its 14-byte file header, with the palette right behind the
// info header and the pixels right behind the palette; the file may put gaps
// between them, so the resource is rebuilt from the parts, never copied.
//
// Accepted: 8 bits a pixel with a palette, uncompressed or run-length coded,
// 4 bits with a palette and 24 bits, uncompressed; an info header of 40
// bytes or one of the two later forms (108, 124), whose extra colour-space
// fields are dropped. That is what image editors and converters write for
// pictures without transparency (converters choose 4 bits for 16 colours or
// fewer). Refused: 1, 16 and 32 bits, 4-bit run-length coding, bit-field
// masks, embedded JPEG or PNG, and the 12-byte header of the oldest form.
#include <cstdint>
#include <string>
#include <vector>

// Larger sides serve no dialog, and a run-length coded picture of a few
// bytes could otherwise ask the installer for gigabytes once decoded.
constexpr int32_t kMaxPictureSide = 4096;

struct BmpContents {
    std::vector<uint8_t> resource;  // the RT_BITMAP resource: info header, palette, pixels
    int32_t width = 0;
    int32_t height = 0;  // as drawn; the file's sign only says which row comes first
    uint16_t bitCount = 0;
    bool runLength = false;
    std::string error;  // for the user; resource is empty then
};

// The picture of a .bmp file, or the reason it cannot be one (malformed, cut
// short, sizes that disagree with the file, a form not accepted, or bytes
// the installer would take for its archive's marker).
BmpContents parseBmpFile(const std::vector<uint8_t>& file);
