// The top of the extraction: options, the run, the loop over archives and
// blocks, and the selection of entries by masks.
#include <cstring>
#include <memory>

#include "archive/archive.h"
#include "crypt/key_cache.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "extract/extractor.h"
#include "platform/charset.h"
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
// passwords it was given or asked for and the keys derived from them go.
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
    auto extractor = std::make_unique<Extractor>();
    extractAll(*extractor, options);
}

void extractAll(Extractor& extractor, ExtractOptions& options) {
    options.archiveNames.rewind();
    while (options.archiveNames.nextString(extractor.archiveName, kNameCapacity, extractor.archiveNameW,
                                           kNameCapacity))
        extractArchive(extractor, options);
    if (extractor.extractedCount == 0) raiseError(ExitWarning);
}

void extractArchive(Extractor& extractor, ExtractOptions& options) {
    // The archive shares the run's password buffer, so a password typed for
    // encrypted headers also opens the entries.
    if (!options.password.empty()) extractor.password.assign(options.password.text());
    Archive archive(&extractor.password);
    const wchar_t* nameW = extractor.archiveNameW[0] != 0 ? extractor.archiveNameW : nullptr;
    ExtractObserver* observer = options.observer;
    const bool opened = observer != nullptr ? archive.open(extractor.archiveName, nameW)
                                            : archive.openWithReport(extractor.archiveName, nameW);
    if (!opened) {
        if (observer != nullptr) observer->cannotOpen(extractor.archiveName, lastSystemError());
        raiseError(ExitOpen);
        return;
    }
    if (!archive.identifyArchive(false)) {
        // The module stays quiet when its own file holds no archive.
        if (observer != nullptr)
            observer->notAnArchive(extractor.archiveName);
        else if (hasExtension(extractor.archiveName, "ulk"))
            raiseError(ExitWarning);
        return;
    }
    if (!archive.isOpen()) return;
    if (observer != nullptr) observer->archiveOpened();

    DataPipe& pipe = extractor.pipe;
    pipe.archiveLength = uint64_t(archive.length());
    extractor.matchedCount = 0;
    pipe.nextVolumeNeeded = false;
    extractor.lastExtracted = false;
    extractor.authenticityFound = false;
    extractor.allExact = true;
    for (;;) {
        size_t size = archive.readBlockHeader();
        if (!extractEntry(extractor, options, archive, size)) break;
    }
}

int selectEntry(ExtractOptions& options, const FileHeader& header, bool& exact) {
    exact = false;
    if (std::strlen(header.fileName) >= kNameCapacity || wideLength(header.fileNameW) >= kNameCapacity) return 0;
    options.fileMasks.rewind();
    const char* mask = nullptr;
    const wchar_t* maskW = nullptr;
    for (int number = 1; options.fileMasks.nextString(mask, maskW); number++) {
        if (maskMatchesName(mask, header.fileName)) {
            exact = equalsIgnoreCase(mask, header.fileName);
            return number;
        }
    }
    return 0;
}
