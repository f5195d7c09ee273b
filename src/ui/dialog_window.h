#pragma once
// The script's view of a dialog (title, destination field, questions), over
// the start dialog or the license dialog.
#include <windows.h>

#include "script/script.h"

class DialogWindow final : public ScriptWindow {
public:
    explicit DialogWindow(HWND dialog = nullptr) : dialog(dialog) {}
    void attach(HWND window) { dialog = window; }
    void setCaption(const char* text) override;
    void setDestination(const char* text) override;
    void addDestinationChoice(const char* text) override;
    bool askYesNo(const char* question, const char* caption) override;
    void endDialog(int result) override;
    bool hide() override;
    void show() override;

private:
    HWND dialog;
};
