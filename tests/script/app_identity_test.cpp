// The identity rules that decide whether an installer makes an uninstall
// entry and how an upgrade compares versions.
#include "script/app_identity.h"

#include <gtest/gtest.h>

#include <string>

// Ids are checked on both sides of the length limit, 127 characters passing and 128 failing; a
// version has one to four numeric parts, and a single ten-digit part fails.
TEST(AppIdentity, IdsAndVersions) {
    for (const char* id : {"Demo", "Zorvex.Demo-2_x", "{6F1B-22}", "a+b"}) EXPECT_TRUE(isValidAppId(id)) << id;
    for (const char* id : {"", "Demo App", "a\\b", "a/b", "x\"", "caf\xc3\xa9", "..\\x"})
        EXPECT_FALSE(isValidAppId(id)) << id;
    EXPECT_TRUE(isValidAppId(std::string(127, 'a').c_str()));
    EXPECT_FALSE(isValidAppId(std::string(128, 'a').c_str()));

    for (const char* v : {"1", "1.2", "10.0.19045.1", "007"}) EXPECT_TRUE(isValidAppVersion(v)) << v;
    for (const char* v : {"", "1.", ".1", "1..2", "1.2.3.4.5", "v1", "1.2b", "1234567890"})
        EXPECT_FALSE(isValidAppVersion(v)) << v;

    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"1.2", "1.10", -1}, {"2.0", "1.99.99", 1}, {"1.2", "1.2.0.0", 0}, {"1.2.1", "1.2", 1},
        {"01.2", "1.2", 0},  {"beta", "1.0", 0},     {"1.0", "", 0},
    };
    for (const auto& c : cases) {
        const int result = compareAppVersions(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}
