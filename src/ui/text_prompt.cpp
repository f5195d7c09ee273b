/*
 * Runs a modal text prompt described by a TextPrompt, which the dialog keeps in DWLP_USER. At the
 * start it fills the shown controls. OK copies the field into the answer buffer and ends the
 * dialog with 1, Cancel ends it with 0, and any other command goes to the prompt's hook if it has
 * one.
 */
#include "ui/text_prompt.h"

#include "ui/message_layer.h"
#include "ui/module_resources.h"

namespace {

// The prompt being opened: messages before WM_INITDIALOG (WM_SETFONT) come
// before the dialog knows its parameter. Text prompts never nest.
const char* openingTemplate = "";

INT_PTR CALLBACK textPromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    // Messages before WM_INITDIALOG read 0 here, so the hook gets openingTemplate and the
    // procedure declines them.
    auto* prompt = reinterpret_cast<TextPrompt*>(GetWindowLongPtrA(dialog, DWLP_USER));
    dialogHook(dialog, message, prompt != nullptr ? prompt->templateName : openingTemplate);
    if (prompt == nullptr) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        for (const TextPrompt::Shown& shown : prompt->shown)
            if (shown.id != 0) SetDlgItemTextA(dialog, shown.id, shown.text);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            GetDlgItemTextA(dialog, prompt->fieldId, prompt->answer, prompt->answerSize);
            if (prompt->clearField) SetDlgItemTextA(dialog, prompt->fieldId, "");
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        if (prompt->command == nullptr) return FALSE;
        prompt->command(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

bool runTextPrompt(HWND owner, TextPrompt& prompt) {
    openingTemplate = prompt.templateName;
    // Only an ending of 1 counts: Cancel ends with 0 and a dialog that cannot be created gives -1.
    return DialogBoxParamA(moduleResources().instance, prompt.templateName, owner, textPromptProc,
                           reinterpret_cast<LPARAM>(&prompt)) == 1;
}
