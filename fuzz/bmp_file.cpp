// Fuzzes the reader of side pictures (.bmp). Besides memory safety, a file
// that reads gives a resource of a 40-byte info header, its palette and its
// pixels, no larger than a module may be and without the archive's marker,
// of a size the accepted forms allow; and reading is a function of the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/archive.h"
#include "archive/block_format.h"
#include "pack/bmp_file.h"
#include "pack/pe_bytes.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    const BmpContents picture = parseBmpFile(file);
    if (!picture.error.empty()) {
        check(picture.resource.empty());
        return 0;
    }
    const std::vector<uint8_t>& resource = picture.resource;
    check(resource.size() >= 40 && resource.size() <= size);
    check(resource.size() <= kSfxMarkerSearchEnd - kMarkerSize);
    check(readLe32(&resource[0]) == 40);
    check(picture.width >= 1 && picture.width <= kMaxPictureSide);
    check(picture.height >= 1 && picture.height <= kMaxPictureSide);
    check(picture.bitCount == 4 || picture.bitCount == 8 || picture.bitCount == 24);
    const uint32_t colours = readLe32(&resource[32]);
    check(colours <= 256);
    check(resource.size() == 40 + size_t(colours) * 4 + readLe32(&resource[20]));
    for (size_t i = 0; i + kMarkerSize <= resource.size(); i++) check(!isArchiveMarker(&resource[i]));
    check(parseBmpFile(file).resource == resource);
    return 0;
}
