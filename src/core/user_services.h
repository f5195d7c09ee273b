#pragma once
// The services through which the work talks to the user: the module's dialogs,
// the console of the command-line tool, or a recording double in the tests.
// Lower layers call these through userServices() and never show anything
// themselves. Defaults describe a user who is not there: prompts are refused.
#include <cstdint>

// What the replace question decided: replace the file, keep it (the entry is
// skipped), extract under the new name now in the buffer, or stop the run.
// NotShown: the question could not be asked; the run stops as on Cancel.
enum class ReplaceDecision { Replace, Skip, Rename, Cancel, NotShown };

struct UserServices {
    virtual ~UserServices() = default;

    // Words for numbers the catalogue leaves empty (the console names the seek
    // and service-data failures the module keeps silent); the default keeps
    // the catalogue's text.
    virtual const char* ownText(int number, const char* catalogueText);
    // One line at the end of the message area; highlighted lines are error lines.
    virtual void appendOutputLine(bool highlight, const char* text) = 0;
    // "Extracting %s" or "Skipping %s" as a plain line, one message pumped;
    // false exactly when the run has been cancelled.
    virtual bool showEntryLine(const char* name, bool skipped);
    virtual void setProgress(uint64_t total, uint64_t done);
    virtual void pumpOneMessage();
    // The user-interface half of a fatal stop; returns when the user closed it.
    virtual void fatalStopWait();
    // password has room for 128 bytes. True when a non-empty password is in it.
    virtual bool askPassword(char* password, const char* fileName);
    // name has room for 1024 bytes, in and out. True when the user confirmed.
    virtual bool askNextVolume(char* name);
    // An existing file: name has room for 1024 bytes, in and out.
    virtual ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime);
    // A failed write: true to retry, false to give up.
    virtual bool askWriteRetry(const char* message);
    virtual void removeTempFolder();
};

UserServices& userServices();
// Installs the implementation for the rest of the process; nullptr restores
// the silent default.
void setUserServices(UserServices* services);

// Formats at most 1024 characters and writes them as one plain line.
void writeLine(const char* format, ...);
