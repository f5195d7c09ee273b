// What ulk a packs with when the user names no method: an installer (--sfx)
// is solid at the installer level, a plain archive keeps level 3 without a
// solid run, and any of -m, --level or --solid keeps the author's choice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/ulk_options.h"
#include "cli/ulk_run.h"
#include "support/temp_dir.h"

TEST(AddDefaults, AnInstallerIsSolidAtTheInstallerLevelUnlessTheAuthorChose) {
#ifdef ULK_TESTS_UNDER_EMULATOR
    // The coders map tables of many megabytes, which the emulated 32-bit
    // build's sanitizer cannot shadow (as for the writer's own tests); the
    // 64-bit and Windows builds run this.
    GTEST_SKIP() << "the writer's tables do not fit the emulated sanitizer";
#endif
    TempDir temp;
    std::string numbers, more;
    for (int i = 0; i < 4000; i++) numbers += std::to_string(i) + "\n";
    for (int i = 0; i < 3000; i++) more += std::to_string(i * 7) + " items\n";
    writeText(temp / "a.txt", numbers);
    writeText(temp / "b.txt", more);
    // The writer needs no real module: any bytes go in front of the archive.
    writeText(temp / "module.exe", std::string(4096, '\0'));
    const std::string sfx = "--sfx=" + (temp / "module.exe");
    struct Case {
        std::vector<std::string> options;
        bool solid;
        int level;
    } cases[] = {
        {{sfx}, true, kInstallerLevel},
        {{sfx, "--filters", "none"}, true, kInstallerLevel},
        {{}, false, 3},
        {{sfx, "--solid"}, true, 3},
        {{sfx, "--level", "2"}, false, 2},
        {{sfx, "-m", "lz"}, false, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& option : c.options) shown += " " + option;
        SCOPED_TRACE("ulk a" + shown);
        const std::string archive = temp / ("out" + std::to_string(n++) + ".exe");
        std::vector<std::string> args = {"a", "-q", archive, temp / "a.txt", temp / "b.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const UlkOutput added = ulk(args);
        ASSERT_EQ(added.code, 0) << added.err;
        const UlkOutput listed = ulk({"l", "--json", archive});
        ASSERT_EQ(listed.code, 0) << listed.err;
        const nlohmann::json entries = nlohmann::json::parse(listed.out)["entries"];
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]["level"], c.level);
        EXPECT_EQ(entries[1]["level"], c.level);
        EXPECT_FALSE(entries[0]["solid"]);  // a run's first entry starts it
        EXPECT_EQ(entries[1]["solid"], c.solid);
    }
}
