// ulk x and ulk t: the extraction engine driven from the command line.
#include <cstdio>
#include <cstring>

#include "cli/console_services.h"
#include "cli/ulk_options.h"
#include "driver/error_accounting.h"
#include "extract/extractor.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace {

int overwriteModeOf(const std::string& text) {
    if (text == "always") return OverwriteAlways;
    if (text == "never") return OverwriteNever;
    return OverwriteAsk;
}

// The destination as a prefix of every entry name: "" for the current
// folder, otherwise the folder with one trailing separator. It is created
// when missing.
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
    createFolderPath(options.destination, nullptr, false);
    return true;
}

}  // namespace

int runExtract(const ExtractCommandOptions& command) {
    ExtractOptions options;
    options.command = command.testOnly ? 'T' : 'X';
    options.fileMasks.addString("*");
    options.archiveNames.addString(command.archive.c_str());
    options.overwriteMode = overwriteModeOf(command.overwrite);
    options.restoreSecurity = true;
    options.reportUnknownFormat = true;
    if (command.passwordGiven) {
        if (command.password.size() >= sizeof options.password) {
            printText(stderr, "ulk: the password is longer than %zu characters\n", sizeof options.password - 1);
            return ExitFatal;
        }
        std::strcpy(options.password, command.password.c_str());
    }
    if (!command.testOnly && !setDestination(options, command.destination)) {
        printText(stderr, "ulk: the destination folder name is too long\n");
        return ExitFatal;
    }

    ConsoleServices console(stdinIsTerminal(), stdoutIsTerminal());
    setUserServices(&console);
    installInterruptHandler();
    runExtractionWith(options);
    console.finishProgress();
    setUserServices(nullptr);
    return exitCode();
}
