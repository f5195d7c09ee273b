// The header reader against archives built by hand from the block format, and
// against damaged and hostile headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "archive/archive.h"
#include "archive/archive_files.h"
#include "core/error_accounting.h"
#include "support/recording_services.h"

namespace {

// Marker, main header (no flags, size 13), one stored file "dir/abc.txt" with
// the 5 bytes "hello", and the end block; every byte spelled out.
const Bytes kSmallArchive = {
    0x55, 0x6C, 0x6B, 0x21, 0x1A, 0x07, 0x00,                    // marker
    0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00,                    // main: check, type, flags 0, size 13
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          //   reserved word and long
    0x5C, 0xBC, 0x74, 0x00, 0x00, 0x2B, 0x00,                    // file: check, type, flags 0, size 43
    0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,              //   packed 5, unpacked 5
    0x02, 0x86, 0xA6, 0x10, 0x36,                                //   host 2, CRC-32 of "hello"
    0x5C, 0x64, 0xCF, 0x52,                                      //   DOS time 2021-06-15 12:34:56
    0x1D, 0x30, 0x0B, 0x00, 0x20, 0x00, 0x00, 0x00,              //   version 29, stored, name 11, attr 0x20
    0x64, 0x69, 0x72, 0x2F, 0x61, 0x62, 0x63, 0x2E, 0x74, 0x78, 0x74,  // "dir/abc.txt"
    0x68, 0x65, 0x6C, 0x6C, 0x6F,                                // data "hello"
    0x04, 0xB0, 0x7B, 0x00, 0x00, 0x07, 0x00,                    // end block
};

TEST(HeaderReader, ReadsHandBuiltArchive) {
    TestRun run;
    TempArchive file(kSmallArchive);
    Archive archive;
    ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
    EXPECT_EQ(archive.archiveOffset, 0);
    EXPECT_FALSE(archive.hasComment);

    ASSERT_EQ(archive.readBlockHeader(), 43u);
    const FileHeader& h = archive.fileHeader;
    EXPECT_EQ(archive.currentBlockType, BlockFile);
    EXPECT_STREQ(h.fileName, "dir\\abc.txt");
    EXPECT_EQ(h.fileNameW[0], 0);
    EXPECT_EQ(h.packedSize, 5u);
    EXPECT_EQ(h.unpackedSize, 5u);
    EXPECT_EQ(h.dataCrc, 0x3610A686u);
    EXPECT_EQ(h.method, 0x30);
    EXPECT_EQ(h.unpackVersion, 29);
    EXPECT_EQ(h.mtime.year, 2021u);
    EXPECT_EQ(h.mtime.month, 6u);
    EXPECT_EQ(h.mtime.day, 15u);
    EXPECT_EQ(h.mtime.hour, 12u);
    EXPECT_EQ(h.mtime.minute, 34u);
    EXPECT_EQ(h.mtime.second, 56u);
    EXPECT_FALSE(h.ctime.isSet());
    EXPECT_EQ(archive.blockOffset, 20);
    EXPECT_EQ(archive.nextBlockOffset, 20 + 43 + 5);
    char data[5];
    ASSERT_EQ(archive.read(data, 5), 5);  // the position is where the data starts
    EXPECT_EQ(std::memcmp(data, "hello", 5), 0);

    archive.skipToNextBlock();
    ASSERT_EQ(archive.readBlockHeader(), 7u);
    EXPECT_EQ(archive.currentBlockType, BlockEnd);
    archive.skipToNextBlock();
    EXPECT_EQ(archive.readBlockHeader(), 0u);  // the normal end: no message
    EXPECT_TRUE(run.services.errorLines().empty());
    EXPECT_EQ(exitCode(), 0);
    EXPECT_FALSE(archive.headerDamaged);
}

TEST(HeaderReader, DecodesExtendedTime) {
    TestRun run;
    const Bytes block = {
        0x91, 0xD5, 0x74, 0x00, 0x10, 0x2B, 0x00,                    // file, flags 0x1000, size 43
        0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x86, 0xA6, 0x10, 0x36,
        0x5C, 0x64, 0xCF, 0x52, 0x1D, 0x30, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x61,  // name "a"
        0x00, 0xF9,                    // flag word 0xF900: mtime 8|4|3, ctime 8|1
        0x56, 0x34, 0x12,              // mtime remainder 0x123456, second + 1
        0x83, 0x18, 0x22, 0x50,        // ctime DOS 2020-01-02 03:04:06
        0x7F,                          // ctime remainder 0x7F0000 (upper byte only)
    };
    TempArchive file(kMarker + mainHeader() + block + Bytes(5, 'x') + endHeader());
    Archive archive;
    ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
    ASSERT_NE(archive.readBlockHeader(), 0u);
    const FileHeader& h = archive.fileHeader;
    EXPECT_EQ(h.mtime.second, 57u);
    EXPECT_EQ(h.mtime.remainder, 0x123456u);
    EXPECT_EQ(h.ctime.year, 2020u);
    EXPECT_EQ(h.ctime.hour, 3u);
    EXPECT_EQ(h.ctime.second, 6u);
    EXPECT_EQ(h.ctime.remainder, 0x7F0000u);
    EXPECT_FALSE(h.atime.isSet());
    EXPECT_FALSE(h.archivingTime.isSet());
    EXPECT_FALSE(archive.headerDamaged);
}

TEST(HeaderReader, DecodesUnicodeNameForms) {
    struct Case {
        const char* label;
        Bytes field;
        std::u16string expected;
        bool flagKept;
    };
    const Case cases[] = {
        {"run copies abc", {0x61, 0x62, 0x63, 0x00, 0x04, 0xC0, 0x01}, u"abc", true},
        {"high byte op", {0x3F, 0x00, 0x04, 0x40, 0x16}, u"\u0416", true},
        {"no encoded data", {0x61, 0x00}, u"", false},
        {"utf-8 form", {0x64, 0x2F, 0xD0, 0x96, 0xE2, 0x82, 0xAC}, u"d\\\u0416\u20AC", true},
        {"utf-8 cut short", {0x61, 0xD0}, u"a", true},
    };
    for (const Case& c : cases) {
        TestRun run;
        TempArchive file(kMarker + mainHeader() + fileBlock(c.field, 0, 0x0200) + endHeader());
        Archive archive;
        ASSERT_TRUE(archive.openArchive(file.name(), nullptr)) << c.label;
        ASSERT_NE(archive.readBlockHeader(), 0u) << c.label;
        std::u16string got;
        for (const wchar_t* p = archive.fileHeader.fileNameW; *p; p++) got += char16_t(*p);
        EXPECT_EQ(got, c.expected) << c.label;
        EXPECT_EQ((archive.fileHeader.flags & 0x0200) != 0, c.flagKept) << c.label;
    }
}

// Name fields at and past the 4095 kept bytes, with no NUL among them: the
// kept bytes are the UTF-8 form, the rest is stepped over, and the extended
// time after the field is read from its place.
TEST(HeaderReader, LongNameFields) {
    for (size_t length : {size_t(4095), size_t(4096), size_t(4097)}) {
        TestRun run;
        Bytes field(length, 'n');
        if (length == 4097) field[4095] = 0;  // a NUL only in the part stepped over
        const Bytes extendedTime = {0x00, 0xC0};  // flag word 0xC000: mtime + 1 second
        TempArchive file(kMarker + mainHeader() + fileBlock(field, 0, 0x0200 | 0x1000, extendedTime) + endHeader());
        Archive archive;
        ASSERT_TRUE(archive.openArchive(file.name(), nullptr)) << length;
        ASSERT_NE(archive.readBlockHeader(), 0u) << length;
        const FileHeader& h = archive.fileHeader;
        EXPECT_EQ(std::strlen(h.fileName), 1022u) << length;  // the UTF-8 form keeps 1022 units
        size_t units = 0;
        while (h.fileNameW[units] == L'n') units++;
        EXPECT_EQ(units, 1022u) << length;
        EXPECT_EQ(h.fileNameW[units], 0) << length;
        EXPECT_NE(h.flags & 0x0200, 0) << length;
        EXPECT_EQ(h.mtime.second, 57u) << length;  // the extended time's "+1 second" was read
        EXPECT_FALSE(archive.headerDamaged) << length;
        EXPECT_TRUE(run.services.errorLines().empty()) << length;
    }
}

TEST(HeaderReader, FindsMarkerAfterPrefix) {
    struct Case {
        size_t prefix;
        bool found;
    };
    // The window covers offsets 7 .. 524,278: the marker must end within it.
    const Case cases[] = {{3, false}, {7, true}, {1000, true}, {524272, true}, {524273, false}};
    const Bytes archiveBytes = kMarker + mainHeader() + endHeader();
    for (const Case& c : cases) {
        TestRun run;
        TempArchive file(Bytes(c.prefix, 'M') + archiveBytes);
        Archive archive;
        EXPECT_EQ(archive.openArchive(file.name(), nullptr), c.found) << c.prefix;
        if (c.found) EXPECT_EQ(archive.archiveOffset, int64_t(c.prefix));
        else EXPECT_EQ(run.services.errorLines(), std::vector<std::string>{"The archive is either in unknown format or damaged"});
        EXPECT_EQ(exitCode(), 0);
    }
    // Two archives in the window: the first marker wins.
    TestRun run;
    TempArchive file(Bytes(100, 'M') + archiveBytes + Bytes(50, 'N') + archiveBytes);
    Archive archive;
    ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
    EXPECT_EQ(archive.archiveOffset, 100);
}

// Damaged and hostile headers: each gives the driver's message and exit code.
TEST(HeaderReader, DamagedHeaders) {
    struct Case {
        const char* label;
        Bytes blocks;  // after marker and main header
        std::vector<std::string> messages;
        int code;
        int blocksRead;  // readBlockHeader results that are not 0 before the 0
    };
    const Bytes name = {'f'};
    const Bytes shortBlock = fileBlock(name, 0);
    Bytes headerTooShort = makeHeader(0x74, 0, {}, 5);
    Bytes nameBeyondHeader = fileBlock({'f'}, 0);
    nameBeyondHeader[26] = 200;  // name length 200 in a 33-byte header
    nameBeyondHeader = makeHeader(0x74, 0, Bytes(nameBeyondHeader.begin() + 7, nameBeyondHeader.end()));
    Bytes hugeSize = makeHeader(0x74, 0x0100,
                                le32(0xFFFFFFFF) + le32(1) + Bytes{2} + le32(0) + le32(0) + Bytes{29, 0x30} + le16(1) +
                                    le32(0x20) + le32(0xFFFFFFFF) + le32(0) + Bytes{'f'});
    Bytes badFileCheck = fileBlock(name, 0);
    badFileCheck[0] ^= 1;
    Bytes badServiceCheck = fileBlock({'C', 'M', 'T'}, 0, 0, {}, 0x7A);
    badServiceCheck[0] ^= 1;
    Bytes largeWithoutRoom = makeHeader(0x74, 0x0100, le32(0) + le32(0) + Bytes{2} + le32(0) + le32(0) + Bytes{29, 0x30} + le16(0) + le32(0x20));
    const Case cases[] = {
        {"truncated data", fileBlock(name, 100) + Bytes(10, 'x'), {"Unexpected end of archive"}, 1, 1},
        {"head cut off", Bytes{0x12, 0x34, 0x74}, {"Unexpected end of archive"}, 1, 0},
        {"header cut off", Bytes(shortBlock.begin(), shortBlock.end() - 3), {"Unexpected end of archive"}, 1, 0},
        {"headerSize below 7", headerTooShort, {"The file \"???\" header is corrupt"}, 3, 0},
        {"name past headerSize", nameBeyondHeader, {"The file \"???\" header is corrupt"}, 3, 0},
        {"large fields past headerSize", largeWithoutRoom, {"The file \"???\" header is corrupt"}, 3, 0},
        {"size overflows position", hugeSize, {"The file \"???\" header is corrupt"}, 3, 0},
        {"file check", badFileCheck + endHeader(), {"The file \"f\" header is corrupt"}, 1, 2},
        {"service check", badServiceCheck + endHeader(), {"The file \"CMT- ???\" header is corrupt"}, 1, 2},
        {"data-size block skipped", makeHeader(0x77, 0x8000, le32(100)) + Bytes(100, 'z') + endHeader(), {}, 0, 2},
        {"data-size field missing", makeHeader(0x77, 0x8000, {}), {"The file \"???\" header is corrupt"}, 3, 0},
    };
    for (const Case& c : cases) {
        TestRun run;
        TempArchive file(kMarker + mainHeader() + c.blocks);
        Archive archive;
        ASSERT_TRUE(archive.openArchive(file.name(), nullptr)) << c.label;
        run.services.lines.clear();  // the comment pre-scan has seen the first block already
        int read = 0;
        for (int i = 0; i < 10 && archive.readBlockHeader() != 0; i++, read++) archive.skipToNextBlock();
        EXPECT_EQ(read, c.blocksRead) << c.label;
        EXPECT_EQ(run.services.errorLines(), c.messages) << c.label;
        EXPECT_EQ(exitCode(), c.code) << c.label;
    }
}

// The main header (broken, tolerated broken, with the older comment, an
// unknown encryption version), a file too short for the marker and a first
// block of unknown size: one archive a row, opened as the module opens it (or
// tolerating a broken main header), with its messages, its code and what can
// be read after it.
TEST(HeaderReader, MainHeaderCases) {
    Bytes brokenMain = mainHeader();
    brokenMain[0] ^= 1;
    const Bytes stored = fileBlock({'f'}, 0);
    Bytes body(stored.begin() + 7, stored.end());
    std::fill(body.begin() + 4, body.begin() + 8, 0xFF);  // unpackedLow 0xFFFFFFFF without the large flag
    const Bytes unknownSize = makeHeader(0x74, 0, body);
    const std::vector<std::string> notAnArchive = {"The archive is either in unknown format or damaged"};
    struct Case {
        const char* label;
        Bytes file;
        bool enableBroken;  // opened and identified tolerating a broken main header
        bool opens;
        std::vector<std::string> messages;
        int code;
        std::function<void(Archive&)> then;  // more checks on an archive that opened
    };
    const Case cases[] = {
        {"broken main header", kMarker + brokenMain + endHeader(), false, false,
         {"The archive header is corrupt", notAnArchive[0]}, 0, {}},
        {"broken main header tolerated", kMarker + brokenMain + endHeader(), true, true,
         {"The archive header is corrupt"}, 0, {}},
        {"old comment inside the main header", kMarker + makeHeader(0x73, 0x0002, {0, 0, 0, 0, 0, 0}, 40) +
             Bytes(27, 0xEE) + endHeader(), false, true, {}, 0,
         [](Archive& archive) {
             // 13 bytes checked, the next block at marker + 7 + 40
             EXPECT_TRUE(archive.hasComment);
             EXPECT_EQ(archive.tell(), 7 + 40);
             ASSERT_NE(archive.readBlockHeader(), 0u);
             EXPECT_EQ(archive.currentBlockType, BlockEnd);
         }},
        {"encryption version above 36", kMarker + makeHeader(0x73, 0x0200, {0, 0, 0, 0, 0, 0, 37}) + endHeader(),
         false, false, notAnArchive, 1, {}},
        {"shorter than the marker", Bytes{0x55, 0x6C}, false, false, notAnArchive, 0, {}},
        {"unpacked size unknown", kMarker + mainHeader() + unknownSize + endHeader(), false, true, {}, 0,
         [](Archive& archive) {
             ASSERT_NE(archive.readBlockHeader(), 0u);
             EXPECT_EQ(archive.fileHeader.unpackedSize, 0x7FFFFFFF00000000ull);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestRun run;
        TempArchive file(c.file);
        Archive archive;
        const bool opened = c.enableBroken ? archive.open(file.name(), nullptr) && archive.identifyArchive(true)
                                           : archive.openArchive(file.name(), nullptr);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(archive.isOpen(), c.opens);
        EXPECT_EQ(run.services.errorLines(), c.messages);
        EXPECT_EQ(exitCode(), c.code);
        if (opened && c.then) c.then(archive);
    }
}

TEST(HeaderReader, CommentPreScanAndServiceSearch) {
    TestRun run;
    TempArchive file(kMarker + mainHeader() + fileBlock({'C', 'M', 'T'}, 3, 0, {}, 0x7A) + Bytes{'a', 'b', 'c'} +
                     fileBlock({'f'}, 0) + fileBlock({'A', 'C', 'L'}, 0, 0, {1, 2}, 0x7A) + endHeader());
    Archive archive;
    ASSERT_TRUE(archive.openArchive(file.name(), nullptr));
    EXPECT_TRUE(archive.hasComment);
    const int64_t first = archive.tell();
    EXPECT_EQ(first, 20);  // the pre-scan left the position alone

    EXPECT_EQ(archive.findServiceBlock("cmt"), 0u);  // case-sensitive
    archive.seek(first);
    ASSERT_NE(archive.findServiceBlock("ACL"), 0u);
    ASSERT_EQ(archive.serviceHeader.serviceData.size(), 2u);
    EXPECT_EQ(archive.serviceHeader.serviceData[1], 2);
    archive.seek(first);
    ASSERT_NE(archive.findBlockOfType(BlockFile), 0u);
    EXPECT_STREQ(archive.fileHeader.fileName, "f");
    EXPECT_EQ(archive.findBlockOfType(0x77), 0u);
}

}  // namespace
