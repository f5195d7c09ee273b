#pragma once
// The extraction engine: one object for one run, with the state of the run,
// of the archive being walked and of the entry last produced kept apart.
// extraction.cpp walks the archives, extract_blocks.cpp dispatches each block
// by its kind, file_entry.cpp and folder_entry.cpp produce the entries.
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "archive/data_pipe.h"
#include "archive/unpacker_bridge.h"
#include "crypt/password.h"
#include "extract/entry_names.h"
#include "extract/extract_options.h"
#include "extract/service_block.h"

class Archive;
class File;
struct FileHeader;

class Extraction {
public:
    explicit Extraction(ExtractOptions& options) : options(options), unpacker(pipe) {}
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    // Every archive the options name; a run that extracted nothing warns.
    void extractAll();

private:
    // What a file block's data is used for.
    enum class DataUse {
        Skip,     // not read: the position moves on to the next block
        Write,    // decoded into the output file and checked
        Test,     // decoded and checked, nothing written
        Discard,  // decoded only to keep a solid stream in step: not written, not checked
    };

    // One file block on its way through the extraction.
    struct FileBlock {
        FileBlock(Archive& archive, FileHeader& header) : archive(archive), header(header) {}
        Archive& archive;
        FileHeader& header;
        EntryNames names;               // filled by the selection
        uint32_t storedAttributes = 0;  // before normalisation: a Unix mode is still there
        bool selected = false;
        bool decodable = false;
        bool continued() const;
    };

    // extraction.cpp
    void extractArchive();
    // extract_blocks.cpp: false when the walk of this archive ends.
    bool extractBlock(Archive& archive);
    // file_entry.cpp
    bool extractFileBlock(Archive& archive);
    bool selectFile(FileBlock& entry);
    bool noticeAndPassword(FileBlock& entry, bool solidSkip);
    bool canExtract(FileBlock& entry, bool solidSkip);
    DataUse chooseDataUse(FileBlock& entry, bool extract, File& output, bool& replacing);
    bool openOutput(const FileHeader& header, File& output, bool& replacing);
    void decodeFile(FileBlock& entry, DataUse use, File& output, bool replacing);
    bool crcMatches(const FileBlock& entry) const;
    void finishOutput(const FileHeader& header, File& output, bool replacing);
    // folder_entry.cpp
    void extractFolder(const FileHeader& header, uint32_t storedAttributes);

    // The run's.
    ExtractOptions& options;
    DataPipe pipe;
    UnpackerBridge unpacker;  // bound to pipe, window kept for the whole run
    Password password;        // the options', or the one asked for; shared with each archive
    ServiceBlockMemory serviceBlocks;
    int extractedCount = 0;
    char archiveName[kNameCapacity] = {};
    wchar_t archiveNameW[kNameCapacity] = {};

    // The archive's (a volume set), set afresh when it opens.
    struct Walk {
        size_t matchedCount = 0;
        bool allExact = true;  // every mask matched so far matched exactly
        bool authenticityFound = false;
    } walk;

    // The entry last produced: the service blocks that follow it apply to it.
    struct Produced {
        bool done = false;  // written (or tested) whole
        DestinationNames names;
    } produced;
};
