// readBlockHeader: one block header from the current file position, decoded
// into the matching header record. Every size in a header is untrusted: fields
// come from HeaderBuffer, which never hands out bytes it did not read, and a
// header whose fields run past its own size is treated as corrupt.
#include <cstring>

#include "archive/archive.h"
#include "archive/header_buffer.h"
#include "archive/unicode_name.h"
#include "crypt/key_cache.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/user_services.h"
#include "platform/charset.h"

namespace {

// The extended-time field: a flag word, then modification, creation, access
// and archiving time, each governed by one 4-bit group.
void decodeExtendedTime(HeaderBuffer& buffer, FileHeader& header) {
    const unsigned flagWord = buffer.get2();
    TimeValue* times[4] = {&header.mtime, &header.ctime, &header.atime, &header.archivingTime};
    for (int i = 0; i < 4; i++) {
        const unsigned group = (flagWord >> ((3 - i) * 4)) & 0xF;
        if ((group & 8) == 0) continue;
        TimeValue& time = *times[i];
        if (i != 0) time.fromDosTime(buffer.get4());
        if (group & 4) time.second++;
        const unsigned count = group & 3;
        uint32_t remainder = 0;
        for (unsigned j = 0; j < count; j++) remainder |= static_cast<uint32_t>(buffer.get1()) << ((j + 3 - count) * 8);
        time.remainder = remainder;
    }
}

// "/" becomes "\\" in both names; the 8-bit name is stepped character by
// character so that a trail byte of a double-byte character is never touched.
void normaliseSeparators(FileHeader& header) {
    for (char* p = header.fileName; *p != 0; p = nextCharacter(p))
        if (*p == '/') *p = '\\';
    for (wchar_t* p = header.fileNameW; *p != 0; p++)
        if (*p == L'/') *p = L'\\';
}

void normaliseHeader(FileHeader& header) {
    if (header.unpackVersion < 20 && (header.hostAttributes & 0x10)) header.flags |= FileDirectory;
    if (header.hostSystem >= 6) header.hostAttributes = header.isDirectory() ? 0x10 : 0x20;
    normaliseSeparators(header);
}

}  // namespace

size_t Archive::headerCorrupt(const char* name, int code) {
    reportError(loadText(MsgHeaderCorrupt), name);
    headerDamaged = true;
    raiseError(code);
    return 0;
}

bool Archive::decodeFileBlock(HeaderBuffer& buffer, FileHeader& header, bool service) {
    static_cast<BlockHeader&>(header) = blockHead;
    header.packedLow = buffer.get4();
    header.unpackedLow = buffer.get4();
    header.hostSystem = buffer.get1();
    header.dataCrc = buffer.get4();
    header.dosModTime = buffer.get4();
    header.unpackVersion = buffer.get1();
    header.method = buffer.get1();
    header.nameLength = buffer.get2();
    header.hostAttributes = buffer.get4();
    if (header.flags & FileLargeSizes) {
        header.packedHigh = buffer.get4();
        header.unpackedHigh = buffer.get4();
    } else {
        header.packedHigh = header.unpackedHigh = 0;
        // The size was not known when the entry was written.
        if (header.unpackedLow == 0xFFFFFFFFu) {
            header.unpackedLow = uint32_t(kUnknownUnpackedSize);
            header.unpackedHigh = uint32_t(kUnknownUnpackedSize >> 32);
        }
    }
    header.packedSize = (static_cast<uint64_t>(header.packedHigh) << 32) | header.packedLow;
    header.unpackedSize = (static_cast<uint64_t>(header.unpackedHigh) << 32) | header.unpackedLow;

    // The name field: at most 4095 bytes are kept; the rest of a longer field
    // is stepped over so that the optional fields are read from their place.
    uint8_t nameField[kNameFieldLimit + 1];
    const size_t nameSize = header.nameLength < kNameFieldLimit ? header.nameLength : kNameFieldLimit;
    buffer.getBytes(nameField, nameSize);
    buffer.skip(header.nameLength - nameSize);
    nameField[nameSize] = 0;
    const size_t nameStringLength = std::strlen(reinterpret_cast<char*>(nameField));
    const size_t copied = nameStringLength < kNameCapacity - 1 ? nameStringLength : kNameCapacity - 1;
    std::memcpy(header.fileName, nameField, copied);
    header.fileName[copied] = 0;
    header.fileNameW[0] = 0;

    if (service) {
        int64_t dataSize = static_cast<int64_t>(header.headerSize) - kFileHeaderFixedSize - header.nameLength;
        if (header.flags & FileLargeSizes) dataSize -= 8;
        if (header.flags & FileSalt) dataSize -= kSaltSize;
        header.serviceData.clear();
        if (dataSize > 0) {
            header.serviceData.resize(static_cast<size_t>(dataSize));
            buffer.getBytes(header.serviceData.data(), static_cast<size_t>(dataSize));
        }
    } else {
        if (header.flags & FileUnicodeName) {
            // No NUL among the kept bytes: the UTF-8 form. This also covers a
            // field longer than the kept 4095 bytes whose NUL, if any, lies in
            // the part stepped over, so the encoded data never starts past
            // the kept bytes.
            if (nameStringLength == nameSize) {
                utf8ToWide(reinterpret_cast<char*>(nameField), header.fileNameW, kNameCapacity - 1);
                // On failure toNarrow leaves a cut but terminated name.
                toNarrow(header.fileNameW, header.fileName, kNameCapacity - 1);
                ansiToOem(header.fileName, header.fileName, kNameCapacity - 1);
            } else {
                const size_t encodedStart = nameStringLength + 1;
                decodeUnicodeName(nameField, nameSize, nameField + encodedStart, nameSize - encodedStart,
                                  header.fileNameW, kNameCapacity);
            }
            if (header.fileNameW[0] == 0) header.flags &= ~FileUnicodeName;
        }
        normaliseHeader(header);
    }

    if (header.flags & FileSalt) buffer.getBytes(header.salt, kSaltSize);
    header.mtime.fromDosTime(header.dosModTime);
    header.ctime = header.atime = header.archivingTime = TimeValue{};
    // A service block's extended time is left inside its service data: the
    // size rule above does not know its length, and service times are unused.
    if ((header.flags & FileExtendedTime) && !service) decodeExtendedTime(buffer, header);
    if (buffer.overrun()) return false;

    const size_t checkEnd = (header.flags & FileOldComment) ? buffer.position() : header.headerSize;
    computedCheck = buffer.check(checkEnd);
    if (computedCheck != header.storedCheck) {
        if (service) {
            size_t length = std::strlen(header.fileName);
            if (length > kNameCapacity - 6) length = kNameCapacity - 6;
            std::memcpy(header.fileName + length, "- ???", 6);
        }
        headerDamaged = true;
        raiseError(ExitWarning);
        reportError(loadText(MsgHeaderCorrupt), oemToAnsiShared(header.fileName));
    }
    return true;
}

size_t Archive::readBlockHeader() {
    // A failed encrypted header closes the archive; reading on finds nothing.
    if (!isOpen()) return 0;
    blockOffset = tell();
    const bool decrypt = encrypted && blockOffset >= archiveOffset + kFirstEncryptedBlock;
    HeaderBuffer buffer(*this, decrypt ? &headerDecryptor : nullptr);

    // With a wrong password the decrypted sizes are noise: that is reported
    // as the failed check of the encrypted header.
    auto encryptedHeaderFailed = [&]() -> size_t {
        reportError(loadText(MsgEncryptedCrcFailed), name());
        close();
        headerDamaged = true;
        raiseError(ExitCrc);
        return 0;
    };

    if (decrypt) {
        if (read(headerSalt, kSaltSize) < kSaltSize) return 0;
        if (password.empty()) {
            userServices().askPassword(password.buffer(), name());
            if (password.empty()) {
                close();
                fatalExit(ExitUserBreak);
            }
        }
        setupKey(headerDecryptor, password.text(), headerSalt, mainHeader.encryptionVersion >= 36, false);
    }

    const size_t headRead = buffer.read(kBlockHeadSize);
    if (headRead < kBlockHeadSize) {
        // Nothing at all: the normal end unless the previous block claimed
        // more than the file holds. A head cut off part-way is an early end too.
        const int64_t fileLength = length();
        if (headRead > 0 || blockOffset > fileLength || nextBlockOffset > fileLength) {
            reportError(loadText(MsgUnexpectedEnd));
            raiseError(ExitWarning);
        }
        return 0;
    }
    blockHead.storedCheck = buffer.get2();
    blockHead.blockType = buffer.get1();
    blockHead.flags = buffer.get2();
    blockHead.headerSize = buffer.get2();
    if (blockHead.headerSize < kBlockHeadSize) return decrypt ? encryptedHeaderFailed() : headerCorrupt("???", ExitCrc);

    const bool shortHead = blockHead.blockType == BlockOldComment ||
                           (blockHead.blockType == BlockMain && (blockHead.flags & MainOldComment));
    const size_t rest = shortHead ? kOldCommentHeadSize - kBlockHeadSize : blockHead.headerSize - kBlockHeadSize;
    if (buffer.read(rest) < rest) {
        if (decrypt) return encryptedHeaderFailed();
        // The file ends inside the header: a truncated archive.
        reportError(loadText(MsgUnexpectedEnd));
        raiseError(ExitWarning);
        return 0;
    }
    nextBlockOffset = blockOffset + blockHead.headerSize;

    bool fieldsOk = true;
    switch (blockHead.blockType) {
    case BlockMain:
        static_cast<BlockHeader&>(mainHeader) = blockHead;
        mainHeader.reservedWord = buffer.get2();
        mainHeader.reservedLong = buffer.get4();
        // Only 13 bytes are read when an old comment follows; a version byte
        // that was not read counts as 0.
        mainHeader.encryptionVersion =
            (blockHead.flags & MainEncryptionVersion) && buffer.remaining() > 0 ? buffer.get1() : 0;
        fieldsOk = !buffer.overrun();
        break;
    case BlockFile:
    case BlockService: {
        const bool service = blockHead.blockType == BlockService;
        FileHeader& header = service ? serviceHeader : fileHeader;
        fieldsOk = decodeFileBlock(buffer, header, service);
        if (fieldsOk) {
            if (header.packedSize > static_cast<uint64_t>(INT64_MAX - nextBlockOffset))
                return headerCorrupt("???", ExitCrc);
            nextBlockOffset += static_cast<int64_t>(header.packedSize);
        }
        break;
    }
    case BlockEnd:
        static_cast<BlockHeader&>(endHeader) = blockHead;
        endHeader.archiveDataCrc = (blockHead.flags & EndDataCrc) ? buffer.get4() : 0;
        endHeader.volumeNumber = (blockHead.flags & EndVolumeNumber) ? buffer.get2() : 0;
        fieldsOk = !buffer.overrun();
        break;
    case BlockOldComment:
        break;
    default:
        if (blockHead.flags & BlockHasDataSize) {
                nextBlockOffset += buffer.get4();
            fieldsOk = !buffer.overrun();
        }
        break;
    }
    if (!fieldsOk) return decrypt ? encryptedHeaderFailed() : headerCorrupt("???", ExitCrc);

    if (blockHead.blockType != BlockFile && blockHead.blockType != BlockService) computedCheck = buffer.check();
    currentBlockType = blockHead.blockType;

    if (decrypt) {
        nextBlockOffset += kSaltSize + static_cast<int64_t>(buffer.filler());
        if (blockHead.storedCheck != computedCheck) {
            const uint8_t* tail = buffer.decryptedTail(7);
            bool relaxed = blockHead.blockType == BlockEnd && (blockHead.flags & EndRelaxedCheck) && tail != nullptr;
            for (int i = 0; relaxed && i < 7; i++) relaxed = tail[i] == 0;
            if (!relaxed) return encryptedHeaderFailed();
        }
    }
    if (nextBlockOffset <= blockOffset) return headerCorrupt("???", ExitCrc);
    return buffer.dataSize();
}
