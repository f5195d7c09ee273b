#pragma once
// The extraction engine: the loop over archives and blocks and the
// extraction of one entry. One Extractor lives for one run.
#include <cstddef>

#include "archive/block_format.h"
#include "archive/data_pipe.h"
#include "extract/extract_options.h"
#include "extract/service_block.h"
#include "archive/unpacker_bridge.h"

class Archive;
struct FileHeader;

struct Extractor {
    Extractor() : unpacker(pipe) {}
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    DataPipe pipe;
    UnpackerBridge unpacker;  // bound to pipe, window kept for the whole run
    int extractedCount = 0;
    size_t matchedCount = 0;
    bool allExact = true;
    char archiveName[kNameCapacity] = {};
    wchar_t archiveNameW[kNameCapacity] = {};
    Password password;
    bool lastExtracted = false;
    bool authenticityFound = false;
    char destName[kNameCapacity] = {};
    wchar_t destNameW[kNameCapacity] = {};
    ServiceBlockMemory serviceBlocks;
};

// The self-extractor's run: every entry of the archive into the current folder.
// archiveNameW: the module's wide path, so that a module in a folder whose
// name the ANSI code page cannot hold still opens itself; nullptr when none.
void runExtraction(const char* archiveName, const wchar_t* archiveNameW = nullptr,
                   ExtractRecorder* recorder = nullptr);
// A run with prepared options (the command-line tool); begins a run, so the
// exit code afterwards is this run's.
void runExtractionWith(ExtractOptions& options);

void extractAll(Extractor& extractor, ExtractOptions& options);
void extractArchive(Extractor& extractor, ExtractOptions& options);
bool extractEntry(Extractor& extractor, ExtractOptions& options, Archive& archive, size_t headerSize);
// 1-based number of the selecting mask, or 0; exact when that mask equals the name.
int selectEntry(ExtractOptions& options, const FileHeader& header, bool& exact);
