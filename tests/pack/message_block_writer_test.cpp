/*
 * Checks the translation template and buildMessageBlock, which turns a filled template into a
 * message block. messageTemplate lists each translatable text once with its key and an empty
 * translation. The tests fill chosen keys with withTranslation, build the block, and either load
 * it into a MessageTable through loadMessageBlockFromBytes and translate, or compare the error,
 * which names the offending line. They also compare the template's dialog texts with the dialog
 * resource file and run the markup checks on help texts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/message_table.h"
#include "core/messages.h"
#include "pack/help_markup.h"
#include "pack/message_texts.h"

namespace {

// The 9-byte buffer holds the 8 key characters plus the terminating null that the return into
// std::string relies on.
std::string keyOf(char kind, const char* context, const char* text) {
    char key[9];
    messageKey(kind, context, text, key);
    return key;
}

// Replaces the empty translation of key in a template.
std::string withTranslation(std::string file, const std::string& key, const std::string& escaped) {
    // Only the first KEY="" in the file is replaced; the first test checks that the template lists
    // each key once.
    const std::string line = key + "=\"\"";
    const size_t at = file.find(line);
    EXPECT_NE(at, std::string::npos) << key;
    // escaped goes in verbatim between the quotes, so callers pass template escapes such as \" and
    // \n, not raw characters.
    return file.replace(at, line.size(), key + "=\"" + escaped + "\"");
}

}  // namespace

TEST(MessageTemplate, ListsEveryTextOnceWithItsKey) {
    const auto& texts = translatableTexts();
    std::set<std::string> keys;
    // set::insert returns false in .second for a key already seen, so each duplicate key is
    // reported with its English text.
    for (const TranslatableText& text : texts) EXPECT_TRUE(keys.insert(text.key).second) << text.english;
    const std::string file = messageTemplate();
    EXPECT_NE(file.find("# message 127\n# \"Errors encountered while performing the operation\\nLook at"),
              std::string::npos);
    EXPECT_NE(file.find("# STARTDLG\n# \"Install\"\n077e53df=\"\"\n"), std::string::npos);
    EXPECT_NE(file.find("3478d231=\"\"\n"), std::string::npos);
    EXPECT_NE(file.find("50a17ae8=\"\"\n"), std::string::npos);
    // Catalogue 100..167 without the gaps, six dialogs with a scale entry
    // each, one direction entry.
    EXPECT_EQ(texts.size(), 51u + 6 * 1 + 34 + 1);
    // The untouched template is a valid file that translates nothing.
    MessageBlockResult built = buildMessageBlock(file);
    EXPECT_EQ(built.error, "");
    // With every translation empty, the block holds only its marker line and a terminating zero
    // byte.
    EXPECT_EQ(built.block, std::string("***messages***\r\n") + '\0');
}

TEST(MessageTemplate, FilledTemplateTranslatesInTheModule) {
    std::string file = messageTemplate();
    // The template escapes \" and \n must come back from translate as a real quote and a real
    // newline.
    file = withTranslation(file, keyOf(kStringTableText, nullptr, "Error"), "Fehler \\\"x\\\"");
    file = withTranslation(file, keyOf(kStringTableText, nullptr, catalogueText(127)), "Zeile 1\\nZeile 2");
    file = withTranslation(file, "077e53df", "Installieren");
    file = withTranslation(file, "3478d231", "150*120");
    file = withTranslation(file, "50a17ae8", "RTL");
    MessageBlockResult built = buildMessageBlock(file);
    ASSERT_EQ(built.error, "");
    // The block is placed inside a larger byte image, with filler before it and trailing bytes
    // after it, so the loader has to find the block within the image rather than at its start.
    const std::string image = std::string(1000, 'M') + built.block + "Ul" + "k!\x1a\x07" + std::string(100, 'A');
    MessageTable table;
    loadMessageBlockFromBytes(table, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    char out[256];
    translate(table, out, sizeof out, "Error", nullptr, kStringTableText);
    EXPECT_STREQ(out, "Fehler \"x\"");
    translate(table, out, sizeof out, catalogueText(127), nullptr, kStringTableText);
    EXPECT_STREQ(out, "Zeile 1\nZeile 2");
    translate(table, out, sizeof out, "Install", "STARTDLG", kDialogText);
    EXPECT_STREQ(out, "Installieren");
    // The scale entry 150*120 becomes x = 150 and y = 120 for STARTDLG.
    EXPECT_EQ(dialogScale(table, "STARTDLG").x, 150);
    EXPECT_EQ(dialogScale(table, "STARTDLG").y, 120);
    EXPECT_TRUE(table.rightToLeft);
    releaseMessageTable(table);
}

TEST(MessageTemplate, MalformedFilesNameTheLine) {
    const std::string error = keyOf(kStringTableText, nullptr, "Error");
    const std::string extracting = keyOf(kStringTableText, nullptr, catalogueText(MsgExtracting));
    const std::string unprintable =
        "a conversion the module cannot print (it prints %d %i %u %x %X %c %s, the numbers with hh h ll l I64 z j "
        "t; write %% for a percent sign)";
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"# fine\n\nnonsense\n", "line 3: expected KEY=\"translation\" (or a # comment)"},
        {"\r\n" + error + "=Fehler\r\n", "line 2: expected KEY=\"translation\" (or a # comment)"},
        {"664ABAA4=\"x\"\n", "line 1: the key must be 8 lowercase hexadecimal digits"},
        {"01234567=\"x\"\n", "line 1: unknown key 01234567 (not in the template of this version)"},
        {error + "=\"a\"\n" + error + "=\"b\"\n", "line 2: a second translation of " + error},
        {error + "=\"say \"hi\"\"\n", "line 1: a quote inside the text must be written \\\""},
        {error + "=\"bad \\q\"\n", "line 1: unknown escape \\q"},
        {error + "=\"tail\\\"\n", "line 1: a backslash at the end of the text (write \\\\ for one)"},
        {error + "=\"form\ffeed\"\n", "line 1: a control character inside the text"},
        {error + "=\"" + std::string(256, 'x') + "\"\n", "line 1: the translation is longer than 255 characters"},
        {"3478d231=\"150\"\n", "line 1: a scale entry is two percentages such as 120*110"},
        {"3478d231=\"150*x\"\n", "line 1: a scale entry is two percentages such as 120*110"},
        {"3478d231=\"99999*100\"\n", "line 1: a scale entry is two percentages such as 120*110"},
        {"50a17ae8=\"rtl\"\n", "line 1: the direction entry is RTL or LTR"},
        {"3478d231=\"0*0\"\n", "line 1: a scale percentage is between 50 and 400"},
        {"3478d231=\"100*401\"\n", "line 1: a scale percentage is between 50 and 400"},
        {"# ok\n" + extracting + "=\"%s%s%s%s\"\n",
         "line 2: the conversions differ from those of the English text \"Extracting %s\" (the same ones in the "
         "same order; write %% for a percent sign)"},
        {extracting + "=\"%d\"\n",
         "line 1: the conversions differ from those of the English text \"Extracting %s\" (the same ones in the "
         "same order; write %% for a percent sign)"},
        {extracting + "=\"%p|%p\"\n", "line 1: " + unprintable},
        {error + "=\"50% Fehler\"\n", "line 1: " + unprintable},
        {extracting + "=\"%n%s\"\n", "line 1: " + unprintable},
        {extracting + "=\"%ls\"\n", "line 1: " + unprintable},
    };
    // A refused file yields exactly the expected message and an empty block, so error and block
    // never both carry content.
    for (const Case& c : cases) {
        MessageBlockResult built = buildMessageBlock(c.file);
        EXPECT_EQ(built.error, c.message) << c.file;
        EXPECT_EQ(built.block, "");
    }
    // Escapes and trailing blanks that are fine.
    MessageBlockResult built = buildMessageBlock("\xEF\xBB\xBF" + error + "=\"a\\\\b\\tc\"  \n");
    EXPECT_EQ(built.error, "");
    // Flags, width and a doubled percent sign change no argument; dialog
    // texts are never formats.
    built = buildMessageBlock(extracting + "=\"%-40s wird entpackt (100%%)\"\n3478d231=\"50*400\"\n" +
                              keyOf(kDialogText, "STARTDLG", "Install") + "=\"100% sicher\"\n");
    // The scale bounds are inclusive: 50*400 passes here, while 0*0 and 100*401 fail above. The
    // flag and width in %-40s and the %% leave the conversions equal to those of the English text,
    // and the dialog text's lone % is not checked as a format.
    EXPECT_EQ(built.error, "");
}

// The template's dialog texts must be those of the module's dialog
// templates, or a translation made from it is never found.
TEST(MessageTemplate, DialogTextsMatchTheModuleTemplates) {
    // ULK_SOURCE_DIR gives the source tree, so the test reads the same resource file the module is
    // built from.
    std::ifstream in(std::string(ULK_SOURCE_DIR) + "/src/resources/dialogs.rc");
    ASSERT_TRUE(in);
    std::map<std::string, std::multiset<std::string>> resources;
    // A header line names a dialog; caption and control lines capture the quoted text, in which a
    // doubled quote stands for one quote. A control needs leading blanks, an uppercase word and
    // non-empty text.
    std::regex header(R"re(^(\w+) DIALOGEX)re"), caption(R"re(^CAPTION "((?:[^"]|"")*)")re"),
        control(R"re(^\s+[A-Z]+\s+"((?:[^"]|"")+)")re");
    std::string dialog, line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Captions or controls that come before the first header are filed under the empty dialog
        // name.
        if (std::regex_search(line, m, header))
            dialog = m[1];
        else if (std::regex_search(line, m, caption) || std::regex_search(line, m, control))
            resources[dialog].insert(std::regex_replace(m[1].str(), std::regex("\"\""), "\""));
    }
    // Multisets keep repeated texts of a dialog, so one text used twice must also be listed twice;
    // map equality also fails on a dialog missing from either side.
    std::map<std::string, std::multiset<std::string>> listed;
    for (const TranslatableText& text : translatableTexts())
        if (text.role == TextRole::DialogText) listed[text.context].insert(text.english);
    EXPECT_EQ(listed, resources);
}

// The help texts (150 to 155) are joined and shown in the HTML view: a
// translation may format them but may not make the view load or run
// anything. Each row is a translation of a help text; refused ones name the
// line and why. The message texts around them are not HTML and stay free.
TEST(MessageTemplate, HelpTextsRefuseWhatTheViewMustNotLoad) {
    // Both the first and the last help text are tried, so the checks hold at both ends of the help
    // range.
    const std::string help = keyOf(kStringTableText, nullptr, catalogueText(MsgDefaultTextFirst));
    const std::string lastHelp = keyOf(kStringTableText, nullptr, catalogueText(MsgDefaultTextLast));
    const struct {
        const char* text;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"<ul><li>Dr\xFC" "cken Sie <b>Installieren</b>.</li><br><br>", nullptr},
        {"<p align=center><font color=red size=2><i>Hinweis</i></font></p>", nullptr},
        {"<a name=top>oben</a> <a href=\"#top\">nach oben</a> <A HREF = ' #top'>x</A>", nullptr},
        {"Zeit: 10:30 Uhr, Verzeichnis C:\\Programme", nullptr},
        {"<!-- Kommentar --> 3 < 4 ist wahr", "a tag that does not end in this text"},
        {"<a href=\"other.html\">mehr</a>", "a link to another document"},
        {"<a href=mailto:x@example.org>x</a>", "a link to another document"},
        {"<A\tHREF='file:///c:/x'>x</A>", "a link to another document"},
        {"<a/href=x.htm>x</a>", "a link to another document"},
        {"<link rel=stylesheet href=x.css>", "<link> in a help text"},
        {"<IMG src=x.png>", "<img> in a help text"},
        {"<img\"src=x.png\">", "<img> in a help text"},
        {"<script>alert(1)</script>", "<script> in a help text"},
        {"</ScRiPt >", "<script> in a help text"},
        {"<iframe src=x></iframe>", "<iframe> in a help text"},
        {"<object classid=x></object>", "<object> in a help text"},
        {"<embed src=x>", "<embed> in a help text"},
        {"<meta http-equiv=refresh content=0>", "<meta> in a help text"},
        {"<base href=x>", "<base> in a help text"},
        {"<style>@import 'x.css';</style>", "<style> in a help text"},
        {"<body background=\"x.bmp\">", "background= in a help text"},
        {"<table background=x.bmp>", "background= in a help text"},
        {"<p style=\"behavior:url(x.htc)\">", "style= in a help text"},
        {"<b onmouseover=x>", "onmouseover= in a help text"},
        {"<font face=\"x:y\">", "a URL with a scheme (x:) in a help text"},
        {"Siehe http://example.org/setup", "a URL with a scheme (http:) in a help text"},
        {"\\\\server\\share oder https://x", "a URL with a scheme (https:) in a help text"},
        {"Ende <img", "a tag that does not end in this text"},
    };
    for (const auto& c : cases) {
        for (const std::string& key : {help, lastHelp}) {
            const MessageBlockResult built = buildMessageBlock("# help\n" + key + "=\"" + escapeMessageText(c.text) + "\"\n");
            if (c.reason == nullptr) {
                EXPECT_EQ(built.error, "") << c.text;
            } else {
                EXPECT_EQ(built.error.rfind(std::string("line 2: ") + c.reason, 0), 0u) << c.text << ": " << built.error;
                EXPECT_EQ(built.block, "");
            }
        }
    }
    // The English help texts pass their own check.
    for (int number = MsgDefaultTextFirst; number <= MsgDefaultTextLast; number++) {
        EXPECT_TRUE(isHelpText(number));
        // helpMarkupProblem returns an empty string when a text passes, and each English help text
        // must do so.
        EXPECT_EQ(helpMarkupProblem(catalogueText(number)), "") << number;
    }
    // A message that is not a help text is no HTML: its text stays free.
    const std::string error = keyOf(kStringTableText, nullptr, "Error");
    // The same image tag and URL that are refused in a help text are accepted in an ordinary
    // message.
    EXPECT_EQ(buildMessageBlock(error + "=\"<img src=http://x> Fehler\"\n").error, "");
}
