// The module's string table must say exactly what the catalogue says.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/messages.h"

namespace {

// Builds the path under the source tree's src/resources directory, so ULK_SOURCE_DIR must be
// defined when this file is compiled.
std::string resourcePath(const char* name) { return std::string(ULK_SOURCE_DIR) + "/src/resources/" + name; }

// Resource-script strings: "" is a quote, \n a line feed.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A doubled quote becomes one quote, and the extra i++ skips its second half. For example,
        // a""b gives a"b. A lone quote or backslash at the very end is copied unchanged.
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            out += '"';
            i++;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

TEST(StringTable, MatchesTheCatalogue) {
    std::ifstream in(resourcePath("strings.rc"));
    ASSERT_TRUE(in) << resourcePath("strings.rc");
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // An entry must follow a line feed, then optional blanks, a number, a comma and a quoted text
    // in which only doubled quotes may appear; group 1 is the number and group 2 the raw text.
    std::regex entry(R"re(\n\s*(\d+),\s*"((?:[^"]|"")*)")re");
    std::map<int, std::string> table;
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        table[std::stoi((*it)[1])] = unescape((*it)[2]);
    // Only numbers 0 to 1999 are compared: an empty catalogue text requires the number to be
    // absent from the table.
    for (int number = 0; number < 2000; number++) {
        std::string expected = catalogueText(number);
        auto found = table.find(number);
        if (expected.empty()) {
            EXPECT_EQ(found, table.end()) << number;
        } else {
            // Must stop the test here, because found->second may not be read when found is end().
            ASSERT_NE(found, table.end()) << number;
            EXPECT_EQ(found->second, expected) << number;
        }
    }
}
