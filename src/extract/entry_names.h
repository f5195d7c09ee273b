#pragma once
// The names of one entry on its way out: the working names shown in messages,
// stripped of anything that could reach above the destination, the check that
// they stay inside it, and the destination names the output is made under.
#include <optional>

#include "archive/block_format.h"
#include "extract/extract_options.h"

struct FileHeader;

struct EntryNames {
    char working[kNameCapacity] = {};      // shown in messages
    wchar_t workingW[kNameCapacity] = {};  // empty without a wide name
    bool useWide = false;
};

// The output path of an entry: the destination joined with its working name.
struct DestinationNames {
    char name[kNameCapacity] = {};
    wchar_t nameW[kNameCapacity] = {};  // empty when the entry has no wide name

    const wchar_t* wideOrNull() const { return nameW[0] != 0 ? nameW : nullptr; }
};

// The working names of an entry whose narrow name is already in the ANSI code
// page: the wide name replaces the narrow one when it converts cleanly, both
// are stripped of anything that could reach above the destination, and both
// use the system's own separator.
EntryNames workingNames(const FileHeader& header);

// The last line of defence: what is left after stripping must name something
// inside the destination, reached without following links out of it (a test
// run creates nothing, so it walks nothing).
bool staysInsideDestination(const ExtractOptions& options, const EntryNames& names);

// The destination joined with the working names; nothing when the joined
// name does not fit its buffer.
std::optional<DestinationNames> destinationNames(const ExtractOptions& options, const EntryNames& names);
