// Expanding ulk a's arguments into the files and folders to add.
#include "cli/add_sources.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/archive_reports.h"
#include "core/error_accounting.h"
#include "platform/fs_ops.h"

namespace fs = std::filesystem;

namespace {

// Paths travel as UTF-8 inside ulk, also on Windows, where a path made from
// a plain string would be taken in the ANSI code page.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path and, for a folder, everything below it in name order. One lookup
// per path, whose result the writer takes.
void collect(const fs::path& path, const std::string& name, std::vector<Source>& sources) {
    Source source;
    source.path = utf8Of(path);
    source.name = name;
    FoundEntry found;
    if (findOne(source.path.c_str(), nullptr, found)) takeLookup(found, source);
    const bool folder = source.folder;
    sources.push_back(std::move(source));
    if (!folder) return;
    std::error_code error;
    std::vector<fs::path> children;
    for (const auto& child : fs::directory_iterator(path, error)) children.push_back(child.path());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        collect(child, name + "/" + utf8Of(child.filename()), sources);
    }
}

}  // namespace

void takeLookup(const FoundEntry& found, Source& source) {
    source.found = true;
    source.folder = found.isFolder;
    source.size = found.isFolder ? 0 : found.size;
    source.attributes = found.attributes;
    source.unixMode = found.unixMode;
    source.modificationTime = found.modificationTime;
}

std::vector<Source> expandArguments(const std::vector<std::string>& arguments, std::vector<std::string>& leftOut) {
    std::vector<Source> sources;
    for (const std::string& argument : arguments) {
        fs::path path = pathOf(argument);
        while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        const std::string base = utf8Of(path.filename());
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (base.empty() || !fs::exists(status)) {
            if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
            reportCannotOpen(argument.c_str(), error.message().c_str());
            raiseError(ExitOpen);
            leftOut.push_back(argument);
            continue;
        }
        collect(path, base, sources);
    }
    return sources;
}

InputTotals totalsOf(const std::vector<Source>& sources) {
    InputTotals totals;
    for (const Source& source : sources) {
        if (source.folder) continue;
        totals.bytes += source.size;
        totals.files++;
    }
    return totals;
}
