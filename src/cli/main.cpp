// ulk: lists, tests, extracts and creates archives from the command line.
#include "cli/ulk_command.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/process.h"

// Windows: the arguments come as UTF-16 and travel as UTF-8 inside ulk; the
// platform layer turns UTF-8 names into wide system calls.
int main() {
    restrictLibrarySearch();
    useUtf8NarrowNames();
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) return runUlkCommand(0, nullptr);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(std::char_traits<char>::length(text.c_str()));
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return runUlkCommand(argc, argv.data());
}
#else
int main(int argc, char** argv) { return runUlkCommand(argc, argv); }
#endif
