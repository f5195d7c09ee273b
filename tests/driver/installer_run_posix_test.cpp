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
#include <string>
#include <vector>

#include "core/error_accounting.h"
#include "core/system_hooks.h"
#include "driver/installer_run.h"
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
    bool askRetry(const char*, const char*) override { return false; }
    ReplaceAnswer askReplace(const char*, uint32_t, uint32_t) override { return ReplaceAnswer::No; }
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
    int pumps = 0;
    int pendingPresses = 0;
    InstallerRun* run = nullptr;

    void reset() {
        script = RecordingWindow();
        licenseAccepted = true;
        cancelAtPump = pumps = pendingPresses = 0;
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
        if (!run->extracting() || ++pumps != cancelAtPump) return;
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
