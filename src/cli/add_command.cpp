// ulk a: builds an archive (or a self-extracting installer) from files and
// folders with the container writer and the chosen compressor.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/console_services.h"
#include "cli/ulk_options.h"
#include "driver/error_accounting.h"
#include "pack/archive_writer.h"
#include "pack/best_compressor.h"
#include "pack/filter_compressor.h"
#include "pack/ppm_encoder.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/terminal.h"

namespace fs = std::filesystem;

namespace {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    File file;
    if (!file.openWithReport(path.c_str(), nullptr)) return false;
    const int64_t size = file.length();
    out.resize(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size) {
        const int64_t got = file.read(out.data() + done, static_cast<size_t>(size - done));
        if (got <= 0) break;
        done += got;
    }
    out.resize(static_cast<size_t>(done));
    return true;
}

struct Source {
    std::string path;  // as the system names it, in UTF-8
    std::string name;  // in the archive, UTF-8 with "/"
};

// Paths travel as UTF-8 inside ulk, also on Windows, where a path made from
// a plain string would be taken in the ANSI code page.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path and, for a folder, everything below it in name order.
void collect(const fs::path& path, const std::string& name, std::vector<Source>& sources) {
    sources.push_back({utf8Of(path), name});
    std::error_code error;
    if (!fs::is_directory(path, error)) return;
    std::vector<fs::path> children;
    for (const auto& child : fs::directory_iterator(path, error)) children.push_back(child.path());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        collect(child, name + "/" + utf8Of(child.filename()), sources);
    }
}

std::unique_ptr<EntryCompressor> makeCompressor(const AddOptions& options) {
    if (options.method == "store") return std::make_unique<StoreCompressor>();
    if (options.method == "ppm") {
        PpmEncoderOptions ppm;
        ppm.order = options.ppmOrder;
        ppm.memoryMb = options.ppmMemoryMb;
        return std::make_unique<PpmCompressor>(ppm);
    }
    if (options.method == "best") {
        // Per entry LZ (level 5, filters as asked) or PPM, whichever is smaller.
        BestOptions best;
        best.filtersOn = options.filters != "none";
        best.ppm.order = options.ppmOrder;
        best.ppm.memoryMb = options.ppmMemoryMb;
        return std::make_unique<BestCompressor>(best);
    }
    LzEncoderOptions lz;
    lz.level = options.level;
    return std::make_unique<FilteringLzCompressor>(lz, options.filters != "none");
}

int addAll(const AddOptions& options) {
    std::vector<Source> sources;
    for (const std::string& argument : options.paths) {
        fs::path path = pathOf(argument);
        while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        const std::string base = utf8Of(path.filename());
        std::error_code error;
        if (base.empty() || !fs::exists(path, error)) {
            openFailed(argument.c_str());
            raiseError(ExitOpen);
            continue;
        }
        collect(path, base, sources);
    }
    if (sources.empty()) return ExitFatal;

    std::unique_ptr<EntryCompressor> compressor = makeCompressor(options);
    ArchiveWriterOptions writerOptions;
    writerOptions.compressor = compressor.get();
    writerOptions.solid = options.solid;
    writerOptions.password = options.password;
    writerOptions.encryptHeaders = options.encryptHeaders;
    writerOptions.volumeSize = options.volumeSize;
    writerOptions.oldNumbering = options.oldVolumeNames;
    if (!options.sfxModule.empty() && !readWholeFile(options.sfxModule, writerOptions.prefix)) return ExitOpen;
    if (!options.commentFile.empty() && !readWholeFile(options.commentFile, writerOptions.comment)) return ExitOpen;

    FileSink sink(options.archive, options.volumeSize > 0, options.oldVolumeNames);
    ArchiveWriter writer(sink, std::move(writerOptions));
    if (!writer.begin()) return ExitCreate;
    for (const Source& source : sources) {
        FoundEntry found;
        if (!findOne(source.path.c_str(), nullptr, found)) {
            openFailed(source.path.c_str());
            raiseError(ExitOpen);
            continue;
        }
        WriterEntry entry;
        entry.name = source.name;
        entry.isDirectory = found.isFolder;
        entry.attributes = found.attributes;
        entry.mtime = found.modificationTime;
        entry.precision.mtime = 3;
        std::vector<uint8_t> data;
        if (!entry.isDirectory) {
            if (!readWholeFile(source.path, data)) {
                raiseError(ExitOpen);
                continue;
            }
            entry.data = data.data();
            entry.size = data.size();
        }
        writeLine("Adding %s", source.name.c_str());
        if (!writer.add(entry)) {
            printText(stderr, "ulk: the volume size is too small for %s\n", source.name.c_str());
            return ExitFatal;
        }
    }
    return writer.finish() ? exitCode() : ExitWrite;
}

}  // namespace

int runAdd(const AddOptions& options) {
    if (options.volumeSize > 0 && options.volumeSize < 256) {
        printText(stderr, "ulk: --volume-size must be at least 256 bytes\n");
        return ExitFatal;
    }
    ConsoleServices console(false, stdoutIsTerminal());
    setUserServices(&console);
    beginRun();
    const int code = addAll(options);
    raiseError(code);
    setUserServices(nullptr);
    return exitCode();
}
