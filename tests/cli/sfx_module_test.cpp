// --sfx: which following argument is its value, and where a build's module is
// looked for.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/sfx_module.h"
#include "support/temp_dir.h"

// A bare --sfx takes the next argument as its value when that argument is a build name such as
// win64, a path with a slash, or a name ending in .exe in any case. Otherwise win32 is filled in,
// which also happens when an option such as -q follows or when --sfx is last. A --sfx after -- and
// a --sfx=VALUE are left as they are.
TEST(SfxModule, BareSfxTakesTheDefaultBuildUnlessAModuleFollows) {
    using Args = std::vector<std::string>;
    struct Case {
        Args given, want;
    } cases[] = {
        {{"a", "setup.exe", "docs", "--sfx"}, {"a", "setup.exe", "docs", "--sfx=win32"}},
        {{"a", "setup.exe", "--sfx", "docs"}, {"a", "setup.exe", "--sfx=win32", "docs"}},
        {{"a", "setup.exe", "--sfx", "win64", "docs"}, {"a", "setup.exe", "--sfx=win64", "docs"}},
        {{"a", "setup.exe", "--sfx", "build/win32/ulksfx.exe", "docs"},
         {"a", "setup.exe", "--sfx=build/win32/ulksfx.exe", "docs"}},
        {{"a", "setup.exe", "--sfx", "STUB.EXE", "x"}, {"a", "setup.exe", "--sfx=STUB.EXE", "x"}},
        {{"a", "setup.exe", "--sfx", "-q", "x"}, {"a", "setup.exe", "--sfx=win32", "-q", "x"}},
        {{"a", "setup.exe", "--sfx=my-module", "x"}, {"a", "setup.exe", "--sfx=my-module", "x"}},
        {{"a", "setup.exe", "x", "--", "--sfx"}, {"a", "setup.exe", "x", "--", "--sfx"}},
    };
    // The last given argument labels a failing case.
    for (const Case& c : cases) EXPECT_EQ(withSfxValues(c.given), c.want) << c.given.back();
}

// resolveSfxModule turns a build name into a module path found from the program's location. It
// prefers the shared data folder over the build-name folder and accepts only regular files.
TEST(SfxModule, BuildNamesFindTheInstalledModuleFirstThenTheBuildTree) {
    TempDir dir;
    auto touch = [&](const std::string& name) {
        fs::create_directories(fs::path(dir / name).parent_path());
        std::ofstream(dir / name) << "MZ";
    };
    // module is taken by value because resolveSfxModule replaces it with the path it finds. stderr
    // is captured so that a failure returns its message.
    auto resolve = [](std::string module, const std::string& program) {
        testing::internal::CaptureStderr();
        const bool found = resolveSfxModule(module, program);
        const std::string err = testing::internal::GetCapturedStderr();
        return found ? module : "not found: " + err;
    };
    // usr/bin/ulk looks in usr/win64, one folder above its own. build/release/ulk likewise looks
    // in build/win32.
    const std::string installed = dir / "usr/bin/ulk", inBuild = dir / "build/release/ulk";

    // Nothing there: both places are named.
    const std::string missing = resolve("win64", installed);
    EXPECT_NE(missing.find("no win64 module"), std::string::npos) << missing;
    EXPECT_NE(missing.find(dir / "usr/share/zorvex-sfx/ulksfx-win64.exe"), std::string::npos) << missing;
    EXPECT_NE(missing.find(dir / "usr/win64/ulksfx.exe"), std::string::npos) << missing;
    // An empty program path still fails with a message rather than finding a module.
    EXPECT_EQ(resolve("win32", "").substr(0, 11), "not found: ");

    touch("build/win32/ulksfx.exe");
    EXPECT_EQ(resolve("win32", inBuild), dir / "build/win32/ulksfx.exe");
    EXPECT_EQ(resolve("win64", inBuild).substr(0, 11), "not found: ");

    touch("usr/share/zorvex-sfx/ulksfx-win32.exe");
    touch("usr/win32/ulksfx.exe");
    // When both copies are present, the shared-folder one wins.
    EXPECT_EQ(resolve("win32", installed), dir / "usr/share/zorvex-sfx/ulksfx-win32.exe");

    // A folder of the module's name is not a module; a path is taken as given.
    fs::create_directories(dir / "usr/share/zorvex-sfx/ulksfx-win64.exe");
    EXPECT_EQ(resolve("win64", installed).substr(0, 11), "not found: ");
    // A value that is a path is returned unchanged, even though no such file exists.
    EXPECT_EQ(resolve(dir / "anything.exe", installed), dir / "anything.exe");
}
