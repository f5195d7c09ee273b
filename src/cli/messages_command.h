#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Prints the translator's template to stdout, or writes it to output.
int runMessagesTemplate(const std::string& output);
// Builds the message block from a translation file and appends it to the
// module's bytes; false (after a message on stderr) when it cannot be used.
bool appendMessageBlock(const std::string& translationFile, std::vector<uint8_t>& module);
