#pragma once
// The extraction's two entry points; the engine behind them is private to
// this folder (extraction.h).
#include "extract/extract_options.h"

// The self-extractor's run: every entry of the archive into the current folder.
// archiveNameW: the module's wide path, so that a module in a folder whose
// name the ANSI code page cannot hold still opens itself; nullptr when none.
void runExtraction(const char* archiveName, const wchar_t* archiveNameW = nullptr,
                   ExtractRecorder* recorder = nullptr);
// A run with prepared options (the command-line tool); begins a run, so the
// exit code afterwards is this run's.
void runExtractionWith(ExtractOptions& options);
