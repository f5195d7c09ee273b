// GETPASSWORD1: the password for an encrypted file. What is typed goes
// straight into the caller's buffer; the field is emptied after.
#include "driver/prompt_rules.h"
#include "ui/prompt_dialogs.h"
#include "ui/text_prompt.h"

bool passwordDialog(HWND owner, char* entered, const char* fileName) {
    constexpr int kPasswordField = 101, kFileName = 102;
    TextPrompt prompt = {"GETPASSWORD1", {{kFileName, fileName}, {}}, kPasswordField, entered, int(kPasswordSize)};
    prompt.clearField = true;
    // A dialog that cannot be created is a refusal, like Cancel.
    return runTextPrompt(owner, prompt);
}
