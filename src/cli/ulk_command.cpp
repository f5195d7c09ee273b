/*
 * Sets up ulk's command line with CLI11: six subcommands, each writing into its own options
 * object, of which exactly one must be given. parseAndRun rewrites bare --sfx arguments, parses
 * them, then calls the run function of the subcommand that matched. For a, the case reached last,
 * it first checks --volume-size, SOURCE_DATE_EPOCH and --encrypt-headers and resolves the --sfx
 * module. runUlkCommand wraps the whole run in a CommandRunState, so every layer finds a RunState
 * installed and the earlier one is restored on return.
 */
#include "cli/ulk_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/messages_command.h"
#include "cli/sfx_module.h"
#include "cli/source_date.h"
#include "cli/ulk_options.h"
#include "cli/version_text.h"
#include "core/exit_codes.h"
#include "core/run_state.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

// Sizes such as 10m, 512k or 1g for --volume-size.
uint64_t parseSize(const std::string& text) {
    size_t used = 0;
    // stoull stops at the first non-digit, and the character there picks the unit. OR-ing it with
    // 0x20 folds it to lower case, so "10m" and "10M" both give 10 << 20 = 10485760. Text with no
    // leading number makes stoull throw, and the caller reports that as a bad --volume-size.
    uint64_t value = std::stoull(text, &used);
    if (used < text.size()) {
        switch (text[used] | 0x20) {
        case 'k': value <<= 10; break;
        case 'm': value <<= 20; break;
        case 'g': value <<= 30; break;
        default: throw CLI::ValidationError("--volume-size", "unknown unit in " + text);
        }
    }
    return value;
}

int parseAndRun(int argc, char** argv) {
    installSystemHooks();
    CLI::App app{"ulk: list, test, extract and create ULK archives and self-extracting installers"};
    app.set_version_flag("--version", ulkVersionText());
    // Exactly one subcommand must be present; giving none or two is a parse error.
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success, 1 warning (the run finished, something was wrong), 2 fatal (bad usage, not an "
        "archive, read error), 3 CRC or damage, 5 write error, 6 cannot open (an archive or, for a, an input), "
        "8 out of memory, 9 cannot create, 255 interrupted.");

    ListOptions list;
    auto* l = app.add_subcommand("l", "List the entries of an archive");
    const char* archiveHelp = "Archive, self-extractor or first volume";
    l->add_option("ARCHIVE", list.archive, archiveHelp)->required();
    l->add_option("-p,--password", list.password, "Password for encrypted headers");
    l->add_flag("--json", list.json, "Print a JSON array of entries");

    ExtractCommandOptions test;
    // t and x both go to runExtract; this flag, set before parsing, marks the test run.
    test.testOnly = true;
    auto* t = app.add_subcommand("t", "Test every entry: decompress and check CRCs, write nothing");
    t->add_option("ARCHIVE", test.archive, archiveHelp)->required();
    t->add_option("-p,--password", test.password, "Password");
    t->add_flag("-q,--quiet", test.quiet, "No line per entry and no progress; errors and the summary stay");

    ExtractCommandOptions extract;
    auto* x = app.add_subcommand("x", "Extract with full paths");
    x->add_option("ARCHIVE", extract.archive, archiveHelp)->required();
    x->add_option("-C,--directory", extract.destination,
                  "Destination folder (default: current; created once the archive has opened)");
    x->add_option("-p,--password", extract.password, "Password");
    x->add_option("--overwrite", extract.overwrite,
                  "Existing files: always, never or ask (default: ask on a terminal; without one they are kept "
                  "and each is reported as \"skipped, exists\")")
        ->check(CLI::IsMember({"always", "never", "ask"}));
    x->add_flag("-q,--quiet", extract.quiet, "No line per entry and no progress; errors and the summary stay");

    AddOptions add;
    // The size is kept as text and converted after parsing, so a bad size gets ulk's own message
    // and ExitFatal.
    std::string volumeSize;
    auto* a = app.add_subcommand("a", "Create an archive or, with --sfx, a self-extracting installer");
    a->add_option("ARCHIVE", add.archive,
                  "Archive to create (with --volume-size the volumes are named after it)")
        ->required();
    a->add_option("PATH", add.paths, "Files and folders to add")->required();
    a->add_option("-m,--method", add.method, "store, lz, ppm or best")
        ->check(CLI::IsMember({"store", "lz", "ppm", "best"}));
    a->add_option("--level", add.level, "Compression level 1..5")->check(CLI::Range(1, 5));
    a->add_option("--ppm-order", add.ppmOrder, "PPM model order 2..64")->check(CLI::Range(2, 64));
    a->add_option("--ppm-memory", add.ppmMemoryMb, "PPM model memory in MB 1..256")->check(CLI::Range(1, 256));
    a->add_option("--ppm-budget", add.ppmBudgetMb,
                  "With -m best: try PPM orders on text-like entries and size the model up to this many MB")
        ->check(CLI::Range(1, 256));
    a->add_option("--filters", add.filters, "auto or none")->check(CLI::IsMember({"auto", "none"}));
    a->add_option("-p,--password", add.password, "Encrypt entry data with this password");
    a->add_flag("--encrypt-headers", add.encryptHeaders, "Also encrypt the headers (needs -p)");
    a->add_option("--volume-size", volumeSize, "Split into volumes of this size (e.g. 10m)");
    a->add_flag("--old-volume-names", add.oldVolumeNames, "Name volumes .ulk, .u00, .u01, ...");
    a->add_flag("--solid", add.solid, "Solid archive");
    a->add_option("--comment-file", add.commentFile, "Archive comment (the installer script)");
    a->add_option("--sfx", add.sfxModule,
                  "Make an installer: put this module in front of the archive, win32 (the default when --sfx has "
                  "no value), win64, or a path (ending in .exe, or given as --sfx=PATH)");
    a->add_flag("-q,--quiet", add.quiet, "No line per added file");
    a->add_option("-j,--jobs", add.jobs,
                  "Entries coded at once in a non-solid archive (default: one per processor); the archive is the same for any number")
        ->check(CLI::Range(1, 64));

    a->add_flag("--security", add.security, "Store each file's NTFS security descriptor (Windows)");
    a->add_flag("--streams", add.streams, "Store each file's NTFS alternate data streams (Windows)");
    // An empty group name hides these two options from the help text.
    a->add_option("--test-stream", add.testStreams)->group("");
    a->add_option("--test-security", add.testSecurity)->group("");
    // needs("--sfx") makes the parser reject this option when --sfx is absent. A bare --sfx still
    // counts, because withSfxValues has already given it a value.
    a->add_option("--messages", add.messagesFile, "Translation file for the installer (see ulk messages)")
        ->needs("--sfx");
    a->add_option("--icon", add.icon, "The installer's icon: every image of this .ico replaces the module's")
        ->needs("--sfx");
    a->add_option("--picture", add.picture,
                  "The installer's side picture in place of the module's: a .bmp of 8 bits a pixel (plain or "
                  "run-length coded) or of 4 or 24 bits (plain), or none for no picture")
        ->type_name("FILE|none")
        ->needs("--sfx");
    a->add_option("--version-info", add.versionInfo,
                  "KEY=VALUE of the installer's version resource (repeatable): ProductName, CompanyName, "
                  "FileDescription, FileVersion, ProductVersion, LegalCopyright, OriginalFilename")
        ->needs("--sfx")
        ->allow_extra_args(false);
    a->add_option("--elevation", add.elevation,
                  "Execution level the installer asks Windows for: user, admin or highest (default: the module's, admin)")
        ->needs("--sfx")
        ->check(CLI::IsMember({"user", "admin", "highest"}));

    std::string templateFile;
    auto* m = app.add_subcommand("messages", "Print the template of a translation of the installer's texts");
    m->add_option("-o,--output", templateFile, "Write it to this file instead of stdout");

    ScriptCheckOptions scriptCheck;
    auto* check = app.add_subcommand("script-check", "Show what each line of an installer script does");
    check->add_option("FILE", scriptCheck.file, "Installer script (the text given to --comment-file)")->required();

    // With Windows-style options off, an argument such as /tmp/file stays a path and is not read
    // as an option.
    app.allow_windows_style_options(false);
    app.name("ulk");  // the usage line names the command as the user types it, not its path
    // argv[0] is left out. With argc 0, as when the Windows entry point cannot split its command
    // line, the list is empty and the parser reports the missing subcommand.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    arguments = withSfxValues(arguments);
    // CLI11 reads a vector of arguments from the back, so the arguments must be in reverse order.
    std::reverse(arguments.begin(), arguments.end());
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError& error) {
        // Help and version end with 0; a usage error is fatal like any
        // other bad input, whatever number the parser gives it.
        return app.exit(error) == 0 ? ExitSuccess : ExitFatal;
    }

    // count() tells an explicit -p "" apart from no -p at all, which the empty password string
    // alone cannot do.
    list.passwordGiven = l->count("--password") > 0;
    test.passwordGiven = t->count("--password") > 0;
    extract.passwordGiven = x->count("--password") > 0;
    // Only one subcommand can have been parsed, so at most one of these tests passes, and reaching
    // the code below means a was given.
    if (*l) return runList(list);
    if (*check) return runScriptCheck(scriptCheck);
    if (*t) return runExtract(test);
    if (*x) return runExtract(extract);
    if (*m) return runMessagesTemplate(templateFile);
    if (!volumeSize.empty()) {
        try {
            add.volumeSize = parseSize(volumeSize);
        } catch (const std::exception&) {
            printText(stderr, "ulk: bad --volume-size %s\n", volumeSize.c_str());
            return ExitFatal;
        }
    }
    // Only a reaches this point. A set but empty or non-numeric value, such as "12a", is fatal
    // rather than ignored.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        uint64_t seconds = 0;
        if (!parseSourceDateEpoch(epoch, seconds)) {
            printText(stderr, "ulk: SOURCE_DATE_EPOCH must be whole seconds since 1970 in decimal digits, not \"%s\"\n",
                      epoch);
            return ExitFatal;
        }
        add.sourceDateEpoch = seconds;
    }
    // Only the password's value is tested, so -p "" fails this check as well.
    if (add.encryptHeaders && add.password.empty()) {
        printText(stderr, "ulk: --encrypt-headers needs a password (-p)\n");
        return ExitFatal;
    }
    // Only a --sfx that was given is resolved; a build name becomes the module's path beside the
    // running ulk before runAdd sees it.
    if (!add.sfxModule.empty() && !resolveSfxModule(add.sfxModule, runningProgramPath())) return ExitFatal;
    return runAdd(add);
}

// The command owns the run state that every layer reads while it runs: the
// cancel request of Ctrl+C, the error lines, the exit code.
class CommandRunState {
public:
    // state is declared before previous, so it is constructed before its address is installed, and
    // the destructor puts back whatever was installed before. Copying is deleted so that the
    // restore happens only once.
    CommandRunState() : previous(installRunState(&state)) {}
    ~CommandRunState() { installRunState(previous); }
    CommandRunState(const CommandRunState&) = delete;
    CommandRunState& operator=(const CommandRunState&) = delete;

private:
    RunState state;
    RunState* previous;
};

}  // namespace

int runUlkCommand(int argc, char** argv) {
    // owned lives through all of parseAndRun, so the run state is in place from installSystemHooks
    // until the exit code is returned.
    CommandRunState owned;
    return parseAndRun(argc, argv);
}
