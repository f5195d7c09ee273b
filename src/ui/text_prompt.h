#pragma once
// The common shape of the password, volume and rename prompts: a modal
// dialog that shows a text or two and, on OK, hands back what is in one of
// its fields. Cancel, closing, or a dialog that cannot be created give false.
#include <windows.h>

struct TextPrompt {
    const char* templateName;
    // Controls filled at the start (an id of 0 is unused).
    struct Shown {
        int id;
        const char* text;
    } shown[2];
    int fieldId;   // the field read on OK
    char* answer;  // receives at most answerSize - 1 characters
    int answerSize;
    bool clearField = false;  // empties the field after reading (passwords)
    // Further buttons (Browse); the dialog stays open.
    void (*command)(HWND dialog, int id) = nullptr;
};

bool runTextPrompt(HWND owner, TextPrompt& prompt);
