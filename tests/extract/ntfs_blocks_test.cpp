// Security descriptors and streams carried by the service blocks after a
// file: written by the writer, applied by the extraction through a recording
// NTFS layer (streams become files named "file:stream" beside the target, as
// under Wine), checked when testing, and passed over where the system has
// neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/error_accounting.h"
#include "extract/extract_fixture.h"
#include "extract/ntfs_test_data.h"
#include "extract/service_block.h"
#include "pack/ntfs_extras.h"
#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/ntfs_access.h"
#include "platform/paths.h"

namespace {

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Paths compared with both separators taken as one: the extraction uses the system's.
std::string unify(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
std::vector<std::string> unify(std::vector<std::string> paths) {
    for (auto& path : paths) path = unify(path);
    return paths;
}

struct RecordingNtfs : NtfsAccess {
    bool privilegeGrantable = false;
    bool refuseSecurity = false;
    std::vector<std::string> privileges;
    struct Applied {
        std::string name;
        uint32_t information;
        std::vector<uint8_t> descriptor;
    };
    std::vector<Applied> security;
    std::vector<std::string> streams;  // paths created
    struct Times {
        std::string name;
        uint64_t creation, access, write;
    };
    std::vector<Times> times;

    bool available() override { return true; }
    bool enablePrivilege(const char* privilege) override {
        privileges.push_back(privilege);
        return privilegeGrantable;
    }
    bool setSecurity(const char* name, const wchar_t*, uint32_t information, const uint8_t* descriptor,
                     size_t size) override {
        security.push_back({name, information, {descriptor, descriptor + size}});
        return !refuseSecurity;
    }
    bool createStream(File& stream, const char* path, const wchar_t* pathW) override {
        streams.push_back(path);
        return NtfsAccess::createStream(stream, path, pathW);
    }
    void restoreTimes(const char* name, const wchar_t*, uint64_t creation, uint64_t access, uint64_t write) override {
        times.push_back({name, creation, access, write});
    }
};

// One file of an archive and what follows it.
struct Item {
    Item(std::string name, std::string data, NtfsExtras extras = {}, std::vector<WriterEntry> raw = {},
         uint32_t attributes = 0x20)
        : name(std::move(name)), data(std::move(data)), extras(std::move(extras)), raw(std::move(raw)),
          attributes(attributes) {}
    std::string name;
    std::string data;
    NtfsExtras extras;
    std::vector<WriterEntry> raw;  // service blocks written as they are, after the extras
    uint32_t attributes = 0x20;
    bool damaged = false;          // a wrong data CRC
};

WriterEntry rawStream(const std::u16string& stored, const std::string& data) {
    WriterEntry entry;
    entry.name = "STM";
    entry.service = true;
    entry.attributes = 0;
    static std::deque<std::string> keep;  // the data outlives the entry's use
    keep.push_back(data);
    entry.data = reinterpret_cast<const uint8_t*>(keep.back().data());
    entry.size = data.size();
    for (char16_t unit : stored) {
        entry.serviceData.push_back(uint8_t(unit));
        entry.serviceData.push_back(uint8_t(unit >> 8));
    }
    return entry;
}

std::string writeItems(const std::string& path, const std::vector<Item>& items, ArchiveWriterOptions options = {}) {
    FileSink sink(path, false, false);
    ArchiveWriter writer(sink, options);
    EXPECT_TRUE(writer.begin());
    for (const Item& item : items) {
        WriterEntry entry;
        entry.name = item.name;
        entry.attributes = item.attributes;
        entry.mtime.fromDosTime((uint32_t(2020 - 1980) << 25) | (6u << 21) | (15u << 16));
        entry.data = reinterpret_cast<const uint8_t*>(item.data.data());
        entry.size = item.data.size();
        if (item.damaged) entry.dataCrcOverride = 0x12345678;
        EXPECT_TRUE(writer.add(entry));
        EXPECT_TRUE(addNtfsExtras(writer, item.extras));
        for (const WriterEntry& raw : item.raw) EXPECT_TRUE(writer.add(raw));
    }
    EXPECT_TRUE(writer.finish());
    return path;
}

NtfsExtras withStream(const std::u16string& name, const std::string& data) {
    NtfsExtras extras;
    extras.streams.push_back({name, bytes(data)});
    return extras;
}

NtfsExtras withSecurity() {
    NtfsExtras extras;
    extras.security = sampleDescriptor();
    return extras;
}

class NtfsBlocks : public ::testing::Test {
protected:
    NtfsBlocks() { setNtfsAccess(&ntfs); }
    ~NtfsBlocks() override { setNtfsAccess(nullptr); }
    RunResult extract(const std::string& archive, ExtractMode mode = ExtractMode::Extract,
                      bool restoreSecurity = true, const std::string& password = "") {
        // Every extraction starts from an empty destination.
        if (mode == ExtractMode::Extract) fs::remove_all(temp.path / "out");
        RunSetup setup;
        setup.destination = out();
        setup.mode = mode;
        setup.restoreSecurity = restoreSecurity;
        setup.password = password;
        return runExtract(archive, setup);
    }
    std::string out() const { return temp / "out/"; }
    // Entries in the destination folder (counted: Wine shows a "file:stream"
    // file of a Unix file system under a made-up short name).
    size_t outCount() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path / "out")) count++;
        return count;
    }
    bool outHas(const std::string& name) const { return fs::exists(fs::path(out() + name)); }

    TempDir temp;
    RecordingNtfs ntfs;
};

}  // namespace

TEST_F(NtfsBlocks, StreamsGoToTheFileTheyFollowAndLeaveItAsItWas) {
    std::string archive = writeItems(temp / "a.ulk", {{"a.txt", "main a", withStream(u"one", "first stream")},
                                                      {"locked.txt", "main b", withStream(u"two", ""), {}, 0x21}});
    RunResult result = extract(archive);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(ntfs.streams.size(), 2u);
    EXPECT_EQ(unify(ntfs.streams[0]), unify(out() + "a.txt:one"));
    EXPECT_EQ(readFile(out() + "a.txt"), "main a");
    EXPECT_EQ(readFile(out() + "a.txt:one"), "first stream");
    EXPECT_EQ(readFile(out() + "locked.txt:two"), "");
    // The read-only file took its stream and is read-only again; the times
    // found before the stream was written are put back.
    EXPECT_TRUE(getAttributes((out() + "locked.txt").c_str(), nullptr) & kAttrReadOnly);
    ASSERT_EQ(ntfs.times.size(), 2u);
    EXPECT_EQ(unify(ntfs.times[1].name), unify(out() + "locked.txt"));
    FoundEntry found;
    ASSERT_TRUE(findOne((out() + "locked.txt").c_str(), nullptr, found));
    EXPECT_EQ(ntfs.times[1].write, found.rawWrite);
    EXPECT_TRUE(ntfs.privileges.empty());  // streams need no privilege
}

TEST_F(NtfsBlocks, AOneLetterNameIsNotTakenForADrive) {
    // Relative to the current folder, "x:s" would name drive x.
    TempDir cwd;
    fs::path before = fs::current_path();
    fs::current_path(cwd.path);
    std::string archive = writeItems("a.ulk", {{"x", "data", withStream(u"s", "stream")}});
    RunSetup setup;
    RunResult result = runExtract(archive, setup);
    fs::current_path(before);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(ntfs.streams.size(), 1u);
    EXPECT_EQ(ntfs.streams[0], std::string(".") + kNativeSeparator + "x:s");
    const std::string stream = cwd.path.string() + kNativeSeparator + "x:s";
    EXPECT_EQ(readFile(stream), "stream");
    // Under Wine the stream is a file that a folder walk would take for "x:" (a
    // drive) followed by "s"; it goes by its full name first.
    fs::remove(fs::path(stream));
}

TEST_F(NtfsBlocks, SecurityTakesThePrivilegesItCanGet) {
    const std::vector<uint8_t> descriptor = sampleDescriptor();
    struct Case {
        bool grantable;
        uint32_t information;  // owner, group and access list; the system list only with the privilege
    };
    for (const Case c : {Case{false, 7}, Case{true, 15}}) {
        ntfs.privileges.clear();
        ntfs.security.clear();
        ntfs.privilegeGrantable = c.grantable;
        std::string archive =
            writeItems(temp / "s.ulk", {{"a.txt", "a", withSecurity()}, {"b.txt", "b", withSecurity()}});
        RunResult result = extract(archive);
        EXPECT_EQ(result.exitCode, 0);
        // Asked once per run, in this order, and nothing else.
        EXPECT_EQ(ntfs.privileges, (std::vector<std::string>{"SeSecurityPrivilege", "SeRestorePrivilege"}));
        ASSERT_EQ(ntfs.security.size(), 2u);
        EXPECT_EQ(unify(ntfs.security[0].name), unify(out() + "a.txt"));
        EXPECT_EQ(unify(ntfs.security[1].name), unify(out() + "b.txt"));
        EXPECT_EQ(ntfs.security[0].information, c.information);
        EXPECT_EQ(ntfs.security[0].descriptor, descriptor);
    }
}

TEST_F(NtfsBlocks, SecurityIsAppliedOnlyWhenAskedForAndWellFormed) {
    std::string archive = writeItems(temp / "s.ulk", {{"a.txt", "a", withSecurity()}});
    // Not asked for: the block is passed over, data unread.
    EXPECT_EQ(extract(archive, ExtractMode::Extract, false).exitCode, 0);
    EXPECT_TRUE(ntfs.security.empty());
    EXPECT_TRUE(ntfs.privileges.empty());

    // Refused by the system: a warning without a line.
    ntfs.refuseSecurity = true;
    RunResult refused = extract(archive);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.empty());
    EXPECT_EQ(ntfs.security.size(), 1u);

    // A malformed descriptor is never handed to the system: a warning too.
    ntfs.security.clear();
    ntfs.refuseSecurity = false;
    WriterEntry bad = rawStream(u"", "not a descriptor, not at all");
    bad.name = "ACL";
    bad.serviceData.clear();
    archive = writeItems(temp / "bad.ulk", {{"a.txt", "a", {}, {bad}}});
    EXPECT_EQ(extract(archive).exitCode, 1);
    EXPECT_TRUE(ntfs.security.empty());

    // A block claiming 4 GB is no descriptor: checked without being held in memory.
    bad.unpackedLowOverride = 0xFFFFFFF0u;
    archive = writeItems(temp / "huge.ulk", {{"a.txt", "a", {}, {bad}}});
    RunResult huge = extract(archive);
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_FALSE(huge.fatal);
    EXPECT_TRUE(ntfs.security.empty());
}

TEST_F(NtfsBlocks, BlocksAfterAFileThatFailedAreNotApplied) {
    Item broken{"a.txt", "a", withStream(u"alt", "stream")};
    broken.extras.security = sampleDescriptor();
    broken.damaged = true;
    std::string archive = writeItems(temp / "f.ulk", {broken, {"b.txt", "b", withStream(u"alt", "kept")}});
    RunResult result = extract(archive);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(ntfs.security.empty());
    EXPECT_EQ(unify(ntfs.streams), std::vector<std::string>{unify(out() + "b.txt:alt")});
    EXPECT_FALSE(outHas("a.txt"));
    EXPECT_EQ(readFile(out() + "b.txt:alt"), "kept");
    EXPECT_EQ(outCount(), 2u);
}

TEST_F(NtfsBlocks, HostileStreamNamesAreRefused) {
    // Each would reach another file, the main stream or a device.
    const std::u16string names[] = {u":..\\..\\evil", u"\\evil", u"..\\evil", u"::$DATA", u":x:$INDEX_ALLOCATION",
                                    u":CON", u":.", u"evil"};
    for (const std::u16string& name : names) {
        std::string archive = writeItems(temp / "h.ulk", {{"a.txt", "main", {}, {rawStream(name, "payload")}}});
        for (ExtractMode mode : {ExtractMode::Extract, ExtractMode::Test}) {
            RunResult result = extract(archive, mode);
            std::string shown(name.begin(), name.end());
            EXPECT_EQ(result.exitCode, 9) << shown;
            ASSERT_EQ(result.errors.size(), 1u) << shown;
            EXPECT_EQ(unify(result.errors[0]).rfind(unify("Cannot create " + out() + "a.txt"), 0), 0u)
                << result.errors[0];
        }
        EXPECT_TRUE(ntfs.streams.empty());
        EXPECT_EQ(readFile(out() + "a.txt"), "main");
        EXPECT_EQ(outCount(), 1u);
    }
    EXPECT_FALSE(fs::exists(temp.path / "evil"));
}

TEST_F(NtfsBlocks, DamagedOrOversizedStreamsAreNotKept) {
    WriterEntry damaged = rawStream(u":alt", "stream data");
    damaged.dataCrcOverride = 1;
    WriterEntry tooLong = rawStream(u":" + std::u16string(1100, u'n'), "x");
    std::string archive = writeItems(temp / "d.ulk", {{"a.txt", "main", {}, {damaged}}, {"b.txt", "b", {}, {tooLong}}});
    for (ExtractMode mode : {ExtractMode::Extract, ExtractMode::Test}) {
        RunResult result = extract(archive, mode);
        EXPECT_EQ(result.exitCode, 3) << int(mode);
    }
    // The damaged stream was created and then removed; the file itself stays.
    EXPECT_EQ(unify(ntfs.streams), std::vector<std::string>{unify(out() + "a.txt:alt")});
    EXPECT_FALSE(outHas("a.txt:alt"));
    EXPECT_EQ(outCount(), 2u);
    EXPECT_EQ(readFile(out() + "a.txt"), "main");
}

TEST_F(NtfsBlocks, TestingChecksWithoutApplying) {
    Item item{"a.txt", "a", withStream(u"alt", "stream")};
    item.extras.security = sampleDescriptor();
    std::string archive = writeItems(temp / "t.ulk", {item, {"dir/b.txt", "b", withStream(u"alt", "s")}});
    RunResult result = extract(archive, ExtractMode::Test);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(ntfs.streams.empty());
    EXPECT_TRUE(ntfs.security.empty());
    EXPECT_TRUE(ntfs.privileges.empty());
}

TEST_F(NtfsBlocks, EncryptedArchivesKeepStreamsPrivate) {
    ArchiveWriterOptions options;
    options.password = "secret";
    Item item{"a.txt", "a", withStream(u"alt", "private stream contents")};
    item.extras.security = sampleDescriptor();
    std::string archive = writeItems(temp / "e.ulk", {item}, options);
    EXPECT_EQ(readFile(archive).find("private stream"), std::string::npos);
    RunResult result = extract(archive, ExtractMode::Extract, true, "secret");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(out() + "a.txt:alt"), "private stream contents");
    ASSERT_EQ(ntfs.security.size(), 1u);
    EXPECT_EQ(ntfs.security[0].descriptor, sampleDescriptor());
}

TEST_F(NtfsBlocks, TheWriterRefusesWhatExtractionWould) {
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    ASSERT_TRUE(writer.begin());
    EXPECT_FALSE(addNtfsExtras(writer, withStream(u"..\\evil", "x")));
    EXPECT_FALSE(addNtfsExtras(writer, withStream(u"", "x")));
    NtfsExtras badSecurity;
    badSecurity.security = bytes("short");
    EXPECT_FALSE(addNtfsExtras(writer, badSecurity));
    EXPECT_TRUE(addNtfsExtras(writer, withStream(u"ok", "x")));
}

// The system's own layer: Windows (also under Wine) writes the stream and
// applies the descriptor; elsewhere the blocks are checked and passed over
// with one notice.
TEST_F(NtfsBlocks, TheSystemLayer) {
    setNtfsAccess(nullptr);
    Item item{"a.txt", "main", withStream(u"alt", "stream")};
    item.extras.security = sampleDescriptor();
    std::string archive = writeItems(temp / "sys.ulk", {item, {"b.txt", "b", withStream(u"alt", "s")}});
    RunResult result = extract(archive);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(readFile(out() + "a.txt"), "main");
    const bool notice = result.hasLine("Security data and streams are not restored on this system");
    if (ntfsAccess().available()) {
        EXPECT_FALSE(notice);
        EXPECT_EQ(readFile(out() + "a.txt:alt"), "stream");
        EXPECT_EQ(readFile(out() + "b.txt:alt"), "s");
    } else {
        EXPECT_TRUE(notice);
        int notices = 0;
        for (const auto& line : result.lines) notices += line.text.find("not restored") != std::string::npos;
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(outHas("a.txt:alt"));
        EXPECT_EQ(outCount(), 2u);
    }
}
