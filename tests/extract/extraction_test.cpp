// Round trips through the container writer and the extraction engine, and the
// bad inputs the engine must survive: wrong passwords, damaged data, missing
// volumes, hostile names and destinations that cannot be written.
#include <gtest/gtest.h>

#include <ctime>
#include <iterator>

#include "crypt/key_cache.h"
#include "core/error_accounting.h"
#include "extract/extract_fixture.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "platform/charset.h"
#include "platform/fs_ops.h"

namespace {

// Copies the characters of text into a byte vector, with no terminator.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Deterministic text made of the letters 'a' to 'g': the same size and seed always give the same
// string, so a test can build its expected content again instead of keeping a copy.
std::string pattern(size_t size, unsigned seed) {
    std::string data(size, 0);
    // The seed is mixed first, so nearby seeds such as 1 and 2 start the generator far apart and
    // give different files.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        // Uses bits 16 and up of the linear congruential state, reduced mod 7, to pick one of
        // seven letters.
        c = char('a' + (x >> 16) % 7);
    }
    return data;
}

// Each test gets its own temporary folder; out() ends with a separator because RunSetup's
// destination must carry one.
class Extraction : public ::testing::Test {
protected:
    TempDir temp;
    std::string out() const { return temp / "out/"; }
    RunSetup intoOut() const {
        RunSetup setup;
        setup.destination = out();
        return setup;
    }
};

}  // namespace

// Covers a folder entry, a file two folders deep whose middle folder has no entry of its own, a
// 70000-byte file, a UTF-8 name, a read-only file and an empty one.
TEST_F(Extraction, FilesFoldersTimesAndAttributes) {
    std::string archive = temp / "plain.ulk";
    writeArchive(archive, {{"docs", "", true},
                           {"docs/readme.txt", "hello\n"},
                           {"docs/sub/deep.bin", pattern(70000, 1)},
                           {"caf\xC3\xA9 \xE6\x97\xA5.txt", "unicode"},
                           {"locked.txt", "ro", false, 0x21},
                           {"empty.txt", ""}});
    RunResult result = runExtract(archive, intoOut());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(result.hasLine("Extracting docs/readme.txt") || result.hasLine("Extracting docs\\readme.txt"));
    EXPECT_EQ(readFile(out() + "docs/readme.txt"), "hello\n");
    EXPECT_EQ(readFile(out() + "docs/sub/deep.bin"), pattern(70000, 1));
    EXPECT_EQ(readFile(out() + "caf\xC3\xA9 \xE6\x97\xA5.txt"), "unicode");
    EXPECT_TRUE(fs::exists(out() + "empty.txt"));
    EXPECT_EQ(fs::file_size(out() + "empty.txt"), 0u);

    // The time read back must be the DOS time writeArchive gives every entry, 2020-06-15 10:30.
    FoundEntry found;
    ASSERT_TRUE(findOne((out() + "docs/readme.txt").c_str(), nullptr, found));
    const TimeValue& local = found.modificationTime;
    EXPECT_EQ(local.year, 2020u);
    EXPECT_EQ(local.month, 6u);
    EXPECT_EQ(local.day, 15u);
    EXPECT_EQ(local.hour, 10u);
    EXPECT_EQ(local.minute, 30u);
    // The spec's attributes 0x21 are the archive bit plus read-only; only the read-only bit is
    // checked.
    EXPECT_EQ(getAttributes((out() + "locked.txt").c_str(), nullptr) & 0x01, 0x01u);  // read-only restored
}

// Each stored name either lands below out/ with its drive, share, leading separators and ".."
// parts dropped, or is refused as a device name, a stream name or a bare "..".
TEST_F(Extraction, HostileNamesStayInsideTheDestination) {
    struct Case {
        const char* stored;
        const char* expected;  // where it lands below out/, or nullptr when refused
    } cases[] = {
        {"..\\..\\x1.txt", "x1.txt"},
        {"C:\\x2.txt", "x2.txt"},
        {"\\\\server\\share\\x3.txt", "x3.txt"},
        {"/abs/x4.txt", "abs/x4.txt"},
        {"a\\..\\x5.txt", "x5.txt"},
        {"con", nullptr},
        {"dir\\NUL.txt", nullptr},
        {"x6.txt:stream", nullptr},
        {"..", nullptr},
    };
    std::vector<WriterEntry> entries;
    std::string data = "payload";
    for (const auto& c : cases) {
        WriterEntry entry;
        entry.name = c.stored;
        // The stored name bytes are taken straight from the hostile text.
        entry.rawName = bytes(c.stored);
        entry.data = reinterpret_cast<const uint8_t*>(data.data());
        entry.size = data.size();
        entries.push_back(entry);
    }
    std::string archive = temp / "hostile.ulk";
    // good.txt comes first, so it is extracted before any hostile entry is met.
    writeArchive(archive, {{"good.txt", "good"}}, {}, entries);
    fs::create_directories(temp.path / "out");
    RunResult result = runExtract(archive, intoOut());

    // Refused names give exit code 9 while the rest of the archive is still extracted.
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(readFile(out() + "good.txt"), "good");
    for (const auto& c : cases) {
        if (c.expected != nullptr) {
            EXPECT_EQ(readFile(out() + c.expected), "payload") << c.stored;
        }
    }
    EXPECT_TRUE(result.hasLine("Cannot create con"));
    EXPECT_TRUE(result.hasLine("Cannot create x6.txt:stream"));
    // Nothing beside or above the destination.
    for (const auto& entry : fs::directory_iterator(temp.path))
        EXPECT_TRUE(entry.path().filename() == "out" || entry.path().filename() == "hostile.ulk") << entry.path();
}

// One archive opened four ways: the right password, a wrong one, a password given at the prompt,
// and a declined prompt.
TEST_F(Extraction, EncryptedEntries) {
    ArchiveWriterOptions options;
    options.password = "secret";
    std::string archive = temp / "enc.ulk";
    writeArchive(archive, {{"a.txt", pattern(1000, 2)}, {"b.txt", "second"}}, options);

    RunSetup right = intoOut();
    right.password = "secret";
    RunResult good = runExtract(archive, right);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(readFile(out() + "a.txt"), pattern(1000, 2));
    fs::remove_all(temp.path / "out");

    RunSetup wrong = intoOut();
    wrong.password = "guess";
    RunResult bad = runExtract(archive, wrong);
    // A wrong password shows as a CRC failure with exit code 3, and neither file is left under its
    // name.
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_TRUE(bad.hasLine("CRC failed in the encrypted file a.txt (wrong password ?)"));
    EXPECT_FALSE(fs::exists(out() + "a.txt"));  // no damaged file under the real name
    EXPECT_FALSE(fs::exists(out() + "b.txt"));

    RunSetup asked = intoOut();
    // With no password in the options, the engine asks, and the recorded answer "secret" is given.
    asked.passwordAnswers = {"secret"};
    EXPECT_EQ(runExtract(archive, asked).exitCode, 0);
    EXPECT_EQ(readFile(out() + "b.txt"), "second");
    fs::remove_all(temp.path / "out");

    RunSetup cancelled = intoOut();
    // An empty answer declines the prompt.
    cancelled.passwordAnswers = {""};
    RunResult none = runExtract(archive, cancelled);
    EXPECT_TRUE(none.hasLine("Wrong password for a.txt"));
    EXPECT_EQ(none.exitCode, 255);  // the prompt declined: a user break, as a Cancel inside the data
    EXPECT_FALSE(fs::exists(out() + "a.txt"));
}

// With encrypted headers a password is needed before any name can be read, so declining ends the
// whole run through a fatal exit rather than failing one file.
TEST_F(Extraction, EncryptedHeaders) {
    ArchiveWriterOptions options;
    options.password = "pw";
    options.encryptHeaders = true;
    std::string archive = temp / "hidden.ulk";
    writeArchive(archive, {{"inner/secret.txt", "classified"}}, options);

    RunSetup setup = intoOut();
    setup.passwordAnswers = {"pw"};
    RunResult result = runExtract(archive, setup);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(out() + "inner/secret.txt"), "classified");

    RunSetup refused = intoOut();
    refused.passwordAnswers = {""};
    RunResult stopped = runExtract(archive, refused);
    EXPECT_TRUE(stopped.fatal);
    EXPECT_EQ(stopped.exitCode, 255);
}

// Both numbering schemes, each in its own temporary folder so volume names of one pass cannot meet
// the other's.
TEST_F(Extraction, VolumesInBothSchemesWithAnEntryOverThreeVolumes) {
    for (bool oldNumbering : {false, true}) {
        SCOPED_TRACE(oldNumbering ? "old numbering" : "new numbering");
        TempDir dir;
        ArchiveWriterOptions options;
        // 400-byte volumes with a 900-byte entry force big.bin across at least three volumes; the
        // ASSERT checks the writer did split it so.
        options.volumeSize = 400;
        options.oldNumbering = oldNumbering;
        std::string big = pattern(900, 3);
        auto volumes = writeArchive(dir / "set.ulk", {{"first.txt", "one"}, {"big.bin", big}, {"last.txt", "end"}},
                                    options);
        ASSERT_GE(volumes.size(), 3u);
        RunSetup setup;
        // The destination lies inside this pass's folder, not the fixture's.
        setup.destination = dir / "out/";
        RunResult result = runExtract(volumes[0], setup);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.errors.empty());
        EXPECT_EQ(readFile(dir / "out/big.bin"), big);
        EXPECT_EQ(readFile(dir / "out/last.txt"), "end");
        // Moving to the next volume is reported by its file name alone.
        std::string second = fs::path(volumes[1]).filename().string();
        EXPECT_TRUE(result.hasLine("Extracting from " + second));
    }
}

// The last volume is renamed away: the first run fails partway, the second is told the new path
// when it asks.
TEST_F(Extraction, MissingVolume) {
    ArchiveWriterOptions options;
    options.volumeSize = 400;
    std::string big = pattern(900, 4);
    auto volumes = writeArchive(temp / "set.ulk", {{"small.txt", "s"}, {"big.bin", big}}, options);
    ASSERT_GE(volumes.size(), 3u);
    std::string moved = temp / "elsewhere.ulk";
    fs::rename(volumes.back(), moved);

    RunResult missing = runExtract(volumes[0], intoOut());
    EXPECT_TRUE(missing.hasLine("The required volume is absent"));
    EXPECT_NE(missing.exitCode, 0);
    // small.txt lies wholly before the missing volume, so it is still written, while the
    // unfinished big.bin is not kept.
    EXPECT_EQ(readFile(out() + "small.txt"), "s");
    EXPECT_FALSE(fs::exists(out() + "big.bin"));

    // The user points at the file under its new name: reading goes on there.
    RunSetup pointed = intoOut();
    pointed.volumeAnswers = {moved};
    RunResult found = runExtract(volumes[0], pointed);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(readFile(out() + "big.bin"), big);
}

TEST_F(Extraction, DamagedAndTruncatedData) {
    std::string archive = temp / "damaged.ulk";
    writeArchive(archive, {{"a.txt", pattern(3000, 5)}, {"b.txt", "intact"}});
    std::string content = readFile(archive);
    // The ASSERT makes sure the data is found as plain bytes in the file before one of them is
    // damaged.
    size_t at = content.find(pattern(3000, 5));
    ASSERT_NE(at, std::string::npos);
    // Flipping bits of the byte 100 places into a.txt's data breaks its CRC while headers and
    // b.txt stay intact.
    content[at + 100] ^= 0x55;
    writeFile(archive, content);

    RunResult damaged = runExtract(archive, intoOut());
    EXPECT_EQ(damaged.exitCode, 3);
    EXPECT_TRUE(damaged.hasLine("CRC failed in a.txt"));
    EXPECT_FALSE(fs::exists(out() + "a.txt"));
    EXPECT_EQ(readFile(out() + "b.txt"), "intact");

    // The test command reports the same and writes nothing.
    fs::remove_all(temp.path / "out");
    RunSetup test = intoOut();
    test.mode = ExtractMode::Test;
    RunResult tested = runExtract(archive, test);
    EXPECT_EQ(tested.exitCode, 3);
    // Test mode must report exactly the same error lines as extraction did.
    EXPECT_EQ(tested.errors, damaged.errors);
    // Testing does not even create the destination folder.
    EXPECT_FALSE(fs::exists(temp.path / "out"));

    std::string cut = temp / "cut.ulk";
    writeArchive(cut, {{"whole.txt", "fine"}, {"tail.txt", pattern(5000, 6)}});
    std::string cutContent = readFile(cut);
    // Dropping the last 2000 bytes cuts into tail.txt's 5000 bytes of data or what follows it,
    // while whole.txt, stored before it, stays complete.
    writeFile(cut, cutContent.substr(0, cutContent.size() - 2000));
    RunResult truncated = runExtract(cut, intoOut());
    EXPECT_EQ(truncated.exitCode, 3);
    EXPECT_TRUE(truncated.hasLine("CRC failed in tail.txt"));
    EXPECT_EQ(readFile(out() + "whole.txt"), "fine");
    EXPECT_FALSE(fs::exists(out() + "tail.txt"));
}

// Data whose bytes match the CRC but end short of the size the header gives
// is damaged: written out, the file would be filled up to that size with
// zeros and pass as intact.
TEST_F(Extraction, DataShortOfItsDeclaredSizeFailsItsCheck) {
    const std::string data = "short data";
    WriterEntry entry;
    entry.name = "short.txt";
    entry.data = reinterpret_cast<const uint8_t*>(data.data());
    entry.size = data.size();
    // The header declares 5000 bytes though only the 10 bytes of data, whose CRC matches, are
    // stored.
    entry.unpackedLowOverride = 5000;
    std::string archive = temp / "short.ulk";
    writeArchive(archive, {{"fine.txt", "fine"}}, {}, {entry});
    // Both modes must reject the entry; in Extract mode the entry written before it must still be
    // extracted.
    for (ExtractMode mode : {ExtractMode::Extract, ExtractMode::Test}) {
        fs::remove_all(temp.path / "out");
        RunSetup setup = intoOut();
        setup.mode = mode;
        RunResult result = runExtract(archive, setup);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_TRUE(result.hasLine("CRC failed in short.txt"));
        EXPECT_FALSE(fs::exists(out() + "short.txt"));
        if (mode == ExtractMode::Extract) {
            EXPECT_EQ(readFile(out() + "fine.txt"), "fine");
        }
    }
}

// Mode 0 asks, and 'N' keeps, 'Y' overwrites and 'R' renames; mode 1 overwrites and mode 2 keeps,
// both without asking.
TEST_F(Extraction, ReplaceDecisions) {
    std::string archive = temp / "replace.ulk";
    writeArchive(archive, {{"dir/a.txt", "new"}});
    struct Case {
        int mode;
        std::vector<char> answers;
        const char* kept;     // content of dir/a.txt afterwards
        const char* renamed;  // file made by a rename, or nullptr
    } cases[] = {
        {0, {'N'}, "old", nullptr},
        {0, {'Y'}, "new", nullptr},
        {0, {'R'}, "old", "b.txt"},
        {1, {}, "new", nullptr},
        {2, {}, "old", nullptr},
    };
    for (const auto& c : cases) {
        fs::remove_all(temp.path / "out");
        fs::create_directories(temp.path / "out/dir");
        writeFile(out() + "dir/a.txt", "old");
        RunSetup setup = intoOut();
        setup.overwriteMode = c.mode;
        setup.overwriteAnswers = c.answers;
        // Only the rename case installs the renaming services, which answer the question with this
        // name.
        if (c.renamed != nullptr) setup.renameTo = c.renamed;
        RunResult result = runExtract(archive, setup);
        EXPECT_TRUE(result.errors.empty()) << c.mode;
        EXPECT_EQ(readFile(out() + "dir/a.txt"), c.kept) << c.mode;
        // A bare new name stays in the entry's folder.
        if (c.renamed != nullptr) {
            EXPECT_EQ(readFile(out() + "dir/" + c.renamed), "new");
        }
    }
}

// Both entries carry the temporary-file prefix, in different letter case; with nothing extracted
// the run ends with exit code 1.
TEST_F(Extraction, NothingExtractedAndUnwritableDestination) {
    std::string archive = temp / "tmp-only.ulk";
    writeArchive(archive, {{"__ulk_temp.txt", "x"}, {"d/__ULK_more", "y"}});
    EXPECT_EQ(runExtract(archive, intoOut()).exitCode, 1);

    std::string normal = temp / "normal.ulk";
    writeArchive(normal, {{"a.txt", "a"}});
    // A plain file stands where the destination's parent folder must go, so the destination cannot
    // be created: one error line and exit code 9.
    writeFile(temp / "blocker", "a file where a folder should be");
    RunSetup blocked;
    blocked.destination = temp / "blocker/out/";
    RunResult result = runExtract(normal, blocked);
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.errors.size(), 1u);
    EXPECT_TRUE(result.hasLine("Cannot create " + (temp / "blocker/out/a.txt")));

    // An archive that does not exist gives exit code 6 and a "Cannot open" line with its path.
    RunResult absent = runExtract(temp / "missing.ulk", intoOut());
    EXPECT_EQ(absent.exitCode, 6);
    EXPECT_TRUE(absent.hasLine("Cannot open " + (temp / "missing.ulk")));
}

// A replacing entry that fails leaves the user's file as it was and no
// temporary behind; one that succeeds replaces it. A new file that fails is
// removed as before.
TEST_F(Extraction, FailedReplaceKeepsTheOldFile) {
    const std::string big = pattern(900, 7);
    std::string damaged = temp / "damaged.ulk";
    writeArchive(damaged, {{"a.txt", big}});
    std::string content = readFile(damaged);
    // Damages one byte of the stored data, as in DamagedAndTruncatedData.
    content[content.find(big) + 100] ^= 0x55;
    writeFile(damaged, content);

    ArchiveWriterOptions locked;
    locked.password = "right";
    std::string encrypted = temp / "encrypted.ulk";
    writeArchive(encrypted, {{"a.txt", big}}, locked);

    ArchiveWriterOptions split;
    split.volumeSize = 400;
    auto volumes = writeArchive(temp / "set.ulk", {{"a.txt", big}}, split);
    ASSERT_GE(volumes.size(), 3u);
    // Deleting the last volume makes a.txt end in a missing volume.
    fs::remove(volumes.back());

    std::string good = temp / "good.ulk";
    writeArchive(good, {{"a.txt", big}});

    struct Case {
        const char* label;
        std::string archive;
        std::string password;
        bool replaced;
    } cases[] = {
        {"CRC error", damaged, "", false},
        {"wrong password", encrypted, "wrong", false},
        {"missing volume", volumes[0], "", false},
        {"complete", good, "", true},
    };
    for (const Case& c : cases) {
        // Each case runs over an existing user file and into an empty folder.
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (existing ? ", replacing" : ", new file"));
            fs::remove_all(temp.path / "out");
            fs::create_directories(temp.path / "out");
            if (existing) writeFile(out() + "a.txt", "the user's copy");
            RunSetup setup = intoOut();
            // Overwriting without a question leaves the data as the only cause of failure.
            setup.overwriteMode = OverwriteAlways;
            setup.password = c.password;
            runExtract(c.archive, setup);
            if (c.replaced)
                EXPECT_EQ(readFile(out() + "a.txt"), big);
            else if (existing)
                EXPECT_EQ(readFile(out() + "a.txt"), "the user's copy");
            else
                EXPECT_FALSE(fs::exists(out() + "a.txt"));
            // Exactly one entry when a file should be there and none otherwise, so no temporary
            // file is left behind.
            EXPECT_EQ(std::distance(fs::directory_iterator(temp.path / "out"), fs::directory_iterator{}),
                      existing || c.replaced ? 1 : 0);
        }
    }
}

// The temporary that a replacing entry is written to is created anew: links
// planted under the names it would take are skipped, never written through.
TEST_F(Extraction, ReplaceTemporaryIsNotWrittenThroughALink) {
    std::string archive = temp / "a.ulk";
    writeArchive(archive, {{"a.txt", "new content"}});
    fs::create_directories(temp.path / "out");
    writeFile(out() + "a.txt", "the user's copy");
    writeFile(temp / "victim", "outside the destination");
    std::error_code error;
    // A link outside the destination placed under the first temporary name tested here; without
    // link support the test is skipped.
    fs::create_symlink(temp / "victim", out() + "__ulk_0.tmp", error);
    if (error) GTEST_SKIP() << "no symbolic links on this system";
    // A dangling link: writing through it would create temp/absent.
    fs::create_symlink(temp / "absent", out() + "__ulk_1.tmp");
    RunSetup setup = intoOut();
    setup.overwriteMode = OverwriteAlways;
    EXPECT_EQ(runExtract(archive, setup).exitCode, 0);
    EXPECT_EQ(readFile(out() + "a.txt"), "new content");
    EXPECT_EQ(readFile(temp / "victim"), "outside the destination");
    EXPECT_FALSE(fs::exists(temp / "absent"));
    // Both planted links are left as they were.
    EXPECT_TRUE(fs::is_symlink(out() + "__ulk_0.tmp"));
    EXPECT_TRUE(fs::is_symlink(out() + "__ulk_1.tmp"));
}

// A crafted entry whose 8-bit name differs from its Unicode name: the name
// the file is created through is the one checked for links out of the
// destination, and a folder's times go to the folder that was created.
TEST_F(Extraction, WideNameIsTheOneChecked) {
    // Builds an entry whose stored name is the narrow bytes, a zero byte, and then the Unicode
    // name encoded against them, flagged by FileUnicodeName. The data goes into a function-local
    // static so its pointer outlives the call; each call overwrites it, so every entry is written
    // before the next call.
    auto crafted = [](const std::string& narrow, const std::u16string& wide, const std::string& data) {
        WriterEntry entry;
        std::vector<uint8_t> oem(narrow.begin(), narrow.end());
        std::vector<uint16_t> units(wide.begin(), wide.end());
        entry.rawName = oem;
        entry.rawName.push_back(0);
        for (uint8_t b : encodeUnicodeName(oem, units)) entry.rawName.push_back(b);
        entry.extraFlags = FileUnicodeName;
        entry.name = narrow;
        entry.mtime.fromDosTime(0x5A4F0000);  // 2025-02-15
        static std::string kept;
        kept = data;
        entry.data = reinterpret_cast<const uint8_t*>(kept.data());
        entry.size = kept.size();
        return entry;
    };
    fs::create_directories(temp.path / "out");
    // A name whose narrow form is refused: '?' on POSIX, a character outside
    // the ANSI code page on Windows, where '?' cannot be in a name at all.
    const bool windowsNames = fs::path::preferred_separator == '\\';
    WriterEntry folder = crafted("plain", windowsNames ? u"dir\u03A9x" : u"dir?x", "");
    folder.isDirectory = true;
    // A folder carries no data.
    folder.data = nullptr;
    folder.size = 0;
    std::string folders = temp / "folders.ulk";
    writeArchive(folders, {}, {}, {folder});
    RunResult made = runExtract(folders, intoOut());
    EXPECT_EQ(made.exitCode, 0);
    FileFinder finder;  // findOne takes no name with '?'
    // The mask "dir*" finds the created folder whatever form its name took.
    finder.setMask((out() + "dir*").c_str());
    FoundEntry found;
    ASSERT_TRUE(finder.next(found));
    EXPECT_EQ(found.modificationTime.year, 2025u);
    // The times must land on the folder made from the wide name, and nothing is made under the
    // narrow name.
    EXPECT_FALSE(fs::exists(out() + "plain"));

    fs::create_directories(temp.path / "outside");
    std::error_code error;
    // out/lnk leads outside the destination; without link support the test is skipped.
    fs::create_directory_symlink(temp.path / "outside", temp.path / "out/lnk", error);
    if (error) GTEST_SKIP() << "no symbolic links on this system";

    std::string archive = temp / "crafted.ulk";
    // The narrow name plain.txt is harmless, but the wide name leads through lnk, so it must be
    // checked and refused: exit code 9 and nothing outside.
    writeArchive(archive, {}, {}, {crafted("plain.txt", u"lnk/evil?.txt", "escaped")});
    RunResult result = runExtract(archive, intoOut());
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_TRUE(fs::is_empty(temp.path / "outside"));
}

// The key cache holds the passwords of a run and the keys made from them
// only while the run lasts.
TEST_F(Extraction, KeyCacheWipedWhenTheRunEnds) {
    ArchiveWriterOptions options;
    options.password = "pw";
    options.encryptHeaders = true;
    std::string archive = temp / "hidden.ulk";
    writeArchive(archive, {{"secret.txt", "classified"}}, options);
    RunSetup setup = intoOut();
    setup.passwordAnswers = {"pw"};
    ASSERT_EQ(runExtract(archive, setup).exitCode, 0);
    // After the run no derivation is kept and no cache slot is marked used.
    const KeyCacheSummary cache = keyCacheSummary();
    EXPECT_EQ(cache.derivations, 0u);
    for (bool used : cache.used) EXPECT_FALSE(used);
}

// The module opens itself by its wide path: from a folder whose name the ANSI
// code page cannot hold, the narrow path alone names nothing on Windows.
TEST_F(Extraction, ArchiveOpensThroughItsWideName) {
    std::string plain = temp / "plain.ulk";
    writeArchive(plain, {{"a.txt", "inside"}});
    const fs::path folder = temp.path / fs::path(u8"\u03A9-\u65E5\u672C");  // outside any ANSI code page
    fs::create_directories(folder);
    fs::create_directories(temp.path / "out");
    // The archive is copied under the folder whose name the ANSI code page cannot hold, and the
    // run is given that copy's path.
    fs::copy_file(plain, folder / "setup.exe");
    // The wide path by hand: the temporary folder is ASCII, the rest BMP units.
    const wchar_t separator = wchar_t(fs::path::preferred_separator);
    const std::string base = temp.path.string();
    std::vector<wchar_t> wide(base.begin(), base.end());
    for (const wchar_t* p = L"/\u03A9-\u65E5\u672C/setup.exe"; *p != 0; p++) wide.push_back(*p == L'/' ? separator : *p);
    wide.push_back(0);
    char narrow[1024];
    // The narrow form may lose characters the code page cannot hold; the run must still find the
    // file through the wide path.
    toNarrow(wide.data(), narrow, sizeof narrow);

    TestRun run;
    const fs::path before = fs::current_path();
    // No destination is given, so the files go to the current folder, which is set to out/ for the
    // run and restored after it.
    fs::current_path(temp.path / "out");
    runExtraction(narrow, wide.data());
    fs::current_path(before);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(readFile(out() + "a.txt"), "inside");
}
