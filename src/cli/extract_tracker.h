#pragma once
// What ulk x and ulk t add to the extraction engine: archives that do not
// open named with the reason, the destination made only for an archive that
// opens, counting what went through for the summary, restoring Unix modes,
// and setting folder times
// (and modes) after the folders' contents are written, since writing a file
// changes its folder's modification time.
#include <cstdint>
#include <string>
#include <vector>

#include "extract/extract_options.h"
#include "platform/time_value.h"

struct RunTotals {
    uint64_t files = 0;  // intact file entries
    uint64_t bytes = 0;  // their unpacked sizes
};

class ExtractTracker : public ExtractObserver {
public:
    // destination: the folder made once the archive has opened ("" for none).
    ExtractTracker(bool testing, const char* destination) : testing(testing), destination(destination) {}

    void cannotOpen(const char* archiveName, uint32_t systemError) override;
    void notAnArchive(const char* archiveName) override;
    void archiveOpened() override;
    void fileDone(const FileHeader& header, uint32_t storedAttributes, const char* name, const wchar_t* nameW,
                  bool intact) override;
    bool takeFolder(const FileHeader& header, uint32_t storedAttributes, const char* name,
                    const wchar_t* nameW) override;
    // Sets the modes and modification times of the folders taken over,
    // deepest last-created first.
    void finishFolders();

    const RunTotals& totals() const { return runTotals; }

private:
    struct Folder {
        std::string name;
        std::wstring nameW;
        TimeValue mtime;
        bool unixMode;
        uint32_t mode;
    };
    bool testing;
    std::string destination;
    RunTotals runTotals;
    std::vector<Folder> folders;
};
