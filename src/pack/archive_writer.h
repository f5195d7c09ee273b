#pragma once
// The container writer: makes archives from entries (files with data, folders,
// service blocks) and packed data produced by a pluggable EntryCompressor.
// Besides well-formed archives it can make deliberately odd ones for tests:
// every field that a reader must cope with can be overridden per entry.
//
// Usage: configure ArchiveWriterOptions, construct with a VolumeSink, call
// begin(), add entries, finish(). The writer streams to the sink; with a
// volume size it closes a volume and opens the next one itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/entry_compressor.h"
#include "platform/time_value.h"

// Where the bytes go. Volumes are numbered from 0.
struct VolumeSink {
    virtual ~VolumeSink() = default;
    virtual bool openVolume(unsigned index) = 0;
    virtual bool write(const void* data, size_t size) = 0;
    virtual bool closeVolume() = 0;
    // The archive is complete: the volumes become visible under their names.
    virtual bool commit() { return true; }
    // Writes bytes again at an offset of a volume already written (a header
    // whose sizes are known only after its data).
    virtual bool patch(unsigned volume, uint64_t offset, const void* data, size_t size) = 0;
    // Drops everything from an offset of a volume on, later volumes included;
    // writing goes on there.
    virtual bool rewind(unsigned volume, uint64_t offset) = 0;
};

// Collects every volume in memory (tests).
struct MemorySink : VolumeSink {
    std::vector<std::vector<uint8_t>> volumes;
    bool openVolume(unsigned) override;
    bool write(const void* data, size_t size) override;
    bool closeVolume() override { return true; }
    bool patch(unsigned volume, uint64_t offset, const void* data, size_t size) override;
    bool rewind(unsigned volume, uint64_t offset) override;
};

// Writes the archive as a file, or as volume files named after the given
// name (see volumeFileName). Each volume is written under a temporary name in
// the same folder ("__ulk_" and its name) and kept open, so that a fatal exit
// deletes it with the run's other files; commit moves every volume over its
// name, and a sink destroyed before that removes them. An existing archive is
// thus untouched until the new one is complete. Write failures end the
// process through the file layer's error accounting.
struct FileSink : VolumeSink {
    FileSink(std::string name, bool volumes, bool oldNumbering);
    ~FileSink() override;
    bool openVolume(unsigned index) override;
    bool write(const void* data, size_t size) override;
    bool closeVolume() override;
    bool commit() override;
    bool patch(unsigned volume, uint64_t offset, const void* data, size_t size) override;
    bool rewind(unsigned volume, uint64_t offset) override;
    std::vector<std::string> written;  // names of the files made
    std::string name;
    bool volumes;
    bool oldNumbering;

private:
    std::vector<class File*> files;         // one per volume, open until commit
    std::vector<std::string> temporaries;  // their names while being written
    class File* file = nullptr;            // the volume being written
};

// Volume file names from the name given for the archive; index 0 is the first
// volume. New numbering: a.ulk -> a.part1.ulk, a.part2.ulk ...; a module name
// setup.exe -> setup.part1.exe, setup.part2.ulk ... Old numbering: the name
// itself, then the extensions u00 .. u99, v00 ...
std::string volumeFileName(const std::string& name, unsigned index, bool oldNumbering);

// How a name is stored in the header.
enum class NameForm {
    Auto,     // plain OEM when the name survives the round trip, otherwise Encoded
    Oem,      // 8-bit OEM name only (unrepresentable characters become '?')
    Utf8,     // flag 0x0200, the whole field is UTF-8 without a NUL
    Encoded,  // flag 0x0200, OEM name + NUL + encoded Unicode data
};

// Remainder precision per time: -1 = not stored in the extended time,
// 0..3 = stored with that many bytes of the 100 ns remainder.
struct TimePrecision {
    int8_t mtime = -1, ctime = -1, atime = -1, archivingTime = -1;
    bool any() const { return mtime >= 0 || ctime >= 0 || atime >= 0 || archivingTime >= 0; }
};

struct WriterEntry {
    std::string name;  // UTF-8; '/' or '\\' as separators
    bool isDirectory = false;
    uint8_t hostSystem = 2;       // 0..2: DOS-style attributes
    uint32_t attributes = 0x20;   // 0x10 is added for folders
    TimeValue mtime, ctime, atime, archivingTime;
    TimePrecision precision;      // default: no extended time
    NameForm nameForm = NameForm::Auto;
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Service blocks (type 0x7A): name is the service name ("CMT", "ACL", ...)
    // and serviceData goes into the header after it.
    bool service = false;
    std::vector<uint8_t> serviceData;

    // Overrides for odd archives.
    uint16_t extraFlags = 0;             // or-ed into the flags
    uint16_t clearFlags = 0;             // removed from the flags
    bool largeSizes = false;             // write packedHigh/unpackedHigh even when small
    std::optional<uint32_t> unpackedLowOverride;
    std::optional<uint32_t> dataCrcOverride;
    std::optional<uint8_t> unpackVersionOverride;
    std::optional<uint8_t> methodOverride;
    std::optional<uint16_t> headerSizeOverride;   // stored headerSize (check still over real bytes)
    std::optional<uint16_t> nameLengthOverride;
    std::vector<uint8_t> rawName;        // when not empty: the exact name field bytes
    std::vector<uint8_t> headerTail;     // bytes appended to the header (e.g. an old comment)
    bool corruptCheck = false;           // store a wrong header check
    bool storeWhole = false;             // never split this entry across volumes
};

struct ArchiveWriterOptions {
    std::vector<uint8_t> prefix;     // bytes before the marker (the module for an installer)
    EntryCompressor* compressor = nullptr;  // nullptr: store
    bool solid = false;              // main flag 0x0008 and per-entry solid flag after the first file
    std::string password;            // encrypts entry data (salt per entry)
    bool encryptHeaders = false;     // needs a password
    uint8_t encryptionVersion = 0;   // written with main flag 0x0200 when not 0
    uint64_t volumeSize = 0;         // 0: a single file
    bool oldNumbering = false;       // clears main flag 0x0010 for volumes
    std::vector<uint8_t> comment;    // stored as a "CMT" service block when not empty
    bool commentUtf16 = false;       // sets hostAttributes bit 0 of the comment block

    // Overrides for odd archives.
    uint16_t mainExtraFlags = 0;
    std::vector<uint8_t> mainHeaderTail;  // bytes after the 13/14-byte main header (old comment)
    bool corruptMainCheck = false;
    bool writeEndBlock = true;
    uint16_t endExtraFlags = 0;
    uint32_t endDataCrc = 0;
    uint16_t endVolumeNumber = 0;
};

class ArchiveWriter {
public:
    ArchiveWriter(VolumeSink& sink, ArchiveWriterOptions options);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Opens the first volume and writes prefix, marker, main header and the comment.
    bool begin();
    bool add(const WriterEntry& entry);
    // An entry whose data comes from source, a piece at a time; entry.data
    // and entry.size are not used. expectedSize (the file's size when it was
    // found) decides whether the headers carry the large-size fields.
    bool addStream(const WriterEntry& entry, uint64_t expectedSize, struct PackedSource& source);
    // The last add failed because the entry outgrew the 4 GB the header
    // could state without the large-size fields (its file grew meanwhile).
    bool entryTooLarge() const { return tooLarge; }
    // A block of any type: head with the given type and flags, then body; with
    // flag 0x8000 the body should start with the 4-byte data size and data
    // follows the header.
    bool addRawBlock(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body,
                     const std::vector<uint8_t>& data = {});
    bool finish();

    // A point between entries to come back to: dropAfter removes everything
    // written since (an entry whose input failed part-way). Not within a
    // solid run, whose later entries depend on the coder having seen it.
    struct Mark {
        unsigned volume;
        uint64_t offset;
        bool firstFileWritten;
    };
    Mark mark() const { return {volumeIndex, volumeWritten, firstFileWritten}; }
    bool dropAfter(const Mark& mark);

    // The next file entry continues a solid run.
    bool solidContinues() const { return options.solid && firstFileWritten; }

private:
    struct State;
    struct StreamedEntry;
    bool writeMainHeader();
    std::vector<uint8_t> sealedHeader(const std::vector<uint8_t>& header);
    bool freshVolume() const;
    bool startPart(StreamedEntry& streamed, uint16_t splitBefore);
    bool patchPart(StreamedEntry& streamed, size_t index, uint32_t dataCrc);
    bool writePartData(StreamedEntry& streamed, const uint8_t* data, size_t size);
    bool writePacked(StreamedEntry& streamed, const uint8_t* data, size_t size);
    bool finishPacked(StreamedEntry& streamed);
    bool writeHeader(const std::vector<uint8_t>& header);
    bool writeBytes(const void* data, size_t size);
    bool nextVolume();
    bool writeEnd(bool continues);
    bool addEntry(const WriterEntry& entry, const uint8_t* packed, size_t packedSize, uint8_t method,
                  uint8_t unpackVersion, uint16_t dictionaryFlags, uint32_t dataCrc);
    uint16_t solidFlag(const WriterEntry& entry) const;
    void entryWritten(const WriterEntry& entry);
    bool volumeTakes(size_t headerOnDisk, uint64_t dataSize) const;
    uint64_t volumeRoom(size_t headerOnDisk) const;

    VolumeSink& sink;
    ArchiveWriterOptions options;
    unsigned volumeIndex = 0;
    uint64_t volumeWritten = 0;
    bool firstFileWritten = false;
    bool tooLarge = false;
    State* state = nullptr;
};

// When a file header carries the large-size fields (the high halves of both
// sizes). Without them a size must fit 32 bits, and an unpacked size of
// 0xFFFFFFFF would read as "not known".
bool largeSizesNeeded(uint64_t unpackedSize, uint64_t packedSize);
// A streamed entry's headers are written before its sizes are known, so the
// size its file had when found decides, with a margin below 4 GB for coded
// data a little larger than its input and for a file that grows.
bool largeSizesExpected(uint64_t expectedSize);

// Header pieces, public for the reader's tests.
// The extended-time field (flag word and entries) for the given times.
std::vector<uint8_t> encodeExtendedTime(const TimeValue times[4], const TimePrecision& precision);
// The encoded Unicode data that follows the 8-bit name and its NUL.
std::vector<uint8_t> encodeUnicodeName(const std::vector<uint8_t>& oemName, const std::vector<uint16_t>& units);
