// The elevated temporary folder's descriptor, read back as the system would:
// who owns it, whether the parent's entries are cut off, and who may do what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/security_descriptor.h"
#include "platform/folder_security.h"

namespace {

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--) value = value << 8 | p[i];
    return value;
}

std::string sidText(const uint8_t* sid) {
    std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(sid[7]);
    for (int i = 0; i < sid[1]; i++) text += "-" + std::to_string(le(sid + 8 + 4 * i, 4));
    return text;
}

}  // namespace

TEST(FolderSecurity, OnlyAdministratorsAndSystemHoldTheElevatedTemporaryFolder) {
    uint8_t d[kAdminOnlyDescriptorSize + 8];
    ASSERT_EQ(adminOnlyFolderDescriptor(d, kAdminOnlyDescriptorSize - 1), 0u);
    const size_t size = adminOnlyFolderDescriptor(d, sizeof d);
    ASSERT_EQ(size, kAdminOnlyDescriptorSize);
    EXPECT_TRUE(isValidSecurityDescriptor(d, size));

    EXPECT_EQ(d[0], 1);
    const uint32_t control = le(d + 2, 2);
    EXPECT_EQ(control, 0x8000u | 0x1000u | 0x0004u);  // self-relative, list protected from the parent, present
    // The owner may always rewrite the list: not the user, the administrators.
    EXPECT_EQ(sidText(d + le(d + 4, 4)), "S-1-5-32-544");
    EXPECT_EQ(le(d + 8, 4), 0u);   // no group
    EXPECT_EQ(le(d + 12, 4), 0u);  // no audit list

    const uint8_t* acl = d + le(d + 16, 4);
    EXPECT_EQ(acl[0], 2);
    EXPECT_EQ(size_t(acl - d) + le(acl + 2, 2), size);
    const uint32_t count = le(acl + 4, 2);
    std::vector<std::string> entries;
    const uint8_t* ace = acl + 8;
    for (uint32_t i = 0; i < count; i++) {
        // Allowed, inherited by files and folders, full control.
        entries.push_back(std::to_string(ace[0]) + " " + std::to_string(ace[1]) + " " +
                          std::to_string(le(ace + 4, 4)) + " " + sidText(ace + 8));
        ace += le(ace + 2, 2);
    }
    EXPECT_EQ(ace, d + size);
    EXPECT_EQ(entries, (std::vector<std::string>{"0 3 2032127 S-1-5-32-544", "0 3 2032127 S-1-5-18"}));
}
