/*
 * Builds test archives with ArchiveWriter and runs the extraction engine on them with scripted
 * answers, gathering the output into a RunResult. writeArchive turns each EntrySpec into a
 * WriterEntry with one fixed DOS time and then adds the extra entries unchanged. runExtract builds
 * ExtractOptions from a RunSetup and turns the engine's exit code, or a ProcessExit, into the
 * result. readFile and writeFile move whole files as raw bytes.
 */
#include "extract/extract_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/error_accounting.h"
#include "extract/extractor.h"

std::vector<std::string> writeArchive(const std::string& path, const std::vector<EntrySpec>& entries,
                                      ArchiveWriterOptions options, const std::vector<WriterEntry>& extra) {
    // A zero volume size writes one file; any other size makes the sink split the archive into
    // volumes, named by the old or new scheme.
    bool volumes = options.volumeSize != 0;
    FileSink sink(path, volumes, options.oldNumbering);
    ArchiveWriter writer(sink, options);
    EXPECT_TRUE(writer.begin());
    for (const auto& spec : entries) {
        WriterEntry entry;
        entry.name = spec.name;
        entry.isDirectory = spec.folder;
        entry.attributes = spec.attributes;
        // Packs year minus 1980 from bit 25, month from 21, day from 16, hour from 11 and minute
        // from 5, giving 2020-06-15 10:30:00 for every entry.
        entry.mtime.fromDosTime((uint32_t(2020 - 1980) << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (30u << 5));
        // Points into spec.data, which lives in the caller's vector for the whole call to
        // writer.add.
        entry.data = reinterpret_cast<const uint8_t*>(spec.data.data());
        entry.size = spec.data.size();
        EXPECT_TRUE(writer.add(entry)) << spec.name;
    }
    for (const auto& entry : extra) EXPECT_TRUE(writer.add(entry)) << entry.name;
    EXPECT_TRUE(writer.finish());
    return sink.written;
}

// Lines are compared with both separators taken as one, since the
// extraction writes paths with the system's own separator.
bool RunResult::hasLine(const std::string& text) const {
    auto unify = [](std::string s) {
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    };
    for (const auto& line : lines)
        if (unify(line.text) == unify(text)) return true;
    return false;
}

namespace {
struct RenamingServices : RecordingServices {
    std::string renameTo;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override {
        // With no rename name pending, the answer comes from the recorded answers.
        if (renameTo.empty()) return RecordingServices::askOverwrite(name, size, dosTime);
        std::strcpy(name, renameTo.c_str());
        // Cleared so only the first replace question is answered with a rename; later ones fall
        // back to the recorded answers.
        renameTo.clear();
        return ReplaceDecision::Rename;
    }
};
}  // namespace

RunResult runExtract(const std::string& archive, const RunSetup& setup) {
    RunResult result;
    TestRun run;
    RenamingServices renaming;
    renaming.renameTo = setup.renameTo;
    if (!setup.renameTo.empty()) setUserServices(&renaming);
    run.services.passwords = setup.passwordAnswers;
    run.services.overwriteAnswers = setup.overwriteAnswers;
    run.services.volumes = setup.volumeAnswers;
    ExtractOptions options;
    options.mode = setup.mode;
    // The mask "*" selects every entry of the archive.
    options.fileMasks.addString("*");
    options.archiveNames.addString(archive.c_str());
    options.overwriteMode = setup.overwriteMode;
    options.restoreSecurity = setup.restoreSecurity;
    options.password.assign(setup.password.c_str());
    // Copies at most one byte less than the buffer holds, so its final byte is never overwritten.
    std::strncpy(options.destination, setup.destination.c_str(), sizeof options.destination - 1);
    try {
        runExtractionWith(options);
        result.exitCode = exitCode();
    } catch (const ProcessExit& exit) {
        result.exitCode = exit.code;
        result.fatal = true;
    }
    // Reads the lines from whichever services object took the questions in this run.
    RecordingServices& used = setup.renameTo.empty() ? run.services : renaming;
    result.lines = used.lines;
    result.errors = used.errorLines();
    return result;
}

std::string readFile(const std::string& path) {
    // Names are UTF-8 here; on Windows a plain string would be taken as ANSI.
    std::ifstream in(fs::path(reinterpret_cast<const char8_t*>(path.c_str())), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}
