// Writes the descriptor byte by byte so that its content is plain data that
// the Linux tests read back, and the Windows code needs no security calls.
#include "platform/folder_security.h"

#include <initializer_list>

namespace {

constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kDaclProtected = 0x1000;
constexpr uint16_t kSelfRelative = 0x8000;
constexpr uint8_t kAccessAllowed = 0;
constexpr uint8_t kInheritedByFilesAndFolders = 0x01 | 0x02;
constexpr uint32_t kFileAllAccess = 0x001F01FF;
constexpr uint32_t kBuiltinDomain = 32, kAdministrators = 544, kLocalSystem = 18;

struct Writer {
    uint8_t* at;
    void byte(uint8_t value) { *at++ = value; }
    void u16(uint16_t value) {
        byte(static_cast<uint8_t>(value));
        byte(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    // A SID of the NT authority (5) with its sub-authorities.
    void ntSid(std::initializer_list<uint32_t> subAuthorities) {
        byte(1);
        byte(static_cast<uint8_t>(subAuthorities.size()));
        const uint8_t authority[6] = {0, 0, 0, 0, 0, 5};
        for (uint8_t part : authority) byte(part);
        for (uint32_t sub : subAuthorities) u32(sub);
    }
    void allowAll(std::initializer_list<uint32_t> subAuthorities) {
        byte(kAccessAllowed);
        byte(kInheritedByFilesAndFolders);
        u16(static_cast<uint16_t>(8 + 8 + 4 * subAuthorities.size()));
        u32(kFileAllAccess);
        ntSid(subAuthorities);
    }
};

}  // namespace

size_t adminOnlyFolderDescriptor(uint8_t* output, size_t capacity) {
    if (capacity < kAdminOnlyDescriptorSize) return 0;
    constexpr uint32_t kOwnerOffset = 20, kDaclOffset = kOwnerOffset + 16;
    Writer w{output};
    w.byte(1);  // revision
    w.byte(0);
    w.u16(kSelfRelative | kDaclPresent | kDaclProtected);
    w.u32(kOwnerOffset);
    w.u32(0);  // no group
    w.u32(0);  // no audit list
    w.u32(kDaclOffset);
    w.ntSid({kBuiltinDomain, kAdministrators});
    w.byte(2);  // list revision
    w.byte(0);
    w.u16(static_cast<uint16_t>(kAdminOnlyDescriptorSize - kDaclOffset));
    w.u16(2);  // entries
    w.u16(0);
    w.allowAll({kBuiltinDomain, kAdministrators});
    w.allowAll({kLocalSystem});
    return static_cast<size_t>(w.at - output);
}
