#pragma once
// The installer script in the archive comment: a small command language run
// in eight passes (phases), each command acting only in its own phases.
#include <cstddef>

// The values are those the callers pass; the passes run in the order
// Settings, Dialog, License, TempFolder, Presetup, Delete, Shortcuts, Setup.
enum ScriptPhase : int {
    PhaseDialog = 0,
    PhaseTempFolder = 1,
    PhaseDelete = 2,
    PhaseLicense = 3,
    PhaseSetup = 4,
    PhasePresetup = 5,
    PhaseShortcuts = 6,
    PhaseSettings = 7,
};

// What the window-facing commands (Title, Path, License, TempMode) need of the
// dialog a pass runs on: the start dialog, the license dialog in
// PhaseLicense, none in PhaseSetup. The dialogs implement it; tests record it.
struct ScriptWindow {
    virtual ~ScriptWindow() = default;
    // Title.
    virtual void setCaption(const char* text) = 0;
    // Destination field (combo box 101): its text, and one drop-down entry.
    virtual void setDestination(const char* text) = 0;
    virtual void addDestinationChoice(const char* text) = 0;
    // Yes/No question with the question icon; true for Yes.
    virtual bool askYesNo(const char* question, const char* caption) = 0;
    // Ends the dialog with the result (a declined TempMode question).
    virtual void endDialog(int result) = 0;
    // Hidden while a started program is waited for; hide() tells whether it was visible.
    virtual bool hide() = 0;
    virtual void show() = 0;
};

struct SfxSettings;
struct ModuleState;

// Told of each shortcut a pass saved, for the uninstall record: its place
// (P, S, T or D) and its path below that special folder.
struct ShortcutRecorder {
    virtual ~ShortcutRecorder() = default;
    virtual void shortcutSaved(char place, const char* relativeLink) = 0;
};

// The run's records a pass works on, passed in by the run that owns them:
// the settings it reads and fills, and the module's command tail for the
// programs it starts.
struct ScriptContext {
    SfxSettings& settings;
    const ModuleState& module;
    ShortcutRecorder* shortcuts = nullptr;
};

// Walks the whole script once for one phase; nothing without a script.
void runScript(const ScriptContext& context, ScriptWindow* window, const char* script, ScriptPhase phase);
