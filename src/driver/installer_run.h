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
// The run owns its records: the run state with the exit code, the settings
// and module state of the script, the remembered password. The script's
// passes and actions get the settings passed in. Three process-wide pointers
// remain, because the single-threaded module has one run and every layer
// reaches them: the installed run state of core (the cancel check, error
// accounting and the prompt rules read it; ulk's command installs its own,
// and a default record serves where nobody does), the installed user
// services, and currentRun(), through which the dialogs reach the run. The
// run installs all three while it exists.
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"
#include "core/user_services.h"
#include "driver/prompt_rules.h"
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
    // The descriptive text (HTML) in the text area.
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
    // The license dialog, which runs the License pass on itself; false when
    // the license was declined.
    virtual bool runLicense() = 0;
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

    // The run's records, for the dialogs and the tests.
    RunState& runState() { return state; }
    SfxSettings& sfxSettings() { return settings; }
    const ModuleState& moduleState() const { return module; }

    // One script pass over a window (nullptr: none), on the run's script.
    void runScriptPass(ScriptWindow* scriptWindow, ScriptPhase phase);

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

private:
    void stopBeforeExtraction(int line);
    void runPass(ScriptPhase phase);

    ScriptContext scriptContext() { return {settings, module}; }

    RunPrompts& prompts;
    RunWindow* window = nullptr;
    RunState state;
    SfxSettings settings;
    ModuleState module;
    RememberedPassword rememberedPassword;
    RunState* previousState;  // installed again when the run ends
};

// The run of this process while one exists, else nullptr.
InstallerRun* currentRun();
