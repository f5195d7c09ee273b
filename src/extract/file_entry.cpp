// A file entry: its selection by the masks (and what becomes of an entry
// they pass over), its line and password, the extract decision (output file,
// test, decode-and-discard to keep a solid stream in step, or skip), and the
// decoding of its data with the CRC check, times and attributes.
#include <cstring>
#include <optional>

#include "archive/archive.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "extract/extraction.h"
#include "extract/output_file.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

namespace {

void cannotCreate(const char* name) {
    createFailed(name);
    raiseError(ExitCreate);
}

bool isDecodable(const FileHeader& header) {
    return header.method == MethodStored || header.unpackVersion == 29 || header.unpackVersion == 36;
}

// 1-based number of the selecting mask, or 0; exact when that mask equals the name.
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

}  // namespace

bool Extraction::FileBlock::continued() const { return (header.flags & FileSplitBefore) != 0; }

// The output file, with one retry under a repaired name.
bool Extraction::openOutput(const FileHeader& header, File& output, bool& replacing) {
    DestinationNames& names = produced.names;
    OutputResult result = createOutputFile(&output, names.name, names.nameW, header.dosModTime, header.unpackedSize,
                                           options.overwriteMode);
    if (result == OutputResult::Failed) {
        cannotCreate(names.name);
        if (isValidFileName(names.name)) return false;
        repairFileName(names.name, true);
        names.nameW[0] = 0;
        // The repaired name is another path: it gets the same walk as the first.
        const size_t rootLength = std::strlen(options.destination);
        if (!pathStaysInside(rootLength != 0 ? options.destination : ".", names.name + rootLength))
            return false;
        createFolderPath(names.name, nullptr, true);
        result = createOutputFile(&output, names.name, nullptr, header.dosModTime, header.unpackedSize,
                                  options.overwriteMode);
        if (result == OutputResult::Failed) createFailed(names.name);
    }
    replacing = result == OutputResult::Replacing;
    return result == OutputResult::Created || result == OutputResult::Replacing;
}

// Entry selection: the masks decide, the working names are made and the
// archive is set at the entry's data. False for a volume label, which is
// passed over.
bool Extraction::selectFile(FileBlock& block) {
    FileHeader& header = block.header;
    oemToAnsi(header.fileName, header.fileName, sizeof header.fileName);
    bool exact = false;
    const bool matched = selectEntry(options, header, exact) != 0;
    if (matched && !exact) walk.allExact = false;
    block.names = workingNames(header);
    if (header.isVolumeLabel()) return false;
    // An entry with a version suffix is taken only when a mask names it exactly.
    block.selected = matched && (exact || (header.flags & FileVersion) == 0);
    block.storedAttributes = header.hostAttributes;
    header.normaliseAttributes();
    // The end of this volume leads on when this entry continues, read or not.
    pipe.nextVolumeNeeded = (header.flags & FileSplitAfter) != 0;
    pipe.volumeMissing = false;
    block.archive.seek(block.archive.nextBlockOffset - int64_t(header.packedSize));
    return true;
}

// The entry's line in the output, and the password an encrypted entry needs.
// False when the run stops there: a cancel, or no password given.
bool Extraction::noticeAndPassword(FileBlock& block, bool solidSkip) {
    const char* name = block.names.working;
    if (!userServices().showEntryLine(name, solidSkip)) return false;
    if ((block.header.flags & FileEncrypted) == 0 || !password.empty()) return true;
    if (userServices().askPassword(password.buffer(), name)) return true;
    password.wipe();
    addErrorLine(nullptr);
    addErrorLine(loadText(MsgWrongPassword), name);
    return false;
}

// Whether the entry's data can go out: a selected entry that starts in this
// volume, with destination names that stay inside the destination and fit,
// and a method this program decodes. Refusals are reported here.
bool Extraction::canExtract(FileBlock& block, bool solidSkip) {
    bool extract = !solidSkip && !block.continued();
    if (extract) {
        std::optional<DestinationNames> destination;
        if (staysInsideDestination(options, block.names))
            destination = destinationNames(options, block.names);
        if (destination) {
            produced.names = *destination;
        } else {
            // Refused or too long: never created, the run goes on.
            cannotCreate(block.names.working);
            extract = false;
            produced.names = DestinationNames{};
        }
    }
    block.decodable = isDecodable(block.header);
    if (!block.decodable) {
        reportError(loadText(MsgUnknownMethod), block.names.working);
        raiseError(ExitWarning);
        extract = false;
    }
    return extract;
}

// What a file entry's data is used for; the output file is opened here when
// the data is written (replacing: it is a temporary that replaces the
// destination name once complete).
Extraction::DataUse Extraction::chooseDataUse(FileBlock& block, bool extract, File& output, bool& replacing) {
    if (extract) {
        if (options.testMode()) return DataUse::Test;
        if (ExtractRecorder* recorder = options.recorder)
            recorder->aboutToCreate(produced.names.name, produced.names.wideOrNull(), false);
        if (openOutput(block.header, output, replacing)) return DataUse::Write;
    }
    // The solid stream must stay in step, also past a refused name or output.
    if (block.archive.solid && block.decodable && !block.continued()) return DataUse::Discard;
    return DataUse::Skip;
}

bool Extraction::crcMatches(const FileBlock& block) const {
    // Data that ends short of the size its header gives (or runs past it) is
    // damaged even when the bytes it gave match the CRC: the file would be
    // cut, or filled up to that size with zeros.
    const bool sizeKnown = block.header.unpackedSize != kUnknownUnpackedSize;
    if (pipe.unpackedCrc == ~block.header.dataCrc && (!sizeKnown || pipe.unpackedCount == block.header.unpackedSize))
        return true;
    const bool encrypted = (block.header.flags & FileEncrypted) != 0;
    reportError(loadText(encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed), block.names.working);
    raiseError(ExitCrc);
    return false;
}

// A written file that passed its check gets its times, its final name and
// its attributes; only then do the service blocks after it apply.
void Extraction::finishOutput(const FileHeader& header, File& output, bool replacing) {
    const DestinationNames& names = produced.names;
    output.setTimes(options.setModificationTime ? &header.mtime : nullptr,
                    options.setCreationTime ? &header.ctime : nullptr,
                    options.setAccessTime ? &header.atime : nullptr);
    const wchar_t* nameW = names.wideOrNull();
    if (!replacing) {
        output.close();
        produced.done = true;
    } else if (commitReplacement(output, names.name, nameW)) {
        produced.done = true;
    } else {
        cannotCreate(names.name);
    }
    if (produced.done) setAttributes(names.name, nameW, header.hostAttributes);
}

// The entry's data through the pipe, by a stored copy or the Unpacker, and
// its CRC check. A broken or unfinished output is left open: the File
// object deletes it when it goes.
void Extraction::decodeFile(FileBlock& block, DataUse use, File& output, bool replacing) {
    Archive& archive = block.archive;
    const FileHeader& header = block.header;
    const bool write = use == DataUse::Write;
    const bool checked = use != DataUse::Discard;
    if (checked) {
        if (write && output.isDevice()) writeFailed(produced.names.name);
        extractedCount++;
    }
    PipeEntry entry;
    entry.packedSize = header.packedSize;
    entry.password = password.text();
    entry.file = write ? &output : nullptr;
    entry.checkCrc = checked;
    pipe.prepareEntry(archive, header, entry);
    // The whole size up front, unless the sizes are implausible.
    if (write && !archive.headerDamaged && header.packedSize * 2048 > header.unpackedSize &&
        (header.unpackedSize < 100000000 || uint64_t(archive.length()) > header.packedSize))
        output.setLength(int64_t(header.unpackedSize));
    if (header.method == MethodStored)
        pipe.copyStored(int64_t(header.unpackedSize));
    else
        unpacker.unpackEntry(header.unpackedSize, header.unpackVersion, (header.flags & FileSolid) != 0);
    if (archive.isOpen()) archive.skipToNextBlock();
    // After a split entry the header is the last part's, whose CRC covers
    // the whole file.
    const bool intact = !checked || crcMatches(block);
    if (write && intact) {
        finishOutput(header, output, replacing);
        if (produced.done && options.recorder != nullptr)
            options.recorder->fileWritten(produced.names.name, produced.names.wideOrNull(), header.unpackedSize,
                                          header.dataCrc);
    }
    if (checked && options.observer != nullptr)
        options.observer->fileDone(header, block.storedAttributes, produced.names.name, produced.names.wideOrNull(),
                                   intact);
    // Testing checks the service blocks of every entry that passed.
    if (use == DataUse::Test && intact) produced.done = true;
}

bool Extraction::extractFileBlock(Archive& archive) {
    produced.done = false;
    if (walk.authenticityFound) return false;
    // Every mask has had its exact match: nothing further can be selected.
    if (walk.matchedCount >= options.fileMasks.count() && walk.allExact) return false;
    FileBlock block(archive, archive.fileHeader);
    if (!selectFile(block)) {
        archive.skipToNextBlock();  // a label's data, if any, is not a header
        return true;
    }
    bool dataRead = false;
    // An entry the masks pass over is still decoded in a solid archive.
    if (block.selected || archive.solid) {
        const bool solidSkip = !block.selected;
        if (!noticeAndPassword(block, solidSkip)) return false;
        const bool extract = canExtract(block, solidSkip);
        if (block.header.isDirectory()) {
            // Folders carry no data; their position is the next block.
            if (extract) extractFolder(block.header, block.storedAttributes);
            archive.skipToNextBlock();
            return true;
        }
        File output;
        bool replacing = false;
        const DataUse use = chooseDataUse(block, extract, output, replacing);
        if (use != DataUse::Skip) decodeFile(block, use, output, replacing);
        dataRead = use != DataUse::Skip;
    }
    if (block.selected) walk.matchedCount++;
    if (pipe.volumeMissing || !archive.isOpen()) return false;
    if (!dataRead) archive.skipToNextBlock();
    return true;
}

