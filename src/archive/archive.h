#pragma once
// The archive reader: finds an archive inside a file (usually after the
// self-extractor's own code), checks its main header and walks its blocks one
// header at a time. Every field is taken only from bytes actually read from the
// file, so a damaged or hostile header yields a message and an exit code, never
// a read outside what was read.
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "crypt/aes.h"
#include "crypt/password.h"
#include "core/grow_array.h"
#include "platform/file.h"
#include "platform/time_value.h"

struct BlockHeader {
    uint16_t storedCheck = 0;
    uint8_t blockType = 0;
    uint16_t flags = 0;
    uint16_t headerSize = 0;
};

struct MainHeader : BlockHeader {
    uint16_t reservedWord = 0;
    uint32_t reservedLong = 0;
    uint8_t encryptionVersion = 0;
};

struct EndHeader : BlockHeader {
    uint32_t archiveDataCrc = 0;
    uint16_t volumeNumber = 0;
};

// A decoded file or service block.
struct FileHeader : BlockHeader {
    uint32_t packedLow = 0;
    uint32_t unpackedLow = 0;
    uint8_t hostSystem = 0;
    uint32_t dataCrc = 0;
    uint32_t dosModTime = 0;
    uint8_t unpackVersion = 0;
    uint8_t method = 0;
    uint16_t nameLength = 0;
    uint32_t hostAttributes = 0;
    uint32_t packedHigh = 0;
    uint32_t unpackedHigh = 0;
    char fileName[kNameCapacity] = {};      // OEM code page; "\\" separators in file blocks
    wchar_t fileNameW[kNameCapacity] = {};  // empty when the block has no Unicode name
    GrowArray<uint8_t> serviceData;         // service blocks only
    uint8_t salt[kSaltSize] = {};
    TimeValue mtime, ctime, atime, archivingTime;  // year 0 = not set
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;

    bool isDirectory() const { return (flags & FileDirectory) == FileDirectory; }
    bool isVolumeLabel() const { return hostSystem <= 2 && (hostAttributes & 0x08) != 0; }
    // Attributes of systems without DOS-style attributes become plain ones.
    void normaliseAttributes() {
        if (hostSystem >= 3) hostAttributes = isDirectory() ? 0x10 : 0x20;
    }
};

class Archive : public File {
public:
    // password: shared with the caller (the extraction's), read and filled by
    // the header decryption; nullptr gives the archive an empty one of its own.
    explicit Archive(Password* password = nullptr);
    ~Archive() override;

    // Opens with reporting and identifies without tolerating a broken main header.
    bool openArchive(const char* name, const wchar_t* nameW);
    // After a volume switch: a file that is not an archive ends the process with code 2.
    void verifyArchive(bool enableBroken);
    bool identifyArchive(bool enableBroken);
    // Header bytes read, or 0 at the end of the archive or on a fatal header fault.
    // Leaves the file position where the block's data starts.
    size_t readBlockHeader();
    void skipToNextBlock() {
        if (isOpen()) seek(nextBlockOffset);
    }
    size_t findBlockOfType(uint8_t type);
    size_t findServiceBlock(const char* name);

    Password& password;
    AesDecryptor headerDecryptor;
    uint8_t headerSalt[kSaltSize] = {};
    uint8_t markerBytes[kMarkerSize] = {};
    BlockHeader blockHead;
    MainHeader mainHeader;
    FileHeader fileHeader;
    FileHeader serviceHeader;
    EndHeader endHeader;
    int64_t blockOffset = 0;
    int64_t nextBlockOffset = 0;
    uint8_t currentBlockType = 0;
    int64_t archiveOffset = 0;
    uint16_t computedCheck = 0;
    bool headerDamaged = false;
    bool volume = false;
    bool solid = false;
    bool encrypted = false;
    bool hasComment = false;

private:
    bool findMarker();
    void preScanForComment();
    bool decodeFileBlock(class HeaderBuffer& buffer, FileHeader& header, bool service);
    size_t headerCorrupt(const char* name, int code);

    Password ownPassword;
};

// The marker test: seven bytes compared one by one, so that the program's own
// file never holds the marker in one piece.
bool isArchiveMarker(const uint8_t* bytes);

// Low 16 bits of the CRC-32 of a header from offset 2 to size.
uint16_t headerCheck(const uint8_t* header, size_t size);
