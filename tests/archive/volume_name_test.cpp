#include "archive/volume_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string next(const std::string& name, bool oldNumbering) {
    char buffer[kVolumeNameSize];
    std::strcpy(buffer, name.c_str());
    EXPECT_TRUE(deriveNextVolumeName(buffer, oldNumbering)) << name;
    return buffer;
}

}  // namespace

TEST(VolumeName, NewNumbering) {
    struct Case {
        const char* current;
        const char* next;
    } cases[] = {
        {"name.part1.ulk", "name.part2.ulk"},
        {"name.part9.ulk", "name.part10.ulk"},
        {"name.part09.ulk", "name.part10.ulk"},
        {"name.part99.ulk", "name.part100.ulk"},
        {"setup.part1.exe", "setup.part2.ulk"},
        {"setup.part1.SFX", "setup.part2.ulk"},
        {"dir.v1/name1", "dir.v1/name2.ulk"},  // no extension: ".ulk" first, and v1 is not the number
        {"x.1of5.ulk", "x.2of5.ulk"},
        {"9.ulk", "10.ulk"},
        {"Cname.ulk", "Dname.ulk"},  // no digit at all: the first character counts
        {"d1/arc.part.", "d2/arc.part.ulk"},  // textual: the last digit anywhere counts
    };
    for (const auto& c : cases) EXPECT_EQ(next(c.current, false), c.next) << c.current;
}

TEST(VolumeName, OldNumbering) {
    struct Case {
        const char* current;
        const char* next;
    } cases[] = {
        {"setup.exe", "setup.u00"}, {"setup.ulk", "setup.u00"}, {"setup", "setup.u00"},
        {"setup.u00", "setup.u01"}, {"setup.u09", "setup.u10"}, {"setup.u99", "setup.v00"},
        {"a.b/setup.9", "a.b/setup.900"}, {"setup.999", "setup.A00"},
    };
    for (const auto& c : cases) EXPECT_EQ(next(c.current, true), c.next) << c.current;
}

TEST(VolumeName, FindVolumeNumber) {
    EXPECT_EQ(findVolumeNumber("setup.part1.ulk"), std::strlen("setup.part"));
    EXPECT_EQ(findVolumeNumber("x.1of5.ulk"), 2u);
    EXPECT_EQ(findVolumeNumber("name.ulk"), 0u);
    EXPECT_EQ(findVolumeNumber(""), 0u);
    // A digit run before the first dot is not taken for an earlier run.
    EXPECT_EQ(findVolumeNumber("v2x.part3.ulk"), std::strlen("v2x.part"));
}

TEST(VolumeName, RefusesNamesThatOutgrowTheBuffer) {
    char buffer[kVolumeNameSize];
    std::string longName(kVolumeNameSize - 3, 'a');
    std::strcpy(buffer, longName.c_str());
    EXPECT_FALSE(deriveNextVolumeName(buffer, false));  // ".ulk" does not fit
    EXPECT_EQ(std::string(buffer), longName);
    std::string nines = std::string(kVolumeNameSize - 6, 'b') + "9.ulk";
    std::strcpy(buffer, nines.c_str());
    EXPECT_FALSE(deriveNextVolumeName(buffer, false));  // the inserted "1" does not fit
}
