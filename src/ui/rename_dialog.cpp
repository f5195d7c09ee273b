// RENAMEDLG: a new name for an output file that exists already. The new name
// is handed over in at most kRenameTransfer bytes.
#include "driver/prompt_rules.h"
#include "ui/prompt_dialogs.h"
#include "ui/text_prompt.h"

bool renameDialog(HWND owner, char* name) {
    constexpr int kOldName = 101, kNewName = 102;
    TextPrompt prompt = {"RENAMEDLG", {{kOldName, name}, {kNewName, name}}, kNewName, name, kRenameTransfer};
    return runTextPrompt(owner, prompt);
}
