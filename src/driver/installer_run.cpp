#include "driver/installer_run.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "archive/comment.h"
#include "archive/whole_archive.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "driver/command_line.h"
#include "driver/run_log.h"
#include "driver/uninstall_run.h"
#include "platform/charset.h"
#include "platform/text_format.h"
#include "driver/start_rules.h"
#include "extract/extractor.h"
#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "script/installer_actions.h"

namespace {

bool askThroughPrompts(char* entered, const char* fileName, void* prompts) {
    return static_cast<RunPrompts*>(prompts)->askPassword(entered, fileName);
}

}  // namespace

InstallerRun::InstallerRun(RunPrompts& prompts) : prompts(prompts), previousState(installRunState(&state)) {
    setUserServices(this);
}

// The module ends the process before this; tests end their runs here.
InstallerRun::~InstallerRun() {
    setUserServices(nullptr);
    installRunState(previousState);
    rememberedPassword.wipe();
    if (module.scriptLength > 0) std::free(module.scriptText);
    std::free(settings.htmlText);
    std::free(settings.licenseText);
    std::free(settings.licenseCaption);
}

void InstallerRun::runScriptPass(ScriptWindow* scriptWindow, ScriptPhase phase) {
    if (module.scriptText == nullptr) return;
    const ScriptContext context{settings, module, recorder.active() ? &recorder : nullptr};
    runScript(context, scriptWindow, module.scriptText, phase);
}

void InstallerRun::readCommandLine(const char* commandLine) {
    CommandLineInfo info = parseCommandLine(commandLine);
    std::memcpy(module.commandTail, info.commandTail, sizeof module.commandTail);
    std::memcpy(module.destinationSwitch, info.destination, sizeof module.destinationSwitch);
    std::memcpy(module.logFile, info.logFile, sizeof module.logFile);
    module.uninstallSwitch = info.uninstall;
    std::memcpy(module.cleanupPath, info.cleanup, sizeof module.cleanupPath);
    if (info.silentSwitch) {
        settings.silentMode = SilentHidden;
        settings.silentSwitch = true;
    }
}

void InstallerRun::setModulePath(const char* path, const wchar_t* pathW) {
    std::strncpy(module.modulePath, path, sizeof module.modulePath - 1);
    module.modulePath[sizeof module.modulePath - 1] = 0;
    module.modulePathW[0] = 0;
    if (pathW != nullptr && std::wcslen(pathW) < sizeof module.modulePathW / sizeof module.modulePathW[0])
        std::wcscpy(module.modulePathW, pathW);
}

const wchar_t* InstallerRun::modulePathW() const { return module.modulePathW[0] != 0 ? module.modulePathW : nullptr; }

void RunWindow::showSummaryWhenShown() { showMessage(loadText(summaryMessage(exitCode())), loadText(MsgError)); }

void InstallerRun::runPass(ScriptPhase phase) {
    runScriptPass(window != nullptr ? &window->scriptWindow() : nullptr, phase);
}

// The run cannot go on without its script, or with an archive cut short: the
// dialog stays finished so that the user reads why, and nothing is extracted.
void InstallerRun::stopBeforeExtraction(int line) {
    addErrorLine("%s", loadText(line));
    raiseError(ExitCrc);
    isFinished = true;
    window->setInstallText(loadText(MsgClose));
    window->enable(RunControl::Browse, false);
    window->enable(RunControl::Destination, false);
}

void InstallerRun::start(RunWindow& startWindow) {
    window = &startWindow;
    logStarted = false;
    if (module.logFile[0] != 0 && !log.isOpen()) log.open(module.logFile);
    if (module.uninstallSwitch) {
        startUninstall();
        return;
    }
    char* script = nullptr;
    size_t length = 0;
    CommentStatus comment = readArchiveComment(module.modulePath, &script, &length, modulePathW());
    if (comment == CommentPresent) {
        module.scriptText = script;
        module.scriptLength = length;
    }
    if (comment == CommentDamaged) {
        stopBeforeExtraction(MsgCommentCorrupt);
        return;
    }
    // A cut download installs nothing: the destination is not touched.
    if (checkArchiveWhole(module.modulePath, modulePathW()) == Wholeness::Incomplete) {
        stopBeforeExtraction(MsgUnexpectedEnd);
        window->showSummaryWhenShown();
        return;
    }
    const bool hasScript = module.scriptText != nullptr;
    if (hasScript) runPass(PhaseSettings);

    const SilentPlan plan = silentPlan(settings.silentMode);
    if (!logStarted) {
        char defaultText[2048];
        buildDefaultText(defaultText, sizeof defaultText);
        if (plan.showsHtmlText) window->showDescriptiveText(defaultText);
    }
    if (hasScript) {
        runPass(PhaseDialog);
        if (settings.htmlText != nullptr && plan.showsHtmlText) {
            window->showDescriptiveText(settings.htmlText);
            std::free(settings.htmlText);
            settings.htmlText = nullptr;
        }
        if (!findInstalled()) {
            state.cancel = CancelState::Requested;
            window->scriptWindow().endDialog(1);
            return;
        }
        if (plan.runsLicense && !acceptsLicense()) {
            state.cancel = CancelState::Requested;
            window->scriptWindow().endDialog(1);
            return;
        }
        runPass(PhaseTempFolder);
    }
    // The administrator's /D= wins over the script and the remembered path.
    if (module.destinationSwitch[0] != 0 && !settings.tempMode)
        window->scriptWindow().setDestination(module.destinationSwitch);
    if (plan.locksDestination) window->enable(RunControl::Destination, false);
    if (settings.tempMode) {
        window->enable(RunControl::Browse, false);
        window->enable(RunControl::Destination, false);
    }
    switch (installPress(settings.silentMode, state.cancel)) {
    case InstallPress::SendNow: window->pressInstall(true); break;
    case InstallPress::Post: window->pressInstall(false); break;
    case InstallPress::None: break;
    }
}

// The License pass gives the text and its caption; without a text there is
// nothing to accept. The text is of no use once answered.
bool InstallerRun::acceptsLicense() {
    runScriptPass(nullptr, PhaseLicense);
    if (settings.licenseText == nullptr) return true;
    const bool accepted = window->askLicense(settings.licenseCaption, settings.licenseText);
    std::free(settings.licenseText);
    settings.licenseText = nullptr;
    return accepted;
}

void InstallerRun::install() {
    if (window == nullptr || isExtracting) return;  // Enter pressed while the work runs
    char destination[1024] = "";
    window->readDestination(destination, sizeof destination);
    if (isFinished) {
        if (stoppedFatally) state.cancel = CancelState::Closed;
        window->scriptWindow().endDialog(1);
        return;
    }
    if (module.uninstallSwitch) {
        uninstall();
        return;
    }
    if (state.errorLineCount == 0) window->clearLog();
    window->focusLog();

    // TempMode makes a new folder of its own here, whatever the field says.
    bool entered;
    if (settings.tempMode) {
        entered = enterTempFolder(settings, destination, sizeof destination);
        if (entered) window->scriptWindow().setDestination(destination);
    } else {
        createFolderPath(destination, nullptr, false);
        entered = changeDirectory(destination);
    }
    if (!entered) {
        char text[1200];
        formatDestinationError(text, sizeof text, destination);
        raiseError(ExitWarning);
        window->showMessage(text, loadText(MsgError));
        state.errorLineCount++;
        window->scriptWindow().endDialog(0);
        return;
    }
    char valueName[1024] = "";
    saveDestination(settings, destination, valueName);
    if (!settings.tempMode && hasIdentity(settings.app)) {
        startRecord(destination);
        narrowToUtf8(valueName, recorder.record.savedValue, sizeof recorder.record.savedValue);
    }

    isExtracting = true;
    window->enable(RunControl::Browse, false);
    window->enable(RunControl::Destination, false);
    window->enable(RunControl::Install, false);
    runPass(PhasePresetup);
    runPass(PhaseDelete);
    runExtraction(module.modulePath, modulePathW(), recorder.active() ? &recorder : nullptr);
    runPass(PhaseShortcuts);
    finishRecord();
    window->enable(RunControl::Install, true);
    isExtracting = false;

    if (state.errorLineCount > 0) {
        isFinished = true;
        window->setInstallText(loadText(MsgClose));
        window->showMessage(loadText(summaryMessage(exitCode())), loadText(MsgError));
        return;
    }
    window->scriptWindow().endDialog(1);
}

bool InstallerRun::cancel() {
    state.cancel = cancelPressed(isExtracting, state.errorLineCount);
    return state.cancel == CancelState::Closed;
}

void InstallerRun::dialogEnded() {
    window = nullptr;
    if (!state.cancelled() && state.errorLineCount == 0) runScriptPass(nullptr, PhaseSetup);
}

int InstallerRun::finish() {
    if (settings.tempMode) ::removeTempFolder(settings);
    rememberedPassword.wipe();
    if (module.scriptLength > 0) std::free(module.scriptText);
    module.scriptText = nullptr;
    module.scriptLength = 0;
    // A cancelled run never ends as a success.
    if (exitCode() == 0 && state.cancelled()) raiseError(ExitUserBreak);
    state.cancel = CancelState::Closed;
    closeLog();
    return exitCode();
}

// The summary the dialog would show, and the exit code.
void InstallerRun::closeLog() {
    if (!log.isOpen()) return;
    if (exitCode() != 0) log.line(true, loadText(summaryMessage(exitCode())));
    log.close(exitCode());
}

void InstallerRun::appendOutputLine(bool highlight, const char* text) {
    log.line(highlight, text);
    if (window == nullptr) return;
    if (!logStarted) {
        window->startLog();
        logStarted = true;
    }
    window->appendLine(highlight, text);
}

void InstallerRun::setProgress(uint64_t total, uint64_t done) {
    if (window != nullptr) window->setProgress(progressPercent(total, done));
}

void InstallerRun::pumpOneMessage() {
    if (window != nullptr) window->pumpOneMessage();
}

// A fatal stop: the dialog stays with Close until the user ends it, unless
// there is nothing to read, then the process ends with the error's code.
void InstallerRun::fatalStopWait() {
    isFinished = true;
    isExtracting = false;
    stoppedFatally = true;
    // The password is of no use any more; finish() is not reached.
    rememberedPassword.wipe();
    // What a cancelled or failed install created can still be removed.
    finishRecord();
    if (window != nullptr) {
        window->setInstallText(loadText(MsgClose));
        // Install was disabled during the extraction; Close must be pressable.
        window->enable(RunControl::Install, true);
        window->restore();
        if (module.scriptText == nullptr && !logStarted) window->pressInstall(true);
        while (state.cancel != CancelState::Closed) window->waitForMessage();
    }
    if (settings.tempMode) ::removeTempFolder(settings);
    closeLog();
}

bool InstallerRun::askPassword(char* password, const char* fileName) {
    return providePassword(rememberedPassword, password, fileName, askThroughPrompts, &prompts);
}

bool InstallerRun::askNextVolume(char* name) { return prompts.askNextVolume(name); }

ReplaceDecision InstallerRun::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    return decideReplace(prompts, {settings.overwriteAll, settings.skipAll}, name, size, dosTime);
}

bool InstallerRun::askWriteRetry(const char* message) { return prompts.askRetry(message, loadText(MsgError)); }

void InstallerRun::removeTempFolder() { ::removeTempFolder(settings); }

// The entry of an earlier install of this id: its folder is where the new
// version goes, and its scope stays. An elevated run looks at the machine's
// entries only: a folder named in the user's own registry, which programs
// without administrator rights can write, never steers an elevated install.
bool InstallerRun::findInstalled() {
    if (!isValidAppId(settings.app.id)) return true;
    const bool elevated = processIsElevated();
    installedMachine = elevated;
    char location[1024], version[64] = "";
    bool found = false;
    for (int pass = 0; pass < (elevated ? 1 : 2) && !found; pass++) {
        const bool machine = (pass == 0) == elevated;
        found = readUninstallEntry(machine, settings.app.id, "InstallLocation", location, sizeof location);
        if (!found) continue;
        installedMachine = machine;
        if (!readUninstallEntry(machine, settings.app.id, "DisplayVersion", version, sizeof version)) version[0] = 0;
    }
    if (!found) return true;
    window->scriptWindow().setDestination(location);
    // An older version over a newer one asks first; a hidden run goes on,
    // as its administrator chose this installer.
    if (settings.silentMode == SilentHidden || compareAppVersions(settings.app.version, version) >= 0) return true;
    const char* name = settings.app.name[0] != 0 ? settings.app.name : settings.app.id;
    char question[1400];
    formatText(question, sizeof question, loadText(MsgOlderVersion), version, name, settings.app.version);
    return window->scriptWindow().askYesNo(question, name);
}

void InstallerRun::startRecord(const char* destination) {
    char full[1024];
    if (!currentDirectory(full, sizeof full)) std::strcpy(full, destination);
    recorder.begin(settings.app, full, installedMachine,
                   InstallRecorder::findStubLength(module.modulePath, modulePathW()));
}

void InstallerRun::finishRecord() {
    if (recorder.active() && !recorder.finish(module.modulePath, modulePathW())) {
        addErrorLine(loadText(MsgCannotCreate), kUninstallerName);
        raiseError(ExitCreate);
    }
}

namespace {

struct RetryThroughPrompts final : UninstallPrompts {
    RunPrompts& prompts;
    explicit RetryThroughPrompts(RunPrompts& prompts) : prompts(prompts) {}
    bool askRetry(const char* text) override { return prompts.askRetry(text, loadText(MsgError)); }
};

// A UTF-8 text of the record in the narrow code page, for the dialogs.
void systemText(const char* utf8, char* out, size_t capacity) {
    wchar_t wide[1100];
    utf8ToWide(utf8, wide, 1100);
    if (!toNarrow(wide, out, capacity)) out[0] = 0;
}

}  // namespace

void InstallerRun::startUninstall() {
    window->enable(RunControl::Browse, false);
    window->enable(RunControl::Destination, false);
    if (!loadUninstallRecord(module.modulePath, recorder.record)) {
        isFinished = true;
        window->setInstallText(loadText(MsgClose));
        if (settings.silentMode == SilentHidden) window->scriptWindow().endDialog(1);
        return;
    }
    const UninstallRecord& record = recorder.record;
    char name[256], caption[300], root[1024];
    systemText(record.app.name[0] != 0 ? record.app.name : record.app.id, name, sizeof name);
    systemText(record.root, root, sizeof root);
    formatText(caption, sizeof caption, loadText(MsgUninstallCaption), name);
    window->scriptWindow().setCaption(caption);
    window->scriptWindow().setDestination(root);
    if (settings.silentMode != SilentHidden) {
        char question[600];
        formatText(question, sizeof question, loadText(MsgUninstallQuestion), name);
        if (!window->scriptWindow().askYesNo(question, caption)) {
            state.cancel = CancelState::Requested;
            window->scriptWindow().endDialog(1);
            return;
        }
    }
    window->pressInstall(true);
}

void InstallerRun::uninstall() {
    if (state.errorLineCount == 0) window->clearLog();
    window->focusLog();
    isExtracting = true;
    window->enable(RunControl::Install, false);
    // The folder being emptied must not be this process's current one.
    char temp[1024];
    if (systemTempFolder(temp, sizeof temp)) changeDirectory(temp);
    RetryThroughPrompts retry(prompts);
    const RemovalResult result = removeInstalled(recorder.record, module.modulePath, settings.silentMode == SilentHidden, retry);
    if (result.failed == 0) {
        char name[256];
        systemText(recorder.record.app.name[0] != 0 ? recorder.record.app.name : recorder.record.app.id, name,
                   sizeof name);
        writeLine(loadText(MsgUninstalled), name);
    }
    window->enable(RunControl::Install, true);
    isExtracting = false;
    // A quiet uninstall (an administrator's, a package manager's) never
    // waits for a box: its exit code and log say how it went.
    if (state.errorLineCount > 0 && settings.silentMode != SilentHidden) {
        isFinished = true;
        window->setInstallText(loadText(MsgClose));
        window->showMessage(loadText(summaryMessage(exitCode())), loadText(MsgError));
        return;
    }
    window->scriptWindow().endDialog(1);
}

void InstallerRun::runCleanup() { removeLeftUninstaller(module.cleanupPath, module.modulePath); }
