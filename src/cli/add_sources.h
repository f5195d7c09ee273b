#pragma once
// What ulk a is asked to add: the paths on its command line expanded into
// every file and folder below them, in name order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/time_value.h"

// What the listing found of an input, carried to the writer so that each
// input is looked up once (the file may still change before it is read).
struct Source {
    std::string path;  // as the system names it, in UTF-8
    std::string name;  // in the archive, UTF-8 with "/"
    bool folder = false;
    uint64_t size = 0;  // as listed; the file may grow or shrink before it is read
    bool found = false;  // false: it vanished while listed, and adding it reports that
    uint32_t attributes = 0;
    uint32_t unixMode = 0;  // 0 where the system has none
    TimeValue modificationTime;
};

// Fills the source's lookup fields from what the system found.
void takeLookup(const struct FoundEntry& found, Source& source);

// Each argument and, for a folder, everything below it, named in the archive
// from the argument's last component on. An argument that does not exist is
// reported, raises the open error and is added to leftOut.
std::vector<Source> expandArguments(const std::vector<std::string>& arguments, std::vector<std::string>& leftOut);

// What the progress bar counts down: the bytes and the files (not folders) to read.
struct InputTotals {
    uint64_t bytes = 0, files = 0;
};
InputTotals totalsOf(const std::vector<Source>& sources);
