// The start dialog's procedure and its side of the run's window: the
// window setup, then every decision goes to the installer's run.
#include "ui/start_dialog.h"

#include <commctrl.h>
#include <richedit.h>

#include "core/error_accounting.h"
#include "core/messages.h"
#include "driver/start_rules.h"
#include "ui/destination_field.h"
#include "ui/dialog_window.h"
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

int controlId(RunControl control) {
    switch (control) {
    case RunControl::Install: return kInstallButton;
    case RunControl::Browse: return kBrowseButton;
    case RunControl::Destination: return kDestinationField;
    }
    return 0;
}

// Takes, translates and dispatches one waiting message; never waits.
void pumpWaitingMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// Posted when the run stops before it started: the summary box comes once
// the dialog is on screen.
constexpr UINT kShowSummary = WM_APP + 1;

class StartWindow final : public RunWindow {
public:
    StartWindow(InstallerRun& run, StartDialogParts& parts) : run(run), parts(parts) {}
    InstallerRun& run;

    // The prompts are owned by the dialog from now on.
    void attach(HWND window) {
        dialog = window;
        script.attach(window);
        parts.prompts.owner = window;
    }

    ScriptWindow& scriptWindow() override { return script; }
    void readDestination(char* text, size_t size) override {
        GetDlgItemTextA(dialog, kDestinationField, text, static_cast<int>(size));
    }
    void enable(RunControl control, bool on) override { enableControl(dialog, controlId(control), on); }
    void setInstallText(const char* text) override { SetDlgItemTextA(dialog, kInstallButton, text); }
    void showDescriptiveText(const char* html) override {
        showHtml(parts.textView, area(), moduleResources().instance, html);
    }
    void startLog() override {
        destroyView(parts.textView);
        ShowWindow(area(), SW_SHOW);
        SetWindowTextA(area(), "");
    }
    void appendLine(bool highlight, const char* text) override { writeOutputLine(area(), highlight, text); }
    void clearLog() override {
        SendMessageA(area(), EM_SETSEL, 0, -1);
        SendMessageA(area(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    }
    void focusLog() override { SetFocus(area()); }
    void setProgress(int percent) override {
        SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, WPARAM(percent), 0);
    }
    void pressInstall(bool now) override {
        if (now)
            SendMessageA(dialog, WM_COMMAND, kInstallButton, 0);
        else
            PostMessageA(dialog, WM_COMMAND, kInstallButton, 0);
    }
    void showMessage(const char* text, const char* caption) override {
        MessageBoxA(dialog, text, caption, MB_ICONEXCLAMATION);
    }
    void showSummaryWhenShown() override { PostMessageA(dialog, kShowSummary, 0, 0); }
    bool askLicense(const char* caption, const char* text) override {
        return licenseDialog(dialog, parts.licenseView, caption, text);
    }
    void restore() override { ShowWindow(dialog, SW_SHOWNORMAL); }
    void pumpOneMessage() override {
        // The work calls this after every 64 KB step, and looking at the
        // queue costs more than the step itself under some systems (three
        // times the extraction time under Wine). Once per clock tick keeps
        // the window just as responsive.
        DWORD now = GetTickCount();
        if (now == lastLook) return;
        lastLook = now;
        pumpWaitingMessage();
    }
    void waitForMessage() override {
        MSG waiting;
        if (!PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
        pumpWaitingMessage();
    }

private:
    HWND area() const { return GetDlgItem(dialog, kTextArea); }

    StartDialogParts& parts;
    HWND dialog = nullptr;
    DialogWindow script;
    DWORD lastLook = 0;
};

// The window setup the run does not see: icon, side picture, the rich text
// area, the current folder as the first destination.
void prepareWindow(HWND dialog) {
    const ModuleResources& resources = moduleResources();
    if (resources.icon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(resources.icon));
    showSidePicture(dialog, kSidePicture);
    createTextArea(dialog);

    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    SetDlgItemTextA(dialog, kDestinationField, folder);
    enableAutoComplete(GetDlgItem(dialog, kDestinationField));
}

void browse(HWND dialog) {
    char folder[1024] = "";
    if (browseForFolder(dialog, loadText(MsgSelectDestination), folder))
        SetDlgItemTextA(dialog, kDestinationField, folder);
}

INT_PTR CALLBACK startDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "STARTDLG");
    INT_PTR result;
    if (handleSidePictureMessage(dialog, message, kSidePicture, &result)) return result;
    auto* window = reinterpret_cast<StartWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        window = reinterpret_cast<StartWindow*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        window->attach(dialog);
        prepareWindow(dialog);
        window->run.start(*window);
        if (!window->run.finished()) return TRUE;
        // Already finished (silent run with errors, damaged script): Close
        // gets the focus, so the log is not shown all selected.
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kInstallButton)), TRUE);
        return FALSE;
    case kShowSummary:
        MessageBoxA(dialog, loadText(summaryMessage(exitCode())), loadText(MsgError), MB_ICONEXCLAMATION);
        return TRUE;
    case WM_COMMAND:
        if (window == nullptr) return FALSE;
        switch (LOWORD(wParam)) {
        case kInstallButton:
            window->run.install();
            return TRUE;
        case kCancelButton:
            if (window->run.cancel()) EndDialog(dialog, 0);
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

void runStartDialog(InstallerRun& run, StartDialogParts& parts) {
    StartWindow window(run, parts);
    // Without its window nothing was extracted: that must not end as success.
    if (DialogBoxParamA(moduleResources().instance, "STARTDLG", nullptr, startDialogProc,
                        reinterpret_cast<LPARAM>(&window)) == -1)
        raiseError(ExitFatal);
    parts.prompts.owner = nullptr;
}
