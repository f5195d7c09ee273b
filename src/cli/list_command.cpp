// ulk l: one row (or JSON object) per entry, read with the module's header
// reader, so damaged archives give the module's messages and exit codes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/archive.h"
#include "archive/block_cursor.h"
#include "archive/comment.h"
#include "cli/console_services.h"
#include "cli/ulk_options.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "cli/archive_reports.h"
#include "archive/stream_name.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "script/app_identity.h"
#include "script/script.h"
#include "script/sfx_settings.h"

namespace {

struct ListedEntry {
    std::string name;
    uint64_t size = 0;
    uint64_t packed = 0;
    std::string mtime;
    uint32_t attributes = 0;  // as stored, before normalisation
    uint8_t hostSystem = 0;
    uint8_t method = 0;
    bool dir = false, encrypted = false, solid = false, split = false;
    bool security = false;             // an "ACL" block follows
    std::vector<std::string> streams;  // names of the "STM" blocks that follow, as stored
};

// UTF-16 units (in wchar_t on every platform) to UTF-8, pairs joined.
std::string unitsToUtf8(const wchar_t* units) {
    std::string out(wideLength(units) * 3 + 5, '\0');  // a unit takes at most 3 bytes, a pair 4
    wideToUtf8(units, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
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

// The method byte is the compression level the entry was made with.
std::string methodName(uint8_t method) {
    static const char* const names[] = {"store", "fastest", "fast", "normal", "good", "best"};
    if (method >= MethodStored && method <= MethodBest) return names[method - MethodStored];
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", method);
    return text;
}

int methodLevel(uint8_t method) {
    return method >= MethodStored && method <= MethodBest ? method - MethodStored : -1;
}

std::string methodColumn(uint8_t method) {
    const int level = methodLevel(method);
    return level > 0 ? methodName(method) + ":" + std::to_string(level) : methodName(method);
}

// Unix entries show their mode as ls does; the others their DOS-style
// attributes: folder, read-only, hidden, system, archive.
std::string attributeText(const ListedEntry& e) {
    if (e.hostSystem == HostUnix) {
        std::string text = e.dir ? "d" : (e.attributes & 0170000) == 0120000 ? "l" : "-";
        const char* letters = "rwxrwxrwx";
        for (int bit = 0; bit < 9; bit++) text += (e.attributes >> (8 - bit)) & 1 ? letters[bit] : '-';
        return text;
    }
    if (e.hostSystem > HostUnix) return e.dir ? "D...." : "....A";
    const uint32_t a = e.attributes;
    return {e.dir || (a & 0x10) ? 'D' : '.', a & 0x01 ? 'R' : '.', a & 0x02 ? 'H' : '.', a & 0x04 ? 'S' : '.',
            a & 0x20 ? 'A' : '.'};
}

const char* hostName(uint8_t host) {
    switch (host) {
    case 0: return "msdos";
    case 1: return "os2";
    case 2: return "windows";
    case 3: return "unix";
    default: return "other";
    }
}

// Security data and streams ride in service blocks right after their entry.
void noteNtfsBlock(const FileHeader& service, ListedEntry& entry) {
    if (std::strcmp(service.fileName, "ACL") == 0) entry.security = true;
    if (std::strcmp(service.fileName, "STM") != 0) return;
    std::vector<wchar_t> units(storedStreamLength(service) + 1);
    storedStreamName(service, units.data(), units.size());
    entry.streams.push_back(unitsToUtf8(units.data()));
}

// A stored stream name on the terminal: control characters shown as '?'.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// Walks the archive and its further volumes.
void collectEntries(Archive& archive, std::vector<ListedEntry>& entries) {
    bool afterEntry = false;
    BlockCursor cursor(archive);
    while (cursor.next(false) != 0) {
        // Service blocks at the start of a volume are not shown under the
        // entry that ended the volume before.
        if (cursor.enteredVolume()) afterEntry = false;
        if (archive.currentBlockType == BlockService) {
            if (afterEntry && !entries.empty()) noteNtfsBlock(archive.serviceHeader, entries.back());
            archive.skipToNextBlock();
            continue;
        }
        afterEntry = archive.currentBlockType == BlockFile;
        if (archive.currentBlockType == BlockFile) {
            FileHeader& h = archive.fileHeader;
            if ((h.flags & FileSplitBefore) && !entries.empty()) {
                entries.back().packed += h.packedSize;
            } else {
                ListedEntry e;
                e.name = entryName(h);
                e.size = h.unpackedSize;
                e.packed = h.packedSize;
                e.mtime = isoTime(h.mtime);
                e.attributes = h.hostAttributes;
                e.hostSystem = h.hostSystem;
                e.method = h.method;
                e.dir = h.isDirectory();
                e.encrypted = (h.flags & FileEncrypted) != 0;
                e.solid = (h.flags & FileSolid) != 0;
                e.split = (h.flags & (FileSplitBefore | FileSplitAfter)) != 0;
                entries.push_back(e);
            }
        }
        archive.skipToNextBlock();
    }
}

// In a solid run every entry continues the one before, so a packed size
// belongs to the run more than to its entry: the run's first file shows the
// packed size of the whole run and the others leave the column empty, as do
// folders, which carry no data.
std::vector<std::string> packedColumn(const std::vector<ListedEntry>& entries) {
    std::vector<std::string> column(entries.size());
    const size_t none = entries.size();
    size_t runStart = none;
    uint64_t runPacked = 0;
    auto closeRun = [&] {
        if (runStart != none) column[runStart] = std::to_string(runPacked);
    };
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i].dir) continue;
        if (!entries[i].solid || runStart == none) {
            closeRun();
            runStart = i;
            runPacked = 0;
        }
        runPacked += entries[i].packed;
    }
    closeRun();
    return column;
}

void printTable(const std::vector<ListedEntry>& entries) {
    printText(stdout, "%-10s %12s %12s  %-19s  %-9s %-4s  %s\n", "Attributes", "Size", "Packed", "Modified", "Method",
                "Flag", "Name");
    const std::vector<std::string> packed = packedColumn(entries);
    uint64_t totalSize = 0, totalPacked = 0, files = 0, folders = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        const ListedEntry& e = entries[i];
        char flags[5] = {e.dir ? 'D' : '.', e.encrypted ? '*' : '.', e.solid ? 'S' : '.', e.split ? 'V' : '.', 0};
        printText(stdout, "%-10s %12llu %12s  %-19s  %-9s %-4s  %s\n", attributeText(e).c_str(),
                    static_cast<unsigned long long>(e.size), packed[i].c_str(), e.mtime.substr(0, 19).c_str(),
                    e.dir ? "" : methodColumn(e.method).c_str(), flags, e.name.c_str());
        if (e.security) printText(stdout, "%75s+ security descriptor\n", "");
        for (const std::string& stream : e.streams) printText(stdout, "%75s+ stream %s\n", "", printable(stream).c_str());
        totalSize += e.size;
        totalPacked += e.packed;
        (e.dir ? folders : files)++;
    }
    printText(stdout, "%-10s %12s %12s\n", "", "------------", "------------");
    printText(stdout, "%-10s %12llu %12llu  %llu %s, %llu %s\n", "", static_cast<unsigned long long>(totalSize),
                static_cast<unsigned long long>(totalPacked), static_cast<unsigned long long>(files),
                files == 1 ? "file" : "files", static_cast<unsigned long long>(folders),
                folders == 1 ? "folder" : "folders");
}

void printJson(const std::vector<ListedEntry>& entries, const std::string* comment) {
    nlohmann::json array = nlohmann::json::array();
    for (const ListedEntry& e : entries) {
        array.push_back({{"name", e.name},
                         {"size", e.size},
                         {"packed", e.packed},
                         {"mtime", e.mtime},
                         {"attributes", e.attributes},
                         {"host", hostName(e.hostSystem)},
                         {"dir", e.dir},
                         {"encrypted", e.encrypted},
                         {"solid", e.solid},
                         {"split", e.split},
                         {"method", methodName(e.method)},
                         {"level", methodLevel(e.method)},
                         {"security", e.security},
                         {"streams", e.streams}});
    }
    nlohmann::json listing = {{"entries", array}, {"comment", nullptr}};
    if (comment != nullptr) listing["comment"] = *comment;
    printText(stdout, "%s\n", listing.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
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

// The archive comment (the installer script) for the listing: the text, or
// null in JSON; a damaged comment is reported and raises the damage code.
struct ListedComment {
    CommentStatus status = CommentAbsent;
    std::string text;
};

// An encrypted comment is no damage: on a terminal its password is asked for
// as for an entry's, otherwise the listing says how to show it and goes on.
ListedComment readListedComment(Archive& archive, bool interactive) {
    ListedComment listed;
    GrowArray<char> comment;
    listed.status = readCommentWithStatus(archive, comment);
    if (listed.status == CommentLocked && interactive) {
        if (userServices().askPassword(archive.password.buffer(), "the archive comment"))
            listed.status = readCommentWithStatus(archive, comment);
        else
            runState().cancel = CancelState::None;  // declining this question cancels nothing else
    }
    if (listed.status == CommentLocked)
        printText(stderr, "ulk: the archive comment is encrypted; give its password with -p to show it\n");
    if (listed.status == CommentPresent) listed.text.assign(comment.data(), comment.size());
    if (listed.status == CommentDamaged) {
        reportError("%s", loadText(MsgCommentCorrupt));
        raiseError(ExitCrc);
    }
    return listed;
}

// The application an installer's script names (its settings pass), as its
// uninstall entry will.
void printIdentity(const std::string& script) {
    auto settings = std::make_unique<SfxSettings>();
    auto module = std::make_unique<ModuleState>();
    runScript({*settings, *module}, nullptr, script.c_str(), PhaseSettings);
    const AppIdentity* app = &settings->app;
    if (!hasIdentity(*app)) return;
    printText(stdout, "\nApplication: %s\n", app->name[0] != 0 ? app->name : app->id);
    const char* const labels[] = {"Id", "Version", "Publisher", "URL", "Icon"};
    const char* const values[] = {app->id, app->version, app->publisher, app->url, app->icon};
    for (size_t i = 0; i < 5; i++)
        if (values[i][0] != 0) printText(stdout, "  %-10s %s\n", labels[i], values[i]);
}

void printComment(const ListedComment& comment) {
    if (comment.status != CommentPresent) return;
    printText(stdout, "\nComment:\n%s", comment.text.c_str());
    if (comment.text.back() != '\n') printText(stdout, "\n");
    printIdentity(comment.text);
}

}  // namespace

int runList(const ListOptions& options) {
    Password password;
    if (options.passwordGiven) {
        if (options.password.size() >= Password::kCapacity || !password.assign(options.password.c_str())) {
            printText(stderr, "ulk: the password is longer than %zu characters\n", Password::kCapacity - 1);
            return ExitFatal;
        }
    }
    ListServices console(stdinIsTerminal(), options.json);
    setUserServices(&console);
    beginRun();
    std::vector<ListedEntry> entries;
    ListedComment comment;
    bool identified = false;
    {
        Archive archive(&password);
        if (!archive.open(options.archive.c_str(), nullptr)) {
            reportCannotOpen(options.archive.c_str(), lastSystemError());
            raiseError(ExitOpen);
        } else if (!archive.identifyArchive(false)) {
            if (archive.isOpen()) reportNotAnArchive(options.archive.c_str());
            raiseError(ExitFatal);
        } else {
            identified = true;
            comment = readListedComment(archive, stdinIsTerminal());
            collectEntries(archive, entries);
        }
    }
    // JSON stays a valid object (no entries, no comment); the table has no heading without an archive.
    if (options.json) {
        printJson(entries, comment.status == CommentPresent ? &comment.text : nullptr);
    } else if (identified) {
        printTable(entries);
        printComment(comment);
    }
    setUserServices(nullptr);
    return exitCode();
}
