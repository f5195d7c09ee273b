#pragma once
// What ulk a is asked to add: the paths on its command line expanded into
// every file and folder below them, in name order.
#include <cstdint>
#include <string>
#include <vector>

struct Source {
    std::string path;  // as the system names it, in UTF-8
    std::string name;  // in the archive, UTF-8 with "/"
    bool folder = false;
    uint64_t size = 0;  // as listed; the file may grow or shrink before it is read
};

// Each argument and, for a folder, everything below it, named in the archive
// from the argument's last component on. An argument that does not exist is
// reported, raises the open error and is added to leftOut.
std::vector<Source> expandArguments(const std::vector<std::string>& arguments, std::vector<std::string>& leftOut);

// What the progress bar counts down: the bytes and the files (not folders) to read.
struct InputTotals {
    uint64_t bytes = 0, files = 0;
};
InputTotals totalsOf(const std::vector<Source>& sources);
