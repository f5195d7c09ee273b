// The top of the extraction: options, the run and the loop over archives.
#include "extract/extraction.h"

#include <memory>

#include "archive/archive.h"
#include "archive/block_cursor.h"
#include "core/error_accounting.h"
#include "core/run_state.h"
#include "crypt/key_cache.h"
#include "extract/extractor.h"
#include "platform/paths.h"
#include "platform/process.h"

void runExtraction(const char* archiveName, const wchar_t* archiveNameW, ExtractRecorder* recorder) {
    ExtractOptions options;
    options.recorder = recorder;
    options.fileMasks.addString("*");
    options.archiveNames.addString(archiveName, archiveNameW);
    options.restoreSecurity = true;
    runExtractionWith(options);
}

namespace {

// Whatever way the run ends (a fatal exit in tests unwinds through it), the
// password the caller's options hold and the keys derived from any password
// go; the extraction's own copy wipes itself.
struct SecretsWipedAtEnd {
    ExtractOptions& options;
    ~SecretsWipedAtEnd() {
        options.password.wipe();
        clearKeyCache();
    }
};

}  // namespace

void runExtractionWith(ExtractOptions& options) {
    beginRun();
    SecretsWipedAtEnd wipe{options};
    auto extraction = std::make_unique<Extraction>(options);
    extraction->extractAll();
}

void Extraction::extractAll() {
    options.archiveNames.rewind();
    while (options.archiveNames.nextString(archiveName, kNameCapacity, archiveNameW, kNameCapacity)) extractArchive();
    // A cancelled run (Cancel, Ctrl+C, a password prompt declined) ends as a
    // user break wherever the cancel stopped it: at an entry's line as inside
    // its data. An earlier warning or error keeps its own code.
    if (runState().cancelled())
        raiseError(ExitUserBreak);
    else if (extractedCount == 0)
        raiseError(ExitWarning);
}

void Extraction::extractArchive() {
    // The archive shares the run's password, so a password typed for
    // encrypted headers also opens the entries.
    if (!options.password.empty()) password.assign(options.password.text());
    Archive archive(&password);
    const wchar_t* nameW = archiveNameW[0] != 0 ? archiveNameW : nullptr;
    ExtractObserver* observer = options.observer;
    const bool opened = observer != nullptr ? archive.open(archiveName, nameW) : archive.openWithReport(archiveName, nameW);
    if (!opened) {
        if (observer != nullptr) observer->cannotOpen(archiveName, lastSystemError());
        raiseError(ExitOpen);
        return;
    }
    if (!archive.identifyArchive(false)) {
        // The module stays quiet when its own file holds no archive.
        if (observer != nullptr)
            observer->notAnArchive(archiveName);
        else if (hasExtension(archiveName, "ulk"))
            raiseError(ExitWarning);
        return;
    }
    if (!archive.isOpen()) return;
    if (observer != nullptr) observer->archiveOpened();

    pipe.archiveLength = uint64_t(archive.length());
    pipe.nextVolumeNeeded = false;
    walk = Walk{};
    produced.done = false;
    // The end of a volume leads on only while the last entry continues.
    BlockCursor cursor(archive);
    while (cursor.next(pipe.nextVolumeNeeded) != 0) {
        if (cursor.enteredVolume()) walk.authenticityFound = false;
        if (!extractBlock(archive)) return;
    }
    if (cursor.volumeMissing()) raiseError(ExitWarning);
}
