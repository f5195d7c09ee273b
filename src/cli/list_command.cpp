// ulk l: one row (or JSON object) per entry, read with the module's header
// reader, so damaged archives give the module's messages and exit codes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/archive.h"
#include "archive/volume.h"
#include "cli/console_services.h"
#include "cli/ulk_options.h"
#include "driver/error_accounting.h"
#include "driver/messages.h"
#include "platform/charset.h"
#include "platform/terminal.h"

namespace {

struct ListedEntry {
    std::string name;
    uint64_t size = 0;
    uint64_t packed = 0;
    std::string mtime;
    uint32_t attributes = 0;
    uint8_t method = 0;
    bool dir = false, encrypted = false, solid = false, split = false;
};

// UTF-16 units (in wchar_t on every platform) to UTF-8, pairs joined.
std::string unitsToUtf8(const wchar_t* units) {
    std::string out;
    for (const wchar_t* p = units; *p != 0; p++) {
        uint32_t c = static_cast<uint32_t>(*p) & 0xFFFF;
        if (c >= 0xD800 && c < 0xDC00 && (static_cast<uint32_t>(p[1]) & 0xFC00) == 0xDC00) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((static_cast<uint32_t>(p[1]) & 0xFFFF) - 0xDC00);
            p++;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The entry's name in UTF-8 with "/" separators: the Unicode name when there
// is one, else the OEM name through the ANSI code page.
std::string entryName(const FileHeader& header) {
    std::string name;
    if (header.fileNameW[0] != 0) {
        name = unitsToUtf8(header.fileNameW);
    } else {
        char ansi[4 * kNameCapacity];
        wchar_t wide[kNameCapacity];
        oemToAnsi(header.fileName, ansi, sizeof ansi);
        toWide(ansi, wide, kNameCapacity);
        name = unitsToUtf8(wide);
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::string isoTime(const TimeValue& t) {
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
    if (t.remainder != 0 && n > 0) std::snprintf(text + n, sizeof text - n, ".%07u", t.remainder);
    return text;
}

std::string methodName(uint8_t method) {
    if (method == 0x30) return "store";
    char text[8];
    if (method > 0x30 && method <= 0x35)
        std::snprintf(text, sizeof text, "m%d", method - 0x30);
    else
        std::snprintf(text, sizeof text, "0x%02X", method);
    return text;
}

// Walks the archive and its further volumes.
void collectEntries(Archive& archive, std::vector<ListedEntry>& entries) {
    bool haveBlock = false;
    for (;;) {
        if (!haveBlock && archive.readBlockHeader() == 0) break;
        haveBlock = false;
        if (archive.currentBlockType == BlockFile) {
            FileHeader& h = archive.fileHeader;
            if ((h.flags & FileSplitBefore) && !entries.empty()) {
                entries.back().packed += h.packedSize;
            } else {
                h.normaliseAttributes();
                ListedEntry e;
                e.name = entryName(h);
                e.size = h.unpackedSize;
                e.packed = h.packedSize;
                e.mtime = isoTime(h.mtime);
                e.attributes = h.hostAttributes;
                e.method = h.method;
                e.dir = h.isDirectory();
                e.encrypted = (h.flags & FileEncrypted) != 0;
                e.solid = (h.flags & FileSolid) != 0;
                e.split = (h.flags & (FileSplitBefore | FileSplitAfter)) != 0;
                entries.push_back(e);
            }
        } else if (archive.currentBlockType == BlockEnd) {
            if ((archive.endHeader.flags & EndNextVolume) == 0 || !openNextVolume(archive, nullptr, 'L')) break;
            haveBlock = true;
            continue;
        }
        archive.skipToNextBlock();
    }
}

void printTable(const std::vector<ListedEntry>& entries) {
    printText(stdout, "%-10s %12s %12s  %-19s  %-5s %-4s  %s\n", "Attributes", "Size", "Packed", "Modified", "Meth", "Flag",
                "Name");
    for (const ListedEntry& e : entries) {
        char flags[5] = {e.dir ? 'D' : '.', e.encrypted ? '*' : '.', e.solid ? 'S' : '.', e.split ? 'V' : '.', 0};
        printText(stdout, "0x%08X %12llu %12llu  %-19s  %-5s %-4s  %s\n", e.attributes,
                    static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.packed),
                    e.mtime.substr(0, 19).c_str(), methodName(e.method).c_str(), flags, e.name.c_str());
    }
}

void printJson(const std::vector<ListedEntry>& entries) {
    nlohmann::json array = nlohmann::json::array();
    for (const ListedEntry& e : entries) {
        array.push_back({{"name", e.name},
                         {"size", e.size},
                         {"packed", e.packed},
                         {"mtime", e.mtime},
                         {"attributes", e.attributes},
                         {"dir", e.dir},
                         {"encrypted", e.encrypted},
                         {"solid", e.solid},
                         {"split", e.split},
                         {"method", methodName(e.method)}});
    }
    printText(stdout, "%s\n", array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Plain lines of the reader ("Extracting from" at a volume switch) would
// break the JSON on stdout; error lines still go to stderr.
class ListServices : public ConsoleServices {
public:
    ListServices(bool interactive, bool quiet) : ConsoleServices(interactive, false), quiet(quiet) {}
    void appendOutputLine(bool highlight, const char* text) override {
        if (highlight || !quiet) ConsoleServices::appendOutputLine(highlight, text);
    }

private:
    bool quiet;
};

}  // namespace

int runList(const ListOptions& options) {
    char password[kPasswordCapacity] = {};
    if (options.passwordGiven) {
        if (options.password.size() >= sizeof password) {
            printText(stderr, "ulk: the password is longer than %zu characters\n", sizeof password - 1);
            return ExitFatal;
        }
        std::strcpy(password, options.password.c_str());
    }
    ListServices console(stdinIsTerminal(), options.json);
    setUserServices(&console);
    beginRun();
    std::vector<ListedEntry> entries;
    bool identified = false;
    {
        Archive archive(password);
        if (!archive.open(options.archive.c_str(), nullptr)) {
            openFailed(options.archive.c_str());
            raiseError(ExitOpen);
        } else if (!archive.identifyArchive(false)) {
            // Not an archive: a listing that finds nothing has not succeeded.
            if (archive.isOpen()) reportError(nullptr, loadText(MsgUnknownFormat));
            raiseError(ExitWarning);
        } else {
            identified = true;
            collectEntries(archive, entries);
        }
    }
    // JSON stays a valid (empty) array; the table has no heading without an archive.
    if (options.json)
        printJson(entries);
    else if (identified)
        printTable(entries);
    std::memset(password, 0, sizeof password);
    setUserServices(nullptr);
    return exitCode();
}
