#include "core/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/user_services.h"
#include "driver/message_file.h"
#include "support/temp_dir.h"

namespace {

const std::string kMarker = std::string("**") + "*messages***";

std::string keyOf(char kind, const char* context, const char* text) {
    char key[9];
    messageKey(kind, context, text, key);
    return key;
}

// A table loaded from a file image: prefix bytes, then the block text.
struct LoadedTable {
    MessageTable table;
    explicit LoadedTable(const std::string& image) {
        loadMessageBlockFromBytes(table, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    }
    ~LoadedTable() { releaseMessageTable(table); }
    std::string text(const char* source, const char* context = nullptr, char kind = kStringTableText) const {
        char out[kMaxTranslation + 1];
        translate(table, out, sizeof out, source, context, kind);
        return out;
    }
};

std::string block(const std::string& entries) { return kMarker + "\r\n" + entries; }

}  // namespace

// The dialog examples of the key's description. The string-table example
// given beside them (516eecd2 for "Error") is not the CRC-32 of "sError";
// the rule the dialog examples confirm is what counts.
TEST(MessageKey, Vectors) {
    EXPECT_EQ(keyOf(kDialogText, "STARTDLG", "Install"), "077e53df");
    EXPECT_EQ(keyOf(kDialogText, "STARTDLG", ""), "3478d231");
    EXPECT_EQ(keyOf(kDialogText, "LTR", "LTR"), "50a17ae8");
    EXPECT_EQ(keyOf(kStringTableText, nullptr, "Error"), "664abaa4");
}

TEST(MessageTable, TranslatesFromBlock) {
    const std::string error = keyOf(kStringTableText, nullptr, "Error");
    const std::string install = keyOf(kDialogText, "STARTDLG", "Install");
    struct Case {
        const char* label;
        std::string entries;
        std::string expected;
    } cases[] = {
        {"plain", error + "=\"Fehler\"\r\n", "Fehler"},
        {"LF and CR line ends", "\n\r" + error + "=\"Fehler\"\r", "Fehler"},
        {"escaped quote runs to the last quote", error + "=\"say \\\"hi\\\"\" trailing\n", "say \"hi\""},
        {"escaped line break stays in the text", error + "=\"one\\ntwo\\r\\tx\\\\\\q\"\n", "one\ntwo\r\tx\\\\q"},
        {"first of two entries wins", error + "=\"first\"\n" + error + "=\"second\"\n", "first"},
        {"other key", install + "=\"Installieren\"\n", "Error"},
        {"uppercase key never matches", std::string(error).replace(0, 8, "664ABAA4") + "=\"x\"\n", "Error"},
        {"no quote after the key", error + "=Fehler\n", "Error"},
        {"no closing quote", error + "=\"Fehler\n", "Error"},
        {"key not at line start", " " + error + "=\"Fehler\"\n", "Error"},
        {"ends at NUL", std::string("\0", 1) + error + "=\"Fehler\"\n", "Error"},
        {"empty translation", error + "=\"\"\n", ""},
        {"cut at 255", error + "=\"" + std::string(300, 'x') + "\"\n", std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        LoadedTable loaded(block(c.entries));
        ASSERT_NE(loaded.table.blockText, nullptr) << c.label;
        EXPECT_EQ(loaded.text("Error"), c.expected) << c.label;
        EXPECT_EQ(loaded.text("Install", "STARTDLG", kDialogText),
                  c.label == std::string("other key") ? "Installieren" : "Install")
            << c.label;
    }
}

TEST(MessageTable, TranslatesInPlaceAndBounded) {
    LoadedTable loaded(block(keyOf(kStringTableText, nullptr, "Error") + "=\"Fehlermeldung\"\n"));
    char buffer[64] = "Error";
    translate(loaded.table, buffer, sizeof buffer, buffer, nullptr, kStringTableText);
    EXPECT_STREQ(buffer, "Fehlermeldung");
    char small[6];
    translate(loaded.table, small, sizeof small, "Error", nullptr, kStringTableText);
    EXPECT_STREQ(small, "Fehle");
    translate(loaded.table, small, sizeof small, "untranslated", nullptr, kStringTableText);
    EXPECT_STREQ(small, "untra");
    MessageTable empty;
    translate(empty, buffer, sizeof buffer, "Error", nullptr, kStringTableText);
    EXPECT_STREQ(buffer, "Error");
}

TEST(MessageTable, DirectionAndScale) {
    const std::string rtl = keyOf(kDialogText, "LTR", "LTR") + "=\"RTL\"\n";
    const std::string scale = keyOf(kDialogText, "STARTDLG", "");
    struct Case {
        std::string entries;
        bool rightToLeft;
        int x, y;
    } cases[] = {
        {"", false, 100, 100},
        {rtl, true, 100, 100},
        {keyOf(kDialogText, "LTR", "LTR") + "=\"RTL \"\n", false, 100, 100},
        {scale + "=\"150*100\"\n", false, 150, 100},
        {scale + "=\"120*110 wide\"\n", false, 120, 110},
        {scale + "=\"150\"\n", false, 100, 100},
        {scale + "=\"*x\"\n", false, 50, 50},
        {scale + "=\"0*0\"\n", false, 50, 50},
        {scale + "=\"1000*400\"\n", false, 400, 400},
        {scale + "=\"99999999999*7\"\n", false, 400, 50},
    };
    for (const Case& c : cases) {
        LoadedTable loaded(block(c.entries));
        EXPECT_EQ(loaded.table.rightToLeft, c.rightToLeft) << c.entries;
        DialogScale s = dialogScale(loaded.table, "STARTDLG");
        EXPECT_EQ(s.x, c.x) << c.entries;
        EXPECT_EQ(s.y, c.y) << c.entries;
        EXPECT_EQ(dialogScale(loaded.table, "LICENSEDLG").x, 100);
    }
}

TEST(MessageBlockSearch, FindsOnlyBeforeTheArchive) {
    const std::string archive = std::string("Ul") + "k!\x1a\x07" + std::string(1, '\0');
    auto at = [](const std::string& image) {
        return findMessageBlock(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    };
    const std::string tail(32, 'z');
    EXPECT_EQ(at(std::string(100, 'm') + kMarker + tail), 100);
    EXPECT_EQ(at(std::string(100, 'm') + archive + kMarker + tail), -1);
    EXPECT_EQ(at(std::string(5000, 'm') + tail), -1);
    // Only the first 13 characters are compared.
    EXPECT_EQ(at(std::string("**") + "*messages**X" + tail), 0);
    EXPECT_EQ(at(std::string("**") + "*messagesX*" + tail), -1);
    // Reads of 8,192 bytes overlap by 16: a marker starting in the last 15
    // bytes of a read is found in the next.
    for (size_t offset : {8176u, 8180u, 8191u, 2 * 8176u + 3})
        EXPECT_EQ(at(std::string(offset, 'm') + kMarker + tail), static_cast<int64_t>(offset)) << offset;
    // 64 reads reach up to position 523,264 and no further.
    EXPECT_EQ(at(std::string(523264, 'm') + kMarker + tail), 523264);
    EXPECT_EQ(at(std::string(523265, 'm') + kMarker + tail), -1);
    // Too short for one full examination.
    EXPECT_EQ(at(kMarker), -1);
}

TEST(MessageBlockSearch, BlockEndsAtTheArchiveAnd64KiB) {
    const std::string key = keyOf(kStringTableText, nullptr, "Error");
    // Without a terminator the block would run into the archive.
    LoadedTable overlapping(block(key + "=\"Fehler\"" + std::string("Ul") + "k!\x1a\x07" + "\"\n"));
    EXPECT_EQ(overlapping.text("Error"), "Fehler");
    // An entry past 64 KiB from the marker is not part of the block.
    const std::string filler = "# " + std::string(65536, '-') + "\n";
    LoadedTable far(block(filler + key + "=\"Fehler\"\n"));
    EXPECT_EQ(far.text("Error"), "Error");
    EXPECT_LE(far.table.blockSize, 65536);
}

TEST(MessageBlock, LoadsFromFileBesideTheModule) {
    TempDir dir;
    const std::string key = keyOf(kStringTableText, nullptr, "Error");
    {
        std::ofstream out(dir / "module.exe", std::ios::binary);
        out << std::string(3000, 'M') << block(key + "=\"Fehler\"\n") << std::string(1, '\0') << "tail";
        std::ofstream other(dir / "other.bin", std::ios::binary);
        other << block(key + "=\"Autre\"\n");
    }
    const std::string module = dir / "module.exe";
    struct Case {
        std::string name;
        const char* expected;
    } cases[] = {
        {module, "Fehler"},
        {"other.bin", "Autre"},
        {dir / "missing.exe", "Error"},
    };
    for (const Case& c : cases) {
        MessageTable table;
        loadMessageBlock(table, c.name.c_str(), module.c_str());
        char out[256];
        translate(table, out, sizeof out, "Error", nullptr, kStringTableText);
        EXPECT_STREQ(out, c.expected) << c.name;
        releaseMessageTable(table);
    }
    MessageTable table;
    loadMessageBlock(table, "other.bin", "module-without-folder.exe");
    EXPECT_EQ(table.blockText, nullptr);
}

TEST(LoadText, TranslatesThroughTheTable) {
    MessageTable& table = messageTable();
    const std::string image = block(keyOf(kStringTableText, nullptr, "Error") + "=\"Fehler\"\n" +
                                    keyOf(kStringTableText, nullptr, catalogueText(127)) +
                                    "=\"Zeile 1\\nZeile 2\"\n");
    loadMessageBlockFromBytes(table, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_STREQ(loadText(MsgError), "Fehler");
    EXPECT_STREQ(loadText(MsgErrorsEncountered), "Zeile 1\nZeile 2");
    EXPECT_STREQ(loadText(MsgClose), "Close");
    EXPECT_STREQ(loadText(122), "");
    EXPECT_STREQ(loadText(MsgSeekError), "");
    releaseMessageTable(table);
    EXPECT_STREQ(loadText(MsgError), "Error");
}

// Callers use the results of a few lookups together without copying them: a
// message box takes its text and its caption, a line is formatted from a
// looked-up format and looked-up words. Two are the most any caller holds
// today; four leave room for one more of each, and a lookup must overwrite
// none of the texts looked up just before it.
TEST(LoadText, TextsLookedUpTogetherStayValid) {
    constexpr int kTextsHeldTogether = 4;
    const struct {
        int number;
        const char* text;
    } held[kTextsHeldTogether] = {
        {MsgErrorsEncountered, catalogueText(MsgErrorsEncountered)},
        {MsgError, "Error"},
        {MsgBytes, "bytes"},
        {MsgClose, "Close"},
    };
    for (int start = 0; start < 2 * kTextsHeldTogether; ++start) {
        // Wherever a run of lookups begins, each of its texts survives the rest.
        for (int i = 0; i < start; ++i) loadText(MsgAllFiles);
        const char* texts[kTextsHeldTogether];
        for (int i = 0; i < kTextsHeldTogether; ++i) texts[i] = loadText(held[i].number);
        for (int i = 0; i < kTextsHeldTogether; ++i) EXPECT_STREQ(texts[i], held[i].text) << "after " << start;
    }
}

// A block placed by other tools is used as printf formats with the English
// text's arguments: one that would read other arguments, or write through
// one, gives the English text instead.
TEST(LoadText, HostileTranslationsFallBackToEnglish) {
    const std::string extracting = keyOf(kStringTableText, nullptr, catalogueText(MsgExtracting));
    const std::string cannotOpen = keyOf(kStringTableText, nullptr, catalogueText(MsgCannotOpen));
    const std::string error = keyOf(kStringTableText, nullptr, "Error");
    const std::string close = keyOf(kStringTableText, nullptr, "Close");
    const std::string readError = keyOf(kStringTableText, nullptr, catalogueText(MsgReadError));
    const std::string image = block(extracting + "=\"%s%s%s%s\"\n" + cannotOpen + "=\"%p|%p\"\n" + error +
                                    "=\"%n\"\n" + close + "=\"Schliessen\"\n" + readError +
                                    "=\"Lesefehler in %-20s (100%%)\"\n");
    MessageTable& table = messageTable();
    loadMessageBlockFromBytes(table, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_STREQ(loadText(MsgExtracting), "Extracting %s");
    EXPECT_STREQ(loadText(MsgCannotOpen), "Cannot open %s");
    EXPECT_STREQ(loadText(MsgError), "Error");
    EXPECT_STREQ(loadText(MsgClose), "Schliessen");
    EXPECT_STREQ(loadText(MsgReadError), "Lesefehler in %-20s (100%%)");
    releaseMessageTable(table);
}

// The services may word a number themselves; such a text is checked as a
// translation would be, and one that writes through an argument is never
// handed out.
TEST(LoadText, OwnTextWithAWritingConversionIsEmpty) {
    struct Wording : UserServices {
        const char* ownText(int number, const char* text) override { return number == MsgSeekError ? "%n" : text; }
        void appendOutputLine(bool, const char*) override {}
    } wording;
    setUserServices(&wording);
    EXPECT_STREQ(loadText(MsgSeekError), "");
    EXPECT_STREQ(loadText(MsgError), "Error");
    setUserServices(nullptr);
}
