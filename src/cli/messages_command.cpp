// ulk messages: the translator's template; and the message block that
// `ulk a --sfx MODULE --messages FILE` places between module and archive.
#include "platform/terminal.h"
#include "cli/messages_command.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/exit_codes.h"
#include "core/message_table.h"
#include "pack/message_texts.h"

int runMessagesTemplate(const std::string& output) {
    const std::string text = messageTemplate();
    if (output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return ExitSuccess;
    }
    std::ofstream out(output, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        printText(stderr, "ulk: cannot create %s\n", output.c_str());
        return ExitCreate;
    }
    return ExitSuccess;
}

bool appendMessageBlock(const std::string& translationFile, std::vector<uint8_t>& module) {
    std::ifstream in(translationFile, std::ios::binary);
    if (!in) {
        printText(stderr, "ulk: cannot open %s\n", translationFile.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const MessageBlockResult built = buildMessageBlock(text.str());
    if (!built.error.empty()) {
        printText(stderr, "ulk: %s: %s\n", translationFile.c_str(), built.error.c_str());
        return false;
    }
    const size_t start = module.size();
    module.insert(module.end(), built.block.begin(), built.block.end());
    // The module reads the first block it finds, searching a bounded stretch
    // from the start of its file and stopping at an archive.
    if (findMessageBlock(module.data(), module.size()) != static_cast<int64_t>(start)) {
        printText(stderr,
                     "ulk: the module would not find this message block: it already holds one or an archive, "
                     "or is larger than 523,264 bytes\n");
        return false;
    }
    return true;
}
