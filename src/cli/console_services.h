#pragma once
// The user services of the command-line tool: lines on stdout (error lines on
// stderr), a progress bar on a terminal, and prompts on the terminal only. A
// tool whose input is not a terminal never waits for an answer: passwords and
// volumes are refused and existing files are kept.
#include <cstdint>

#include "core/user_services.h"
#include "driver/prompt_rules.h"

// The replace question is the module's decision (driver/prompt_rules.h) over
// the terminal's answers: y, n, A (all), N (none), r (rename), q (quit).
class ConsoleServices : public UserServices, private ReplacePrompts {
public:
    // interactive: prompts may be shown (stdin is a terminal); progress: a
    // progress bar may be drawn (stdout is a terminal).
    ConsoleServices(bool interactive, bool progress) : interactive(interactive), progress(progress) {}
    ~ConsoleServices() override;

    void appendOutputLine(bool highlight, const char* text) override;
    void setProgress(uint64_t total, uint64_t done) override;
    void fatalStopWait() override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;
    // Gives the numbers that the catalogue leaves without text (a seek error,
    // damaged service data) a text, so that ulk never fails without a word.
    const char* ownText(int number, const char* catalogueText) override;

    // Ends a progress bar that is on the screen.
    void finishProgress();

private:
    ReplaceAnswer askReplace(const char* name, uint32_t size, uint32_t dosTime) override;
    bool askRename(char* name) override;
    void clearAttributes(const char* name) override;
    static bool askPasswordLine(char* entered, const char* fileName, void* console);

    bool interactive;
    bool progress;
    int shownPercent = -1;
    bool overwriteAll = false;
    bool skipAll = false;
    RememberedPassword rememberedPassword;
};

// Ctrl+C becomes a cancel request that the work notices at its next check,
// so that partly written files of the run are removed on the way out.
void installInterruptHandler();
