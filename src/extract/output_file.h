#pragma once
// Getting an entry's destination ready: freeing a name taken only through a
// short alias, the replace decision, and creating the output file.
#include <cstdint>

#include "extract/extract_options.h"

class File;

// What became of an entry's output.
enum class OutputResult {
    Created,    // a new file (or the existing one, replaced in place) is open
    Replacing,  // a temporary beside the existing file is open; commitReplacement finishes it
    Declined,   // the user chose to keep the existing file
    Failed,     // could not be created (or the name did not fit after a rename)
};

// name: 1024-byte buffer, changed by a rename; nameW: 1024 units or nullptr,
// cleared by a rename. Without a File object an existing file in the way is
// deleted instead (a folder entry whose path is taken by a file): Created
// then means the way is free.
//
// With a File, a file that replaces an existing one is created under a
// temporary name in the same folder (Replacing): the old file stays until
// commitReplacement moves the finished output over it, and a failed entry
// only loses the temporary (the File deletes it). A new file, or a
// replacement whose temporary cannot be made, is created under the name.
OutputResult createOutputFile(File* file, char* name, wchar_t* nameW, uint32_t dosTime, uint64_t unpackedSize,
                              int overwriteMode);

// Closes the finished temporary output and moves it over name/nameW. On
// failure the temporary is removed and the old file is left as it was.
bool commitReplacement(File& output, const char* name, const wchar_t* nameW);

// True when name was taken only as the short alias of another file's long
// name and has been freed by giving that file a new alias.
bool fixShortNameConflict(const char* name, const wchar_t* nameW);
