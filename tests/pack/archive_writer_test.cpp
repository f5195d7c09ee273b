// The container writer, checked by reading its archives back with the header
// reader and by looking at the bytes the format fixes.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

#include "archive/archive.h"
#include "archive/archive_files.h"
#include "crypt/key_cache.h"
#include "core/error_accounting.h"
#include "pack/archive_writer.h"
#include "pack/packed_source.h"
#include "platform/charset.h"
#include "support/expanding_compressor.h"
#include "support/recording_services.h"

namespace {

// Runs the writer's begin, add and finish in that order against an in-memory sink and returns one
// byte buffer per volume; a failing step is reported through EXPECT but the volumes written so far
// are still returned.
std::vector<Bytes> writeArchive(ArchiveWriterOptions options, const std::vector<WriterEntry>& entries) {
    MemorySink sink;
    ArchiveWriter writer(sink, std::move(options));
    EXPECT_TRUE(writer.begin());
    for (const WriterEntry& e : entries) EXPECT_TRUE(writer.add(e));
    EXPECT_TRUE(writer.finish());
    return sink.volumes;
}

// Builds a file entry whose data pointer refers to a copy kept in the static list for the rest of
// the test program; the list only grows. Every entry gets the same fixed DOS time, so archives
// built from the same entries come out alike.
WriterEntry fileEntry(const std::string& name, const std::string& data) {
    static std::list<std::string> keep;  // entries point at their data; a list never moves it
    keep.push_back(data);
    WriterEntry e;
    e.name = name;
    e.data = reinterpret_cast<const uint8_t*>(keep.back().data());
    e.size = keep.back().size();
    e.mtime.fromDosTime(0x52CF645C);
    return e;
}

// Copies the header's wide name up to its terminating 0, narrowing each unit to char16_t so tests
// can compare it with u"" literals.
std::u16string wideName(const FileHeader& h) {
    std::u16string s;
    for (const wchar_t* p = h.fileNameW; *p; p++) s += char16_t(*p);
    return s;
}

// Reads every file block of an archive with its data.
struct ReadEntry {
    // Fields are filled by readBack from one file header; data holds the packed bytes as stored,
    // not unpacked output, so it equals the content only for stored entries.
    std::string name;
    std::u16string nameW;
    uint16_t flags;
    uint32_t attributes;
    std::string data;
    uint32_t crc;
    uint64_t unpacked;
    // Copied from the header so the encryption test can derive the key for this entry.
    uint8_t salt[8];
    // Order is mtime, ctime, atime, archivingTime, as readBack fills it.
    TimeValue times[4];
};

// Writes the bytes to a temporary file and opens it with the given password. If the open fails,
// for example on a wrong password with encrypted headers, the result is empty. Otherwise it walks
// every file block, reading packedSize raw bytes after each header.
std::vector<ReadEntry> readBack(const Bytes& bytes, const char* password = "") {
    TempArchive file(bytes);
    Password given;
    given.assign(password);
    Archive archive(&given);
    std::vector<ReadEntry> out;
    if (!archive.openArchive(file.name(), nullptr)) return out;
    // findBlockOfType returns 0 once no further file block exists, which ends the walk.
    while (archive.findBlockOfType(BlockFile) != 0) {
        const FileHeader& h = archive.fileHeader;
        ReadEntry e{h.fileName, wideName(h), h.flags, h.hostAttributes, std::string(h.packedSize, '\0'),
                    h.dataCrc, h.unpackedSize, {}, {h.mtime, h.ctime, h.atime, h.archivingTime}};
        std::memcpy(e.salt, h.salt, 8);
        // Empty entries have no bytes to read.
        if (h.packedSize) archive.read(e.data.data(), h.packedSize);
        out.push_back(e);
        // Moves past any unread data so the next search starts at the following header.
        archive.skipToNextBlock();
    }
    return out;
}

TEST(ArchiveWriter, NamesDataAndFoldersRoundTrip) {
    TestRun run;
    WriterEntry folder;
    folder.name = "docs";
    folder.isDirectory = true;
    // Only this entry asks for the UTF-8 name form; the others use the writer's default.
    WriterEntry utf8 = fileEntry("docs/\u20AC.txt", "euro");
    utf8.nameForm = NameForm::Utf8;
    const auto volumes = writeArchive({}, {folder, fileEntry("docs/readme.txt", "hello"),
                                           fileEntry("\u65E5\u672C/\u0444\u0430\u0439\u043B.txt", "x"), utf8});
    ASSERT_EQ(volumes.size(), 1u);
    const auto entries = readBack(volumes[0]);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].flags & FileDirectory, FileDirectory);
    EXPECT_EQ(entries[0].attributes, 0x30u);
    // The writer stores the '/' given in the name as a backslash.
    EXPECT_EQ(entries[1].name, "docs\\readme.txt");
    EXPECT_EQ(entries[1].flags & FileUnicodeName, 0);  // plain names need no Unicode part
    EXPECT_EQ(entries[1].data, "hello");
    EXPECT_EQ(entries[1].crc, crc32Of("hello", 5));
    EXPECT_EQ(entries[2].nameW, u"\u65E5\u672C\\\u0444\u0430\u0439\u043B.txt");  // OEM name + encoded form
    EXPECT_EQ(entries[3].nameW, u"docs\\\u20AC.txt");                          // UTF-8 form
    EXPECT_TRUE(run.services.errorLines().empty());
}

// Each case builds the name field by hand: the OEM bytes with every unit above 127 replaced by
// '?', a 0 byte, then the encoder's output. That field goes into a minimal archive of marker, main
// header, one file block and end header, and the reader must decode the original units back.
TEST(ArchiveWriter, UnicodeEncoderRoundTripsThroughDecoder) {
    // Latin runs, one dominant high byte, and units of another block.
    const std::u16string names[] = {u"abc", u"\u0416\u0417x", u"report-\u4E2D\u6587-\u0416.txt", u"\u00E9t\u00E9"};
    for (const std::u16string& name : names) {
        std::vector<uint16_t> units(name.begin(), name.end());
        Bytes oem;
        for (char16_t c : name) oem.push_back(c < 128 ? uint8_t(c) : '?');
        Bytes field = oem + Bytes{0} + encodeUnicodeName(oem, units);
        TestRun run;
        // The immediately called lambda keeps the temporary file and archive scoped to the read;
        // its result is the decoded wide name, not a list of entries.
        const auto entries = [&] {
            TempArchive file(kMarker + mainHeader() + fileBlock(field, 0, 0x0200) + endHeader());
            Archive archive;
            EXPECT_TRUE(archive.openArchive(file.name(), nullptr));
            // The first block after the main header is the hand-built file block; a nonzero result
            // means its header was read.
            EXPECT_NE(archive.readBlockHeader(), 0u);
            return wideName(archive.fileHeader);
        }();
        EXPECT_EQ(entries, name);
    }
}

TEST(ArchiveWriter, ExtendedTimePrecisions) {
    struct Case {
        TimePrecision precision;
        // Each higher precision keeps one more byte of the 0x123456 remainder from the top: at
        // precision 1 only 0x12 survives, giving 0x120000, and at precision 3 the whole value
        // returns.
        uint32_t mtimeRemainder;  // expected after the round trip
        bool ctimeSet;
    };
    const Case cases[] = {
        {{0, -1, -1, -1}, 0, false},
        {{1, -1, -1, -1}, 0x120000, false},
        {{2, 3, -1, -1}, 0x123400, true},
        {{3, 0, 3, 3}, 0x123456, true},
    };
    for (const Case& c : cases) {
        TestRun run;
        WriterEntry e = fileEntry("t", "");
        e.mtime = TimeValue{2023, 5, 6, 7, 8, 9, 0x123456};  // odd second
        e.ctime = TimeValue{2001, 2, 3, 4, 5, 6, 0x0ABCDE};
        e.atime = TimeValue{2002, 2, 3, 4, 5, 7, 1};
        e.archivingTime = TimeValue{2003, 2, 3, 4, 5, 8, 2};
        e.precision = c.precision;
        const auto entries = readBack(writeArchive({}, {e})[0]);
        ASSERT_EQ(entries.size(), 1u);
        const TimeValue& m = entries[0].times[0];
        // The second must come back as 9 in every case, even at precision 0 where no remainder
        // survives.
        EXPECT_EQ(m.second, 9u);
        EXPECT_EQ(m.remainder, c.mtimeRemainder);
        // In these cases ctime is read back exactly when its precision is not -1.
        EXPECT_EQ(entries[0].times[1].isSet(), c.ctimeSet);
        if (c.ctimeSet) {
            EXPECT_EQ(entries[0].times[1].minute, 5u);
        }
        if (c.precision.atime == 3) {
            EXPECT_EQ(entries[0].times[2].second, 7u);
        }
        if (c.precision.archivingTime == 3) {
            EXPECT_EQ(entries[0].times[3].remainder, 2u);
        }
    }
}

TEST(ArchiveWriter, OddArchivesForTheReader) {
    TestRun run;
    // Sets the large-size flag on an entry small enough not to need it; the reader must still
    // accept it.
    WriterEntry large = fileEntry("large", "abc");
    large.largeSizes = true;
    WriterEntry unknownSize = fileEntry("unknown", "");
    // With the low unpacked field all ones the reader takes the size as unknown and reports
    // 0x7FFFFFFF00000000, as checked below.
    unknownSize.unpackedLowOverride = 0xFFFFFFFF;
    WriterEntry damaged = fileEntry("damaged", "d");
    // The entry's header check is written wrong: the reader still yields the entry and its data
    // but records one error line and exit code 1.
    damaged.corruptCheck = true;
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    ASSERT_TRUE(writer.begin());
    ASSERT_TRUE(writer.add(large));
    // A raw block of type 0x77 whose 32-bit size field says 100, followed by those 100 bytes; the
    // reader must step over it, so only three file entries come back.
    ASSERT_TRUE(writer.addRawBlock(0x77, 0x8000, le32(100), Bytes(100, 0xAA)));
    ASSERT_TRUE(writer.add(unknownSize));
    ASSERT_TRUE(writer.add(damaged));
    ASSERT_TRUE(writer.finish());
    const auto entries = readBack(sink.volumes[0]);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0].flags & FileLargeSizes, 0);
    EXPECT_EQ(entries[0].data, "abc");
    EXPECT_EQ(entries[1].unpacked, 0x7FFFFFFF00000000ull);
    EXPECT_EQ(entries[2].data, "d");
    EXPECT_EQ(run.services.errorLines(), std::vector<std::string>{"The file \"damaged\" header is corrupt"});
    EXPECT_EQ(exitCode(), 1);
}

TEST(ArchiveWriter, CommentPrefixAndSolid) {
    TestRun run;
    ArchiveWriterOptions options;
    // 3000 bytes before the marker; the archive is opened under an .exe name, and the reader must
    // report that offset.
    options.prefix = Bytes(3000, 'M');
    options.comment = {'S', 'e', 't', 'u', 'p', '=', 'x'};
    options.solid = true;
    const auto volumes = writeArchive(options, {fileEntry("a", "1"), fileEntry("b", "2")});
    TempArchive file(volumes[0], ".exe");
    Archive archive;
    ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
    EXPECT_EQ(archive.archiveOffset, 3000);
    EXPECT_TRUE(archive.hasComment);
    EXPECT_TRUE(archive.solid);
    // The comment is written as a stored service block named CMT whose CRC covers the comment
    // text.
    ASSERT_NE(archive.findServiceBlock("CMT"), 0u);
    const FileHeader& cmt = archive.serviceHeader;
    EXPECT_EQ(cmt.method, MethodStored);
    EXPECT_EQ(cmt.dataCrc, crc32Of(options.comment.data(), options.comment.size()));
    Bytes text(cmt.packedSize);
    archive.read(text.data(), text.size());
    EXPECT_EQ(text, options.comment);
    const auto entries = readBack(volumes[0]);
    ASSERT_EQ(entries.size(), 2u);
    // In a solid archive the first entry has no predecessor, so only the second carries the solid
    // flag.
    EXPECT_EQ(entries[0].flags & FileSolid, 0);
    EXPECT_NE(entries[1].flags & FileSolid, 0);
}

// Run once with each numbering scheme. The 1000-byte patterned entry cannot fit in 300-byte
// volumes, so it is split into parts, and joining the parts in volume order must rebuild it
// exactly.
TEST(ArchiveWriter, VolumesSplitEntries) {
    for (bool oldNumbering : {false, true}) {
        TestRun run;
        std::string data(1000, '\0');
        for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7);
        ArchiveWriterOptions options;
        options.volumeSize = 300;
        options.oldNumbering = oldNumbering;
        const auto volumes = writeArchive(options, {fileEntry("small", "s"), fileEntry("big", data)});
        // 1000 bytes of data plus headers in volumes of at most 300 bytes need at least four
        // volumes.
        ASSERT_GE(volumes.size(), 4u);
        std::string joined;
        for (size_t v = 0; v < volumes.size(); v++) {
            EXPECT_LE(volumes[v].size(), 300u);
            TempArchive file(volumes[v]);
            Archive archive;
            ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
            EXPECT_TRUE(archive.volume);
            EXPECT_EQ((archive.mainHeader.flags & MainNewNumbering) != 0, !oldNumbering);
            while (archive.readBlockHeader() != 0) {
                if (archive.currentBlockType == BlockEnd) {
                    // Every volume but the last must announce that another volume follows.
                    EXPECT_EQ((archive.endHeader.flags & EndNextVolume) != 0, v + 1 < volumes.size());
                    break;
                }
                const FileHeader& h = archive.fileHeader;
                if (std::strcmp(h.fileName, "big") == 0) {
                    std::string part(h.packedSize, '\0');
                    archive.read(part.data(), part.size());
                    const bool last = (h.flags & FileSplitAfter) == 0;
                    // Every part but the first is marked as continuing from a previous volume.
                    EXPECT_EQ((h.flags & FileSplitBefore) != 0, !joined.empty());
                    // A part that continues carries the CRC of its packed bytes.
                    EXPECT_EQ(h.dataCrc, last ? crc32Of(data.data(), data.size()) : crc32Of(part.data(), part.size()));
                    joined += part;
                }
                archive.skipToNextBlock();
            }
        }
        EXPECT_EQ(joined, data);
    }
}

// Large-size fields: what the writer decides for an entry whose sizes are
// known, and for a streamed one from the size found before reading.
TEST(ArchiveWriter, LargeSizeFieldsDecision) {
    struct Case {
        uint64_t unpacked, packed;
        bool needed;
    } cases[] = {
        {0, 0, false},
        {0xFFFFFFFEu, 0xFFFFFFFFu, false},  // both still fit the low fields
        {0xFFFFFFFFu, 16, true},            // without the fields it reads as "not known"
        {0x100000000ull, 16, true},
        {16, 0x100000000ull, true},         // data that codes larger than its input
    };
    // A size of exactly 0xFFFFFFFF needs the large fields even though it fits 32 bits, because
    // that value reads as not known.
    for (const Case& c : cases)
        EXPECT_EQ(largeSizesNeeded(c.unpacked, c.packed), c.needed) << std::hex << c.unpacked << " " << c.packed;
    // For a streamed entry the threshold lies between these values: 0xF0000000 is 256 MiB under
    // 2^32 and already takes the large fields.
    EXPECT_FALSE(largeSizesExpected(0xEFFFFFFFu));
    EXPECT_TRUE(largeSizesExpected(0xF0000000u));
    EXPECT_TRUE(largeSizesExpected(0x100000000ull));
}

// One set of rules for both ways in: entries written whole and the same
// entries streamed a chunk at a time give the same volumes, byte for byte,
// with splits, the solid flag and the room kept for end blocks.
TEST(ArchiveWriter, WholeAndStreamedEntriesGiveTheSameBytes) {
    // Just over one chunk, so the streamed path has to handle this entry in two chunks.
    std::string big(kStreamChunk + 300000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 131 + (i >> 11));
    const std::vector<WriterEntry> entries = {fileEntry("first", "small"), fileEntry("big", big),
                                              fileEntry("last", std::string(70000, 'x'))};
    for (bool solid : {false, true}) {
        ArchiveWriterOptions options;
        options.volumeSize = 1500000;
        options.solid = solid;
        const auto whole = writeArchive(options, entries);
        MemorySink sink;
        ArchiveWriter writer(sink, options);
        ASSERT_TRUE(writer.begin());
        for (const WriterEntry& e : entries) {
            MemoryReader reader(e.data, e.size);
            // No compressor is given, so both paths store; solidContinues is asked again before
            // each entry.
            CompressingSource source(reader, nullptr, writer.solidContinues(), !solid, e.size);
            ASSERT_TRUE(writer.addStream(e, e.size, source)) << e.name;
        }
        ASSERT_TRUE(writer.finish());
        // The byte comparison is only meaningful if entries were split across volumes.
        EXPECT_GE(whole.size(), 4u);
        EXPECT_TRUE(sink.volumes == whole) << "solid " << solid;
    }
}

TEST(ArchiveWriter, VolumeFileNames) {
    struct Case {
        const char* name;
        unsigned index;
        bool old;
        const char* expected;
    };
    // With new numbering every name gets a part number, but only the first keeps its own
    // extension. With old numbering the first name is unchanged, the next 100 use .u00 to .u99,
    // and index 101 moves to .v00.
    const Case cases[] = {
        {"out/a.ulk", 0, false, "out/a.part1.ulk"},   {"a.ulk", 9, false, "a.part10.ulk"},
        {"setup.exe", 0, false, "setup.part1.exe"},   {"setup.exe", 1, false, "setup.part2.ulk"},
        {"noext", 0, false, "noext.part1.ulk"},       {"a.ulk", 0, true, "a.ulk"},
        {"a.ulk", 1, true, "a.u00"},                  {"setup.exe", 100, true, "setup.u99"},
        {"a.ulk", 101, true, "a.v00"},
    };
    for (const Case& c : cases) EXPECT_EQ(volumeFileName(c.name, c.index, c.old), c.expected) << c.name << c.index;
}

TEST(ArchiveWriter, EncryptedDataAndHeaders) {
    TestRun run;
    ArchiveWriterOptions options;
    options.password = "secret";
    options.encryptHeaders = true;
    const auto volumes = writeArchive(options, {fileEntry("a.txt", "attack at dawn"), fileEntry("b.txt", "")});
    const Bytes& bytes = volumes[0];
    // Marker and main header in the clear, then salt + encrypted headers.
    EXPECT_EQ(bytes.size() % 8, 4u);  // 20 + (8 + 16k) per header + 16k of data
    char password[128] = "secret";
    const auto entries = readBack(bytes, password);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_NE(entries[0].flags & FileEncrypted, 0);
    // The 14-byte text is padded to one 16-byte block.
    ASSERT_EQ(entries[0].data.size(), 16u);
    AesDecryptor decryptor;
    setupKey(decryptor, "secret", entries[0].salt, false, false);
    std::string plain = entries[0].data;
    decryptor.decryptInPlace(reinterpret_cast<uint8_t*>(plain.data()), 16);
    // Only the 14 text bytes are compared; the rest of the block is padding.
    EXPECT_EQ(plain.substr(0, 14), "attack at dawn");
    EXPECT_TRUE(run.services.errorLines().empty());

    {  // a wrong password: the first encrypted header fails its check
        TestRun wrong;
        char bad[128] = "wrong";
        // With encrypted headers a wrong password makes the open fail, so nothing is read back.
        EXPECT_TRUE(readBack(bytes, bad).empty());
        // rfind with position 0 tests whether the first error line starts with that text.
        EXPECT_EQ(wrong.services.errorLines().front().rfind("CRC failed in the encrypted file", 0), 0u);
        EXPECT_EQ(exitCode(), 3);
    }
    {  // no password: asked for; an empty answer ends the run with 255
        TestRun ask;
        ask.services.passwords = {""};
        // The inner catch checks the exit code and rethrows, so EXPECT_THROW still sees the
        // ProcessExit.
        EXPECT_THROW(
            {
                try {
                    readBack(bytes);
                } catch (const ProcessExit& e) {
                    EXPECT_EQ(e.code, 255);
                    throw;
                }
            },
            ProcessExit);
    }
    {  // no password: the answer is used
        TestRun ask;
        ask.services.passwords = {"secret"};
        EXPECT_EQ(readBack(bytes).size(), 2u);
        // The answer is asked for once and then reused for every encrypted header.
        EXPECT_EQ(ask.services.passwordQuestions, 1);
    }
}

}  // namespace

// The expanding compressor makes one byte more than its input. Outside a solid run each entry
// falls back to storing, so packed equals unpacked; inside one the coded form is kept with the
// extra byte.
TEST(ArchiveWriter, DataThatDoesNotShrinkIsStoredOutsideSolidRuns) {
    TestRun run;
    ExpandingCompressor expanding;
    for (bool solid : {false, true}) {
        ArchiveWriterOptions options;
        options.compressor = &expanding;
        options.solid = solid;
        const auto volumes = writeArchive(options, {fileEntry("a.bin", "abc"), fileEntry("b.bin", "defg")});
        TempArchive file(volumes[0]);
        Archive archive;
        ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
        for (const char* name : {"a.bin", "b.bin"}) {
            ASSERT_NE(archive.findBlockOfType(BlockFile), 0u);
            EXPECT_STREQ(archive.fileHeader.fileName, name);
            // In a solid run the next entry depends on the coded one, so it stays coded.
            EXPECT_EQ(archive.fileHeader.method, solid ? 0x33 : MethodStored) << name;
            EXPECT_EQ(archive.fileHeader.packedSize, archive.fileHeader.unpackedSize + (solid ? 1 : 0)) << name;
            archive.skipToNextBlock();
        }
    }
}
