#pragma once
// Numbers of the block format shared by the reader and the writer: block
// types, flag bits and fixed sizes. All integers in headers are little-endian.
#include <cstddef>
#include <cstdint>

enum BlockType : uint8_t {
    BlockMain = 0x73,
    BlockFile = 0x74,
    BlockOldComment = 0x75,
    BlockOldAuthenticity = 0x76,  // noted by the extraction loop only
    BlockAuthenticity = 0x79,     // noted by the extraction loop only
    BlockService = 0x7A,
    BlockEnd = 0x7B,
};

// Main header flags.
enum : uint16_t {
    MainVolume = 0x0001,
    MainOldComment = 0x0002,
    MainSolid = 0x0008,
    MainNewNumbering = 0x0010,
    MainEncryptedHeaders = 0x0080,
    MainEncryptionVersion = 0x0200,
};

// File and service block flags.
enum : uint16_t {
    FileSplitBefore = 0x0001,
    FileSplitAfter = 0x0002,
    FileEncrypted = 0x0004,
    FileOldComment = 0x0008,
    FileSolid = 0x0010,
    FileDictionaryMask = 0x00E0,  // all three set: a folder
    FileDirectory = 0x00E0,
    FileLargeSizes = 0x0100,
    FileUnicodeName = 0x0200,
    FileSalt = 0x0400,
    FileVersion = 0x0800,
    FileExtendedTime = 0x1000,
};

// A block of a type without a decoder announces a 4-byte data size after its head.
constexpr uint16_t BlockHasDataSize = 0x8000;

// End-of-archive flags.
enum : uint16_t {
    EndNextVolume = 0x0001,
    EndDataCrc = 0x0002,
    EndRelaxedCheck = 0x0004,
    EndVolumeNumber = 0x0008,
};

constexpr int kMarkerSize = 7;
// A self-extractor looks for its archive's marker in one window of this many
// bytes after its first seven: its module and message block end before it.
constexpr size_t kSfxMarkerSearchEnd = 7 + 0x80000 - 16;
constexpr int kBlockHeadSize = 7;
constexpr int kMainHeaderSize = 13;
constexpr int kOldCommentHeadSize = 13;
constexpr int kFileHeaderFixedSize = 32;
constexpr int kSaltSize = 8;
// Offset from the marker of the first block that is encrypted when headers are:
// the marker and a 13-byte main header stay in the clear.
constexpr int kFirstEncryptedBlock = kMarkerSize + kMainHeaderSize;
// Name buffers hold 1023 characters and a terminator; the name field is read
// into a 4096-byte buffer.
constexpr int kNameCapacity = 1024;
constexpr int kNameFieldLimit = 4095;
// The unpacked size a file header gives when its writer did not know it (a
// low word of 0xFFFFFFFF without the large-size fields).
constexpr uint64_t kUnknownUnpackedSize = uint64_t(0x7FFFFFFF) << 32;

// Host systems 0 to 2 keep DOS-style attributes; the tool writes 2 on Windows
// and 3 on Unix-like systems, whose attributes are the whole Unix mode.
constexpr uint8_t HostWindows = 2;
constexpr uint8_t HostUnix = 3;

constexpr uint8_t MethodStored = 0x30;
// The highest method byte; the PPM coder always writes it.
constexpr uint8_t MethodBest = 0x35;
