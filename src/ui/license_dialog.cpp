// LICENSEDLG: the license of the script, accepted or declined. The run hands
// over the text and caption; the dialog only shows them and answers.
#include "driver/start_rules.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/side_picture.h"

namespace {

constexpr int kLicenseText = 101;
constexpr int kSidePicture = 102;

struct LicenseRequest {
    HtmlView& view;
    const char* caption;
    const char* text;
};

void initialise(HWND dialog, const LicenseRequest& request) {
    showSidePicture(dialog, kSidePicture);
    // After the message layer's translation, which set the dialog's own caption.
    if (request.caption != nullptr) SetWindowTextA(dialog, request.caption);
    showHtml(request.view, GetDlgItem(dialog, kLicenseText), moduleResources().instance, request.text);
}

INT_PTR CALLBACK licenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "LICENSEDLG");
    INT_PTR result;
    if (handleSidePictureMessage(dialog, message, kSidePicture, &result)) return result;
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog, *reinterpret_cast<const LicenseRequest*>(lParam));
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

bool licenseDialog(HWND owner, HtmlView& view, const char* caption, const char* text) {
    LicenseRequest request = {view, caption, text};
    return licenseAccepted(DialogBoxParamA(moduleResources().instance, "LICENSEDLG", owner, licenseProc,
                                           reinterpret_cast<LPARAM>(&request)));
}
