// ulk x and ulk t through the command line: options, exit codes and the
// lines the console shows, with stdin not a terminal (never a prompt).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ulk_run.h"
#include "pack/archive_writer.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Output = UlkOutput;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExtractCommand : public ::testing::Test {
protected:
    void SetUp() override { dir = temp.path; }

    std::string make(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& password = "") {
        std::string path = (dir / name).string();
        FileSink sink(path, false, false);
        ArchiveWriterOptions options;
        options.password = password;
        ArchiveWriter writer(sink, options);
        EXPECT_TRUE(writer.begin());
        for (const auto& [entryName, data] : files) {
            WriterEntry entry;
            entry.name = entryName;
            entry.mtime.fromDosTime(0x50CF5000);
            entry.data = reinterpret_cast<const uint8_t*>(data.data());
            entry.size = data.size();
            EXPECT_TRUE(writer.add(entry));
        }
        EXPECT_TRUE(writer.finish());
        return path;
    }

    TempDir temp;
    fs::path dir;
};

}  // namespace

TEST_F(ExtractCommand, ExtractsIntoTheDestinationAndTests) {
    std::string archive = make("a.ulk", {{"top.txt", "top"}, {"d/e/f.txt", "deep"}});
    Output x = ulk({"x", archive, "-C", (dir / "new/dest").string()});
    EXPECT_EQ(x.code, 0) << x.err;
    EXPECT_EQ(slurp(dir / "new/dest/d/e/f.txt"), "deep");
    EXPECT_NE(x.out.find("Extracting top.txt\n"), std::string::npos);
    EXPECT_EQ(x.err, "");

    EXPECT_NE(x.out.find("\nAll OK: 2 files, 7 bytes extracted\n"), std::string::npos) << x.out;

    Output t = ulk({"t", archive});
    EXPECT_EQ(t.code, 0);
    const std::string deep = fs::path("d/e/f.txt").make_preferred().string();
    EXPECT_EQ(t.out, "Testing top.txt\nTesting " + deep + "\nAll OK: 2 files, 7 bytes tested\n");

    // Quiet: the summary stays, the entry lines go.
    Output quiet = ulk({"t", "-q", archive});
    EXPECT_EQ(quiet.out, "All OK: 2 files, 7 bytes tested\n");
}

TEST_F(ExtractCommand, TestAndExtractAgreeOnDamage) {
    std::string archive = make("bad.ulk", {{"one.txt", std::string(500, 'x')}, {"two.txt", "ok"}});
    std::string content = slurp(archive);
    content[content.find(std::string(500, 'x')) + 10] = 'y';
    std::ofstream(archive, std::ios::binary) << content;

    Output x = ulk({"x", archive, "-C", (dir / "out").string()});
    Output t = ulk({"t", archive});
    EXPECT_EQ(x.code, 3);
    EXPECT_EQ(t.code, 3);
    EXPECT_EQ(x.err, "CRC failed in one.txt\n");
    EXPECT_EQ(t.err, x.err);
    EXPECT_EQ(t.out, "Testing one.txt\nTesting two.txt\n1 file, 2 bytes tested, 1 error\n");
    EXPECT_EQ(x.out, "Extracting one.txt\nExtracting two.txt\n1 file, 2 bytes extracted, 1 error\n");
    EXPECT_FALSE(fs::exists(dir / "out/one.txt"));
    EXPECT_EQ(slurp(dir / "out/two.txt"), "ok");
}

TEST_F(ExtractCommand, PasswordsWithoutATerminal) {
    std::string archive = make("enc.ulk", {{"s.txt", "secret data"}}, "right");
    Output good = ulk({"x", archive, "-p", "right", "-C", (dir / "ok").string()});
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(slurp(dir / "ok/s.txt"), "secret data");

    Output wrong = ulk({"x", archive, "-p", "wrong", "-C", (dir / "no").string()});
    EXPECT_EQ(wrong.code, 3);
    EXPECT_EQ(wrong.err, "CRC failed in the encrypted file s.txt (wrong password ?)\n");
    EXPECT_FALSE(fs::exists(dir / "no/s.txt"));

    // No -p and no terminal: no prompt, the entry is refused.
    Output none = ulk({"t", archive});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "Wrong password for s.txt\n");
}

TEST_F(ExtractCommand, OverwriteModes) {
    std::string archive = make("o.ulk", {{"f.txt", "archived"}});
    fs::create_directories(dir / "out");
    struct Case {
        const char* mode;
        const char* result;
        int code;  // a run that keeps every file has extracted nothing: a warning
    } cases[] = {{"never", "existing", 1}, {"ask", "existing", 1}, {"always", "archived", 0}};
    for (const auto& c : cases) {
        std::ofstream(dir / "out/f.txt") << "existing";
        fs::permissions(dir / "out/f.txt", fs::perms::owner_read);  // read-only is replaced too
        Output x = ulk({"x", archive, "-C", (dir / "out").string(), std::string("--overwrite=") + c.mode});
        EXPECT_EQ(x.code, c.code) << c.mode;
        EXPECT_EQ(x.err, "") << c.mode;
        EXPECT_EQ(slurp(dir / "out/f.txt"), c.result) << c.mode;
        if (c.code != 0) {
            EXPECT_EQ(x.out, "f.txt: skipped, exists\n0 files, 0 bytes extracted, 1 existing file kept\n") << c.mode;
        }
        fs::permissions(dir / "out/f.txt", fs::perms::owner_all);
    }
}

TEST_F(ExtractCommand, FilesThatAreNoArchiveAndMissingFilesAreReported) {
    std::ofstream(dir / "notes.txt") << "plain text, no archive in here";
    const std::string notes = (dir / "notes.txt").string();
    for (auto args : {std::vector<std::string>{"t"}, std::vector<std::string>{"x", "-C", (dir / "out").string()},
                      std::vector<std::string>{"l"}}) {
        args.push_back(notes);
        Output junk = ulk(args);
        EXPECT_EQ(junk.code, 2) << args[0];
        EXPECT_EQ(junk.err, notes + ": The archive is either in unknown format or damaged\n") << args[0];
    }
    EXPECT_FALSE(fs::exists(dir / "out"));  // nothing is created before the archive opens
    // The system's reason follows the name (its words differ between systems).
    const std::string absent = (dir / "absent.ulk").string();
    Output missing = ulk({"t", absent});
    EXPECT_EQ(missing.code, 6);
    EXPECT_EQ(missing.err.rfind("Cannot open " + absent + ": ", 0), 0u) << missing.err;
    EXPECT_GT(missing.err.size(), absent.size() + 15);
    Output folder = ulk({"l", dir.string()});
    EXPECT_EQ(folder.code, 6);
    EXPECT_EQ(folder.err.rfind("Cannot open " + dir.string() + ": ", 0), 0u) << folder.err;
}

TEST_F(ExtractCommand, UsageErrorsAreFatalAndHelpIsNot) {
    EXPECT_EQ(ulk({}).code, 2);
    EXPECT_EQ(ulk({"x"}).code, 2);
    EXPECT_EQ(ulk({"x", "a.ulk", "--overwrite=sometimes"}).code, 2);
    EXPECT_EQ(ulk({"--help"}).code, 0);
    EXPECT_EQ(ulk({"--version"}).code, 0);
}

// ulk a over an existing archive: the old one stays until the new one is
// complete, a failed run leaves neither a partial archive nor a temporary.
TEST_F(ExtractCommand, AddReplacesAnArchiveOnlyWhenComplete) {
    const fs::path archive = dir / "set.ulk";
    std::ofstream(archive, std::ios::binary) << "the previous archive";
    std::ofstream(dir / "small.txt") << "small";
    std::ofstream(dir / std::string(200, 'n')) << "a name too long for the volume";

    // The second entry's header does not fit a 256-byte volume: the run fails
    // after the first volume was written. The name stays short enough for a
    // full Windows path under MAX_PATH, so that ulk.exe can read the input.
    Output failed = ulk({"a", archive.string(), (dir / "small.txt").string(),
                         (dir / std::string(200, 'n')).string(), "--volume-size", "256", "-m", "store"});
    EXPECT_EQ(failed.code, 2) << failed.err;
    EXPECT_EQ(slurp(archive), "the previous archive");
    for (const auto& entry : fs::directory_iterator(dir))  // no volume and no temporary
        EXPECT_TRUE(entry.path() == archive || entry.path().filename().string().find("set") == std::string::npos)
            << entry.path();

    Output made = ulk({"a", archive.string(), (dir / "small.txt").string()});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(ulk({"t", archive.string()}).code, 0);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("__ulk_"), std::string::npos) << entry.path();
}

// Every non-zero exit comes with a line that says why. A security block that
// is no descriptor is a warning with its own line, counted as one; an
// encrypted comment without the password is no damage: the listing says how
// to show it and lists the entries.
TEST_F(ExtractCommand, WarningsAndLockedCommentsSayWhy) {
    const std::string descriptor = "no security descriptor";
    const std::string script = "Title=x\n";
    const std::string archive = (dir / "odd.ulk").string();
    {
        FileSink sink(archive, false, false);
        ArchiveWriterOptions options;
        ArchiveWriter writer(sink, options);
        ASSERT_TRUE(writer.begin());
        WriterEntry comment;
        comment.service = true;
        comment.name = "CMT";
        comment.hostSystem = 2;
        comment.attributes = 0;
        comment.extraFlags = 0x0004;  // encrypted
        comment.data = reinterpret_cast<const uint8_t*>(script.data());
        comment.size = script.size();
        ASSERT_TRUE(writer.add(comment));
        WriterEntry file;
        file.name = "f.txt";
        file.data = reinterpret_cast<const uint8_t*>("data");
        file.size = 4;
        ASSERT_TRUE(writer.add(file));
        WriterEntry security;
        security.service = true;
        security.name = "ACL";
        security.data = reinterpret_cast<const uint8_t*>(descriptor.data());
        security.size = descriptor.size();
        ASSERT_TRUE(writer.add(security));
        ASSERT_TRUE(writer.finish());
    }
    Output tested = ulk({"t", archive});
    EXPECT_EQ(tested.code, 1);
    EXPECT_NE(tested.err.find("The security data of f.txt is malformed"), std::string::npos) << tested.err;
    EXPECT_NE(tested.out.find("1 file, 4 bytes tested, 1 warning\n"), std::string::npos) << tested.out;

    Output listed = ulk({"l", archive});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.err.find("the archive comment is encrypted; give its password with -p"), std::string::npos)
        << listed.err;
    EXPECT_EQ(listed.err.find("corrupt"), std::string::npos) << listed.err;
    EXPECT_NE(listed.out.find("f.txt"), std::string::npos);
    EXPECT_EQ(listed.out.find("Comment:"), std::string::npos);
}
