#include "driver/installer_run.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "archive/comment.h"
#include "archive/whole_archive.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "driver/command_line.h"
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
    if (module.scriptText != nullptr) runScript(scriptContext(), scriptWindow, module.scriptText, phase);
}

void InstallerRun::readCommandLine(const char* commandLine) {
    CommandLineInfo info = parseCommandLine(commandLine);
    std::memcpy(module.commandTail, info.commandTail, sizeof module.commandTail);
    if (info.silentSwitch) {
        settings.silentMode = 1;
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
        if (plan.runsLicense && !acceptsLicense()) {
            state.cancel = CancelState::Requested;
            window->scriptWindow().endDialog(1);
            return;
        }
        runPass(PhaseTempFolder);
    }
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
    saveDestination(settings, destination);

    isExtracting = true;
    window->enable(RunControl::Browse, false);
    window->enable(RunControl::Destination, false);
    window->enable(RunControl::Install, false);
    runPass(PhasePresetup);
    runPass(PhaseDelete);
    runExtraction(module.modulePath, modulePathW());
    runPass(PhaseShortcuts);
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
    return exitCode();
}

void InstallerRun::appendOutputLine(bool highlight, const char* text) {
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
    if (window != nullptr) {
        window->setInstallText(loadText(MsgClose));
        // Install was disabled during the extraction; Close must be pressable.
        window->enable(RunControl::Install, true);
        window->restore();
        if (module.scriptText == nullptr && !logStarted) window->pressInstall(true);
        while (state.cancel != CancelState::Closed) window->waitForMessage();
    }
    if (settings.tempMode) ::removeTempFolder(settings);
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
