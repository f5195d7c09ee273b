#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CommandLine, TailAndSilentSwitch) {
    struct Case {
        const char* line;
        const char* tail;
        bool silent;
    } cases[] = {
        {"setup.exe /s", " /s", true},
        {"setup.exe -s", " -s", true},
        {"setup.exe", "", false},
        {"setup.exe /x -s", " /x -s", true},
        {"setup.exe /x-s", " /x-s", false},
        {"setup.exe /opt \"a /s b\"", " /opt \"a /s b\"", false},
        {"setup.exe /sx", " /sx", false},
        {"\"C:\\Program Files\\setup.exe\" /S", " /S", true},
        {"\"C:\\Program Files\\setup.exe\"/s", "/s", true},
        {"\"C:\\unclosed /s", "", false},
        {"setup.exe    ", "", false},
        {"C:/dir/setup.exe -s", "/dir/setup.exe -s", true},
    };
    for (const auto& c : cases) {
        CommandLineInfo info = parseCommandLine(c.line);
        EXPECT_STREQ(info.commandTail, c.tail) << c.line;
        EXPECT_EQ(info.silentSwitch, c.silent) << c.line;
    }
    EXPECT_STREQ(parseCommandLine(nullptr).commandTail, "");
}

TEST(CommandLine, LongTailIsCut) {
    std::string line = "setup.exe " + std::string(3000, 'a');
    CommandLineInfo info = parseCommandLine(line.c_str());
    EXPECT_EQ(std::strlen(info.commandTail), 1023u);
}
