#pragma once
// Options of the ulk commands, filled by the argument parser.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ListOptions {
    std::string archive;
    std::string password;
    bool passwordGiven = false;
    bool json = false;
};

struct ExtractCommandOptions {
    std::string archive;
    std::string destination = ".";
    std::string password;
    bool passwordGiven = false;
    std::string overwrite = "ask";  // always | never | ask
    bool testOnly = false;          // ulk t
    bool quiet = false;             // no entry lines or progress
};

// The level of an installer (--sfx) whose author gave no -m, --level or
// --solid; it is solid too.
constexpr int kInstallerLevel = 5;

struct AddOptions {
    std::string archive;
    std::vector<std::string> paths;
    std::string method = "lz";  // store | lz | ppm | best
    int level = 3;              // 1..5
    int ppmOrder = 6;
    int ppmMemoryMb = 16;
    int ppmBudgetMb = 0;        // -m best: PPM order and memory chosen per entry up to this; 0 fixed
    std::string filters = "auto";  // auto | none
    std::string password;
    bool encryptHeaders = false;
    uint64_t volumeSize = 0;       // 0: one file
    bool oldVolumeNames = false;   // .ulk, .u00, .u01 ... instead of .part1.ulk
    bool solid = false;
    std::string commentFile;
    std::string sfxModule;
    bool quiet = false;  // no "Adding" lines
    unsigned jobs = 0;   // entries coded at once in non-solid archives; 0: one per processor
    bool security = false;  // store each file's security descriptor (Windows)
    bool streams = false;   // store each file's alternate data streams (Windows)
    // Hidden, for tests on any system: "ENTRY,NAME,FILE" adds stream NAME with
    // FILE's bytes to ENTRY; "ENTRY,FILE" adds FILE as ENTRY's descriptor.
    std::vector<std::string> testStreams;
    std::vector<std::string> testSecurity;
    std::string messagesFile;  // translation file for the installer's message block
    std::string icon;                      // the installer's icon (.ico)
    std::string picture;                   // the installer's side picture (.bmp), or "none"
    std::vector<std::string> versionInfo;  // KEY=VALUE of the installer's version resource
    std::string elevation;                 // user | admin | highest; empty: the module's own level
    // SOURCE_DATE_EPOCH when set: no stored time is later than this second.
    std::optional<uint64_t> sourceDateEpoch;
};

struct ScriptCheckOptions {
    std::string file;
};

int runList(const ListOptions& options);
int runScriptCheck(const ScriptCheckOptions& options);
int runExtract(const ExtractCommandOptions& options);
int runAdd(const AddOptions& options);
