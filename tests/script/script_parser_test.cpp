// The script syntax: lines, names and values, parameters, text blocks and
// keyword lookup, one table each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "script/script_keywords.h"
#include "script/script_line.h"

namespace {

// Parsed holds a copy of one ScriptLine. parseAll reuses a single ScriptLine for every call, so
// each result is copied into strings before the next call. The parameter pointers become
// std::string values too.
struct Parsed {
    std::string name, value;
    bool hasValue;
    std::vector<std::string> parameters;  // all six
    bool overlong = false;
};

// readScriptCommand takes the cursor and returns the point where the next line starts, or nullptr
// when the script is used up. Every line it reports becomes one entry, empty lines included.
std::vector<Parsed> parseAll(const std::string& script) {
    std::vector<Parsed> lines;
    ScriptLine line;
    const char* cursor = script.c_str();
    while ((cursor = readScriptCommand(cursor, line)) != nullptr) {
        Parsed parsed{line.name, line.value, line.hasValue, {}, line.overlong};
        for (const char* p : line.parameter) parsed.parameters.push_back(p);
        lines.push_back(parsed);
    }
    return lines;
}

// readTextBlock returns a heap string that is released here with std::free. A null result fails
// the test and is treated as the empty text.
std::string blockOf(const std::string& script) {
    char* block = readTextBlock(script.c_str());
    EXPECT_NE(block, nullptr);
    std::string text = block != nullptr ? block : "";
    std::free(block);
    return text;
}

// Expected list for a value that yields no parameter: each of the six slots is empty.
const std::vector<std::string> kNoParameters(6, "");

// Pads an expected list with empty strings up to six entries, so {"a","b","c"} compares against a,
// b, c, "", "", "".
std::vector<std::string> six(std::vector<std::string> first) {
    first.resize(6);
    return first;
}

}  // namespace

TEST(ScriptLine, SplitsLinesNamesAndValues) {
    // PATH feeds the expansion case. It must exist, and it must be shorter than 4000 so that
    // "Path=" plus the expansion plus "\x" stays under the line limit.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ASSERT_FALSE(path.empty());
    ASSERT_LT(path.size(), 4000u);
    // 6 + 5000 = 5006 characters, past the 4095 that the boundary check below still accepts.
    const std::string longLine = "Title=" + std::string(5000, 'x');
    struct Case {
        const char* label;
        std::string script;
        std::vector<std::pair<std::string, std::string>> expected;  // name, value ("-" for no '=')
    } cases[] = {
        {"LF", "Title=a\nPath=b", {{"Title", "a"}, {"Path", "b"}}},
        {"CR LF", "Title=a\r\nPath=b\r\n", {{"Title", "a"}, {"Path", "b"}}},
        {"lone CR swallows the next character", "Title=a\rXPath=b", {{"Title", "a"}, {"Path", "b"}}},
        {"CR at the very end", "Title=a\r", {{"Title", "a"}}},
        {"empty lines stay lines", "\n\nSilent", {{"", "-"}, {"", "-"}, {"Silent", "-"}}},
        {"later '=' belong to the value", "Text=a=b==c", {{"Text", "a=b==c"}}},
        {"blank before '=' stays in the name", "Title =x", {{"Title ", "x"}}},
        {"blanks and tabs are kept", " Path=\tC:\\x ", {{" Path", "\tC:\\x "}}},
        {"empty value", "Silent=", {{"Silent", ""}}},
        {"NUL ends the script", std::string("Title=a\nPa\0th=b", 15), {{"Title", "a"}, {"Pa", "-"}}},
        {"defined variable expands", "Path=%PATH%\\x", {{"Path", path + "\\x"}}},
        {"undefined variable stays", "Path=%ZORVEX_NOT_SET_ANYWHERE%\\x", {{"Path", "%ZORVEX_NOT_SET_ANYWHERE%\\x"}}},
        {"the name is not expanded", "%PATH%=1", {{"%PATH%", "1"}}},
        {"overlong line is no command, its rest no line", longLine + "\nSilent=1", {{"", ""}, {"Silent", "1"}}},
    };
    // A second value of "-" means the line had no '='. Such a line must report hasValue false and
    // an empty value. An empty line is one such case, with an empty name as well.
    for (const auto& c : cases) {
        auto lines = parseAll(c.script);
        ASSERT_EQ(lines.size(), c.expected.size()) << c.label;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].name, c.expected[i].first) << c.label << " line " << i;
            const bool hasValue = c.expected[i].second != "-";
            EXPECT_EQ(lines[i].hasValue, hasValue) << c.label << " line " << i;
            EXPECT_EQ(lines[i].value, hasValue ? c.expected[i].second : "") << c.label << " line " << i;
        }
    }
    // The 5006-character line sets overlong. The table above shows that it yields one command with
    // an empty name and value, and that its remainder does not become a line of its own.
    EXPECT_TRUE(parseAll(longLine)[0].overlong);
    // Boundary: 6 + 4089 = 4095 characters is not overlong, and the whole 4089-character value
    // survives.
    EXPECT_FALSE(parseAll("Title=" + std::string(4089, 'x'))[0].overlong);  // exactly 4095 characters
    EXPECT_EQ(parseAll("Title=" + std::string(4089, 'x'))[0].value.size(), 4089u);
}

// Each value is put after "Shortcut=" so that it parses as exactly one line, and the parameters
// are split from that value.
TEST(ScriptLine, SplitsValuesIntoSixParameters) {
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,c", six({"a", "b", "c"})},
        {" a ,  \tb ,c", six({" a ", "b ", "c"})},  // blanks after a comma go, others stay
        {"\"x, y\",z", six({"x, y", "z"})},
        {"\"\",b", six({"", "b"})},  // empty quoted parameter
        {"\"\"", kNoParameters},
        {"a\"\"b,\"c\"\"d\"", six({"a\"b", "c\"d"})},  // doubled quotes, outside and inside
        {"\"\"a,b", six({"\"a", "b"})},                // a doubled quote not followed by a comma
        {"a\"b,c", six({"a\"b", "c"})},                // no partner: an ordinary character
        {"pre\"mid\"post,x", six({"premidpost", "x"})},
        {"1,2,3,4,5,6,7,8", six({"1", "2", "3", "4", "5", "6"})},
        {"a,", six({"a"})},
        {",b", six({"", "b"})},
        {"", kNoParameters},
    };
    for (const auto& c : cases) {
        auto lines = parseAll(std::string("Shortcut=") + c.value);
        ASSERT_EQ(lines.size(), 1u) << c.value;
        EXPECT_EQ(lines[0].parameters, c.expected) << c.value;
    }
    // A lone quote at the very end of its buffer: nothing past the terminator is read.
    auto value = std::make_unique<char[]>(2);
    // The buffer is allocated at exactly two bytes, the quote and its terminator, so any read past
    // the terminator would leave the allocation.
    value[0] = '"';
    value[1] = 0;
    // nextParameter writes the parameter into this buffer, which is sized to one full script line.
    char output[kScriptLineCapacity];
    // The returned pointer is where splitting stopped, here the terminator at index 1. The
    // unpartnered quote is copied as an ordinary character.
    EXPECT_EQ(nextParameter(value.get(), output), value.get() + 1);
    EXPECT_STREQ(output, "\"");
}

TEST(ScriptLine, ReadsTextBlocks) {
    std::string big;
    // Each pass adds 98 letters and "\n". In the block each line becomes 98 letters plus "\r\n",
    // so 100 bytes per line.
    for (int i = 0; i < 700; i++) big += std::string(98, 'a' + i % 26) + "\n";  // 70000 bytes
    struct Case {
        const char* label;
        std::string script;
        std::string expected;
    } cases[] = {
        {"framed", "{\nline one  \n\tline two\t\n}\nTitle=x", "line one\r\n\tline two\t\r\n"},
        {"leading braces skipped while empty", "{\n{\nx\n}", "x\r\n"},
        {"a brace inside stays", "{\nx\n{\n}", "x\r\n{\r\n"},
        {"empty and blank lines", "{\n\n   \nx\r\n}", "\r\n\r\nx\r\n"},
        {"no frame, runs to the end", "a\r\nb", "a\r\nb\r\n"},
        {"a command inside is text too", "{\nTitle=x\n}", "Title=x\r\n"},
        {"end of script", "", ""},
        {"closing brace with text", "a\n}junk\nb", "a\r\n"},
    };
    // The expectations show several rules. Line ends become "\r\n". Trailing blanks are dropped,
    // but tabs stay. A line starting with '}' ends the block, and nothing after it is included.
    for (const auto& c : cases) EXPECT_EQ(blockOf(c.script), c.expected) << c.label;

    // Past 65535 bytes the block keeps the whole lines that fit.
    const std::string cut = blockOf(big);
    EXPECT_LE(cut.size(), 65535u);
    EXPECT_EQ(cut.size() % 100, 0u);
    EXPECT_EQ(cut.size(), 65500u);
    // A line past 4095 characters is cut there.
    EXPECT_EQ(blockOf(std::string(5000, 'y') + "\nz"), std::string(4095, 'y') + "\r\nz\r\n");
}

// Lookup compares the whole name regardless of case. A blank, an extra letter or a leading ';' all
// give KeyNone.
TEST(ScriptKeywords, MatchWholeNamesInAnyCase) {
    struct Case {
        const char* name;
        ScriptKeyword expected;
    } cases[] = {
        {"Path", KeyPath},         {"PATH", KeyPath},         {"path", KeyPath},       {"Path ", KeyNone},
        {" Path", KeyNone},        {"Paths", KeyNone},        {"savepath", KeySavePath}, {"ExtSign", KeyExtSign},
        {"PRESETUP", KeyPresetup}, {"Setup", KeySetup},       {"", KeyNone},           {";Path", KeyNone},
    };
    for (const auto& c : cases) EXPECT_EQ(findKeyword(c.name), c.expected) << c.name;
    // KeyTempMode acts in both the settings phase and the temp-folder phase, but not in the dialog
    // phase.
    EXPECT_TRUE(actsInPhase(KeyTempMode, PhaseSettings));
    EXPECT_TRUE(actsInPhase(KeyTempMode, PhaseTempFolder));
    EXPECT_FALSE(actsInPhase(KeyTempMode, PhaseDialog));
    // Over each phase numbered 0 through PhaseSettings, KeySilent acts in every one and KeyExtSign
    // in none.
    for (int phase = 0; phase <= PhaseSettings; phase++) {
        EXPECT_TRUE(actsInPhase(KeySilent, ScriptPhase(phase)));
        EXPECT_FALSE(actsInPhase(KeyExtSign, ScriptPhase(phase)));
    }
}
