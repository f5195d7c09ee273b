// ulk a: builds an archive (or a self-extracting installer) from files and
// folders with the container writer and the chosen compressor.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/add_progress.h"
#include "cli/add_sources.h"
#include "cli/console_services.h"
#include "cli/installer_brand.h"
#include "cli/messages_command.h"
#include "cli/source_date.h"
#include "cli/ulk_options.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "cli/archive_reports.h"
#include "pack/archive_writer.h"
#include "pack/best_compressor.h"
#include "pack/ntfs_extras.h"
#include "pack/packed_source.h"
#include "pack/parallel_packer.h"
#include "pack/filter_compressor.h"
#include "pack/ppm_encoder.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/process.h"
#include "platform/ntfs_access.h"
#include "platform/terminal.h"

namespace {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    File file;
    if (!file.open(path.c_str(), nullptr)) {
        reportCannotOpen(path.c_str(), lastSystemError());
        return false;
    }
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

// An input file read a chunk at a time, on whichever thread codes it. A read
// error ends its data and is only noted: the file layer's report would end
// the process from that thread, so the writer's thread reports it after the
// entry and leaves the input out.
struct FileEntryReader : EntryReader {
    explicit FileEntryReader(AddProgress& progress) : progress(progress) { file.reportErrors = false; }
    File file;
    AddProgress& progress;
    uint64_t readSoFar = 0;  // a second read after rewinding counts once
    uint64_t counted = 0;
    std::atomic<bool> failed{false};
    size_t read(uint8_t* buffer, size_t size) override {
        const int64_t got = file.read(buffer, size);
        if (got <= 0) {
            if (got < 0) failed = true;
            return 0;
        }
        readSoFar += static_cast<uint64_t>(got);
        if (readSoFar > counted) {
            progress.addBytes(readSoFar - counted);
            counted = readSoFar;
        }
        return static_cast<size_t>(got);
    }
    bool rewind() override {
        file.seek(0);
        readSoFar = 0;
        return true;
    }
};

// The bar's services stand in front of the console's for one run of adding.
class ServicesInFront {
public:
    explicit ServicesInFront(UserServices& services) : behind(userServices()) { setUserServices(&services); }
    ~ServicesInFront() { setUserServices(&behind); }
    ServicesInFront(const ServicesInFront&) = delete;
    ServicesInFront& operator=(const ServicesInFront&) = delete;

private:
    UserServices& behind;
};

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
        best.ppmBudgetMb = options.ppmBudgetMb;
        return std::make_unique<BestCompressor>(best);
    }
    LzEncoderOptions lz;
    lz.level = options.level;
    return std::make_unique<FilteringLzCompressor>(lz, options.filters != "none");
}

// Unix-like systems record the whole mode (host system 3); Windows its
// attributes (host system 2). The module on Windows gives entries of host 3
// plain attributes, so an installer records the attributes it can apply (a
// read-only file stays read-only); a plain archive keeps the mode for ulk.
void recordAttributes(const Source& source, bool forInstaller, WriterEntry& entry) {
    if (!forInstaller && source.unixMode != 0) {
        entry.hostSystem = HostUnix;
        entry.attributes = source.unixMode;
    } else {
        entry.hostSystem = HostWindows;
        entry.attributes = source.attributes;
    }
}

// The extras of one entry: read from the file where the system keeps them,
// plus those the hidden test options give for its name.
bool collectExtras(const AddOptions& options, const Source& source, NtfsExtras& extras) {
    if (options.security || options.streams)
        readNtfsExtras(source.path.c_str(), options.security, options.streams, extras);
    for (const std::string& spec : options.testSecurity) {
        const size_t comma = spec.find(',');
        if (comma == std::string::npos || spec.compare(0, comma, source.name) != 0) continue;
        if (!readWholeFile(spec.substr(comma + 1), extras.security)) return false;
    }
    for (const std::string& spec : options.testStreams) {
        const size_t first = spec.find(','), second = spec.find(',', first + 1);
        if (second == std::string::npos || spec.compare(0, first, source.name) != 0) continue;
        NtfsStream stream;
        for (char c : spec.substr(first + 1, second - first - 1)) stream.name.push_back(char16_t(uint8_t(c)));
        if (!readWholeFile(spec.substr(second + 1), stream.data)) return false;
        extras.streams.push_back(std::move(stream));
    }
    return true;
}


// One source on its way into the archive: its header fields and, for a
// file, the open input.
struct Prepared {
    const Source* source = nullptr;
    WriterEntry entry;
    std::unique_ptr<FileEntryReader> reader;
    uint64_t expectedSize = 0;
    bool skipped = false;  // could not be found or opened (reported)
};

Prepared prepare(const Source& source, const AddOptions& options, const TimeValue& latest,
                 std::vector<std::string>& leftOut, AddProgress& progress) {
    Prepared item;
    item.source = &source;
    // Looked up when it was listed; one that vanished then gets its lookup's
    // message now, in order.
    FoundEntry found;
    if (!source.found && !findOne(source.path.c_str(), nullptr, found)) {
        reportCannotOpen(source.path.c_str(), lastSystemError());
        raiseError(ExitOpen);
        leftOut.push_back(source.path);
        if (!source.folder) progress.fileDone();
        item.skipped = true;
        return item;
    }
    Source again;
    if (!source.found) {
        again.path = source.path;
        takeLookup(found, again);
    }
    const Source& looked = source.found ? source : again;
    WriterEntry& entry = item.entry;
    entry.name = source.name;
    entry.isDirectory = looked.folder;
    recordAttributes(looked, !options.sfxModule.empty(), entry);
    entry.mtime = looked.modificationTime;
    entry.precision.mtime = 3;
    if (options.sourceDateEpoch) clampEntryTimes(entry, latest);
    if (entry.isDirectory) return item;
    item.reader = std::make_unique<FileEntryReader>(progress);
    if (!item.reader->file.openListedFile(source.path.c_str(), nullptr)) {
        reportCannotOpen(source.path.c_str(), lastSystemError());
        raiseError(ExitOpen);
        leftOut.push_back(source.path);
        progress.fileDone();
        item.skipped = true;
        item.reader.reset();  // nothing to code: the packer must never see it
        return item;
    }
    item.expectedSize = looked.size;
    return item;
}

// The writer's options from the command line's, with the bytes it puts in
// front of the archive (an installer's module, branded, with its message
// block) and the comment read in. ExitSuccess, or the code that ends the run.
int setUpWriter(const AddOptions& options, EntryCompressor* compressor, ArchiveWriterOptions& writerOptions) {
    writerOptions.compressor = compressor;
    writerOptions.solid = options.solid;
    writerOptions.password = options.password;
    writerOptions.encryptHeaders = options.encryptHeaders;
    writerOptions.volumeSize = options.volumeSize;
    writerOptions.oldNumbering = options.oldVolumeNames;
    if (!options.sfxModule.empty() && !readWholeFile(options.sfxModule, writerOptions.prefix)) return ExitOpen;
    if (const int branded = brandInstallerModule(options, writerOptions.prefix); branded != ExitSuccess) return branded;
    if (!options.messagesFile.empty() && !appendMessageBlock(options.messagesFile, writerOptions.prefix))
        return ExitFatal;
    if (!options.sfxModule.empty() && !installerPrefixFindable(writerOptions.prefix)) return ExitFatal;
    if (!options.commentFile.empty() && !readWholeFile(options.commentFile, writerOptions.comment)) return ExitOpen;
    return ExitSuccess;
}

// What one run of adding works with.
struct AddRun {
    const AddOptions& options;
    EntryCompressor* compressor;  // for entries coded on the writer's thread
    ArchiveWriter& writer;
    AddProgress& progress;
    std::vector<std::string>& leftOut;
};

// The sources in order, each prepared (looked up, its file opened) a window
// ahead of the writer. With more than one job asked for, the entries of a
// non-solid archive are coded on other threads meanwhile.
class PreparedQueue {
public:
    PreparedQueue(const std::vector<Source>& sources, AddRun& run) : sources(sources), run(run) {
        const AddOptions& options = run.options;
        const unsigned jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
        if (jobs > 1 && !options.solid)
            packer = std::make_unique<ParallelPacker>(jobs, [&options] { return makeCompressor(options); });
    }
    // The next source in order; false after the last.
    bool next(Prepared& item) {
        while (nextSource < sources.size() && (packer ? packer->wantsMore() : ahead.empty())) {
            ahead.push_back(prepare(sources[nextSource++], run.options, latest, run.leftOut, run.progress));
            Prepared& added = ahead.back();
            if (packer && added.reader) packer->submit(*added.reader, added.expectedSize);
        }
        if (ahead.empty()) return false;
        item = std::move(ahead.front());
        ahead.pop_front();
        return true;
    }
    // The coding threads, or nullptr when the writer's thread codes.
    ParallelPacker* coders() const { return packer.get(); }

private:
    const std::vector<Source>& sources;
    AddRun& run;
    const TimeValue latest = localTimeOfEpoch(run.options.sourceDateEpoch.value_or(0));
    size_t nextSource = 0;
    std::deque<Prepared> ahead;
    // Declared after the inputs it reads, so that its threads stop first.
    std::unique_ptr<ParallelPacker> packer;
};

// The line that ends the run when the writer cannot take an entry.
void reportNotAdded(const AddRun& run, const Source& source) {
    if (run.writer.entryTooLarge())
        run.progress.printLine(("ulk: " + source.name + " grew past 4 GB while it was read").c_str(), true);
    else
        run.progress.printLine(("ulk: the volume size is too small for " + source.name).c_str(), true);
}

// The security data and streams after the entry they belong to; a failure
// to store them is a warning.
void addExtras(const AddRun& run, const Source& source) {
    NtfsExtras extras;
    if (!collectExtras(run.options, source, extras)) {
        raiseError(ExitOpen);
    } else if (!extras.empty() && !addNtfsExtras(run.writer, extras)) {
        run.progress.printLine(("ulk: the security data or streams of " + source.name + " cannot be stored").c_str(),
                               true);
        raiseError(ExitWarning);
    }
}

// One prepared entry into the archive, coded by the packer when there is one.
// ExitSuccess to go on, else the code that ends the run.
int addPrepared(AddRun& run, ParallelPacker* packer, Prepared& item) {
    const Source& source = *item.source;
    WriterEntry& entry = item.entry;
    if (!run.options.quiet) writeLine("Adding %s", source.name.c_str());
    const ArchiveWriter::Mark before = run.writer.mark();
    bool added;
    if (entry.isDirectory) {
        added = run.writer.add(entry);
    } else if (packer) {
        added = run.writer.addStream(entry, item.expectedSize, packer->front());
        packer->releaseFront();
    } else {
        CompressingSource packed(*item.reader, run.compressor, run.writer.solidContinues(), !run.options.solid,
                                 item.expectedSize);
        added = run.writer.addStream(entry, item.expectedSize, packed);
    }
    if (added && item.reader && item.reader->failed) {
        // As for an input that cannot be opened: left out, named, code 6.
        // In a solid run the later entries depend on this one's data, so
        // what could be read stays.
        reportError(loadText(MsgReadError), source.path.c_str());
        raiseError(ExitOpen);
        run.leftOut.push_back(source.path);
        run.progress.fileDone();
        if (!run.options.solid && !run.writer.dropAfter(before)) return ExitWrite;
        return ExitSuccess;
    }
    if (!added) {
        reportNotAdded(run, source);
        return ExitFatal;
    }
    addExtras(run, source);
    if (!entry.isDirectory) run.progress.fileDone();
    return ExitSuccess;
}

// Every source in order. ExitSuccess, or the code that ends the run.
int addEntries(AddRun& run, const std::vector<Source>& sources) {
    PreparedQueue queue(sources, run);
    Prepared item;
    while (queue.next(item)) {
        if (item.skipped) continue;
        if (const int code = addPrepared(run, queue.coders(), item); code != ExitSuccess) return code;
    }
    return ExitSuccess;
}

int addAll(const AddOptions& options, std::vector<std::string>& leftOut, bool& written) {
    const std::vector<Source> sources = expandArguments(options.paths, leftOut);
    if (sources.empty()) return ExitFatal;
    if ((options.security || options.streams) && !ntfsAccess().available())
        writeLine("Security data and streams are read only on Windows");

    std::unique_ptr<EntryCompressor> compressor = makeCompressor(options);
    ArchiveWriterOptions writerOptions;
    if (const int code = setUpWriter(options, compressor.get(), writerOptions); code != ExitSuccess) return code;
    FileSink sink(options.archive, options.volumeSize > 0, options.oldVolumeNames);
    ArchiveWriter writer(sink, std::move(writerOptions));
    if (!writer.begin()) return ExitCreate;
    const InputTotals totals = totalsOf(sources);
    AddProgress progress(stdoutIsTerminal() && !options.quiet, totals.bytes, totals.files, userServices());
    ServicesInFront progressLines(progress);
    AddRun run{options, compressor.get(), writer, progress, leftOut};
    if (const int code = addEntries(run, sources); code != ExitSuccess) return code;
    progress.finish();
    written = writer.finish();
    return written ? exitCode() : ExitWrite;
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
    std::vector<std::string> leftOut;
    bool written = false;
    raiseError(addAll(options, leftOut, written));
    // Like tar: the archive holds what could be read, and the end says what is missing.
    std::string names;
    for (const std::string& name : leftOut) names += (names.empty() ? "" : ", ") + name;
    if (!written)
        printText(stderr, "ulk: %s was not written\n", options.archive.c_str());
    else if (!leftOut.empty())
        // %lu, not %zu: the Windows runtime's printf does not know the z size.
        printText(stderr, "ulk: %s was written without %lu input%s that could not be read: %s\n",
                  options.archive.c_str(), static_cast<unsigned long>(leftOut.size()), leftOut.size() == 1 ? "" : "s",
                  names.c_str());
    setUserServices(nullptr);
    return exitCode();
}
