// What ulk shows an installer author: the comment in ulk l, and the parser's
// view of a script in ulk script-check.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/script_check.h"
#include "cli/ulk_run.h"
#include "support/temp_dir.h"

// Each case pairs a script with describeScript's whole report. Lines are numbered from 1, and a
// CRLF ends a line just as an LF does. A keyword is matched whatever its case, since "silent" is
// reported as Silent. Misspelt keywords and keywords with blanks around them are listed as
// ignored. The identity warnings come after all the per-line entries. A NUL byte ends the script
// at its offset: in the 22-byte case the NUL is byte 16, right after "Title=x".
TEST(ScriptCheck, ShowsCommandsPhasesAndIgnoredLines) {
    struct Case {
        // Handed to describeScript as it stands; the NUL case needs the length-given constructor
        // to keep the bytes after the NUL.
        std::string script;
        // The whole report, not a part of it, so an extra or a missing warning also fails the
        // case.
        std::string expected;
    } cases[] = {
        {"Path=App\r\nsilent", "1: Path [PhaseDialog] value=\"App\"\n2: Silent [every phase]\n"},
        {"Titel=Hello\nTitle =x\n; note\n\n", "1: ignored: \"Titel\"=\"Hello\" (no such keyword)\n"
                                            "2: ignored: \"Title \"=\"x\" (blanks around the keyword: no command)\n"
                                            "3: ignored: \"; note\"\n"},
        {"TempMode=Go?,Setup", "1: TempMode [PhaseSettings, PhaseTempFolder] p1=\"Go?\" p2=\"Setup\" value=\"Go?,Setup\"\n"},
        {"Shortcut=D,app.exe", "1: Shortcut [PhaseShortcuts] p1=\"D\" p2=\"app.exe\" value=\"D,app.exe\"\n"},
        {"ExtSign=x", "1: ExtSign [no phase (accepted and ignored)] value=\"x\"\n"},
        {"logo=side.bmp\nIcon=app.ico\n",
         "1: ignored: \"logo\"=\"side.bmp\" (no such keyword: the side picture is set with ulk a --picture FILE.bmp)\n"
         "2: ignored: \"Icon\"=\"app.ico\" (no such keyword: the installer's icon is set with ulk a --icon FILE.ico)\n"},
        // Block text is no slip; a command inside a block still acts, and
        // so does a wildcard delete: both are warned about.
        {"Text\n{\nNot=a keyword\nTitle=T\n}\nOops",
         "1: Text [PhaseDialog]\n"
         "4: Title [PhaseDialog] value=\"T\"\n"
         "4: warning: this line of a text block also acts as a command; reword it or move it out of the block\n"
         "6: ignored: \"Oops\"\n"},
        {"License\n{\nDelete=old.txt\n}\nDelete=*.log\nDelete=a?.txt\nDelete=readme.txt",
         "1: License [PhaseLicense]\n"
         "3: Delete [PhaseDelete] value=\"old.txt\"\n"
         "3: warning: this line of a text block also acts as a command; reword it or move it out of the block\n"
         "5: Delete [PhaseDelete] value=\"*.log\"\n"
         "5: warning: a wildcard delete removes every match in the destination, also files the user had there\n"
         "6: Delete [PhaseDelete] value=\"a?.txt\"\n"
         "6: warning: a wildcard delete removes every match in the destination, also files the user had there\n"
         "7: Delete [PhaseDelete] value=\"readme.txt\"\n"},
        {"License=Terms\nline\n}\nSetup=a.exe", "1: License [PhaseLicense] value=\"Terms\"\n"
                                               "4: Setup [PhaseSetup] value=\"a.exe\"\n"},
        {std::string("Title=" + std::string(5000, 'x') + "\nSilent=1"),
         "1: ignored: longer than 4095 characters (or its value once expanded)\n2: Silent [every phase] value=\"1\"\n"},
        {std::string("Silent=1\nTitle=x\0Path=y", 22), "1: Silent [every phase] value=\"1\"\n2: Title [PhaseDialog] value=\"x\"\n"
                                                      "NUL byte at offset 16: the script ends there\n"},
        // The identity: a bad id or version gets a warning each; a missing
        // id or name one at the first identity line.
        {"AppId=Demo App\nAppVersion=1.x",
         "1: AppId [PhaseSettings] value=\"Demo App\"\n"
         "1: warning: an AppId is 1 to 127 letters, digits and . _ - { } +; the installer makes no uninstall entry "
         "with this one\n"
         "2: AppVersion [PhaseSettings] value=\"1.x\"\n"
         "2: warning: AppVersion is not dotted numbers (such as 1.2.0); upgrades cannot compare it\n"
         "1: warning: the application has no AppName; the list of programs shows its AppId\n"},
        {"AppPublisher=Zorvex\nAppName=Demo",
         "1: AppPublisher [PhaseSettings] value=\"Zorvex\"\n2: AppName [PhaseSettings] value=\"Demo\"\n"
         "1: warning: the application has no AppId; the installer writes no uninstall record or entry\n"},
        {"AppId=Zorvex.Demo\nAppName=Demo\nAppVersion=2.10.0",
         "1: AppId [PhaseSettings] value=\"Zorvex.Demo\"\n2: AppName [PhaseSettings] value=\"Demo\"\n"
         "3: AppVersion [PhaseSettings] value=\"2.10.0\"\n"},
    };
    // Streaming the script names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(describeScript(c.script), c.expected) << c.script;

    // The same report, reached through the command line from a script file.
    TempDir temp;
    writeText(temp / "s.txt", "Path=App\n");
    // script-check prints the report on stdout and exits with 0 for a readable script.
    UlkOutput checked = ulk({"script-check", temp / "s.txt"});
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(checked.out, "1: Path [PhaseDialog] value=\"App\"\n");
    // A script file that is not there ends the command with exit code 6.
    EXPECT_EQ(ulk({"script-check", temp / "missing.txt"}).code, 6);
}

// ulk l shows an installer script kept as the archive comment, in text and in JSON, and reports a
// damaged comment instead of showing it.
TEST(ScriptCheck, ListShowsTheCommentAndReportsADamagedOne) {
    TempDir temp;
    writeText(temp / "f.txt", "data");
    // The quotes in the title test the escaping of the JSON output, and the three App lines feed
    // the Application block of the text listing.
    writeText(temp / "script.txt", "Title=My \"App\"\nPath=App\nAppId=My.App\nAppName=My App\nAppVersion=1.2\n");
    const std::string archive = temp / "a.ulk";
    // The flip below finds the script by searching the archive's raw bytes for "Path=App", so the
    // test relies on the comment being stored as written.
    ASSERT_EQ(ulk({"a", archive, temp / "f.txt", "--comment-file", temp / "script.txt", "-m", "store"}).code, 0);

    UlkOutput text = ulk({"l", archive});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("\nComment:\nTitle=My \"App\"\nPath=App\n"), std::string::npos) << text.out;
    // The Application block takes its name, Id and Version from the AppName, AppId and AppVersion
    // lines of the comment.
    EXPECT_NE(text.out.find("\nApplication: My App\n  Id         My.App\n  Version    1.2\n"), std::string::npos)
        << text.out;
    UlkOutput json = ulk({"l", archive, "--json"});
    // Inside the one JSON string, the quotes and the line ends appear backslash-escaped.
    EXPECT_NE(json.out.find("\"comment\": \"Title=My \\\"App\\\"\\nPath=App\\n"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"entries\": ["), std::string::npos);

    const std::string plain = temp / "plain.ulk";
    ASSERT_EQ(ulk({"a", plain, temp / "f.txt"}).code, 0);
    // An archive made without a comment gives a JSON null and no Comment heading in the text
    // listing.
    EXPECT_NE(ulk({"l", plain, "--json"}).out.find("\"comment\": null"), std::string::npos);
    EXPECT_EQ(ulk({"l", plain}).out.find("Comment:"), std::string::npos);

    // A flipped byte of the stored script: the CRC of the comment fails.
    std::string bytes = readText(archive);
    // XOR with 0x20 flips the case bit of an ASCII letter: the first "P" (0x50) becomes "p"
    // (0x70), so the comment keeps its length while its bytes change.
    bytes[bytes.find("Path=App")] ^= 0x20;
    writeText(archive, bytes);
    // Both listing forms must refuse the damaged comment in the same way.
    for (const auto& args : {std::vector<std::string>{"l", archive}, std::vector<std::string>{"l", archive, "--json"}}) {
        UlkOutput damaged = ulk(args);
        // Exit code 3 and the message on stderr, while stdout shows neither the Comment heading
        // nor any of the script's text.
        EXPECT_EQ(damaged.code, 3);
        EXPECT_NE(damaged.err.find("The archive comment is corrupt"), std::string::npos) << damaged.err;
        EXPECT_EQ(damaged.out.find("Comment:"), std::string::npos);
        EXPECT_EQ(damaged.out.find("Path="), std::string::npos);
    }
}
