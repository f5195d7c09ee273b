#pragma once
// Fills an install's uninstall record while the run works: the folders the
// extraction is about to create, the files it wrote whole, the shortcuts the
// script saved. Nothing is read twice: the sizes and CRCs are the archive's.
// What a path the record could never give back (outside the destination,
// not a plain name) is left out, so that the uninstaller's refusal never
// meets the installer's own record.
#include <cstddef>
#include <cstdint>

#include "driver/uninstall_record.h"
#include "extract/extract_options.h"
#include "script/script.h"

class InstallRecorder final : public ExtractRecorder, public ShortcutRecorder {
public:
    // Starts a record of app, installed into root (full path, narrow), by
    // the module whose archive starts at stubLength.
    void begin(const AppIdentity& app, const char* root, bool machine, int64_t stubLength);
    static int64_t findStubLength(const char* modulePath, const wchar_t* modulePathW);
    bool active() const { return isActive; }
    const char* rootNarrow() const { return root; }

    void aboutToCreate(const char* name, const wchar_t* nameW, bool isFolder) override;
    void fileWritten(const char* name, const wchar_t* nameW, uint64_t size, uint32_t crc) override;
    void shortcutSaved(char place, const char* relativeLink) override;

    // Once the work is over (after an error or a cancel too): the older
    // record of the same application in the destination merged in, the
    // record written, the module without its archive copied beside it as
    // the uninstaller, and the entry written. Nothing when no file or
    // shortcut was recorded. False when the record or the uninstaller could
    // not be written.
    bool finish(const char* modulePath, const wchar_t* modulePathW);

    UninstallRecord record;

private:
    bool isFinished = false;
    int64_t stubLength = 0;
    AppIdentity app;  // as the script gave it, for the entry
    // name below the root as UTF-8 with '\' separators; false outside it.
    bool relativePath(const char* name, const wchar_t* nameW, char* out, size_t capacity) const;

    bool isActive = false;
    char root[1024] = {};
};
