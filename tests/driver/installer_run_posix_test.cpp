// The installer's whole run on Linux: a module file (an archive with the
// script in its comment) runs through a recording start window, recording
// prompts and the recording installer services, the way the start dialog
// drives it: start, the presses of Install a silent mode asks for, the
// user's own press, Close on a finished run, then Setup and the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/error_accounting.h"
#include "core/system_hooks.h"
#include "driver/installer_run.h"
#include "driver/uninstall_run.h"
#include "pack/archive_writer.h"
#include "platform/posix/installer_record.h"
#include "script/destination_fixture.h"
#include "script/recording_window.h"
#include "support/recording_services.h"

namespace {

using Events = std::vector<std::string>;

struct RecordingPrompts final : RunPrompts {
    Events& events;
    explicit RecordingPrompts(Events& events) : events(events) {}
    bool askPassword(char*, const char* fileName) override {
        events.push_back(std::string("password ") + fileName);
        return false;
    }
    bool askNextVolume(char*) override { return false; }
    bool askRetry(const char* text, const char*) override {
        events.push_back(std::string("retry? ") + text);
        return false;
    }
    std::vector<ReplaceAnswer> replaceAnswers;  // answered in turn, then No
    ReplaceAnswer askReplace(const char*, uint32_t, uint32_t) override {
        if (replaceAnswers.empty()) return ReplaceAnswer::No;
        const ReplaceAnswer answer = replaceAnswers.front();
        replaceAnswers.erase(replaceAnswers.begin());
        return answer;
    }
    bool askRename(char*) override { return false; }
    void clearAttributes(const char*) override {}
};

// The start window as the tests see it: one list of events, the destination
// field's text, and the user's Cancel after a number of pumped messages.
struct RecordingStartWindow final : RunWindow {
    RecordingWindow script;
    Events& events = script.events;
    std::string destination;
    bool licenseAccepted = true;
    int cancelAtPump = 0;  // 0: never
    std::string cancelAfterLine;  // or the first pump after this line
    int pumps = 0;
    int pendingPresses = 0;
    InstallerRun* run = nullptr;

    void reset() {
        script = RecordingWindow();
        licenseAccepted = true;
        cancelAtPump = pumps = pendingPresses = 0;
        cancelAfterLine.clear();
    }
    bool ended() const {
        for (const auto& event : events)
            if (event.rfind("end ", 0) == 0) return true;
        return false;
    }

    ScriptWindow& scriptWindow() override { return script; }
    void readDestination(char* text, size_t size) override {
        std::strncpy(text, destination.c_str(), size - 1);
        text[size - 1] = 0;
    }
    void enable(RunControl control, bool on) override {
        static const char* const names[] = {"Install", "Browse", "Destination"};
        events.push_back(std::string(on ? "enable " : "disable ") + names[int(control)]);
    }
    void setInstallText(const char* text) override { events.push_back(std::string("button ") + text); }
    void showDescriptiveText(const char* html) override {
        events.push_back(std::string("text ") + std::string(html).substr(0, 12));
    }
    void startLog() override { events.push_back("log"); }
    void appendLine(bool highlight, const char* text) override {
        // The installer actions so far, so that a line shows what ran before it.
        const InstallerRecord& record = installerRecord();
        events.push_back(std::string(highlight ? "error " : "line ") + text + " [" +
                         std::to_string(record.programs.size()) + " programs, " +
                         std::to_string(record.links.size()) + " links]");
    }
    void clearLog() override { events.push_back("clear"); }
    void focusLog() override {}
    void setProgress(int) override {}
    void pressInstall(bool now) override {
        events.push_back(now ? "press now" : "press later");
        pendingPresses++;
    }
    void showMessage(const char* text, const char* caption) override {
        events.push_back(std::string("box ") + text + "|" + caption);
    }
    // The license dialog: its caption (none: the dialog's own), the first
    // line of its text, and the user's answer.
    bool askLicense(const char* caption, const char* text) override {
        const std::string shown(text, std::strcspn(text, "\r\n"));
        events.push_back(std::string("license") + (caption != nullptr ? std::string(" ") + caption : "") + ": " +
                         shown + (licenseAccepted ? " accepted" : " declined"));
        return licenseAccepted;
    }
    void restore() override { events.push_back("restore"); }
    // Cancel is pressed while the extraction runs.
    void pumpOneMessage() override {
        const bool afterLine = !cancelAfterLine.empty() && !events.empty() &&
                               events.back().rfind("line " + cancelAfterLine, 0) == 0;
        if (!run->extracting() || (++pumps != cancelAtPump && !afterLine)) return;
        events.push_back("cancel");
        if (run->cancel()) script.endDialog(0);
    }
    // The fatal stop waits for the user, who presses Close.
    void waitForMessage() override {
        events.push_back("wait");
        run->install();
    }
};

struct Outcome {
    int exitCode = -1;
    bool fatal = false;
};

class InstallerRunTest : public DestinationTest {
protected:
    void SetUp() override {
        DestinationTest::SetUp();
        resetInstallerRecord();
        installerRecord().tempFolder = (temp.path / "tmp").string() + "/";
        installerRecord().shellFolders = {{"D", (temp.path / "desktop").string()}};
        fs::create_directories(temp.path / "tmp");
        module = (temp.path / "setup.exe").string();
        window.destination = destination.string();
    }
    void TearDown() override {
        DestinationTest::TearDown();
        resetInstallerRecord();
    }

    // The module: a prefix standing for the program, then the archive with
    // the script as its comment and the entries.
    void writeModule(const std::string& script, const std::vector<std::pair<std::string, std::string>>& files,
                     bool damagedComment = false, bool damagedFile = false) {
        ArchiveWriterOptions options;
        options.prefix.assign(4096, 'M');
        if (!damagedComment) options.comment.assign(script.begin(), script.end());
        FileSink sink(module, false, false);
        ArchiveWriter writer(sink, options);
        ASSERT_TRUE(writer.begin());
        if (damagedComment) {
            WriterEntry comment;
            comment.name = "CMT";
            comment.service = true;
            comment.data = reinterpret_cast<const uint8_t*>(script.data());
            comment.size = script.size();
            comment.dataCrcOverride = 0x12345678;
            ASSERT_TRUE(writer.add(comment));
        }
        for (const auto& [name, data] : files) {
            WriterEntry entry;
            entry.name = name;
            entry.mtime.fromDosTime((uint32_t(2020 - 1980) << 25) | (6u << 21) | (15u << 16));
            entry.data = reinterpret_cast<const uint8_t*>(data.data());
            entry.size = data.size();
            if (damagedFile) entry.dataCrcOverride = 0x12345678;
            ASSERT_TRUE(writer.add(entry));
        }
        ASSERT_TRUE(writer.finish());
    }

    // The start dialog's life over the run: a press of Install per request
    // of the run, else the user's, Close on a finished run, then Setup and
    // the end of the run.
    Outcome drive(const char* commandLine = "setup.exe") {
        Outcome outcome;
        TestRun testRun;
        // Every clock reading is a second later, so that the cancellation
        // point acts from its first call.
        systemHooks().tickCountMs = [] {
            static uint32_t now = 0;
            return now += 1000;
        };
        InstallerRun run(prompts);
        window.run = &run;
        run.readCommandLine(commandLine);
        run.setModulePath(module.c_str());
        try {
            run.start(window);
            while (!window.ended() && window.pendingPresses > 0) {
                window.pendingPresses--;
                run.install();
            }
            if (!window.ended() && !run.finished()) run.install();
            if (!window.ended() && run.finished()) run.install();
            run.dialogEnded();
            outcome.exitCode = run.finish();
        } catch (const ProcessExit& exit) {
            outcome.fatal = true;
            outcome.exitCode = exit.code;
        }
        return outcome;
    }

    bool installed(const std::string& name, const std::string& data) const {
        std::ifstream in(destination / name, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return in.is_open() && got == data;
    }
    size_t setupsStarted(const std::string& program) const {
        size_t count = 0;
        for (const auto& started : installerRecord().programs)
            if (fs::path(started.program).filename() == program) count++;
        return count;
    }

    std::string module;
    RecordingStartWindow window;
    RecordingPrompts prompts{window.events};
};

const std::vector<std::pair<std::string, std::string>> kFiles = {{"a.txt", "alpha"}, {"setup.sh", "#!"}};
// Read in several steps, so that the extraction reaches its cancellation point.
const std::vector<std::pair<std::string, std::string>> kLargeFiles = {{"a.bin", std::string(300000, 'a')},
                                                                      {"setup.sh", "#!"}};

}  // namespace

// Each silent mode and the license: who presses Install, whether the
// license is shown, what stays locked, and that a clean run ends with Setup.
TEST_F(InstallerRunTest, SilentModesAndTheLicenseShapeTheRun) {
    struct Case {
        const char* label;
        std::string script;
        const char* commandLine;
        bool licenseAccepted;
        Events expected;  // the events before the log
        bool extracts;
        int exitCode;
    } cases[] = {
        {"interactive", "Setup=setup.sh\nLicense\n{\nTerms\n}", "setup.exe", true,
         {"text  <ul><li>Pre", "license: Terms accepted"}, true, 0},
        {"hidden (Silent=1)", "Silent=1\nSetup=setup.sh\nLicense\n{\nTerms\n}", "setup.exe", true,
         {"press now"}, true, 0},
        {"locked (Silent=2)", "Silent=2\nSetup=setup.sh\nLicense\n{\nTerms\n}", "setup.exe", true,
         {"license: Terms accepted", "disable Destination", "press later"}, true, 0},
        {"automatic (Silent=5)", "Silent=5\nSetup=setup.sh", "setup.exe", true, {"press later"}, true, 0},
        {"switch /s", "Silent=0\nSetup=setup.sh\nLicense\n{\nTerms\n}", "setup.exe /s", true,
         {"press now"}, true, 0},
        {"license declined", "Setup=setup.sh\nLicense=Agreement\n{\nTerms\n}", "setup.exe", false,
         {"text  <ul><li>Pre", "license Agreement: Terms declined", "end 1"}, false, 255},
        {"license declined, silent", "Silent=3\nSetup=setup.sh\nLicense\n{\nTerms\n}", "setup.exe", false,
         {"license: Terms declined", "end 1"}, false, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resetInstallerRecord();
        window.reset();
        window.destination = destination.string();
        window.licenseAccepted = c.licenseAccepted;
        fs::remove(destination / "a.txt");
        writeModule(c.script, kFiles);
        Outcome outcome = drive(c.commandLine);

        EXPECT_FALSE(outcome.fatal);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        Events before(window.events.begin(),
                      std::find(window.events.begin(), window.events.end(), "clear"));
        EXPECT_EQ(before, c.expected);
        EXPECT_EQ(installed("a.txt", "alpha"), c.extracts);
        EXPECT_EQ(setupsStarted("setup.sh"), c.extracts ? 1u : 0u);
    }
}

// Presetup and Delete before the extraction, Shortcuts after it, Setup last,
// and the destination remembered on the way.
TEST_F(InstallerRunTest, InstallRunsItsActionsInOrder) {
    std::ofstream(destination / "a.txt") << "old";
    std::ofstream(destination / "stale.tmp") << "x";
    std::ofstream(destination / "prepare.sh") << "#!";
    writeModule("Path=App\nSavePath\nPresetup=prepare.sh\nDelete=a.txt\nDelete=*.tmp\n"
                "Shortcut=D,a.txt,,,Alpha\nSetup=setup.sh",
                kFiles);
    Outcome outcome = drive();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(installed("a.txt", "alpha"));  // deleted before, extracted after: no replace question
    EXPECT_FALSE(fs::exists(destination / "stale.tmp"));
    const Events expected{"text  <ul><li>Pre", "destination C:\\Program Files\\App", "choice C:\\Program Files\\App", "clear",
                          "disable Browse", "disable Destination", "disable Install",
                          "hide", "show",  // Presetup waited for its program
                          "log",
                          "line Extracting a.txt [1 programs, 0 links]",
                          "line Extracting setup.sh [1 programs, 0 links]",
                          "enable Install", "end 1"};
    EXPECT_EQ(window.events, expected);
    ASSERT_EQ(installerRecord().links.size(), 1u);
    ASSERT_EQ(installerRecord().programs.size(), 2u);
    EXPECT_EQ(fs::path(installerRecord().programs[0].program).filename(), "prepare.sh");
    EXPECT_EQ(fs::path(installerRecord().programs[1].program).filename(), "setup.sh");
    ASSERT_EQ(installerRecord().remembered.size(), 1u);
    EXPECT_EQ(installerRecord().remembered.begin()->second, destination.string());
}

// TempMode's question: Yes installs into a fresh temporary folder that goes
// at the end; No ends the dialog, extracts nothing and ends as a break.
TEST_F(InstallerRunTest, TempModeQuestionYesAndNo) {
    const fs::path folder = temp.path / "tmp" / "UlkSFX0";
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        resetInstallerRecord();
        installerRecord().tempFolder = (temp.path / "tmp").string() + "/";
        window.reset();
        window.script.answer = yes;
        writeModule("TempMode=Install now?@Setup\nSetup=setup.sh", kFiles);
        window.destination = folder.string();  // as the TempMode pass set it
        Outcome outcome = drive();
        EXPECT_EQ(outcome.exitCode, yes ? 0 : 255);
        EXPECT_EQ(setupsStarted("setup.sh"), yes ? 1u : 0u);
        EXPECT_FALSE(fs::exists(folder));  // removed after the run, or never made
        Events start(window.events.begin(), std::find(window.events.begin(), window.events.end(), "clear"));
        Events expected{"destination " + folder.string(), "ask Install now?|Setup"};
        if (!yes) expected.push_back("end 1");
        for (const char* event : {"disable Destination", "disable Browse", "disable Destination"})
            expected.push_back(event);
        if (yes) expected.push_back("press later");
        EXPECT_EQ(start, expected);
    }
}

// Runs that do not end clean: no Setup, the right box and the right code.
TEST_F(InstallerRunTest, FailedRunsSkipSetupAndEndWithTheirCode) {
    struct Case {
        const char* label;
        bool damagedComment, damagedFile, noArchive, badDestination;
        int cancelAtPump;
        Outcome expected;
        std::vector<std::string> mustContain;
    } cases[] = {
        {"CRC error", false, true, false, false, 0, {3, false},
         {"error CRC failed in a.txt [0 programs, 0 links]", "button Close",
          "box Some installation files are corrupt.\nPlease download a fresh copy and retry the installation|Error",
          "end 1"}},
        {"damaged comment", true, false, false, false, 0, {3, false},
         {"error The archive comment is corrupt [0 programs, 0 links]", "button Close", "disable Browse", "end 1"}},
        {"no archive", false, false, true, false, 0, {1, false},
         {"error The archive is either in unknown format or damaged [0 programs, 0 links]", "button Close",
          "box Errors encountered while performing the operation\nLook at the information window for more "
          "details|Error", "end 1"}},
        {"inaccessible destination", false, false, false, true, 0, {1, false},
         {"box \"/proc/none\"\nfolder is not accessible|Error", "end 0"}},
        // The first pump is the entry's line, the second one inside its data.
        {"cancel at the entry's line", false, false, false, false, 1, {255, false}, {"cancel", "end 0"}},
        {"cancel during extraction", false, false, false, false, 2, {255, true}, {"cancel", "end 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resetInstallerRecord();
        window.reset();
        window.destination = c.badDestination ? "/proc/none" : destination.string();
        window.cancelAtPump = c.cancelAtPump;
        fs::remove(destination / "a.txt");
        if (c.noArchive)
            std::ofstream(module, std::ios::binary | std::ios::trunc) << std::string(5000, 'M');
        else
            writeModule("Setup=setup.sh", c.cancelAtPump != 0 ? kLargeFiles : kFiles, c.damagedComment, c.damagedFile);
        Outcome outcome = drive();
        EXPECT_EQ(outcome.exitCode, c.expected.exitCode);
        EXPECT_EQ(outcome.fatal, c.expected.fatal);
        EXPECT_EQ(setupsStarted("setup.sh"), 0u);
        for (const auto& event : c.mustContain)
            EXPECT_NE(std::find(window.events.begin(), window.events.end(), event), window.events.end()) << event;
    }
}

// A cancelled run ends with the user-break code unless an error gave it a
// code of its own: Cancel on a run finished with errors keeps that code. The
// second run, in the same process, starts from records of its own: nothing
// of the first run's finished state, exit code or settings.
TEST_F(InstallerRunTest, CancelledRunEndsWith255UnlessAnErrorCameFirst) {
    TestRun testRun;
    {
        writeModule("Overwrite=1\nTempMode\nSetup=setup.sh", kFiles, false, true);
        InstallerRun run(prompts);
        window.run = &run;
        run.readCommandLine("setup.exe /s");
        run.setModulePath(module.c_str());
        run.start(window);
        ASSERT_TRUE(run.sfxSettings().tempMode && run.sfxSettings().overwriteAll);
        run.install();
        ASSERT_TRUE(run.finished());
        EXPECT_TRUE(run.cancel());
        run.dialogEnded();
        EXPECT_EQ(run.finish(), 3);
    }
    window.reset();
    window.destination = destination.string();
    writeModule("Setup=setup.sh", kFiles);
    InstallerRun run(prompts);
    window.run = &run;
    run.readCommandLine("setup.exe");
    run.setModulePath(module.c_str());
    EXPECT_EQ(exitCode(), 0);
    EXPECT_FALSE(run.runState().cancelled());
    const SfxSettings& fresh = run.sfxSettings();
    EXPECT_FALSE(fresh.silentMode != 0 || fresh.tempMode || fresh.overwriteAll);
    run.start(window);
    EXPECT_FALSE(run.finished());
    EXPECT_TRUE(run.cancel());  // before Install
    run.dialogEnded();
    EXPECT_EQ(run.finish(), 255);
    EXPECT_EQ(setupsStarted("setup.sh"), 0u);
}

// /D= puts its folder into the field after the script's Path (and wins over
// it); /LOG= holds every line and the exit code, in silent mode too.
TEST_F(InstallerRunTest, DestinationSwitchAndLogFile) {
    writeModule("Path=App\nSilent=1", kFiles);
    const std::string log = (temp.path / "install log.txt").string();
    const std::string chosen = (temp.path / "chosen dir").string();
    window.destination = chosen;  // what the field then holds
    Outcome outcome = drive(("setup.exe /S /D=" + chosen + " /LOG=\"" + log + "\"").c_str());
    EXPECT_EQ(outcome.exitCode, 0);
    const auto path = std::find(window.events.begin(), window.events.end(), "destination C:\\Program Files\\App");
    const auto switched = std::find(window.events.begin(), window.events.end(), "destination " + chosen);
    EXPECT_LT(path, switched);
    EXPECT_TRUE(fs::exists(fs::path(chosen) / "a.txt"));
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Extracting a.txt\r\nExtracting setup.sh\r\nExit code: 0\r\n");

    // A failed run logs its error lines, the summary and its code.
    writeModule("Silent=1", kFiles, false, true);
    window.reset();
    window.destination = (temp.path / "second").string();
    outcome = drive(("setup.exe /S /LOG=" + log).c_str());
    std::ifstream again(log, std::ios::binary);
    const std::string failed((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(outcome.fatal);
    EXPECT_NE(failed.find("! CRC failed in"), std::string::npos) << failed;
    EXPECT_NE(failed.find("Exit code: 3\r\n"), std::string::npos) << failed;
}

namespace {

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The record's item lines, without the header and the end line.
std::vector<std::string> recordItems(const fs::path& record) {
    std::vector<std::string> items;
    std::istringstream in(fileText(record));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("file\t", 0) == 0 || line.rfind("folder\t", 0) == 0 || line.rfind("link\t", 0) == 0)
            items.push_back(line);
    return items;
}

std::string crcHex(const std::string& data) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", ~crc32Update(0xFFFFFFFFu, data.data(), data.size()));
    return hex;
}

const char kIdentity[] = "AppId=Zorvex.Demo\nAppName=Zorvex Demo\nAppPublisher=Zorvex\n";

}  // namespace

// What goes into the record: the files written (a replaced one too, a kept
// one not), the folders the install made (not the destination, which was
// there), the shortcut and the remembered path; the entry points at the
// uninstaller, a copy of the module without its archive. TempMode and a
// script without an id leave no record.
TEST_F(InstallerRunTest, RecordListsWhatTheInstallCreated) {
    std::ofstream(destination / "kept.txt") << "mine";
    std::ofstream(destination / "replaced.txt") << "old";
    installerRecord().programFilesFolder = temp.path.string();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "alpha"}, {"sub/deep/b.txt", "beta"}, {"kept.txt", "new"}, {"replaced.txt", "new"}};
    prompts.replaceAnswers = {ReplaceAnswer::No, ReplaceAnswer::Yes};
    writeModule(std::string(kIdentity) + "AppVersion=1.0\nAppUrl=https://zorvex.example\nSavePath\n"
                "Shortcut=D,a.txt,Demo,,Alpha",
                files);
    window.destination = destination.string();
    EXPECT_EQ(drive().exitCode, 0);
    EXPECT_EQ(fileText(destination / "kept.txt"), "mine");
    const std::vector<std::string> expected = {
        "file\t5\t" + crcHex("alpha") + "\ta.txt", "folder\tsub", "folder\tsub\\deep",
        "file\t4\t" + crcHex("beta") + "\tsub\\deep\\b.txt", "file\t3\t" + crcHex("new") + "\treplaced.txt",
        "link\tD\tDemo\\Alpha.lnk"};
    EXPECT_EQ(recordItems(destination / "uninstall.rec"), expected);
    const std::string record = fileText(destination / "uninstall.rec");
    EXPECT_NE(record.find("\nroot\t" + destination.string() + "\nscope\tuser\n"), std::string::npos) << record;
    EXPECT_EQ(fileText(destination / "uninstall.exe"), std::string(4096, 'M'));

    const auto& entries = installerRecord().uninstallEntries;
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries.at("HKCU\\Zorvex.Demo");
    const std::string uninstaller = (destination / "uninstall.exe").string();
    EXPECT_EQ(entry.at("DisplayName"), "Zorvex Demo");
    EXPECT_EQ(entry.at("DisplayVersion"), "1.0");
    EXPECT_EQ(entry.at("Publisher"), "Zorvex");
    EXPECT_EQ(entry.at("InstallLocation"), destination.string());
    EXPECT_EQ(entry.at("InstallDate"), "20261214");
    EXPECT_EQ(entry.at("UninstallString"), "\"" + uninstaller + "\" /UNINSTALL");
    EXPECT_EQ(entry.at("QuietUninstallString"), "\"" + uninstaller + "\" /UNINSTALL /S");
    EXPECT_EQ(entry.at("DisplayIcon"), uninstaller);
    EXPECT_EQ(entry.at("EstimatedSize"), "1");
    EXPECT_EQ(entry.at("NoModify"), "1");
    EXPECT_EQ(entry.at("URLInfoAbout"), "https://zorvex.example");

    // Elevated: the machine's entry.
    resetInstallerRecord();
    installerRecord().elevated = true;
    window.reset();
    fs::remove_all(destination);
    fs::create_directories(destination);
    writeModule(std::string(kIdentity) + "Silent=1", kFiles);
    EXPECT_EQ(drive().exitCode, 0);
    EXPECT_EQ(installerRecord().uninstallEntries.count("HKLM\\Zorvex.Demo"), 1u);
    EXPECT_NE(fileText(destination / "uninstall.rec").find("\nscope\tmachine\n"), std::string::npos);

    for (const std::string& script : {std::string("TempMode\n") + kIdentity, std::string("Title=No id\nSilent=1")}) {
        resetInstallerRecord();
        installerRecord().tempFolder = (temp.path / "tmp").string() + "/";
        window.reset();
        fs::remove_all(destination);
        fs::create_directories(destination);
        writeModule(script, kFiles);
        EXPECT_EQ(drive().exitCode, 0);
        EXPECT_FALSE(fs::exists(destination / "uninstall.rec")) << script;
        EXPECT_TRUE(installerRecord().uninstallEntries.empty()) << script;
    }
}

// A cancel in the middle still leaves a record of what was written, so
// that the partial install can be removed.
TEST_F(InstallerRunTest, CancelledInstallKeepsARecordOfItsFiles) {
    writeModule(std::string(kIdentity), {{"first.txt", "1"}, {"a.bin", std::string(300000, 'a')}});
    window.cancelAfterLine = "Extracting a.bin";  // inside a.bin, once first.txt is whole
    const Outcome outcome = drive();
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(recordItems(destination / "uninstall.rec"),
              std::vector<std::string>{"file\t1\t" + crcHex("1") + "\tfirst.txt"});
    EXPECT_TRUE(fs::exists(destination / "uninstall.exe"));
}

// v1 then v2 of one id: the installed folder is offered again, one entry
// with v2's version, one record with both versions' files. An older
// version over a newer one asks first (No: nothing happens); hidden, it goes on.
TEST_F(InstallerRunTest, UpgradeMergesRecordsAndAsksBeforeADowngrade) {
    writeModule(std::string(kIdentity) + "AppVersion=1.0\nPath=Elsewhere", {{"a.txt", "v1"}, {"old.txt", "o"}});
    EXPECT_EQ(drive().exitCode, 0);

    window.reset();
    window.destination = destination.string();
    writeModule(std::string(kIdentity) + "AppVersion=2.0\nPath=Elsewhere\nOverwrite=1",
                {{"a.txt", "v2"}, {"new.txt", "n"}});
    EXPECT_EQ(drive().exitCode, 0);
    const auto path = std::find(window.events.begin(), window.events.end(),
                                "destination C:\\Program Files\\Elsewhere");
    const auto installed = std::find(window.events.begin(), window.events.end(), "destination " + destination.string());
    EXPECT_LT(path, installed);
    ASSERT_EQ(installerRecord().uninstallEntries.size(), 1u);
    EXPECT_EQ(installerRecord().uninstallEntries.at("HKCU\\Zorvex.Demo").at("DisplayVersion"), "2.0");
    EXPECT_EQ(recordItems(destination / "uninstall.rec"),
              (std::vector<std::string>{"file\t2\t" + crcHex("v2") + "\ta.txt", "file\t1\t" + crcHex("n") + "\tnew.txt",
                                        "file\t1\t" + crcHex("o") + "\told.txt"}));

    writeModule(std::string(kIdentity) + "AppVersion=1.5\nOverwrite=1", {{"a.txt", "v1.5"}});
    window.reset();
    window.script.answer = false;
    EXPECT_EQ(drive().exitCode, 255);
    EXPECT_NE(std::find(window.events.begin(), window.events.end(),
                        "ask Version 2.0 of Zorvex Demo is installed, which is newer than this one (1.5).\n"
                        "Install over it?|Zorvex Demo"),
              window.events.end());
    EXPECT_EQ(fileText(destination / "a.txt"), "v2");
    window.reset();
    EXPECT_EQ(drive("setup.exe /S").exitCode, 0);
    EXPECT_EQ(fileText(destination / "a.txt"), "v1.5");
    EXPECT_EQ(installerRecord().uninstallEntries.at("HKCU\\Zorvex.Demo").at("DisplayVersion"), "1.5");
}

namespace {

const std::vector<std::pair<std::string, std::string>> kAppFiles = {{"a.txt", "alpha"}, {"sub/deep/b.txt", "beta"}};

}  // namespace

class UninstallTest : public InstallerRunTest {
protected:
    // v1 installed with a shortcut and a remembered path; then the module
    // to run is the uninstaller.
    void install() {
        installerRecord().programFilesFolder = temp.path.string();
        window.reset();
        window.destination = destination.string();
        writeModule(std::string(kIdentity) + "AppVersion=1.0\nPath=dest\nSavePath\nShortcut=D,a.txt,Demo,,Alpha",
                    kAppFiles);
        ASSERT_EQ(drive().exitCode, 0);
        ASSERT_EQ(installerRecord().remembered.size(), 1u) << ::testing::PrintToString(window.events);
        ASSERT_TRUE(fs::exists(link));
        installer = module;
        module = (destination / "uninstall.exe").string();
        window.reset();
    }
    Outcome uninstall(const char* commandLine = "uninstall.exe /UNINSTALL /S") {
        window.reset();
        return drive(commandLine);
    }
    bool anyEvent(const std::string& prefix) const {
        return std::any_of(window.events.begin(), window.events.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    fs::path link = temp.path / "desktop" / "Demo" / "Alpha.lnk";
    std::string installer;
};

// Exactly what the record lists goes: the files, the emptied folders, the
// shortcut with its folder, the remembered path, the entry, the record and
// the uninstaller. What the user added stays, with the folders holding it.
TEST_F(UninstallTest, RemovesWhatTheRecordListsAndKeepsTheUsersFiles) {
    install();
    std::ofstream(destination / "user.txt") << "mine";
    std::ofstream(destination / "sub" / "notes.txt") << "mine";
    const Outcome outcome = uninstall();
    EXPECT_FALSE(outcome.fatal);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(fs::exists(destination / "a.txt"));
    EXPECT_FALSE(fs::exists(destination / "sub" / "deep"));
    EXPECT_TRUE(fs::exists(destination / "sub" / "notes.txt"));
    EXPECT_TRUE(fs::exists(destination / "user.txt"));
    EXPECT_FALSE(fs::exists(link));
    EXPECT_FALSE(fs::exists(link.parent_path()));
    EXPECT_TRUE(fs::exists(temp.path / "desktop"));
    EXPECT_TRUE(installerRecord().uninstallEntries.empty());
    EXPECT_TRUE(installerRecord().remembered.empty());
    EXPECT_FALSE(fs::exists(destination / "uninstall.rec"));
    EXPECT_FALSE(fs::exists(destination / "uninstall.exe"));
    EXPECT_TRUE(anyEvent("line Removing " + (destination / "a.txt").string()));
    EXPECT_TRUE(anyEvent("line Zorvex Demo was removed"));
    EXPECT_TRUE(anyEvent("caption Uninstall Zorvex Demo"));
    EXPECT_FALSE(anyEvent("ask "));

    // With nothing of the user's left, the destination goes too.
    fs::remove_all(destination);
    fs::create_directories(destination);
    module = installer;
    resetInstallerRecord();
    installerRecord().tempFolder = (temp.path / "tmp").string() + "/";
    installerRecord().shellFolders = {{"D", (temp.path / "desktop").string()}};
    install();
    EXPECT_EQ(uninstall().exitCode, 0);
    EXPECT_FALSE(fs::exists(destination));
}

// Interactive: the question first (No removes nothing: 255); a file in
// use is offered for retry, then left to the next restart (exit code 1).
TEST_F(UninstallTest, AsksFirstAndSchedulesAFileInUse) {
    install();
    window.script.answer = false;
    Outcome outcome = drive("uninstall.exe /UNINSTALL");
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_TRUE(anyEvent("ask Remove Zorvex Demo and all the files it installed?|Uninstall Zorvex Demo"));
    EXPECT_TRUE(fs::exists(destination / "a.txt"));

    // A folder in place of a.txt cannot be removed as a file: it stands for
    // a file another program holds.
    fs::remove(destination / "a.txt");
    fs::create_directories(destination / "a.txt" / "held");
    const std::string held = (destination / "a.txt").string();
    window.reset();
    outcome = drive("uninstall.exe /UNINSTALL");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(anyEvent("retry? " + held + " is in use."));
    EXPECT_TRUE(anyEvent("error " + held + " will be removed at the next restart"));
    EXPECT_EQ(installerRecord().restartDeletions, std::vector<std::string>{held});
    EXPECT_FALSE(fs::exists(destination / "sub"));
    EXPECT_FALSE(fs::exists(destination / "uninstall.exe"));
}

// The record is outside input: a forged or damaged one removes nothing and
// says why; a link met on the way is never followed.
TEST_F(UninstallTest, RefusesHostileRecordsAndLinks) {
    install();
    const fs::path record = destination / "uninstall.rec";
    const std::string good = fileText(record);
    const fs::path outside = temp.path / "outside";
    fs::create_directories(outside / "deep");
    std::ofstream(outside / "deep" / "b.txt") << "precious";
    struct Case {
        const char* label;
        std::string text;
        int exitCode;
        const char* line;
    } cases[] = {
        {"climbing path",
         std::string(good).replace(good.find("a.txt"), 5, "..\\outside\\deep\\b.txt").replace(good.find("end\t"), 99, "end\t10\n"),
         3, "error The uninstall record is damaged (line 9: a file is outside the destination or no plain name)"},
        {"cut record", good.substr(0, good.find("end\t")), 3,
         "error The uninstall record is damaged (line 13: the record has no end line (it was cut))"},
        {"no record", "", 6, "error No uninstall record in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.text.empty())
            fs::remove(record);
        else
            std::ofstream(record, std::ios::binary | std::ios::trunc) << c.text;
        const Outcome outcome = uninstall();
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(anyEvent(c.line)) << ::testing::PrintToString(window.events);
        EXPECT_TRUE(fs::exists(destination / "a.txt"));
        EXPECT_TRUE(fs::exists(outside / "deep" / "b.txt"));
        EXPECT_FALSE(installerRecord().uninstallEntries.empty());
    }

    // A record moved into another folder belongs to the first one.
    const fs::path copy = temp.path / "copy";
    fs::create_directories(copy);
    std::ofstream(copy / "uninstall.rec", std::ios::binary) << good;
    fs::copy_file(destination / "uninstall.exe", copy / "uninstall.exe");
    const std::string original = module;
    module = (copy / "uninstall.exe").string();
    EXPECT_EQ(uninstall().exitCode, 3);
    EXPECT_TRUE(anyEvent("error The uninstall record belongs to " + destination.string()));
    EXPECT_TRUE(fs::exists(destination / "a.txt"));
    module = original;

    // sub replaced by a link to a folder outside: its file there stays.
    std::ofstream(record, std::ios::binary | std::ios::trunc) << good;
    fs::remove_all(destination / "sub");
    fs::create_directory_symlink(outside, destination / "sub");
    const Outcome outcome = uninstall();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(anyEvent("error Skipped " + (destination / "sub" / "deep" / "b.txt").string() +
                         ": a link stands in its path"));
    EXPECT_EQ(fileText(outside / "deep" / "b.txt"), "precious");
    EXPECT_FALSE(fs::exists(destination / "a.txt"));
}

// The uninstaller's copy: the uninstaller and its emptied folder go, the
// copy itself and its folder are left to the next restart.
TEST_F(UninstallTest, CopyRemovesTheUninstallerItCameFrom) {
    const fs::path folder = temp.path / "app";
    fs::create_directories(folder);
    std::ofstream(folder / "uninstall.exe") << "M";
    const fs::path copy = temp.path / "tmp" / "UlkRemove0" / "uninstall.exe";
    removeLeftUninstaller((folder / "uninstall.exe").c_str(), copy.c_str());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(installerRecord().restartDeletions,
              (std::vector<std::string>{copy.string(), copy.parent_path().string()}));
}

// An elevated installer never takes its folder from the user's own entry,
// which programs without administrator rights can write.
TEST_F(InstallerRunTest, ElevatedUpgradeIgnoresTheUsersEntry) {
    installerRecord().uninstallEntries["HKCU\\Zorvex.Demo"] = {{"InstallLocation", "C:\\Windows\\System32"},
                                                             {"DisplayVersion", "9.0"}};
    installerRecord().elevated = true;
    writeModule(std::string(kIdentity) + "AppVersion=1.0", kFiles);
    EXPECT_EQ(drive().exitCode, 0);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "destination C:\\Windows\\System32"), 0);
    EXPECT_FALSE(std::any_of(window.events.begin(), window.events.end(),
                             [](const std::string& e) { return e.rfind("ask ", 0) == 0; }));
    EXPECT_EQ(installerRecord().uninstallEntries.at("HKLM\\Zorvex.Demo").at("InstallLocation"), destination.string());
}
