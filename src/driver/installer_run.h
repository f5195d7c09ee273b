#pragma once
// The installer's run, from the start dialog's first pass over the script to
// the exit code: the script passes Settings, Dialog, License and TempFolder;
// Install (destination, Presetup, Delete, the extraction, Shortcuts); Cancel;
// the finished state; Setup after a clean run only; the temporary folder; the
// exit code. The run is also the user services of the module: lines,
// progress and prompts go to its window and prompts, so the work below never
// sees a dialog. Everything here is portable: the start dialog implements the
// window on Windows, the tests record it on Linux.
//
// The run owns its records: the run state with the exit code, its own state
// of the dialog (finished, extracting, the fatal stop, the log), the settings
// and module state of the script, the remembered password. The script's
// passes and actions get the settings passed in; the windows get what they
// show passed in and never reach back for the run.
//
// Nothing of the run is process-wide. The process-wide variables that remain
// (33 named variables of static storage in the objects built from src/ for
// Windows), and why each is one per process:
// - the seams every layer reaches without being handed them, with the
//   defaults that serve until an owner installs its own (8): the run state of core
//   (the cancel check, error accounting and the prompt rules read it; this
//   run or ulk's command installs its own), the user services, the NTFS
//   access, and the system hooks with the exit hook of tests and fuzzers;
// - what the process learns once and never changes (14): the CRC-32, AES and
//   lead-byte tables, the processor's CRC, AES and SHA-1 instructions and the
//   switches that let tests turn them off, the system version, UTF-8 as the
//   narrow code page, the translated message table, the module's resources,
//   and in ulk the texts it offers for translation;
// - state of the process by nature (6): the open files a fatal exit closes,
//   the random device of ulk's writer, the first moment of the cancellation
//   point (it acts after the first 100 ms of the process), and the cache of
//   derived keys, which the archive layer reaches without a handle and every
//   extraction wipes at its end;
// - buffers whose address the caller keeps for a while (4): loadText's
//   rotating texts, the program path and the OEM conversion of the system
//   layer;
// - the template name of the text prompt being opened, for the messages that
//   come before its dialog knows its parameter (1).
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"
#include "core/user_services.h"
#include "driver/install_recorder.h"
#include "driver/prompt_rules.h"
#include "driver/run_log.h"
#include "script/script.h"
#include "script/sfx_settings.h"

// The controls of the start dialog the run switches on and off.
enum class RunControl { Install, Browse, Destination };

// What the run needs of the start dialog.
struct RunWindow {
    virtual ~RunWindow() = default;
    // The script's view of the same window (Title, Path, TempMode).
    virtual ScriptWindow& scriptWindow() = 0;
    virtual void readDestination(char* text, size_t size) = 0;
    virtual void enable(RunControl control, bool on) = 0;
    // The text of the Install button, which becomes Close.
    virtual void setInstallText(const char* text) = 0;
    // The descriptive text (HTML) in the text area; not kept past the call.
    virtual void showDescriptiveText(const char* html) = 0;
    // The log takes the place of the descriptive text, once, before its first line.
    virtual void startLog() = 0;
    virtual void appendLine(bool highlight, const char* text) = 0;
    virtual void clearLog() = 0;
    virtual void focusLog() = 0;
    virtual void setProgress(int percent) = 0;
    // Install pressed by the run: at once (inside the initialisation) or
    // once the dialog is shown.
    virtual void pressInstall(bool now) = 0;
    // A message box with the exclamation icon, owned by the window.
    virtual void showMessage(const char* text, const char* caption) = 0;
    // The summary box of a run that stopped before it started, once the
    // window is on screen (the default shows it at once).
    virtual void showSummaryWhenShown();
    // The license dialog over text, with the script's caption (nullptr: the
    // dialog's own); true when the user accepted it.
    virtual bool askLicense(const char* caption, const char* text) = 0;
    // Brought back in its normal size and place (the fatal stop).
    virtual void restore() = 0;
    // Lets one waiting window message through, never waiting.
    virtual void pumpOneMessage() = 0;
    // Waits for the next window message and handles it.
    virtual void waitForMessage() = 0;
};

// The prompts of the extraction; they outlive the start dialog.
struct RunPrompts : ReplacePrompts {
    // At most kPasswordSize - 1 characters into entered; true on OK.
    virtual bool askPassword(char* entered, const char* fileName) = 0;
    // name has room for 1024 bytes, in and out; true when confirmed.
    virtual bool askNextVolume(char* name) = 0;
    // A failed write: true to retry.
    virtual bool askRetry(const char* text, const char* caption) = 0;
};

class InstallerRun final : public UserServices {
public:
    explicit InstallerRun(RunPrompts& prompts);
    ~InstallerRun() override;
    InstallerRun(const InstallerRun&) = delete;
    InstallerRun& operator=(const InstallerRun&) = delete;

    // The command line (nullptr: none) and the module's own path, which
    // carries the archive (wide form: nullptr when there is none).
    void readCommandLine(const char* commandLine);
    void setModulePath(const char* path, const wchar_t* pathW = nullptr);
    const char* modulePath() const { return module.modulePath; }
    const wchar_t* modulePathW() const;

    // The start dialog's initialisation, with the window it runs on: the
    // script, its first passes, the license, and Install pressed by a silent
    // mode. The window stays attached until dialogEnded().
    void start(RunWindow& window);
    // Install (or Close, once finished).
    void install();
    // Cancel or closing the window: true when the dialog is to end with 0.
    bool cancel();
    // After the dialog has ended: the window is gone, Setup runs after a
    // clean run.
    void dialogEnded();
    // Last, once the dialog's resources are released: the temporary folder,
    // the password and the script go. Returns the exit code.
    int finish();

    // The run's records, for the tests.
    const RunState& runState() const { return state; }
    const SfxSettings& sfxSettings() const { return settings; }
    // The run has stopped and shows why: Install has become Close.
    bool finished() const { return isFinished; }
    bool extracting() const { return isExtracting; }

    // The user services.
    void appendOutputLine(bool highlight, const char* text) override;
    void setProgress(uint64_t total, uint64_t done) override;
    void pumpOneMessage() override;
    void fatalStopWait() override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;
    bool askWriteRetry(const char* message) override;
    void removeTempFolder() override;

    // /CLEANUP=: this process is the copy that removes an uninstaller which
    // could not delete its own file; nothing else runs.
    bool cleanupOnly() const { return module.cleanupPath[0] != 0; }
    void runCleanup();

private:
    void stopBeforeExtraction(int line);
    // One script pass over a window (nullptr: none), on the run's script.
    void runScriptPass(ScriptWindow* scriptWindow, ScriptPhase phase);
    void runPass(ScriptPhase phase);
    bool acceptsLicense();
    void closeLog();
    // The installed application of the same id: its folder becomes the
    // destination; false when the user declines an older version over it.
    bool findInstalled();
    void startRecord(const char* destination);
    void finishRecord();
    // The uninstall mode: the record is read and checked at the start; the
    // press of Install (by the run) removes what it lists.
    void startUninstall();
    void uninstall();

    ScriptContext scriptContext() { return {settings, module}; }

    RunPrompts& prompts;
    RunWindow* window = nullptr;
    RunState state;
    bool isFinished = false;
    bool isExtracting = false;
    bool stoppedFatally = false;
    bool logStarted = false;  // the log has taken the place of the descriptive text
    SfxSettings settings;
    ModuleState module;
    RememberedPassword rememberedPassword;
    RunLog log;
    InstallRecorder recorder;  // the record of this install, or the one an uninstall reads
    bool installedMachine = false;  // the scope of the entry: an earlier install's, else the process's
    RunState* previousState;  // installed again when the run ends
};
