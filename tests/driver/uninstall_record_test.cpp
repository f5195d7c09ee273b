// The uninstall record: written, read back, merged on an upgrade, and
// refused whole when a line is damaged or hostile.
#include "driver/uninstall_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes a record through its write method into a growing buffer and returns the bytes, so records
// can be compared as plain strings.
std::string text(const UninstallRecord& record) {
    GrowArray<char> out;
    record.write(out);
    return std::string(out.data(), out.size());
}

// The tab inside the name and the forward slash in bin/demo.exe are deliberate. kSample shows that
// write turns them into a space and a backslash.
void fillSample(UninstallRecord& record) {
    std::strcpy(record.app.id, "Zorvex.Demo");
    std::strcpy(record.app.name, "Demo\tApp");
    std::strcpy(record.app.version, "1.0");
    std::strcpy(record.root, "C:\\Program Files\\Demo");
    record.addFolder("bin");
    record.addFile("bin/demo.exe", 5120, 0x1a2b3c4d);
    record.addFile("readme.txt", 0, 0);
    record.addLink('P', "Demo\\Demo.lnk");
}

// The expected output of fillSample. The CRC is written as eight lowercase hex digits. The end
// line counts every line before it, the header included: here 10.
const char kSample[] =
    "ZorvexSFX-uninstall 1\n"
    "id\tZorvex.Demo\nname\tDemo App\nversion\t1.0\nroot\tC:\\Program Files\\Demo\nscope\tuser\n"
    "folder\tbin\nfile\t5120\t1a2b3c4d\tbin\\demo.exe\nfile\t0\t00000000\treadme.txt\nlink\tP\tDemo\\Demo.lnk\n"
    "end\t10\n";

}  // namespace

TEST(UninstallRecord, WrittenAndReadBack) {
    UninstallRecord record;
    fillSample(record);
    const std::string written = text(record);
    EXPECT_EQ(written, kSample);
    UninstallRecord read;
    RecordProblem problem;
    // The record read back must write the very same bytes.
    ASSERT_TRUE(parseRecord(written.data(), written.size(), read, problem)) << problem.line << problem.why;
    EXPECT_EQ(text(read), written);
    // CR LF line ends (an editor's save) read the same.
    std::string crlf;
    // Every LF is turned into CR LF.
    for (char c : written) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    UninstallRecord again;
    EXPECT_TRUE(parseRecord(crlf.data(), crlf.size(), again, problem));
}

// An upgrade's record keeps the older install's items it lacks; a path in
// another letter case is the same file, with the newer size and CRC.
TEST(UninstallRecord, MergeKeepsBothInstallsOnce) {
    // Carrying a saved value, older shows that merging keeps it, since newer never sets one.
    UninstallRecord older;
    fillSample(older);
    std::strcpy(older.savedValue, "C%%Program Files%Demo");
    older.addFile("old.dll", 7, 7);
    UninstallRecord newer;
    std::strcpy(newer.app.id, "Zorvex.Demo");
    std::strcpy(newer.app.version, "2.0");
    std::strcpy(newer.root, "C:\\Program Files\\Demo");
    newer.addFile("BIN\\Demo.exe", 6000, 0xdeadbeef);
    newer.addFile("new.dll", 9, 9);
    // The merge puts newer's items first, in their own order, then older's items that newer lacks.
    // "BIN\Demo.exe" matches bin/demo.exe, so only newer's 6000 and deadbeef are kept. No name
    // line appears, because newer has none. The end count becomes 12.
    newer.mergeOlder(older);
    const std::string merged = text(newer);
    EXPECT_EQ(merged,
              "ZorvexSFX-uninstall 1\nid\tZorvex.Demo\nversion\t2.0\nroot\tC:\\Program Files\\Demo\nscope\tuser\n"
              "saved\tC%%Program Files%Demo\n"
              "file\t6000\tdeadbeef\tBIN\\Demo.exe\nfile\t9\t00000009\tnew.dll\nfolder\tbin\n"
              "file\t0\t00000000\treadme.txt\nlink\tP\tDemo\\Demo.lnk\nfile\t7\t00000007\told.dll\nend\t12\n");
    // Many items: the lookup stays exact past its growth.
    UninstallRecord big;
    // Each of the 1000 names is added three times. The last add of f5 is i = 2005, and its size
    // replaces the earlier ones, so the count stays 1000.
    for (int i = 0; i < 3000; i++) big.addFile(("f" + std::to_string(i % 1000)).c_str(), unsigned(i), 0);
    EXPECT_EQ(big.count(), 1000u);
    EXPECT_EQ(big.item(5).size, 2005u);
}

// One line changed in the sample each: the record is refused whole.
TEST(UninstallRecord, HostileAndDamagedRecordsAreRefused) {
    struct Case {
        std::string line;  // replaces "file\t0\t00000000\treadme.txt"
        const char* why;
    } cases[] = {
        {"file\t0\t00000000\t..\\..\\Windows\\win.ini", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tbin\\..\\..\\x", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tC:\\Windows\\win.ini", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\t\\Windows\\win.ini", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\t/etc/passwd", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\t\\\\server\\share\\x", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tbin\\CON", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tnul.txt", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tLpt1 .log", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tCOM\xc2\xb9", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\treadme.txt:secret", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\t*.txt", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\t...", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tbin\\ .\\x", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tbin\\\\x", "a file is outside the destination or no plain name"},
        {"file\t0\t00000000\tx\x01y", "a file is outside the destination or no plain name"},
        {"folder\t..", "a folder is outside the destination or no plain name"},
        {"link\tP\t..\\..\\Desktop\\x.lnk", "a shortcut is no .lnk file below its folder"},
        {"link\tP\tDemo\\demo.exe", "a shortcut is no .lnk file below its folder"},
        {"link\tX\tDemo.lnk", "a shortcut line is malformed"},
        {"file\t-1\t00000000\treadme.txt", "a file line is malformed"},
        {"file\t99999999999999999999999\t00000000\treadme.txt", "a file line is malformed"},
        {"file\t0\t0000000g\treadme.txt", "a file line is malformed"},
        {"file\t0\treadme.txt", "a file line is malformed"},
        {"root\tC:\\", "the destination is not a plain absolute path"},
        {"root\tProgram Files\\Demo", "the destination is not a plain absolute path"},
        {"root\tC:\\Program Files\\..\\Windows", "the destination is not a plain absolute path"},
        {"saved\tSoftware\\Microsoft", "the remembered-path value is not a plain name"},
        {"scope\tsystem", "the scope is neither user nor machine"},
        {"id\tDemo\\..\\Other", "the id is not valid"},
        {"delete\t*", "a line of an unknown kind"},
        {std::string(5000, 'x'), "a line is too long or holds a NUL byte"},
    };
    const std::string good = kSample;
    const std::string target = "file\t0\t00000000\treadme.txt";
    for (const auto& c : cases) {
        std::string hostile = good;
        // Only the first occurrence of target is replaced. It is the readme line.
        hostile.replace(hostile.find(target), target.size(), c.line);
        UninstallRecord record;
        RecordProblem problem;
        EXPECT_FALSE(parseRecord(hostile.data(), hostile.size(), record, problem)) << c.line;
        EXPECT_STREQ(problem.why, c.why) << c.line;
        EXPECT_EQ(problem.line, 9) << c.line;
    }
    // Faults that concern the whole record. Only the reason is checked: a missing final newline,
    // no end line, lines after the end, header version 2, a removed link line that leaves 9 lines
    // against end 10, an embedded NUL, and empty input.
    struct Whole {
        std::string text;
        const char* why;
    } wholes[] = {
        {good.substr(0, good.size() - 1), "the last line is cut"},
        {good.substr(0, good.find("end\t")), "the record has no end line (it was cut)"},
        {good + "file\t1\t00000001\tx\n", "lines follow the end of the record"},
        {std::string("ZorvexSFX-uninstall 2\n") + good.substr(good.find('\n') + 1), "no uninstall record of this version"},
        {good.substr(0, good.find("link")) + good.substr(good.find("end")), "the record is cut or lines were added to it"},
        {std::string(good).replace(good.find("readme"), 1, std::string(1, '\0')), "a line is too long or holds a NUL byte"},
        {"", "the record has no end line (it was cut)"},
    };
    // These cases give no line number to check, so only the reason is compared.
    for (const auto& w : wholes) {
        UninstallRecord record;
        RecordProblem problem;
        EXPECT_FALSE(parseRecord(w.text.data(), w.text.size(), record, problem)) << w.why;
        EXPECT_STREQ(problem.why, w.why);
    }
}
