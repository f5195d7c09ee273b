#pragma once
// What one extraction run does: which archives, which entries, where to, and
// how existing files and stored times are treated.
#include "archive/block_format.h"
#include "extract/string_list.h"

// How an existing output file is treated.
enum OverwriteMode : int {
    OverwriteAsk = 0,     // askOverwrite decides
    OverwriteAlways = 1,  // replaced without a question
    OverwriteNever = 2,   // kept; the entry is skipped without a message
};

struct ExtractOptions {
    char command = 'X';  // 'X' extract with paths; 'T' test: decompress and check, write nothing
    StringList fileMasks;
    StringList excludeMasks;
    StringList includeMasks;
    StringList archiveNames;
    char password[kPasswordCapacity] = {};
    int overwriteMode = OverwriteAsk;
    bool restoreSecurity = false;
    // The module extracts from its own file and stays quiet when that holds no
    // archive; the command-line tool says so and ends with a warning.
    bool reportUnknownFormat = false;
    bool setModificationTime = true;
    bool setCreationTime = false;
    bool setAccessTime = false;
    // Put before every entry name; ends with a separator when not empty.
    char destination[kNameCapacity] = {};
    wchar_t destinationW[kNameCapacity] = {};
    int versionMode = 0;
    bool keepDamaged = false;

    bool testMode() const { return command == 'T'; }
};
