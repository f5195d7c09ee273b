// The wholeness check against hand-built archives cut at every length, with
// bytes appended, in volumes, with an appended code signature after an
// executable prefix, and with sizes that do not fit.
#include <gtest/gtest.h>

#include "archive/archive_files.h"
#include "archive/whole_archive.h"
#include "core/error_accounting.h"
#include "support/recording_services.h"

namespace {

// Marker, main header, a stored file of 5 bytes, a service block of 3 bytes,
// another file of 4 bytes and the end block.
Bytes smallArchive(uint16_t mainFlags = 0, bool withEnd = true) {
    Bytes archive = kMarker + mainHeader(mainFlags) + fileBlock({'a'}, 5) + Bytes{'h', 'e', 'l', 'l', 'o'} +
                    fileBlock({'C', 'M', 'T'}, 3, 0, {}, 0x7A) + Bytes{1, 2, 3} + fileBlock({'b'}, 4) +
                    Bytes{'d', 'a', 't', 'a'};
    return withEnd ? archive + endHeader() : archive;
}

// A Windows executable's headers, just enough to name a certificate table
// at the given offset and size in its security directory entry; 256 bytes.
Bytes executablePrefix(uint32_t signatureOffset, uint32_t signatureSize, bool wide = false) {
    Bytes prefix(256, 0);
    prefix[0] = 'M';
    prefix[1] = 'Z';
    prefix[0x3C] = 64;
    prefix[64] = 'P';
    prefix[65] = 'E';
    const size_t optional = 64 + 24;
    prefix[optional] = 0x0B;
    prefix[optional + 1] = wide ? 0x02 : 0x01;
    const size_t count = optional + (wide ? 108 : 92);
    prefix[count] = 16;
    const Bytes entry = le32(signatureOffset) + le32(signatureSize);
    std::copy(entry.begin(), entry.end(), prefix.begin() + count + 4 + 4 * 8);
    return prefix;
}

Wholeness check(const Bytes& bytes) {
    TempArchive file(bytes);
    return checkArchiveWhole(file.name(), nullptr);
}

}  // namespace

// Every cut of the archive is found, whatever block or field it lands in;
// before the main header's head there is no archive to judge.
TEST(WholeArchive, EveryCutIsIncomplete) {
    TestRun run;
    const Bytes whole = smallArchive();
    EXPECT_EQ(check(whole), Wholeness::Whole);
    const size_t mainHead = kMarker.size() + 7;
    for (size_t cut = 1; cut < whole.size(); cut++) {
        const Bytes part(whole.begin(), whole.begin() + cut);
        EXPECT_EQ(check(part), cut < mainHead ? Wholeness::Unknown : Wholeness::Incomplete) << "cut at " << cut;
    }
    EXPECT_EQ(run.services.lines.size(), 0u);
    EXPECT_EQ(exitCode(), 0);
}

TEST(WholeArchive, WhatMayFollowTheEndBlock) {
    TestRun run;
    const Bytes archive = smallArchive();
    const Bytes certificate(40, 0x30);
    // The archive after an executable prefix, then the signature, aligned.
    auto signedInstaller = [&](size_t padding, bool wide = false, int sizeError = 0) {
        const size_t offset = 256 + archive.size() + padding;
        return executablePrefix(uint32_t(offset), uint32_t(certificate.size() + sizeError), wide) + archive +
               Bytes(padding, 0) + certificate;
    };
    Bytes signedCut = signedInstaller(0);
    signedCut.pop_back();
    struct Case {
        const char* what;
        Bytes bytes;
        Wholeness expected;
    } cases[] = {
        {"one byte of junk", archive + Bytes{0}, Wholeness::Incomplete},
        {"a second archive", archive + archive, Wholeness::Incomplete},
        {"executable prefix, no signature", executablePrefix(0, 0) + archive, Wholeness::Whole},
        {"executable prefix, junk", executablePrefix(0, 0) + archive + certificate, Wholeness::Incomplete},
        {"signature", signedInstaller(0), Wholeness::Whole},
        {"signature after padding", signedInstaller(7), Wholeness::Whole},
        {"64-bit image", signedInstaller(3, true), Wholeness::Whole},
        {"signature after too much", signedInstaller(8), Wholeness::Incomplete},
        {"signature short of the end", signedInstaller(0, false, -1), Wholeness::Incomplete},
        {"signature past the end", signedInstaller(0, false, 1), Wholeness::Incomplete},
        {"signature cut", signedCut, Wholeness::Incomplete},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.bytes), c.expected) << c.what;
}

TEST(WholeArchive, VolumesAndSizes) {
    TestRun run;
    const Bytes volume = smallArchive(0x0001, false);
    // A block of an unknown type announcing 10 bytes of data.
    const Bytes unknown = makeHeader(0x77, 0x8000, le32(10));
    // A file block with large sizes: 5 bytes plus 2^32 more.
    const Bytes large = fileBlock({'x'}, 5, 0x0100, le32(1) + le32(0));
    struct Case {
        const char* what;
        Bytes bytes;
        Wholeness expected;
    } cases[] = {
        {"volume without end block", volume, Wholeness::Whole},
        {"volume with end block", smallArchive(0x0001), Wholeness::Whole},
        {"volume cut in data", Bytes(volume.begin(), volume.end() - 1), Wholeness::Incomplete},
        {"single archive without end block", smallArchive(0, false), Wholeness::Incomplete},
        {"data size flag", kMarker + mainHeader() + unknown + Bytes(10, 0) + endHeader(), Wholeness::Whole},
        {"data size flag, data cut", kMarker + mainHeader() + unknown + Bytes(9, 0), Wholeness::Incomplete},
        {"large sizes beyond the file", kMarker + mainHeader() + large + Bytes(5, 0) + endHeader(),
         Wholeness::Incomplete},
        {"header size below 7", kMarker + mainHeader() + makeHeader(0x74, 0, {}, 3) + endHeader(),
         Wholeness::Incomplete},
        {"file block shorter than its sizes", kMarker + mainHeader() + makeHeader(0x74, 0, le32(0)) + endHeader(),
         Wholeness::Incomplete},
        {"encrypted headers", kMarker + mainHeader(0x0080) + Bytes(24, 0), Wholeness::Unknown},
        {"encrypted headers, too short", kMarker + mainHeader(0x0080) + Bytes(23, 0), Wholeness::Incomplete},
        {"no marker", Bytes(100, 'x'), Wholeness::Unknown},
        {"no main header after the marker", kMarker + endHeader(), Wholeness::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.bytes), c.expected) << c.what;
    EXPECT_EQ(checkArchiveWhole("/no/such/archive.ulk", nullptr), Wholeness::Unknown);
}
