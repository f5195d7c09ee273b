#include "archive/security_descriptor.h"

namespace {

constexpr size_t kHeadSize = 20;
constexpr uint16_t kSaclPresent = 0x0010;
constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kSelfRelative = 0x8000;
constexpr unsigned kMaxSubAuthorities = 15;

uint16_t get2(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get4(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// A SID: revision 1, its sub-authority count, 6 bytes of authority, 4 bytes per sub-authority.
bool sidFits(const uint8_t* data, size_t size, size_t offset) {
    if (offset + 8 > size) return false;
    const unsigned count = data[offset + 1];
    return data[offset] == 1 && count <= kMaxSubAuthorities && offset + 8 + 4 * size_t(count) <= size;
}

// An access list: revision 2 or 4, its size, its entry count, then entries
// that each carry their own size (a multiple of 4) and end inside the list.
bool aclFits(const uint8_t* data, size_t size, size_t offset) {
    if (offset + 8 > size) return false;
    const uint8_t revision = data[offset];
    const size_t aclSize = get2(data + offset + 2);
    const unsigned count = get2(data + offset + 4);
    if ((revision != 2 && revision != 4) || aclSize < 8 || offset + aclSize > size) return false;
    size_t at = 8;
    for (unsigned i = 0; i < count; i++) {
        if (at + 4 > aclSize) return false;
        const size_t entrySize = get2(data + offset + at + 2);
        if (entrySize < 4 || entrySize % 4 != 0 || at + entrySize > aclSize) return false;
        at += entrySize;
    }
    return true;
}

}  // namespace

bool isValidSecurityDescriptor(const uint8_t* data, size_t size) {
    if (size < kHeadSize || size > kMaxSecurityDescriptor) return false;
    const uint16_t control = get2(data + 2);
    if (data[0] != 1 || (control & kSelfRelative) == 0) return false;
    const uint32_t owner = get4(data + 4), group = get4(data + 8), sacl = get4(data + 12), dacl = get4(data + 16);
    // An offset of 0 means the part is absent (for a present list: a null list).
    auto placed = [size](uint32_t offset) { return offset == 0 || (offset >= kHeadSize && offset < size); };
    if (!placed(owner) || !placed(group) || !placed(sacl) || !placed(dacl)) return false;
    if (owner != 0 && !sidFits(data, size, owner)) return false;
    if (group != 0 && !sidFits(data, size, group)) return false;
    if ((control & kSaclPresent) && sacl != 0 && !aclFits(data, size, sacl)) return false;
    if ((control & kDaclPresent) && dacl != 0 && !aclFits(data, size, dacl)) return false;
    return true;
}
