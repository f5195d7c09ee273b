#pragma once
// Shared helpers of the extraction tests: a temporary folder, archives made
// by the container writer, and an extraction run with recorded services.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "extract/extract_options.h"
#include "pack/archive_writer.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;


// An entry with text contents (kept alive by the vector of strings).
struct EntrySpec {
    std::string name;
    std::string data;
    bool folder = false;
    uint32_t attributes = 0x20;
};

// Writes an archive (or volume set) at path; returns the volume file names.
std::vector<std::string> writeArchive(const std::string& path, const std::vector<EntrySpec>& entries,
                                      ArchiveWriterOptions options = {},
                                      const std::vector<WriterEntry>& extra = {});

// The outcome of one extraction run.
struct RunResult {
    int exitCode = 0;
    bool fatal = false;  // ended through fatalExit
    std::vector<RecordedLine> lines;
    std::vector<std::string> errors;
    bool hasLine(const std::string& text) const;
};

struct RunSetup {
    std::string destination;  // with trailing separator, or empty
    std::string password;
    ExtractMode mode = ExtractMode::Extract;
    int overwriteMode = 0;
    std::vector<std::string> passwordAnswers;
    std::vector<char> overwriteAnswers;
    std::vector<std::string> volumeAnswers;
    std::string renameTo;  // when set, the replace question answers "R" with this name
    bool restoreSecurity = false;
};

RunResult runExtract(const std::string& archive, const RunSetup& setup);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
