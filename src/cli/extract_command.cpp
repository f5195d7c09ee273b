// ulk x and ulk t: the extraction engine driven from the command line.
#include <cstdio>
#include <cstring>

#include "cli/extract_console.h"
#include "cli/extract_tracker.h"
#include "cli/ulk_options.h"
#include "core/error_accounting.h"
#include "extract/extractor.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace {

// The destination as a prefix of every entry name: "" for the current
// folder, otherwise the folder with one trailing separator. The run creates
// it once the archive has opened.
bool setDestination(ExtractOptions& options, const std::string& folder) {
    if (folder.empty() || folder == ".") return true;
    if (folder.size() + 2 > sizeof options.destination) return false;
    std::strcpy(options.destination, folder.c_str());
    toNativeSeparators(options.destination);
    size_t length = std::strlen(options.destination);
    if (!isSeparator(options.destination[length - 1])) {
        options.destination[length] = kNativeSeparator;
        options.destination[length + 1] = 0;
    }
    return true;
}

}  // namespace

int runExtract(const ExtractCommandOptions& command) {
    ExtractOptions options;
    options.mode = command.testOnly ? ExtractMode::Test : ExtractMode::Extract;
    options.fileMasks.addString("*");
    options.archiveNames.addString(command.archive.c_str());
    // "never" is the console's answer, so that each kept file gets its line.
    options.overwriteMode = command.overwrite == "always" ? OverwriteAlways : OverwriteAsk;
    options.restoreSecurity = true;
    if (command.passwordGiven) {
        if (command.password.size() >= Password::kCapacity || !options.password.assign(command.password.c_str())) {
            printText(stderr, "ulk: the password is longer than %zu characters\n", Password::kCapacity - 1);
            return ExitFatal;
        }
    }
    if (!command.testOnly && !setDestination(options, command.destination)) {
        printText(stderr, "ulk: the destination folder name is too long\n");
        return ExitFatal;
    }

    ExtractTracker tracker(command.testOnly, options.destination);
    options.observer = &tracker;
    ExtractConsoleSettings settings;
    settings.interactive = stdinIsTerminal();
    settings.progress = stdoutIsTerminal();
    settings.testing = command.testOnly;
    settings.quiet = command.quiet;
    settings.keepExisting = command.overwrite == "never";
    ExtractConsole console(settings, tracker);
    setUserServices(&console);
    installInterruptHandler();
    runExtractionWith(options);
    tracker.finishFolders();
    console.finish();
    setUserServices(nullptr);
    return exitCode();
}
