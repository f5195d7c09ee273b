// The whole extraction on an arbitrary archive, written into a scratch
// folder: besides memory safety and staying inside that folder, every entry
// that the extraction reports intact (its CRC matched) must have exactly the
// size its header declares, so a decoder that stops short of its data can
// never pass its check. Encrypted entries get the password "fuzz".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "core/error_accounting.h"
#include "core/user_services.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"

namespace {

struct SilentServices : UserServices {
    void appendOutputLine(bool, const char*) override {}
    bool askPassword(char* password, const char*) override {
        std::strcpy(password, "fuzz");
        return true;
    }
};

// Size entries whose size is unknown to the header (streamed) are not checked.
constexpr uint64_t kUnknownSize = 0xFFFFFFFF;

struct SizeCheck : ExtractObserver {
    void cannotOpen(const char*, uint32_t) override {}
    void notAnArchive(const char*) override {}
    void archiveOpened() override {}
    void fileDone(const FileHeader& header, uint32_t, const char* name, const wchar_t*, bool intact) override {
        if (!intact || header.unpackedSize >= kUnknownSize) return;
        struct stat st;
        if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return;  // replaced by a later entry of the same name
        if (static_cast<uint64_t>(st.st_size) != header.unpackedSize) std::abort();
    }
    bool takeFolder(const FileHeader&, uint32_t, const char*, const wchar_t*) override { return false; }
};

struct FuzzExit {};
[[noreturn]] void throwingExit(int) { throw FuzzExit{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentServices services;
    static const std::string scratch = "/dev/shm/fuzz_extraction_" + std::to_string(getpid());
    static const std::string archivePath = scratch + ".ulk";
    static const std::string destination = scratch + "/out/";
    setUserServices(&services);
    setProcessExitHook(throwingExit);

    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(destination);
    FILE* f = std::fopen(archivePath.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    SizeCheck check;
    ExtractOptions options;
    options.mode = ExtractMode::Extract;
    options.fileMasks.addString("*");
    options.archiveNames.addString(archivePath.c_str());
    options.overwriteMode = OverwriteAlways;
    options.observer = &check;
    std::strcpy(options.destination, destination.c_str());
    try {
        runExtractionWith(options);
    } catch (const FuzzExit&) {
    }
    closeAllFiles();
    // Nothing may have been written beside the scratch folder's "out".
    for (const auto& entry : std::filesystem::directory_iterator(scratch))
        if (entry.path().filename() != "out") std::abort();
    return 0;
}
