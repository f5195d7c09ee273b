#pragma once
// What one extraction run does: which archives, which entries, where to, and
// how existing files and stored times are treated.
#include <cstdint>

#include "archive/block_format.h"
#include "crypt/password.h"
#include "extract/string_list.h"

struct FileHeader;

// Hooks through which the command-line tool follows and finishes a run; the
// module runs without them. Names are the output paths (the wide one may be
// nullptr); storedAttributes are the header's before normalisation, so that a
// Unix mode is still there.
struct ExtractObserver {
    virtual ~ExtractObserver() = default;
    // The archive cannot be opened (systemError: the system's error value of
    // the failed open) or is no archive: the observer reports it. The run
    // raises 6 for the former; for the latter the observer picks the code.
    virtual void cannotOpen(const char* archiveName, uint32_t systemError) = 0;
    virtual void notAnArchive(const char* archiveName) = 0;
    // The archive has opened; its entries follow.
    virtual void archiveOpened() = 0;
    // A file entry went through whole; intact when its CRC matched. Called in
    // test runs too, and after the file's own times and attributes are set.
    virtual void fileDone(const FileHeader& header, uint32_t storedAttributes, const char* name,
                          const wchar_t* nameW, bool intact) = 0;
    // A folder entry was created or found. True when the observer sets its
    // times itself (after the folder's contents are written).
    virtual bool takeFolder(const FileHeader& header, uint32_t storedAttributes, const char* name,
                            const wchar_t* nameW) = 0;
};

// What an installer's uninstall record needs of a run: the moment before an
// entry's folders are made (so that the record knows which ones are new),
// and each file written whole and checked, under its final name.
struct ExtractRecorder {
    virtual ~ExtractRecorder() = default;
    virtual void aboutToCreate(const char* name, const wchar_t* nameW, bool isFolder) = 0;
    virtual void fileWritten(const char* name, const wchar_t* nameW, uint64_t size, uint32_t crc) = 0;
};

// How an existing output file is treated.
enum OverwriteMode : int {
    OverwriteAsk = 0,     // askOverwrite decides
    OverwriteAlways = 1,  // replaced without a question
    OverwriteNever = 2,   // kept; the entry is skipped without a message
};

// What a run does with the entries it selects.
enum class ExtractMode {
    Extract,  // write them, keeping the stored folder paths
    Test,     // decompress and check them, write nothing
};

struct ExtractOptions {
    ExtractMode mode = ExtractMode::Extract;
    StringList fileMasks;  // an entry is selected when it matches one of these
    StringList archiveNames;
    Password password;
    int overwriteMode = OverwriteAsk;
    bool restoreSecurity = false;
    ExtractObserver* observer = nullptr;
    ExtractRecorder* recorder = nullptr;
    bool setModificationTime = true;
    bool setCreationTime = false;
    bool setAccessTime = false;
    // Put before every entry name; ends with a separator when not empty.
    char destination[kNameCapacity] = {};
    wchar_t destinationW[kNameCapacity] = {};

    bool testMode() const { return mode == ExtractMode::Test; }
};
