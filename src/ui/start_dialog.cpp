// The start dialog's procedure: initialisation with the script's first
// passes, Install (the whole extraction runs inside its handler), Cancel and
// Browse. The decisions themselves are in driver/start_rules.
#include "ui/start_dialog.h"

#include <richedit.h>

#include <cstdlib>

#include "driver/error_accounting.h"
#include "driver/messages.h"
#include "driver/run_state.h"
#include "driver/start_rules.h"
#include "archive/comment.h"
#include "archive/whole_archive.h"
#include "extract/extractor.h"
#include "platform/fs_ops.h"
#include "script/installer_actions.h"
#include "script/sfx_settings.h"
#include "ui/destination_field.h"
#include "ui/dialog_window.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/side_picture.h"

namespace {

constexpr WPARAM kMaxRichText = 4194304;

void enableControl(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// Puts a rich-edit control in place of the plain placeholder; without the
// rich-edit library the placeholder stays as a plain text area.
void createTextArea(HWND dialog) {
    HWND placeholder = GetDlgItem(dialog, kTextArea);
    RECT area;
    GetWindowRect(placeholder, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL |
                  ES_MULTILINE;
    HWND rich = CreateWindowExA(0, "RichEdit", "", style, area.left, area.top, area.right - area.left + 1,
                                area.bottom - area.top + 1, dialog, reinterpret_cast<HMENU>(kTextArea),
                                moduleResources().instance, nullptr);
    if (rich == nullptr) return;
    SetWindowPos(rich, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(placeholder);
    SendMessageA(rich, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, kMaxRichText);
}

void showDescriptiveText(HWND dialog, const char* text) {
    if (HtmlView* view = startTextView())
        showHtml(*view, GetDlgItem(dialog, kTextArea), moduleResources().instance, text);
}

// Posted when the dialog stops before it started: the summary box comes
// once the dialog is on screen.
constexpr UINT kShowSummary = WM_APP + 1;
// Posted after a change of scale, once the controls have their new sizes.
constexpr UINT kFitPicture = WM_APP + 2;

// The run cannot go on without its script, or with an archive cut short: the
// dialog stays finished so that the user reads why, and nothing is extracted.
void stopBeforeExtraction(HWND dialog, int line) {
    addErrorLine("%s", loadText(line));
    raiseError(ExitCrc);
    runState().finished = true;
    SetDlgItemTextA(dialog, kInstallButton, loadText(MsgClose));
    enableControl(dialog, kBrowseButton, false);
    enableControl(dialog, kDestinationField, false);
}

void initialise(HWND dialog) {
    RunState& state = runState();
    SfxSettings& settings = sfxSettings();
    ModuleState& module = moduleState();
    const ModuleResources& resources = moduleResources();

    state.startDialogWindow = dialog;
    if (resources.icon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(resources.icon));
    showSidePicture(dialog, kSidePicture);
    createTextArea(dialog);

    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    SetDlgItemTextA(dialog, kDestinationField, folder);
    enableAutoComplete(GetDlgItem(dialog, kDestinationField));

    state.textAreaUsed = false;
    char* script = nullptr;
    size_t length = 0;
    CommentStatus comment = readArchiveComment(module.modulePath, &script, &length, module.modulePathW);
    if (comment == CommentPresent) {
        module.scriptText = script;
        module.scriptLength = length;
    }
    if (comment == CommentDamaged) {
        stopBeforeExtraction(dialog, MsgCommentCorrupt);
        return;
    }
    if (checkArchiveWhole(module.modulePath, module.modulePathW) == Wholeness::Incomplete) {
        stopBeforeExtraction(dialog, MsgUnexpectedEnd);
        PostMessageA(dialog, kShowSummary, 0, 0);
        return;
    }
    bool hasScript = module.scriptText != nullptr;
    if (hasScript) runScriptOn(dialog, PhaseSettings);

    SilentPlan plan = silentPlan(settings.silentMode);
    if (!state.textAreaUsed) {
        static char defaultText[2048];
        buildDefaultText(defaultText, sizeof defaultText);
        if (plan.showsHtmlText) showDescriptiveText(dialog, defaultText);
    }
    if (hasScript) {
        runScriptOn(dialog, PhaseDialog);
        if (settings.htmlText != nullptr && plan.showsHtmlText) {
            showDescriptiveText(dialog, settings.htmlText);
            std::free(settings.htmlText);
            settings.htmlText = nullptr;
        }
        if (plan.runsLicense && runLicenseDialog(dialog) == 0) {
            state.cancelState = 1;
            EndDialog(dialog, 1);
            return;
        }
        runScriptOn(dialog, PhaseTempFolder);
    }
    if (plan.locksDestination) enableControl(dialog, kDestinationField, false);
    if (settings.tempMode) {
        enableControl(dialog, kBrowseButton, false);
        enableControl(dialog, kDestinationField, false);
    }
    switch (installPress(settings.silentMode, state.cancelState)) {
    case InstallPress::SendNow:
        SendMessageA(dialog, WM_COMMAND, kInstallButton, 0);
        break;
    case InstallPress::Post:
        PostMessageA(dialog, WM_COMMAND, kInstallButton, 0);
        break;
    case InstallPress::None:
        break;
    }
}

void install(HWND dialog) {
    RunState& state = runState();
    if (state.extracting) return;  // Enter pressed while the work runs
    char destination[1024] = "";
    GetDlgItemTextA(dialog, kDestinationField, destination, sizeof destination);
    if (state.finished) {
        if (state.fatalStop) state.cancelState = 2;
        EndDialog(dialog, 1);
        return;
    }
    HWND area = GetDlgItem(dialog, kTextArea);
    if (state.errorLineCount == 0) {
        SendMessageA(area, EM_SETSEL, 0, -1);
        SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    }
    SetFocus(area);

    // TempMode makes a new folder of its own here, whatever the field says.
    bool entered;
    if (sfxSettings().tempMode) {
        entered = enterTempFolder(destination, sizeof destination);
        if (entered) SetDlgItemTextA(dialog, kDestinationField, destination);
    } else {
        createFolderPath(destination, nullptr, false);
        entered = SetCurrentDirectoryA(destination) != 0;
    }
    if (!entered) {
        char text[1200];
        formatDestinationError(text, sizeof text, destination);
        raiseError(ExitWarning);
        MessageBoxA(dialog, text, loadText(MsgError), MB_ICONEXCLAMATION);
        state.errorLineCount++;
        EndDialog(dialog, 0);
        return;
    }
    saveDestination(destination);

    state.extracting = true;
    enableControl(dialog, kBrowseButton, false);
    enableControl(dialog, kDestinationField, false);
    enableControl(dialog, kInstallButton, false);
    runScriptOn(dialog, PhasePresetup);
    runScriptOn(dialog, PhaseDelete);
    runExtraction(moduleState().modulePath, moduleState().modulePathW);
    runScriptOn(dialog, PhaseShortcuts);
    enableControl(dialog, kInstallButton, true);
    state.extracting = false;

    if (state.errorLineCount > 0) {
        state.finished = true;
        SetDlgItemTextA(dialog, kInstallButton, loadText(MsgClose));
        MessageBoxA(dialog, loadText(summaryMessage(exitCode())), loadText(MsgError), MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(dialog, 1);
}

void browse(HWND dialog) {
    char folder[1024] = "";
    if (browseForFolder(dialog, loadText(MsgSelectDestination), folder))
        SetDlgItemTextA(dialog, kDestinationField, folder);
}

INT_PTR CALLBACK startDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    dialogHook(dialog, message, "STARTDLG");
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog);
        if (!runState().finished) return TRUE;
        // Already finished (silent run with errors, damaged script): Close
        // gets the focus, so the log is not shown all selected.
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kInstallButton)), TRUE);
        return FALSE;
    case kDpiChanged:
        // The system rescales the dialog first; the picture follows after.
        PostMessageA(dialog, kFitPicture, 0, 0);
        return FALSE;
    case kFitPicture:
        showSidePicture(dialog, kSidePicture);
        return TRUE;
    case WM_DESTROY:
        releaseSidePicture(dialog, kSidePicture);
        return FALSE;
    case kShowSummary:
        MessageBoxA(dialog, loadText(summaryMessage(exitCode())), loadText(MsgError), MB_ICONEXCLAMATION);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kInstallButton:
            install(dialog);
            return TRUE;
        case kCancelButton:
            if (cancelPressed(runState())) EndDialog(dialog, 0);
            return TRUE;
        case kBrowseButton:
            browse(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

void runStartDialog() {
    // Without its window nothing was extracted: that must not end as success.
    if (DialogBoxParamA(moduleResources().instance, "STARTDLG", nullptr, startDialogProc, 0) == -1)
        raiseError(ExitFatal);
}
