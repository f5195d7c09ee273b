// One block of the extraction loop: volumes, authenticity and service blocks,
// and for a file block its selection, safe output name, password, folder or
// output file, data, CRC check, times and attributes.
#include <cstring>
#include <cwchar>

#include "archive/archive.h"
#include "archive/volume.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "extract/extractor.h"
#include "extract/output_file.h"
#include "extract/service_block.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

namespace {

struct EntryNames {
    char working[kNameCapacity];      // shown in messages
    wchar_t workingW[kNameCapacity];  // empty without a wide name
    bool useWide = false;
};

bool followVolume(Archive& archive) {
    if (openNextVolume(archive, nullptr)) return true;
    raiseError(ExitWarning);
    return false;
}

// The working names of an entry (the narrow name is already in the ANSI code page): the
// wide name replaces the narrow one when it converts cleanly, and both are
// stripped of anything that could reach above the destination.
void buildWorkingNames(const FileHeader& header, EntryNames& names) {
    std::memcpy(names.working, header.fileName, kNameCapacity);
    names.workingW[0] = 0;
    names.useWide = (header.flags & FileUnicodeName) != 0;
    if (names.useWide) {
        stripUnsafePrefix(header.fileNameW, names.workingW);
        char narrow[kNameCapacity];
        if (toNarrow(names.workingW, narrow, sizeof narrow) && isValidFileName(narrow))
            std::memcpy(names.working, narrow, kNameCapacity);
    }
    char stripped[kNameCapacity];
    stripUnsafePrefix(names.working, stripped);
    std::memcpy(names.working, stripped, kNameCapacity);
    // Messages and the output path both use the system's own separator.
    toNativeSeparators(names.working);
    toNativeSeparators(names.workingW);
}

// The last line of defence: what is left after stripping must name something
// inside the destination, reached without following links out of it. Both
// forms are walked: the file is made through the wide name when there is
// one, and through the narrow name when that fails and the name is repaired.
bool staysInsideDestination(const ExtractOptions& options, const EntryNames& names) {
    const bool wide = names.useWide && names.workingW[0] != 0;
    if (!isSafeArchivedName(names.working)) return false;
    if (wide && !isSafeArchivedName(names.workingW)) return false;
    if (options.testMode()) return true;  // nothing is created
    const char* root = options.destination[0] != 0 ? options.destination : ".";
    if (!pathStaysInside(root, names.working)) return false;
    if (!wide) return true;
    wchar_t rootW[kNameCapacity];
    if (options.destinationW[0] != 0)
        wideCopy(rootW, options.destinationW);
    else if (!toWide(root, rootW, kNameCapacity))
        return false;
    return pathStaysInside(rootW, names.workingW);
}

// The destination names of an entry: the destination joined with the
// archived name. False when the joined name does not fit its buffer.
bool buildDestinationNames(Extractor& extractor, const ExtractOptions& options, const EntryNames& names) {
    size_t prefix = std::strlen(options.destination);
    if (prefix + std::strlen(names.working) >= kNameCapacity) return false;
    std::strcpy(extractor.destName, options.destination);
    std::strcat(extractor.destName, names.working);
    toNativeSeparators(extractor.destName);
    extractor.destNameW[0] = 0;
    if (names.useWide) {
        wchar_t prefixW[kNameCapacity];
        if (options.destinationW[0] != 0)
            wideCopy(prefixW, options.destinationW);
        else if (!toWide(options.destination, prefixW, kNameCapacity))
            return false;
        if (wideLength(prefixW) + wideLength(names.workingW) >= kNameCapacity) return false;
        wideCopy(extractor.destNameW, prefixW);
        wideAppend(extractor.destNameW, names.workingW);
        toNativeSeparators(extractor.destNameW);
    }
    return true;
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
    int result = createOneFolder(name, nameW, header.hostAttributes);
    bool exists = false;
    if (result != FolderCreated) {
        exists = pathExists(name, nameW);
        if (exists && !isFolderAttributes(getAttributes(name, nameW))) {
            bool declined = false;
            createOutputFile(options, nullptr, extractor.destName, header.dosModTime, header.unpackedSize,
                             options.overwriteMode, extractor.destNameW, declined);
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
    bool declined = false;
    if (createOutputFile(options, &output, extractor.destName, header.dosModTime, header.unpackedSize,
                         options.overwriteMode, extractor.destNameW, declined, &replacing))
        return true;
    if (declined) return false;
    cannotCreate(extractor.destName);
    if (isValidFileName(extractor.destName)) return false;
    repairFileName(extractor.destName, true);
    extractor.destNameW[0] = 0;
    // The repaired name is another path: it gets the same walk as the first.
    const size_t rootLength = std::strlen(options.destination);
    if (!pathStaysInside(rootLength != 0 ? options.destination : ".", extractor.destName + rootLength)) return false;
    createFolderPath(extractor.destName, nullptr, true);
    if (createOutputFile(options, &output, extractor.destName, header.dosModTime, header.unpackedSize,
                         options.overwriteMode, nullptr, declined, &replacing))
        return true;
    if (!declined) createFailed(extractor.destName);
    return false;
}

bool isDecodable(const FileHeader& header, const UnpackerBridge& unpacker) {
    if (header.method == MethodStored) return true;
    return (header.unpackVersion == 29 || header.unpackVersion == 36) && unpacker.available();
}

}  // namespace

bool extractEntry(Extractor& extractor, ExtractOptions& options, Archive& archive, size_t headerSize) {
    DataPipe& pipe = extractor.pipe;

    // The end of a volume leads on only when the last entry continues.
    if (headerSize == 0) {
        if (!pipe.nextVolumeNeeded) return false;
        if (!followVolume(archive)) return false;
        extractor.authenticityFound = false;
    }

    // What the block is.
    switch (archive.currentBlockType) {
    case BlockOldAuthenticity:
    case BlockAuthenticity:
        extractor.authenticityFound = true;
        archive.skipToNextBlock();
        return true;
    case BlockService:
        if (std::strcmp(archive.serviceHeader.fileName, "AV") == 0) extractor.authenticityFound = true;
        if (extractor.lastExtracted)
            applyServiceBlock(options, archive, extractor.destName, wideOrNull(extractor.destNameW));
        archive.skipToNextBlock();
        return true;
    case BlockEnd:
        if ((archive.endHeader.flags & EndNextVolume) == 0) return false;
        if (!followVolume(archive)) return false;
        extractor.authenticityFound = false;
        archive.seek(archive.blockOffset);  // the loop reads the new volume's first block again
        return true;
    case BlockFile:
        break;
    default:
        archive.skipToNextBlock();
        return true;
    }

    // Selection.
    FileHeader& header = archive.fileHeader;
    extractor.lastExtracted = false;
    if (extractor.authenticityFound) return false;
    if (extractor.matchedCount >= options.fileMasks.count() && extractor.allExact) return false;
    EntryNames names;
    oemToAnsi(header.fileName, header.fileName, sizeof header.fileName);
    bool exact = false;
    bool selected = selectEntry(options, header, exact) != 0;
    if (selected && !exact) extractor.allExact = false;
    buildWorkingNames(header, names);
    if (header.isVolumeLabel()) {
        archive.skipToNextBlock();  // a label's data, if any, is not a header
        return true;
    }
    if ((header.flags & FileVersion) && !exact) selected = false;
    const uint32_t storedAttributes = header.hostAttributes;
    header.normaliseAttributes();
    pipe.nextVolumeNeeded = (header.flags & FileSplitAfter) != 0;
    pipe.volumeMissing = false;
    archive.seek(archive.nextBlockOffset - int64_t(header.packedSize));

    bool solidSkip = false;
    bool extract = false;
    if (!selected) {
        if (!archive.solid) goto endOfBlock;
        solidSkip = true;
    }

    // Notice and password.
    if (!userServices().showEntryLine(names.working, solidSkip)) return false;
    if ((header.flags & FileEncrypted) && extractor.password[0] == 0) {
        if (!userServices().askPassword(extractor.password, names.working)) {
            extractor.password[0] = 0;
            addErrorLine(nullptr);
            addErrorLine(loadText(MsgWrongPassword), names.working);
            return false;
        }
    }

    // Names and the extract decision.
    {
        bool testMode = options.testMode();
        extract = !solidSkip && (header.flags & FileSplitBefore) == 0;
        bool nameUsable = true;
        if (extract) {
            nameUsable = staysInsideDestination(options, names) && buildDestinationNames(extractor, options, names);
            if (!nameUsable) {
                // Refused or too long: never created, the run goes on.
                cannotCreate(names.working);
                extract = false;
                extractor.destName[0] = 0;
                extractor.destNameW[0] = 0;
            }
        }
        bool decodable = isDecodable(header, extractor.unpacker);
        if (!decodable) {
            reportError(loadText(MsgUnknownMethod), names.working);
            raiseError(ExitWarning);
            extract = false;
        }
        File output;
        bool replacing = false;  // output is a temporary that replaces destName when complete

        if (header.isDirectory()) {
            // Folders carry no data; their position is the next block.
            if (extract) extractFolder(extractor, options, header, storedAttributes);
            archive.skipToNextBlock();
            return true;
        }

        // A file.
        if (extract && !testMode && !openOutput(extractor, options, header, output, replacing)) extract = false;
        if (!extract && archive.solid && decodable && (header.flags & FileSplitBefore) == 0) {
            // The solid stream must stay in step, also past a refused name:
            // decode and discard.
            solidSkip = testMode = extract = true;
        }
        if (extract) {
            if (!solidSkip) {
                if (!testMode && output.isDevice()) writeFailed(extractor.destName);
                extractor.extractedCount++;
            }
            pipe.packedRead = 0;
            pipe.unpackedCrc = 0xFFFFFFFFu;
            pipe.packedCrc = 0xFFFFFFFFu;
            bool encrypted = (header.flags & FileEncrypted) != 0;
            pipe.setDecryption(encrypted ? header.unpackVersion : 0, extractor.password,
                               (header.flags & FileSalt) ? header.salt : nullptr, header.unpackVersion >= 36);
            pipe.packedLeft = int64_t(header.packedSize);
            pipe.destination = nullptr;
            pipe.attachFiles(&archive, testMode ? nullptr : &output);
            pipe.governingHeader = nullptr;
            pipe.testMode = testMode;
            pipe.skipUnpackedCrc = solidSkip;
            if (!testMode && !archive.headerDamaged && header.packedSize * 2048 > header.unpackedSize &&
                (header.unpackedSize < 100000000 || uint64_t(archive.length()) > header.packedSize))
                output.setLength(int64_t(header.unpackedSize));
            if ((header.flags & FileSplitBefore) == 0) {
                if (header.method == MethodStored) {
                    pipe.copyStored(int64_t(header.unpackedSize));
                } else {
                    extractor.unpacker.unpackEntry(header.unpackedSize, header.unpackVersion,
                                                   (header.flags & FileSolid) != 0);
                }
            }
            if (archive.isOpen()) archive.skipToNextBlock();
            // After a split entry the header is the last part's, whose CRC
            // covers the whole file.
            bool broken = false;
            if (!solidSkip && pipe.unpackedCrc != ~header.dataCrc) {
                reportError(loadText(encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed), names.working);
                broken = true;
                raiseError(ExitCrc);
            }
            if (!testMode && !broken) {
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
            if (!solidSkip && options.observer != nullptr)
                options.observer->fileDone(header, storedAttributes, extractor.destName,
                                           wideOrNull(extractor.destNameW), !broken);
            // Testing checks the service blocks of every entry that passed.
            if (options.testMode() && !solidSkip && !broken) extractor.lastExtracted = true;
        }
        // A broken or unfinished output is still open here and goes with the object.
    }

endOfBlock:
    if (selected) extractor.matchedCount++;
    if (pipe.volumeMissing || !archive.isOpen()) return false;
    if (!extract) archive.skipToNextBlock();
    return true;
}
