/*
 * Reads the archive comment, which is stored as a "CMT" service block after the main header, and
 * unpacks service-block data in general. unpackServiceData checks the header check value and the
 * method, sets up a DataPipe on the archive for the current service header, then either copies
 * stored bytes or runs the unpacker, and compares the CRC at the end. readCommentWithStatus seeks
 * to the first block after the main header, finds the block, unpacks it into memory and turns
 * UTF-16 text into narrow text. readArchiveComment opens an archive by path and returns a malloc'd
 * copy of the text.
 */
#include "archive/comment.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "archive/data_pipe.h"
#include "archive/unpacker_bridge.h"
#include "platform/charset.h"

namespace {

// Service-data failures without a text of their own in the catalogue.
constexpr int kServiceHeaderDamaged = 1135;
constexpr int kServiceUnknownMethod = 1136;
constexpr int kServiceCrcFailed = 1137;

bool isKnownMethod(const FileHeader& header) {
    return header.method >= 0x30 && header.method <= 0x35 && header.unpackVersion <= 36;
}

// The comment text from the unpacked bytes: UTF-16 comments become ANSI text.
void decodeComment(const FileHeader& header, GrowArray<uint8_t>& bytes, GrowArray<char>& comment) {
    comment.clear();
    // Bit 0 of the host attributes marks the UTF-16 form. An odd trailing byte is dropped, so 11
    // bytes give 5 units.
    if (header.hostAttributes & 1) {
        size_t units = bytes.size() / 2;
        GrowArray<wchar_t> wide(units + 1);
        bytesToWide(bytes.data(), wide.data(), units);
        wide[units] = 0;
        // Up to four narrow bytes are allowed per unit, plus a terminator: 5 units give a 21-byte
        // buffer, which is then cut to the converted length.
        comment.resize(units * 4 + 1);
        toNarrow(wide.data(), comment.data(), comment.size());
        comment.resize(std::strlen(comment.data()));
    } else {
        comment.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

}  // namespace

bool unpackServiceData(Archive& archive, GrowArray<uint8_t>* memory, File* file) {
    FileHeader& header = archive.serviceHeader;
    // computedCheck was set by readBlockHeader for this service block, so a mismatch means its
    // header is damaged.
    if (archive.computedCheck != header.storedCheck) {
        reportError(loadText(kServiceHeaderDamaged));
        raiseError(ExitCrc);
        return false;
    }
    if (!isKnownMethod(header)) {
        reportError(loadText(kServiceUnknownMethod));
        return false;
    }
    // Empty data that does not continue in a later volume succeeds without unpacking, and memory
    // keeps its old contents.
    if (header.packedLow == 0 && (header.flags & FileSplitAfter) == 0) return true;

    PipeEntry entry;
    entry.packedSize = header.packedLow;
    entry.password = archive.password.text();
    entry.file = file;
    // A file takes precedence over memory. With neither, the bytes are only hashed.
    if (file == nullptr && memory != nullptr) {
        memory->resize(header.unpackedLow);
        entry.memory = memory->data();
        entry.memorySize = header.unpackedLow;
    }
    // There is no password prompt here: an encrypted block fails when the archive holds no
    // password.
    if ((header.flags & FileEncrypted) && archive.password.empty()) return false;  // never asked for here
    entry.showProgress = false;
    DataPipe pipe;
    pipe.prepareEntry(archive, header, entry);

    if (header.method == MethodStored) {
        pipe.copyStored(header.unpackedLow);
    } else {
        UnpackerBridge unpacker(pipe);
        unpacker.unpackEntry(header.unpackedLow, header.unpackVersion, false);
    }
    // The pipe's CRC register starts at 0xFFFFFFFF, so it is complemented before the compare.
    if (~pipe.unpackedCrc != header.dataCrc) {
        reportError(loadText(kServiceCrcFailed), header.fileName);
        raiseError(ExitCrc);
        // The memory is emptied so that a caller never uses bytes that failed the CRC.
        if (memory != nullptr) memory->clear();
        return false;
    }
    return true;
}

CommentStatus readCommentWithStatus(Archive& archive, GrowArray<char>& comment) {
    comment.clear();
    if (!archive.hasComment) return CommentAbsent;
    SavedPosition saved(archive);
    if (archive.mainHeader.flags & MainOldComment) {
        // The older comment form is recognised but its text is not decoded.
        archive.seek(archive.archiveOffset + kMarkerSize + kMainHeaderSize);
        archive.readBlockHeader();
        return CommentAbsent;
    }
    // The main header's stored size is used here, not the fixed 13 bytes.
    archive.seek(archive.archiveOffset + kMarkerSize + archive.mainHeader.headerSize);
    // The pre-scan saw a "CMT" block: not finding it again is damage too.
    if (archive.findServiceBlock("CMT") == 0) return CommentDamaged;
    const FileHeader& header = archive.serviceHeader;
    // Locked is reported only when the header check matches. An encrypted block with a bad header
    // goes on to unpackServiceData, which reports the damage.
    if ((header.flags & FileEncrypted) && archive.password.empty() &&
        archive.computedCheck == header.storedCheck)
        return CommentLocked;
    GrowArray<uint8_t> bytes;
    if (!unpackServiceData(archive, &bytes, nullptr)) return CommentDamaged;
    decodeComment(archive.serviceHeader, bytes, comment);
    // A comment that decodes to no text counts as absent.
    return comment.size() != 0 ? CommentPresent : CommentAbsent;
}

bool readComment(Archive& archive, GrowArray<char>& comment) {
    return readCommentWithStatus(archive, comment) == CommentPresent;
}

CommentStatus readArchiveComment(const char* path, char** text, size_t* length, const wchar_t* pathW) {
    beginRun();
    Archive archive;
    // An archive that cannot be opened gives Absent, not Damaged.
    if (!archive.openArchive(path, pathW)) return CommentAbsent;
    GrowArray<char> comment;
    const CommentStatus status = readCommentWithStatus(archive, comment);
    // Callers by path get Locked as Damaged, so an encrypted script without a password is never
    // taken for a missing one.
    if (status == CommentLocked) return CommentDamaged;
    if (status != CommentPresent) return status;
    *length = comment.size();
    // One extra byte holds the terminator.
    char* copy = static_cast<char*>(std::malloc(comment.size() + 1));
    if (copy == nullptr) return CommentDamaged;
    std::memcpy(copy, comment.data(), comment.size());
    copy[comment.size()] = 0;
    *text = copy;
    return CommentPresent;
}
