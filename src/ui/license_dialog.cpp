// LICENSEDLG: the license of the script, accepted or declined. Without a
// license text the dialog ends before it is ever shown.
#include <cstdlib>

#include "driver/installer_run.h"
#include "driver/start_rules.h"
#include "script/sfx_settings.h"
#include "ui/dialog_window.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/side_picture.h"

namespace {

constexpr int kLicenseText = 101;
constexpr int kSidePicture = 102;

void initialise(HWND dialog) {
    const ModuleResources& resources = moduleResources();
    showSidePicture(dialog, kSidePicture);
    DialogWindow window(dialog);
    InstallerRun& run = *currentRun();
    run.runScriptPass(&window, PhaseLicense);
    SfxSettings& settings = run.sfxSettings();
    if (settings.licenseText == nullptr) {
        EndDialog(dialog, 1);
        return;
    }
    if (HtmlView* view = licenseTextView())
        showHtml(*view, GetDlgItem(dialog, kLicenseText), resources.instance, settings.licenseText);
    else
        SetDlgItemTextA(dialog, kLicenseText, settings.licenseText);
    std::free(settings.licenseText);
    settings.licenseText = nullptr;
}

INT_PTR CALLBACK licenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    dialogHook(dialog, message, "LICENSEDLG");
    INT_PTR result;
    if (handleSidePictureMessage(dialog, message, kSidePicture, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog);
        // Accept takes the focus rather than the text, which would show selected.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

int runLicenseDialog(HWND owner) {
    INT_PTR result = DialogBoxParamA(moduleResources().instance, "LICENSEDLG", owner, licenseProc, 0);
    return licenseAccepted(result) ? 1 : 0;
}
