#pragma once
// Getting an entry's destination ready: freeing a name taken only through a
// short alias, the replace decision, and creating the output file.
#include <cstdint>

#include "extract/extract_options.h"

class File;

// name: 1024-byte buffer, changed by a rename; nameW: 1024 units or nullptr,
// cleared by a rename. Without a File object an existing file in the way is
// deleted instead (a folder entry whose path is taken by a file). declined is
// set when the user chose to keep the existing file.
bool createOutputFile(const ExtractOptions& options, File* file, char* name, uint32_t dosTime, uint64_t unpackedSize,
                      int overwriteMode, wchar_t* nameW, bool& declined);

// True when name was taken only as the short alias of another file's long
// name and has been freed by giving that file a new alias.
bool fixShortNameConflict(const char* name, const wchar_t* nameW);
