/*
 * Checks parseCommandLine against tables of command lines and the fields each must yield. The
 * program name is skipped, and the tail keeps everything after it, including the leading blank.
 * Switches count only outside another argument's quotes, match regardless of case, and may start
 * with / or -. Long input is cut to fit 1023 characters.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// An unquoted program name ends at a blank or slash, so "C:/dir/setup.exe -s" leaves
// "/dir/setup.exe -s". A quoted name ends at its closing quote, and an unclosed quote consumes the
// whole line.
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
    // A null line is accepted and gives an empty tail.
    EXPECT_STREQ(parseCommandLine(nullptr).commandTail, "");
}

TEST(CommandLine, LongTailIsCut) {
    std::string line = "setup.exe " + std::string(3000, 'a');
    CommandLineInfo info = parseCommandLine(line.c_str());
    // The 3001 characters after the name are cut to 1023.
    EXPECT_EQ(std::strlen(info.commandTail), 1023u);
}

// A switch name must end exactly, so /uninstallx, /Dx=1 and /LOGS set nothing.
TEST(CommandLine, DestinationLogAndUninstallSwitches) {
    struct Case {
        const char* line;
        const char* destination;
        const char* log;
        bool silent, uninstall;
    } cases[] = {
        {"setup.exe /S /D=C:\\Apps\\Demo", "C:\\Apps\\Demo", "", true, false},
        // Unquoted, a path with blanks runs to the next switch or the end.
        {"setup.exe /D=C:\\Program Files\\Demo", "C:\\Program Files\\Demo", "", false, false},
        {"setup.exe /d=C:\\Program Files\\Demo /log=C:\\t\\a b.log -s", "C:\\Program Files\\Demo", "C:\\t\\a b.log",
         true, false},
        {"setup.exe /D=\"C:\\A B\\x\" /LOG=\"C:\\l.txt\" /S", "C:\\A B\\x", "C:\\l.txt", true, false},
        // A quoted value may hold what looks like a switch.
        {"setup.exe /D=\"C:\\x /s\"", "C:\\x /s", "", false, false},
        {"uninstall.exe /UNINSTALL /S", "", "", true, true},
        {"uninstall.exe /uninstallx /Dx=1 /LOGS", "", "", false, false},
        // Inside another argument's quotes nothing is a switch.
        {"setup.exe /opt \"x /D=C:\\no\"", "", "", false, false},
        {"setup.exe /D=", "", "", false, false},
        {"setup.exe /D=\"C:\\unclosed", "C:\\unclosed", "", false, false},
        // The whole switch quoted, as a program passes an argument with blanks.
        {"setup.exe /S \"/D=C:\\A B\" \"/LOG=C:\\l b.txt\" -s", "C:\\A B", "C:\\l b.txt", true, false},
    };
    for (const auto& c : cases) {
        CommandLineInfo info = parseCommandLine(c.line);
        EXPECT_STREQ(info.destination, c.destination) << c.line;
        EXPECT_STREQ(info.logFile, c.log) << c.line;
        EXPECT_EQ(info.silentSwitch, c.silent) << c.line;
        EXPECT_EQ(info.uninstall, c.uninstall) << c.line;
        // The tail keeps the switches for the Setup programs.
        EXPECT_STREQ(info.commandTail, std::strchr(c.line, ' ')) << c.line;
    }
    std::string longPath = "setup.exe /D=" + std::string(2000, 'p');
    // The tail is limited to 1023 characters, so the destination keeps 1019 of the 2000.
    EXPECT_EQ(std::strlen(parseCommandLine(longPath.c_str()).destination), 1023u - std::strlen(" /D="));
}
