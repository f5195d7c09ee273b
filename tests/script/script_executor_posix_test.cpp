// The executor and the installer actions on the recording installer services:
// each test runs script passes in a fresh destination folder and checks what
// the dialog, the settings and the services were asked to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/charset.h"
#include "platform/posix/installer_record.h"
#include "script/destination_fixture.h"
#include "script/installer_actions.h"
#include "script/script.h"
#include "script/recording_window.h"
#include "script/sfx_settings.h"

namespace {

// Creates or truncates the file with a single byte, enough for the exists and file-type checks.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Script passes in a destination folder on fresh recording services.
class ScriptRun : public DestinationTest {
protected:
    // Each test gets empty recorded services whose temporary path is a private tmp folder; that
    // folder must exist before TempMode can look for a free UlkSFX name in it.
    void SetUp() override {
        DestinationTest::SetUp();
        resetInstallerRecord();
        installerRecord().tempFolder = (temp.path / "tmp").string();
        fs::create_directories(temp.path / "tmp");
    }
    // The base class restores the current directory, then the record is cleared, so no recording
    // reaches the next test.
    void TearDown() override {
        DestinationTest::TearDown();
        resetInstallerRecord();
    }
    // Each phase is a full pass over the same script text with the same window, in the order
    // given; a line whose phase is not listed never acts.
    void run(const std::string& script, std::initializer_list<ScriptPhase> phases) {
        for (ScriptPhase phase : phases) runScript(context(), &window, script.c_str(), phase);
    }
    // Expected program and link paths are built this way, as the services receive absolute paths
    // under the destination.
    std::string destinationPath(const std::string& name) const { return (destination / name).string(); }

    RecordingWindow window;
};

using Events = std::vector<std::string>;

}  // namespace

// Traced cases: TempMode alone gives 2; Silent=0 on either side of TempMode gives 0; Silent=1 then
// Silent=0 ends at 1; a bare Silent or Silent=x gives 2 and Silent=5 gives 5; with the switch set,
// Silent=0 still leaves 1; a space before '=' makes no keyword.
TEST_F(ScriptRun, SilentAndTempModeDecideTheSilentMode) {
    struct Case {
        const char* script;
        bool silentSwitch;
        int expected;
    } cases[] = {
        {"TempMode", false, 2},
        {"TempMode\nSilent=0", false, 0},
        {"Silent=0\nTempMode", false, 0},  // Silent acts again in the dialog pass
        {"Silent=1\nSilent=0", false, 1},
        {"Silent", false, 2},
        {"Silent=x", false, 2},
        {"Silent=5", false, 5},
        {"silent=3\nTempMode", false, 3},
        {"Silent=0\nTempMode", true, 1},
        {"Silent =0", false, 0},  // no keyword
        {"; only a comment\nExtSign=anything", false, 0},
    };
    // Each case starts from default settings; with the silent switch, silentMode is seeded to 1
    // first.
    for (const auto& c : cases) {
        resetSettings();
        settings.silentSwitch = c.silentSwitch;
        settings.silentMode = c.silentSwitch ? 1 : 0;
        run(c.script, {PhaseSettings, PhaseDialog});
        EXPECT_EQ(settings.silentMode, c.expected) << c.script;
    }
    // None of these lines touches the dialog.
    EXPECT_TRUE(window.events.empty());
}

// Overwrite with 1, no value or an empty value sets overwriteAll and clears skipAll, 0 clears
// both, 2 sets only skipAll, and another number such as 5 leaves both flags as they were; a later
// line overrides an earlier one.
TEST_F(ScriptRun, OverwriteSetsTheReplaceFlags) {
    struct Case {
        const char* script;
        bool startAll, startSkip;
        bool all, skip;
    } cases[] = {
        {"Overwrite=1", false, true, true, false}, {"Overwrite", false, true, true, false},
        {"Overwrite=", false, true, true, false},  {"Overwrite=0", true, false, false, false},
        {"Overwrite=2", true, false, false, true}, {"Overwrite=5", true, false, true, false},
        {"Overwrite=5", false, true, false, true}, {"Overwrite=2\nOverwrite=1", false, false, true, false},
    };
    for (const auto& c : cases) {
        resetSettings();
        settings.overwriteAll = c.startAll;
        settings.skipAll = c.startSkip;
        run(c.script, {PhaseSettings});
        EXPECT_EQ(settings.overwriteAll, c.all) << c.script;
        EXPECT_EQ(settings.skipAll, c.skip) << c.script;
    }
}

// Block lines lose their trailing spaces and end in \r\n, each Text after the first is preceded by
// <br>, the keyword matches in lower case too, and a Title inside the block still sets the
// caption.
TEST_F(ScriptRun, TextAccumulatesAndBlockLinesStillAct) {
    run("Title=Setup\nText\n{\nFirst line  \nTitle=From the block\n}\ntext=<b>second</b>\nText", {PhaseSettings, PhaseDialog});
    ASSERT_NE(settings.htmlText, nullptr);
        // The last Text has no block left: an empty part, still joined by "<br>".
    EXPECT_STREQ(settings.htmlText, "First line\r\nTitle=From the block\r\n<br><b>second</b><br>");
    // One caption per Title across both passes shows that Title acts in only one of them.
    EXPECT_EQ(window.events, (Events{"caption Setup", "caption From the block"}));
    // Texts belong to the dialog pass only.
    resetSettings();
    run("Text=x", {PhaseSettings, PhaseLicense, PhaseTempFolder});
    EXPECT_EQ(settings.htmlText, nullptr);
}

TEST_F(ScriptRun, LicenseTakesCaptionAndTheLastBlock) {
    // The Settings and Dialog passes ignore License, so both fields stay null until the License
    // pass.
    run("License=Terms\n{\nOld terms\n}\nLicense\n{\nYou agree.\n}", {PhaseSettings, PhaseDialog});
    EXPECT_EQ(settings.licenseText, nullptr);
    EXPECT_EQ(settings.licenseCaption, nullptr);
    run("License=Terms\n{\nOld terms\n}\nLicense\n{\nYou agree.\n}", {PhaseLicense});
    ASSERT_NE(settings.licenseText, nullptr);
    // Each block replaces the previous one, so only the last block's text remains, ending in \r\n.
    EXPECT_STREQ(settings.licenseText, "You agree.\r\n");
    // The last caption given stays; a License without one keeps it.
    ASSERT_NE(settings.licenseCaption, nullptr);
    EXPECT_STREQ(settings.licenseCaption, "Terms");
    EXPECT_TRUE(window.events.empty());  // the license dialog shows both
}

TEST_F(ScriptRun, PathFormsTheDefaultDestination) {
    struct Case {
        const char* value;
        const char* programFiles;
        const char* expected;
    } cases[] = {
        {"App", "C:\\Program Files", "C:\\Program Files\\App"},
        {"\"My App\"", "C:\\Program Files", "C:\\Program Files\\My App"},
        {"App", "C:\\Programs\\", "C:\\Programs\\App"},
        {"App", "", "App"},  // the registry value cannot be read
        {".\\sub\\dir", "C:\\Program Files", "sub\\dir"},
        {"D:\\Apps\\X", "C:\\Program Files", "D:\\Apps\\X"},
        {"\\Apps\\X", "C:\\Program Files", "\\Apps\\X"},
        {"\"D:\\Apps\\X\"", "C:\\Program Files", "D:\\Apps\\X"},
    };
    for (const auto& c : cases) {
        resetSettings();
        installerRecord().programFilesFolder = c.programFiles;
        window.events.clear();
        run(std::string("Path=") + c.value, {PhaseSettings, PhaseDialog, PhaseLicense});
        EXPECT_STREQ(settings.defaultPath, c.expected) << c.value;
        // Across three passes the window gets exactly one destination and one choice, both the
        // formed default.
        EXPECT_EQ(window.events, (Events{std::string("destination ") + c.expected, std::string("choice ") + c.expected}))
            << c.value;
    }
}

// Remembered destinations are keyed by the default path with ':', '\' and '/' each turned into
// '%', e.g. C:\Program Files\App gives C%%Program Files%App and D:/x/y gives D%%x%y.
TEST_F(ScriptRun, SavePathRemembersTheDestinationPerDefaultPath) {
    // Without SavePath the registry is neither read nor written.
    installerRecord().remembered["C%%Program Files%App"] = "D:\\Elsewhere";
    run("Path=App", {PhaseSettings, PhaseDialog});
    EXPECT_EQ(window.events, (Events{"destination C:\\Program Files\\App", "choice C:\\Program Files\\App"}));
    saveDestination(settings, "E:\\Typed");
    // The preset entry is still the only one, so nothing was written.
    EXPECT_EQ(installerRecord().remembered.size(), 1u);

    // With it (anywhere in the script) the remembered one is offered too.
    resetSettings();
    window.events.clear();
    run("Path=App\nSavePath", {PhaseSettings, PhaseDialog});
    // The remembered destination replaces the default in the field and is offered as a second
    // choice after the default.
    EXPECT_EQ(window.events, (Events{"destination D:\\Elsewhere", "choice C:\\Program Files\\App",
                                     "choice D:\\Elsewhere"}));
    saveDestination(settings, "E:\\Typed");
    EXPECT_EQ(installerRecord().remembered["C%%Program Files%App"], "E:\\Typed");

    // A first run: nothing remembered yet, one choice, then written.
    resetSettings();
    installerRecord().remembered.clear();
    window.events.clear();
    run("SavePath\nPath=D:/x/y", {PhaseSettings, PhaseDialog});
    EXPECT_EQ(window.events, (Events{"destination D:/x/y", "choice D:/x/y"}));
    saveDestination(settings, "D:/x/y");
    EXPECT_EQ(installerRecord().remembered, (std::map<std::string, std::string>{{"D%%x%y", "D:/x/y"}}));
}

TEST_F(ScriptRun, TempModeChoosesAFreeFolderAndAsks) {
    const fs::path tmp = temp.path / "tmp";
    fs::create_directory(tmp / "UlkSFX0");
    const std::string next = (tmp / "UlkSFX1").string();
    struct Case {
        const char* value;
        bool silentSwitch;
        const char* question;  // nullptr: not asked
    } cases[] = {
        {"Install now?@My Setup", false, "Install now?|My Setup"},
        {"Install now?,My Setup,ignored", false, "Install now?|My Setup"},
        {"Question@with, comma", false, "Question@with|comma"},
        {"Line one\\nLine two \\\\ end", false, "Line one\nLine two \\ end|"},
        {"\"Quoted, question\",Caption", false, "Quoted, question|Caption"},
        {"", false, nullptr},
        {"Install now?", true, nullptr},
    };
    for (const auto& c : cases) {
        resetSettings();
        settings.silentSwitch = c.silentSwitch;
        window.events.clear();
        // An empty value is written as a bare TempMode with no '='.
        run(std::string("TempMode") + (c.value[0] ? "=" : "") + c.value,
            {PhaseSettings, PhaseDialog, PhaseLicense, PhaseTempFolder});
        EXPECT_TRUE(settings.tempMode);
        Events expected{"destination " + next};
        if (c.question != nullptr) expected.push_back(std::string("ask ") + c.question);
        EXPECT_EQ(window.events, expected) << c.value;
        // A Yes answer, the recording window's default, leaves the declined flag clear.
        EXPECT_FALSE(settings.tempQuestionDeclined);
    }

    // In a double-byte code page a trail byte may be a backslash or an at sign.
    const LeadByteTable saved = leadByteTable();
    LeadByteTable doubleByte = saved;
    doubleByte.multibyte = true;
    doubleByte.lead[0x95] = true;
    setLeadByteTable(doubleByte);
    resetSettings();
    window.events.clear();
    run("TempMode=\x95\\n\x95@\\n@Cap", {PhaseTempFolder});
    // The table is restored before any check so a failing expectation cannot leave the double-byte
    // table set for later cases.
    setLeadByteTable(saved);
    EXPECT_EQ(window.events, (Events{"destination " + next, "ask \x95\\n\x95@\n|Cap"}));

    // Anything but Yes ends the dialog with the cancel state set.
    resetSettings();
    window.events.clear();
    window.answer = false;
    run("TempMode=Go?", {PhaseSettings, PhaseTempFolder});
    // The dialog's result for the declined question is 1.
    EXPECT_EQ(window.events, (Events{"destination " + next, "ask Go?|", "end 1"}));
    EXPECT_TRUE(settings.tempQuestionDeclined);
    EXPECT_EQ(runState().cancel, CancelState::Requested);
}

// UlkSFX0 to UlkSFX2 are taken by a folder, a file and a link, so the first free name is UlkSFX3;
// not elevated, no folder is restricted.
TEST_F(ScriptRun, InstallCreatesAFreshTempFolderAndOnlyThatOneIsRemoved) {
    const fs::path tmp = temp.path / "tmp";
    const fs::path outside = temp.path / "outside";
    fs::create_directories(outside);
    touch(outside / "kept");
    // Taken names are skipped, whatever holds them: a folder, a file, a link.
    fs::create_directory(tmp / "UlkSFX0");
    touch(tmp / "UlkSFX1");
    fs::create_directory_symlink(outside, tmp / "UlkSFX2");
    settings.tempMode = true;
    char destination[1024] = "";
    ASSERT_TRUE(enterTempFolder(settings, destination, sizeof destination));
    EXPECT_EQ(std::string(destination), (tmp / "UlkSFX3").string());
    EXPECT_EQ(fs::current_path(), tmp / "UlkSFX3");
    EXPECT_TRUE(installerRecord().restrictedFolders.empty());
    touch("extracted");

    // Removal takes the extracted file with the folder, leaves the process in tmp, and neither
    // follows the link nor touches the other taken names.
    removeTempFolder(settings);
    EXPECT_FALSE(fs::exists(tmp / "UlkSFX3"));
    EXPECT_EQ(fs::current_path(), tmp);
    EXPECT_TRUE(fs::is_directory(tmp / "UlkSFX0"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "UlkSFX1"));
    EXPECT_TRUE(fs::is_symlink(tmp / "UlkSFX2"));
    EXPECT_TRUE(fs::exists(outside / "kept"));
    // Only once: a second call (the fatal path, then the end) finds nothing.
    fs::create_directory(tmp / "UlkSFX3");
    // The created folder is forgotten after the first removal, so a folder recreated under the
    // same name survives.
    removeTempFolder(settings);
    EXPECT_TRUE(fs::exists(tmp / "UlkSFX3"));

    // Elevated, the folder is made for the owner and administrators only.
    installerRecord().elevated = true;
    // UlkSFX3 exists again, so the next free name is UlkSFX4; elevated, it is recorded as
    // restricted and gets owner-only permissions.
    ASSERT_TRUE(enterTempFolder(settings, destination, sizeof destination));
    EXPECT_EQ(installerRecord().restrictedFolders, (std::vector<std::string>{(tmp / "UlkSFX4").string()}));
    EXPECT_EQ(fs::status(tmp / "UlkSFX4").permissions() & fs::perms::all, fs::perms::owner_all);
    removeTempFolder(settings);
    EXPECT_FALSE(fs::exists(tmp / "UlkSFX4"));

    // A temporary folder where nothing can be created: no folder, nothing to remove.
    installerRecord().tempFolder = (temp.path / "missing").string();
    // With the temporary path missing, creation fails, removal has nothing recorded to remove and
    // the current directory stays tmp.
    EXPECT_FALSE(enterTempFolder(settings, destination, sizeof destination));
    removeTempFolder(settings);
    EXPECT_EQ(fs::current_path(), tmp);
    EXPECT_TRUE(fs::exists(tmp / "UlkSFX0"));
}

// An installer started as Setup from another one's UlkSFX0 and cancelled
// before Install (or whose question or license was declined, or that stopped
// on a fatal error) created nothing, so it removes nothing: not its current
// folder, whatever its name.
TEST_F(ScriptRun, RemoveTempFolderRemovesNothingWhenNothingWasCreated) {
    const fs::path outer = temp.path / "tmp" / "UlkSFX0";
    fs::create_directories(outer / "inner");
    touch(outer / "inner" / "file");
    fs::current_path(outer);
    settings.tempMode = true;
    // The TempFolder pass asks and names a folder but creates none; only enterTempFolder creates,
    // and removeTempFolder removes only what that created.
    run("TempMode=Install?", {PhaseSettings, PhaseTempFolder});
    removeTempFolder(settings);
    EXPECT_TRUE(fs::exists(outer / "inner" / "file"));
    EXPECT_EQ(fs::current_path(), outer);
}

// Parameters are the script's text after the program followed by the command tail: setup.exe -q
// with tail " /s" gives "-q /s", a tail alone gives "/x", and after a quoted program the leading
// space is kept; hasParameters is false when both are empty.
TEST_F(ScriptRun, SetupAndPresetupStartProgramsWithTheCommandTail) {
    touch(destination / "setup.exe");
    touch(destination / "My Prog.exe");
    touch(destination / "driver.inf");
    touch(destination / "prepare.bat");
    const std::string setup = destinationPath("setup.exe");
    const std::string prepare = destinationPath("prepare.bat");
    struct Started {
        std::string verb, program, parameters;
        bool hasParameters;
    };
    struct Case {
        const char* script;
        const char* tail;
        bool tempMode;
        ScriptPhase phase;
        std::vector<Started> programs;
        Events events;                          // of the services; a wait also hides and shows the window
    } cases[] = {
        {"Setup=setup.exe", "", false, PhaseSetup, {{"", setup, "", false}}, {"close"}},
        {"Setup=setup.exe -q", " /s", false, PhaseSetup, {{"", setup, "-q /s", true}}, {"close"}},
        {"Setup=setup.exe", "/x", false, PhaseSetup, {{"", setup, "/x", true}}, {"close"}},
        {"Setup=\"My Prog.exe\" -a \"b c\"", " -s", false, PhaseSetup,
         {{"", destinationPath("My Prog.exe"), " -a \"b c\" -s", true}}, {"close"}},
        {"Setup=\"My Prog.exe\"", "", false, PhaseSetup, {{"", destinationPath("My Prog.exe"), "", false}}, {"close"}},
        {"Setup=driver.inf", "", false, PhaseSetup, {{"Install", destinationPath("driver.inf"), "", false}},
         {"close", "pause 1000"}},
        {"Setup=prepare.bat", "", true, PhaseSetup, {{"", prepare, "", false}},
         {"idle 2000", "wait 100", "close", "pause 7000"}},
        {"Setup=setup.exe", "", true, PhaseSetup, {{"", setup, "", false}}, {"idle 2000", "wait 100", "close"}},
        {"Presetup=prepare.bat", "", false, PhasePresetup, {{"", prepare, "", false}},
         {"idle 2000", "wait 100", "close", "pause 200"}},
        // "setup" itself is missing but setup.exe exists: that program is
        // started, and as an .exe it needs no pause.
        {"Presetup=setup -x", "", false, PhasePresetup, {{"", setup, "-x", true}}, {"idle 2000", "wait 100", "close"}},
        {"Presetup=missing.exe", " /s", false, PhasePresetup, {}, {}},
        {"Setup=missing.exe", "", false, PhaseSetup, {{"", destinationPath("missing.exe"), "", false}}, {"close"}},
        {"Setup=a.exe\nSetup=b.exe", "", false, PhaseSetup,
         {{"", destinationPath("a.exe"), "", false}, {"", destinationPath("b.exe"), "", false}},
         {"close", "close"}},
        {"Setup=setup.exe\nPresetup=setup.exe", "", false, PhaseDialog, {}, {}},
    };
    // An .inf file starts with the Install verb and a 1000 ms pause; TempMode or Presetup waits,
    // and a waited .bat adds a pause of 7000 ms as Setup and 200 ms as Presetup. A missing
    // Presetup program starts nothing while a missing Setup program is still started, each Setup
    // line starts one program, and the Dialog pass starts none.
    for (const auto& c : cases) {
        resetSettings();
        resetInstallerRecord();
        window.events.clear();
        std::strcpy(module.commandTail, c.tail);
        settings.tempMode = c.tempMode;
        run(c.script, {c.phase});
        const auto& programs = installerRecord().programs;
        ASSERT_EQ(programs.size(), c.programs.size()) << c.script;
        for (size_t i = 0; i < programs.size(); i++) {
            EXPECT_EQ(programs[i].verb, c.programs[i].verb) << c.script;
            EXPECT_EQ(programs[i].program, c.programs[i].program) << c.script;
            EXPECT_EQ(programs[i].parameters, c.programs[i].parameters) << c.script;
            EXPECT_EQ(programs[i].hasParameters, c.programs[i].hasParameters) << c.script;
            EXPECT_EQ(programs[i].workingFolder, destination.string()) << c.script;
        }
        EXPECT_EQ(installerRecord().events, c.events) << c.script;
        // A waiting start is recognised by its first service event, and it hides the window before
        // and shows it after.
        const bool wait = !c.events.empty() && c.events[0] == "idle 2000";
        EXPECT_EQ(window.events, (wait ? Events{"hide", "show"} : Events{})) << c.script;
    }
}

// A program named without a path is looked for in the destination, with the
// system's extensions in its order, then in the system folder; never
// anywhere else (the installer's folder is the current directory of nobody
// here, and a bare name never reaches the system).
TEST_F(ScriptRun, ProgramsAreFoundInTheDestinationThenTheSystemFolder) {
    const fs::path system = temp.path / "system32";
    fs::create_directories(system / "folder.exe");
    fs::create_directories(system / "sub");
    for (const char* name : {"msiexec.exe", "install.exe", "cmd.exe", "sub/tool.exe"}) touch(system / name);
    for (const char* name : {"install.exe", "both.exe", "both.com", "document.txt"}) touch(destination / name);
    fs::create_directories(destination / "bin");
    touch(destination / "bin" / "tool.bat");
    // Programs found in the system folder are expected as its path, a '/' and the file name.
    const std::string inSystem = system.string() + "/";
    struct Case {
        const char* script;
        std::string program;  // "" when nothing starts
        const char* parameters;
    } cases[] = {
        {"Setup=msiexec /i app.msi", inSystem + "msiexec.exe", "/i app.msi"},
        {"Setup=msiexec.exe", inSystem + "msiexec.exe", ""},
        {"Presetup=msiexec /q", inSystem + "msiexec.exe", "/q"},
        {"Setup=install", destinationPath("install.exe"), ""},  // the archive's copy wins
        {"Setup=both", destinationPath("both.com"), ""},        // .com comes before .exe
        {"Setup=document.txt", destinationPath("document.txt"), ""},
        {"Setup=bin\\tool", destinationPath("bin\\tool"), ""},  // a folder named: that folder only
        {"Setup=bin/tool", destinationPath("bin/tool.bat"), ""},
        {"Setup=sub/tool", destinationPath("sub/tool"), ""},  // not looked for in the system folder
        {"Presetup=sub/tool", "", ""},
        {"Setup=folder", destinationPath("folder"), ""},  // a folder in the system folder is no program
        {"Setup=https://example.com/thanks", "https://example.com/thanks", ""},
        {"Setup=C:x", destinationPath("C:x"), ""},
    };
    // msiexec, absent from the destination, is found in the system folder with .exe added for
    // Setup and Presetup alike; document.txt and a URL are passed on as written, and C:x is taken
    // as a name in the destination.
    for (const auto& c : cases) {
        resetInstallerRecord();
        installerRecord().systemFolder = system.string();
        // The pass is chosen from the script's first eight characters: Presetup, or else Setup.
        run(c.script, {std::strncmp(c.script, "Presetup", 8) == 0 ? PhasePresetup : PhaseSetup});
        const auto& programs = installerRecord().programs;
        // An empty expected program means no start is recorded; the case ends there.
        if (c.program.empty()) {
            EXPECT_TRUE(programs.empty()) << c.script;
            continue;
        }
        ASSERT_EQ(programs.size(), 1u) << c.script;
        EXPECT_EQ(programs[0].program, c.program) << c.script;
        EXPECT_EQ(programs[0].parameters, c.parameters) << c.script;
        EXPECT_EQ(programs[0].workingFolder, destination.string()) << c.script;
    }
}

// startFailures makes the first, quiet start fail, after which a second, non-quiet attempt is
// made; waitSteps 2 shows up as two drop events between the 100 ms waits before the close.
TEST_F(ScriptRun, RunProgramWaitsStepsRetriesAndRefusesAnOverlongCommand) {
    settings.tempMode = true;
    installerRecord().waitSteps = 2;
    installerRecord().startFailures = 1;
    run("Setup=\"missing prog.exe\" -x", {PhaseSetup});
    const auto& programs = installerRecord().programs;
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].program, destinationPath("missing prog.exe"));
    EXPECT_TRUE(programs[0].quiet);
    // The second attempt lets the system report the failure, with the same path.
    EXPECT_EQ(programs[1].program, destinationPath("missing prog.exe"));
    EXPECT_FALSE(programs[1].quiet);
    EXPECT_EQ(programs[1].parameters, " -x");
    EXPECT_EQ(installerRecord().events, (Events{"idle 2000", "wait 100", "drop", "wait 100", "drop", "wait 100", "close"}));

    // Both attempts failing: nothing else happens.
    resetInstallerRecord();
    installerRecord().startFailures = 2;
    run("Setup=x.bat", {PhaseSetup});
    EXPECT_EQ(installerRecord().programs.size(), 2u);
    EXPECT_TRUE(installerRecord().events.empty());

    // A command that with the tail exceeds 4095 characters is not started at all.
    resetInstallerRecord();
    std::strcpy(module.commandTail, " /s");
    // 4085 characters plus the tail are refused and 4079 are started, so the limit falls between
    // those two lengths.
    run("Setup=a.exe " + std::string(4085, 'p'), {PhaseSetup});
    EXPECT_TRUE(installerRecord().programs.empty());
    run("Setup=a.exe " + std::string(4079, 'p'), {PhaseSetup});
    EXPECT_EQ(installerRecord().programs.size(), 1u);
}

TEST_F(ScriptRun, DeleteRemovesMatchesInsideTheDestinationOnly) {
    touch(destination / "a.tmp");
    touch(destination / "b.tmp");
    touch(destination / "keep.txt");
    // a.tmp is read-only, yet Delete still removes it.
    fs::permissions(destination / "a.tmp", fs::perms::owner_read);
    fs::create_directories(destination / "old" / "deep");
    touch(destination / "old" / "deep" / "f");
    fs::create_directories(destination / "sub");
    touch(destination / "sub" / "x.log");
    touch(destination / "sub" / "y.txt");
    // Four masks: a file mask, a folder removed with its tree, a mask inside a subfolder, and one
    // matching nothing, which leaves everything as it was.
    run("Delete=*.tmp\nDelete=old\nDelete=sub/*.log\nDelete=missing*", {PhaseDelete});
    EXPECT_FALSE(fs::exists(destination / "a.tmp"));
    EXPECT_FALSE(fs::exists(destination / "b.tmp"));
    EXPECT_FALSE(fs::exists(destination / "old"));
    EXPECT_FALSE(fs::exists(destination / "sub" / "x.log"));
    EXPECT_TRUE(fs::exists(destination / "sub" / "y.txt"));
    EXPECT_TRUE(fs::exists(destination / "keep.txt"));
    // Everything went at once; nothing was queued for removal at restart.
    EXPECT_TRUE(installerRecord().restartDeletions.empty());

    // Masks that could reach outside the destination are refused whole.
    touch(temp.path / "victim.tmp");
    fs::create_directories(temp.path / "outside");
    touch(temp.path / "outside" / "victim.tmp");
    fs::create_directory_symlink(temp.path / "outside", destination / "link");
    const std::string absolute = (temp.path / "victim.tmp").string();
    const std::vector<std::string> masks{"../victim.tmp", "..\\victim.tmp", "../*", "sub/../../victim.tmp",
                                         absolute, "C:\\victim.tmp", "\\\\server\\share\\*", "link/*", "NUL",
                                         "con.txt", "a.tmp:stream", "... ", ""};
    for (const std::string& mask : masks) {
        run("Delete=" + mask, {PhaseDelete});
        EXPECT_TRUE(fs::exists(temp.path / "victim.tmp")) << mask;
        EXPECT_TRUE(fs::exists(temp.path / "outside" / "victim.tmp")) << mask;
    }
    EXPECT_TRUE(fs::exists(destination / "keep.txt"));
    // A linked folder that a mask matches goes as a link, its target stays.
    run("Delete=lin*", {PhaseDelete});
    EXPECT_FALSE(fs::is_symlink(destination / "link"));
    EXPECT_TRUE(fs::exists(temp.path / "outside" / "victim.tmp"));
}

// Links met by Delete go as links: a matched link to a file leaves its
// target's content and permissions alone, and a tree removal never enters a
// linked folder further down.
TEST_F(ScriptRun, DeleteRemovesLinksAsLinks) {
    const fs::path outside = temp.path / "outside";
    fs::create_directories(outside / "folder");
    touch(outside / "folder" / "precious");
    touch(outside / "file");
    fs::permissions(outside / "file", fs::perms::owner_read);
    fs::create_directories(destination / "sub" / "deeper");
    touch(destination / "sub" / "deeper" / "f");
    fs::create_directory_symlink(outside / "folder", destination / "sub" / "inner");
    fs::create_directory_symlink(outside / "folder", destination / "sub" / "deeper" / "again");
    fs::create_symlink(outside / "file", destination / "flnk");
    fs::create_symlink(outside / "folder" / "precious", destination / "sub" / "plink");

    run("Delete=flnk", {PhaseDelete});
    EXPECT_FALSE(fs::is_symlink(destination / "flnk"));
    EXPECT_EQ(fs::status(outside / "file").permissions() & fs::perms::all, fs::perms::owner_read);

    run("Delete=*", {PhaseDelete});
    EXPECT_TRUE(fs::is_empty(destination));
    EXPECT_TRUE(fs::exists(outside / "folder" / "precious"));
    EXPECT_TRUE(fs::exists(outside / "file"));
}

TEST_F(ScriptRun, ShortcutsGoToTheChosenFolderWithTargetAndArguments) {
    const fs::path menu = temp.path / "menu";
    // S ends in '/' so the cases show that the link path still gets a single separator.
    installerRecord().shellFolders = {{"P", (menu / "Programs").string()},
                                      {"S", (menu / "Start").string() + "/"},
                                      {"T", (menu / "Startup").string()},
                                      {"D", (menu / "Desktop").string()}};
    touch(destination / "app.exe");
    fs::create_directories(destination / "bin dir");
    touch(destination / "bin dir" / "tool.exe");
    const std::string app = destinationPath("app.exe");
    const std::string dest = destination.string();
    struct Case {
        const char* value;
        RecordedLink link;
        std::string folder;  // notified
    } cases[] = {
        {"P,app.exe,My App", {app, "<none>", (menu / "Programs/My App/app.exe.lnk").string(), "<none>", "<none>", dest},
         (menu / "Programs/My App/").string()},
        {"p,\"\"app.exe\"\" -x \"\"y z\"\",,Runs it,Run App,app.exe",  // p2: "app.exe" -x "y z"
         {app, "Runs it", (menu / "Programs/Run App.lnk").string(), " -x \"y z\"", "app.exe", dest},
         (menu / "Programs/").string()},
        {"s,app.exe /q,,,Named.lnk", {app, "<none>", (menu / "Start/Named.lnk").string(), "/q", "<none>", dest},
         (menu / "Start/").string()},
        {"T,app.exe   one two", {app, "<none>", (menu / "Startup/app.exe.lnk").string(), "one two", "<none>", dest},
         (menu / "Startup/").string()},
        {"X,bin dir/tool.exe --go",
         {destinationPath("bin dir/tool.exe"), "<none>", (menu / "Desktop/tool.exe.lnk").string(), "--go", "<none>",
          destinationPath("bin dir")},
         (menu / "Desktop/").string()},
        {",nothing here.exe", {destinationPath("nothing here.exe"), "<none>", (menu / "Desktop/nothing here.exe.lnk").string(),
                               "<none>", "<none>", dest},
         (menu / "Desktop/").string()},
    };
    for (const auto& c : cases) {
        resetInstallerRecord();
        // resetInstallerRecord clears the special folders too, so they are registered again for
        // each case.
        installerRecord().shellFolders = {{"P", (menu / "Programs").string()},
                                          {"S", (menu / "Start").string() + "/"},
                                          {"T", (menu / "Startup").string()},
                                          {"D", (menu / "Desktop").string()}};
        run(std::string("Shortcut=") + c.value, {PhaseShortcuts});
        ASSERT_EQ(installerRecord().links.size(), 1u) << c.value;
        const RecordedLink& link = installerRecord().links[0];
        EXPECT_EQ(link.target, c.link.target) << c.value;
        EXPECT_EQ(link.description, c.link.description) << c.value;
        EXPECT_EQ(link.linkFile, c.link.linkFile) << c.value;
        EXPECT_EQ(link.arguments, c.link.arguments) << c.value;
        EXPECT_EQ(link.iconFile, c.link.iconFile) << c.value;
        EXPECT_EQ(link.workingFolder, c.link.workingFolder) << c.value;
        // Exactly one folder is reported per link, the one holding it, written with a trailing
        // '/', and it has been created.
        EXPECT_EQ(installerRecord().notifiedFolders, (std::vector<std::string>{c.folder})) << c.value;
        EXPECT_TRUE(fs::is_directory(fs::path(c.link.linkFile).parent_path())) << c.value;
    }

    // No link: a missing special folder, a subfolder or name that leaves it.
    resetInstallerRecord();
    installerRecord().shellFolders = {{"P", (menu / "Programs").string()}};
    // Shortcut lines act in no pass but Shortcuts, and CON as a link name is refused just like a
    // subfolder that climbs out or is absolute.
    run("Shortcut=D,app.exe\nShortcut=P,app.exe,../../evil\nShortcut=P,app.exe,/abs\nShortcut=P,app.exe,,,CON",
        {PhaseShortcuts, PhaseSetup});
    EXPECT_TRUE(installerRecord().links.empty());
    EXPECT_FALSE(fs::exists(temp.path / "evil"));

    // Nor through a link inside the special folder, to a folder or at the
    // link file's own name.
    const fs::path outside = temp.path / "outside";
    fs::create_directories(outside);
    fs::create_directories(menu / "Programs");
    fs::create_directory_symlink(outside, menu / "Programs" / "Linked");
    fs::create_symlink(outside / "planted.lnk", menu / "Programs" / "app.exe.lnk");
    // Linked is a folder link and app.exe.lnk is a link, so all three lines are refused; the later
    // Other name succeeds, showing the P folder itself still works.
    run("Shortcut=P,app.exe,Linked\nShortcut=P,app.exe,Linked/deeper\nShortcut=P,app.exe", {PhaseShortcuts});
    EXPECT_TRUE(installerRecord().links.empty());
    EXPECT_TRUE(fs::is_empty(outside));
    run("Shortcut=P,app.exe,,,Other", {PhaseShortcuts});
    EXPECT_EQ(installerRecord().links.size(), 1u);
}
