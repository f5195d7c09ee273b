// Fuzzes the archive reader: identification, every block type, names and
// times, with and without a password for encrypted headers. Besides memory
// safety it checks that every header read moves the position forward and
// that names stay terminated within their buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "core/error_accounting.h"
#include "core/user_services.h"

namespace {

struct SilentServices : UserServices {
    void appendOutputLine(bool, const char*) override {}
    bool askPassword(char* password, const char*) override {
        std::strcpy(password, "fuzz");
        return true;
    }
};

struct FuzzExit {};
[[noreturn]] void throwingExit(int) { throw FuzzExit{}; }

std::string inputPath() {
    return "/tmp/fuzz_header_reader_" + std::to_string(getpid()) + ".ulk";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentServices services;
    static const std::string path = inputPath();
    setUserServices(&services);
    setProcessExitHook(throwingExit);
    beginRun();

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    try {
        Archive archive;
        if (archive.openArchive(path.c_str(), nullptr)) {
            for (int i = 0; i < 1000; i++) {
                if (archive.readBlockHeader() == 0) break;
                if (archive.nextBlockOffset <= archive.blockOffset) std::abort();
                const FileHeader& h = archive.currentBlockType == BlockService ? archive.serviceHeader : archive.fileHeader;
                if (std::memchr(h.fileName, 0, sizeof h.fileName) == nullptr) std::abort();
                bool terminated = false;
                for (wchar_t c : h.fileNameW) terminated |= c == 0;
                if (!terminated) std::abort();
                archive.skipToNextBlock();
            }
        }
    } catch (const FuzzExit&) {
    }
    closeAllFiles();
    return 0;
}
