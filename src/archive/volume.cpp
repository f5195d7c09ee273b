/*
 * Moves an Archive on to its next volume. openNextVolume checks a split entry's packed CRC, saves
 * the current name and position, and closes the volume. openNext then tries the derived name, the
 * old-numbering name, and names the user supplies. On failure the old volume is reopened. On
 * success the continuation block is located and the DataPipe's counters are reset for it.
 */
#include "archive/volume.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "archive/archive.h"
#include "archive/volume_name.h"
#include "core/crc32.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "archive/data_pipe.h"
#include "platform/paths.h"

namespace {

bool isEntryBlock(uint8_t type) { return type == BlockFile || type == BlockService; }

void copyName(char* destination, const char* source) {
    // strnlen bounds the copy, so a longer source is cut to kVolumeNameSize - 1 characters.
    size_t length = strnlen(source, kVolumeNameSize - 1);
    std::memcpy(destination, source, length);
    destination[length] = 0;
}

// Opens the next volume's file under name (which may be changed by the user).
bool openNext(Archive& archive, const char* currentName, char* name, bool oldNumbering) {
    copyName(name, currentName);
    bool derived = deriveNextVolumeName(name, oldNumbering);
    if (derived && archive.open(name, nullptr, false, false)) return true;
    // The other scheme once: a set named part1, u00, u01 ... also occurs.
    char other[kVolumeNameSize];
    copyName(other, currentName);
    if (deriveNextVolumeName(other, true) && archive.open(other, nullptr, false, false)) {
        copyName(name, other);
        return true;
    }
    if (!derived) copyName(name, currentName);
    while (userServices().askNextVolume(name)) {
        // The user's answer is terminated again in case it filled the buffer.
        name[kVolumeNameSize - 1] = 0;
        if (archive.open(name, nullptr, false, false)) return true;
    }
    return false;
}

}  // namespace

bool openNextVolume(Archive& archive, DataPipe* pipe) {
    uint8_t previousType = archive.currentBlockType;
    const FileHeader& current = previousType == BlockService ? archive.serviceHeader : archive.fileHeader;
    bool split = isEntryBlock(previousType) && (current.flags & FileSplitAfter) != 0;

    // The running CRC is kept inverted, hence the ~. Versions below 20 and a stored value of
    // 0xFFFFFFFF skip the check.
    if (pipe != nullptr && split && current.unpackVersion >= 20 && current.dataCrc != 0xFFFFFFFFu &&
        ~pipe->packedCrc != current.dataCrc)
        reportError(loadText(MsgPackedCrcFailed), current.fileName);

    char currentName[kVolumeNameSize];
    wchar_t currentNameW[kVolumeNameSize];
    copyName(currentName, archive.name());
    std::wmemcpy(currentNameW, archive.nameW(), kVolumeNameSize);
    currentNameW[kVolumeNameSize - 1] = 0;
    // Saved so a failed switch can reopen this volume where it stood.
    int64_t position = archive.tell();
    archive.close();

    char name[kVolumeNameSize];
    // Old numbering is chosen when the main header lacks the new-numbering flag.
    if (!openNext(archive, currentName, name, (archive.mainHeader.flags & MainNewNumbering) == 0)) {
        reportError(loadText(MsgVolumeAbsent));
        if (archive.open(currentName, currentNameW[0] ? currentNameW : nullptr, false, false))
            archive.seek(position);
        return false;
    }

    archive.verifyArchive(true);
    char line[kVolumeNameSize + 64];
    std::snprintf(line, sizeof line, loadText(MsgExtractingFrom), namePart(archive.name()));
    addInfoLine(line);

    // A split entry continues in a block of the same type, which is searched for; otherwise only
    // the next block head is read.
    size_t found = split ? archive.findBlockOfType(previousType) : archive.readBlockHeader();
    if (archive.currentBlockType == BlockFile) {
        archive.fileHeader.normaliseAttributes();
        // Rewinds to the start of the block's packed data: the next block's offset minus the
        // packed size.
        archive.seek(archive.nextBlockOffset - int64_t(archive.fileHeader.packedSize));
    }

    if (pipe != nullptr) {
        // After an end block, there is no entry to continue.
        if (previousType == BlockEnd) {
            pipe->nextVolumeNeeded = false;
        } else if (found == 0 || archive.currentBlockType != previousType) {
            // The continuation is not there: the entry ends here and its CRC
            // check reports the damage.
            pipe->nextVolumeNeeded = false;
            pipe->packedLeft = 0;
        } else {
            const FileHeader& next = previousType == BlockService ? archive.serviceHeader : archive.fileHeader;
            pipe->nextVolumeNeeded = (next.flags & FileSplitAfter) != 0;
            // The pipe may read only this part's packed bytes before the next switch.
            pipe->packedLeft = int64_t(next.packedSize);
        }
        pipe->archiveLength = uint64_t(archive.length());
        pipe->packedRead = 0;
        // The CRC restarts for the new part, so each part is checked on its own at the next
        // switch.
        pipe->packedCrc = 0xFFFFFFFFu;
    }
    return true;
}
