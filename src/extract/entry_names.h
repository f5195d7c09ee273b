#pragma once
// The names of one entry on its way out: the working names shown in messages,
// stripped of anything that could reach above the destination, and the
// destination names the output is made under.
#include "archive/block_format.h"

struct ExtractOptions;
struct Extractor;
struct FileHeader;

struct EntryNames {
    char working[kNameCapacity];      // shown in messages
    wchar_t workingW[kNameCapacity];  // empty without a wide name
    bool useWide = false;
};

// The narrow name in the header must already be in the ANSI code page.
void buildWorkingNames(const FileHeader& header, EntryNames& names);
// False when the name would reach outside the destination.
bool staysInsideDestination(const ExtractOptions& options, const EntryNames& names);
// Sets the extractor's destName and destNameW; false when they do not fit.
bool buildDestinationNames(Extractor& extractor, const ExtractOptions& options, const EntryNames& names);
