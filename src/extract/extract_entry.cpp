// One block of the extraction loop. extractEntry sees what the block is:
// volume ends and end blocks lead into the next volume, authenticity and
// service blocks are noted or applied, and a file block goes through its
// selection (the masks, and what becomes of an entry they pass over), the
// notice and password, the extract decision (folder, output file, test,
// decode-and-discard to keep a solid stream in step, or skip) and the
// decoding of its data with the CRC check, times and attributes.
#include <cstring>
#include <cwchar>

#include "archive/archive.h"
#include "archive/volume.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "extract/entry_names.h"
#include "extract/extractor.h"
#include "extract/output_file.h"
#include "extract/service_block.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

namespace {

// What a file block's data is used for.
enum class DataUse {
    Skip,     // not read: the position moves on to the next block
    Write,    // decoded into the output file and checked
    Test,     // decoded and checked, nothing written
    Discard,  // decoded only to keep a solid stream in step: not written, not checked
};

// One file block on its way through the extraction.
struct FileBlock {
    FileBlock(Extractor& extractor, ExtractOptions& options, Archive& archive)
        : extractor(extractor), options(options), archive(archive), header(archive.fileHeader) {}

    Extractor& extractor;
    ExtractOptions& options;
    Archive& archive;
    FileHeader& header;
    EntryNames names;  // filled by the selection
    uint32_t storedAttributes = 0;  // before normalisation: a Unix mode is still there
    bool selected = false;
    bool decodable = false;

    bool continued() const { return (header.flags & FileSplitBefore) != 0; }
};

bool followVolume(Archive& archive) {
    if (openNextVolume(archive, nullptr)) return true;
    raiseError(ExitWarning);
    return false;
}

const wchar_t* wideOrNull(const wchar_t* name) { return name[0] != 0 ? name : nullptr; }

void cannotCreate(const char* name) {
    createFailed(name);
    raiseError(ExitCreate);
}

// A folder entry.
void extractFolder(Extractor& extractor, const ExtractOptions& options, FileHeader& header,
                   uint32_t storedAttributes) {
    extractor.extractedCount++;
    if (options.testMode()) {
        extractor.lastExtracted = true;  // its service blocks are checked too
        return;
    }
    const char* name = extractor.destName;
    const wchar_t* nameW = wideOrNull(extractor.destNameW);
    if (options.recorder != nullptr) options.recorder->aboutToCreate(name, nameW, true);
    int result = createOneFolder(name, nameW, header.hostAttributes);
    bool exists = false;
    if (result != FolderCreated) {
        exists = pathExists(name, nameW);
        if (exists && !isFolderAttributes(getAttributes(name, nameW))) {
            createOutputFile(nullptr, extractor.destName, extractor.destNameW, header.dosModTime,
                             header.unpackedSize, options.overwriteMode);
            exists = false;
            nameW = wideOrNull(extractor.destNameW);
        }
        createFolderPath(name, nameW, true);
        result = createOneFolder(name, nameW, header.hostAttributes);
    }
    if (result == FolderCreated) {
        extractor.lastExtracted = true;
    } else if (exists) {
        setAttributes(name, nameW, header.hostAttributes);
        extractor.lastExtracted = true;
    } else {
        reportError(loadText(MsgCannotCreateFolder), name);
        raiseError(ExitCreate);
    }
    if (!extractor.lastExtracted) return;
    if (options.observer != nullptr && options.observer->takeFolder(header, storedAttributes, name, nameW)) return;
    setFolderTimes(name, nameW, options.setModificationTime ? &header.mtime : nullptr,
                   options.setCreationTime ? &header.ctime : nullptr,
                   options.setAccessTime ? &header.atime : nullptr);
}

// The output file, with one retry under a repaired name.
bool openOutput(Extractor& extractor, const ExtractOptions& options, const FileHeader& header, File& output,
                bool& replacing) {
    OutputResult result = createOutputFile(&output, extractor.destName, extractor.destNameW, header.dosModTime,
                                           header.unpackedSize, options.overwriteMode);
    if (result == OutputResult::Failed) {
        cannotCreate(extractor.destName);
        if (isValidFileName(extractor.destName)) return false;
        repairFileName(extractor.destName, true);
        extractor.destNameW[0] = 0;
        // The repaired name is another path: it gets the same walk as the first.
        const size_t rootLength = std::strlen(options.destination);
        if (!pathStaysInside(rootLength != 0 ? options.destination : ".", extractor.destName + rootLength))
            return false;
        createFolderPath(extractor.destName, nullptr, true);
        result = createOutputFile(&output, extractor.destName, nullptr, header.dosModTime, header.unpackedSize,
                                  options.overwriteMode);
        if (result == OutputResult::Failed) createFailed(extractor.destName);
    }
    replacing = result == OutputResult::Replacing;
    return result == OutputResult::Created || result == OutputResult::Replacing;
}

bool isDecodable(const FileHeader& header) {
    return header.method == MethodStored || header.unpackVersion == 29 || header.unpackVersion == 36;
}

// Entry selection: the masks decide, the working names are made and the
// archive is set at the entry's data. False for a volume label, which is
// passed over.
bool selectFile(FileBlock& block) {
    FileHeader& header = block.header;
    oemToAnsi(header.fileName, header.fileName, sizeof header.fileName);
    bool exact = false;
    const bool matched = selectEntry(block.options, header, exact) != 0;
    if (matched && !exact) block.extractor.allExact = false;
    block.names = workingNames(header);
    if (header.isVolumeLabel()) return false;
    // An entry with a version suffix is taken only when a mask names it exactly.
    block.selected = matched && (exact || (header.flags & FileVersion) == 0);
    block.storedAttributes = header.hostAttributes;
    header.normaliseAttributes();
    // The end of this volume leads on when this entry continues, read or not.
    DataPipe& pipe = block.extractor.pipe;
    pipe.nextVolumeNeeded = (header.flags & FileSplitAfter) != 0;
    pipe.volumeMissing = false;
    block.archive.seek(block.archive.nextBlockOffset - int64_t(header.packedSize));
    return true;
}

// The entry's line in the output, and the password an encrypted entry needs.
// False when the run stops there: a cancel, or no password given.
bool noticeAndPassword(FileBlock& block, bool solidSkip) {
    const char* name = block.names.working;
    if (!userServices().showEntryLine(name, solidSkip)) return false;
    Password& password = block.extractor.password;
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
bool canExtract(FileBlock& block, bool solidSkip) {
    Extractor& extractor = block.extractor;
    bool extract = !solidSkip && !block.continued();
    if (extract) {
        std::optional<DestinationNames> destination;
        if (staysInsideDestination(block.options, block.names))
            destination = destinationNames(block.options, block.names);
        if (destination) {
            std::memcpy(extractor.destName, destination->name, sizeof extractor.destName);
            std::memcpy(extractor.destNameW, destination->nameW, sizeof extractor.destNameW);
        } else {
            // Refused or too long: never created, the run goes on.
            cannotCreate(block.names.working);
            extract = false;
            extractor.destName[0] = 0;
            extractor.destNameW[0] = 0;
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
// the data is written (replacing: it is a temporary that replaces destName
// once complete).
DataUse chooseDataUse(FileBlock& block, bool extract, File& output, bool& replacing) {
    if (extract) {
        if (block.options.testMode()) return DataUse::Test;
        if (ExtractRecorder* recorder = block.options.recorder)
            recorder->aboutToCreate(block.extractor.destName, wideOrNull(block.extractor.destNameW), false);
        if (openOutput(block.extractor, block.options, block.header, output, replacing)) return DataUse::Write;
    }
    // The solid stream must stay in step, also past a refused name or output.
    if (block.archive.solid && block.decodable && !block.continued()) return DataUse::Discard;
    return DataUse::Skip;
}

bool crcMatches(const FileBlock& block) {
    const DataPipe& pipe = block.extractor.pipe;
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
void finishOutput(FileBlock& block, File& output, bool replacing) {
    Extractor& extractor = block.extractor;
    const ExtractOptions& options = block.options;
    const FileHeader& header = block.header;
    output.setTimes(options.setModificationTime ? &header.mtime : nullptr,
                    options.setCreationTime ? &header.ctime : nullptr,
                    options.setAccessTime ? &header.atime : nullptr);
    const wchar_t* nameW = wideOrNull(extractor.destNameW);
    if (!replacing) {
        output.close();
        extractor.lastExtracted = true;
    } else if (commitReplacement(output, extractor.destName, nameW)) {
        extractor.lastExtracted = true;
    } else {
        cannotCreate(extractor.destName);
    }
    if (extractor.lastExtracted) setAttributes(extractor.destName, nameW, header.hostAttributes);
}

// The entry's data through the pipe, by a stored copy or the Unpacker, and
// its CRC check. A broken or unfinished output is left open: the File
// object deletes it when it goes.
void decodeFile(FileBlock& block, DataUse use, File& output, bool replacing) {
    Extractor& extractor = block.extractor;
    Archive& archive = block.archive;
    const FileHeader& header = block.header;
    DataPipe& pipe = extractor.pipe;
    const bool write = use == DataUse::Write;
    const bool checked = use != DataUse::Discard;
    if (checked) {
        if (write && output.isDevice()) writeFailed(extractor.destName);
        extractor.extractedCount++;
    }
    PipeEntry entry;
    entry.packedSize = header.packedSize;
    entry.password = extractor.password.text();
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
        extractor.unpacker.unpackEntry(header.unpackedSize, header.unpackVersion, (header.flags & FileSolid) != 0);
    if (archive.isOpen()) archive.skipToNextBlock();
    // After a split entry the header is the last part's, whose CRC covers
    // the whole file.
    const bool intact = !checked || crcMatches(block);
    if (write && intact) {
        finishOutput(block, output, replacing);
        if (extractor.lastExtracted && block.options.recorder != nullptr)
            block.options.recorder->fileWritten(extractor.destName, wideOrNull(extractor.destNameW),
                                                header.unpackedSize, header.dataCrc);
    }
    if (checked && block.options.observer != nullptr)
        block.options.observer->fileDone(header, block.storedAttributes, extractor.destName,
                                         wideOrNull(extractor.destNameW), intact);
    // Testing checks the service blocks of every entry that passed.
    if (use == DataUse::Test && intact) extractor.lastExtracted = true;
}

bool extractFileBlock(Extractor& extractor, ExtractOptions& options, Archive& archive) {
    extractor.lastExtracted = false;
    if (extractor.authenticityFound) return false;
    // Every mask has had its exact match: nothing further can be selected.
    if (extractor.matchedCount >= options.fileMasks.count() && extractor.allExact) return false;
    FileBlock block(extractor, options, archive);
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
            if (extract) extractFolder(extractor, options, block.header, block.storedAttributes);
            archive.skipToNextBlock();
            return true;
        }
        File output;
        bool replacing = false;
        const DataUse use = chooseDataUse(block, extract, output, replacing);
        if (use != DataUse::Skip) decodeFile(block, use, output, replacing);
        dataRead = use != DataUse::Skip;
    }
    if (block.selected) extractor.matchedCount++;
    if (extractor.pipe.volumeMissing || !archive.isOpen()) return false;
    if (!dataRead) archive.skipToNextBlock();
    return true;
}

}  // namespace

bool extractEntry(Extractor& extractor, ExtractOptions& options, Archive& archive, size_t headerSize) {
    // The end of a volume leads on only when the last entry continues.
    if (headerSize == 0) {
        if (!extractor.pipe.nextVolumeNeeded || !followVolume(archive)) return false;
        extractor.authenticityFound = false;
    }
    switch (archive.currentBlockType) {
    case BlockFile:
        return extractFileBlock(extractor, options, archive);
    case BlockOldAuthenticity:
    case BlockAuthenticity:
        extractor.authenticityFound = true;
        break;
    case BlockService:
        if (std::strcmp(archive.serviceHeader.fileName, "AV") == 0) extractor.authenticityFound = true;
        if (extractor.lastExtracted)
            applyServiceBlock(extractor.serviceBlocks, options, archive, extractor.destName,
                              wideOrNull(extractor.destNameW));
        break;
    case BlockEnd:
        if ((archive.endHeader.flags & EndNextVolume) == 0 || !followVolume(archive)) return false;
        extractor.authenticityFound = false;
        archive.seek(archive.blockOffset);  // the loop reads the new volume's first block again
        return true;
    default:
        break;
    }
    archive.skipToNextBlock();
    return true;
}
