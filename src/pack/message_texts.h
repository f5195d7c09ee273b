#pragma once
// Everything a translation of the module can change: the catalogue texts,
// the captions and control texts of its dialog templates, a scale entry per
// dialog and the direction entry, each with the key the module looks it up
// by. From these, ulk prints the translator's template and checks a filled-in
// translation file before it becomes the message block of an installer.
#include <string>
#include <vector>

enum class TextRole { Catalogue, DialogText, DialogScale, Direction };

struct TranslatableText {
    TextRole role;
    const char* context;  // dialog name; nullptr for catalogue texts
    const char* english;  // the empty text for a scale entry
    int number;           // catalogue number; 0 otherwise
    std::string key;
};

// In template order: catalogue by number, then each dialog (caption, control
// texts, scale entry), then the direction entry.
const std::vector<TranslatableText>& translatableTexts();

// The template a translator fills in (see the README for its format).
std::string messageTemplate();

// A text with the escapes of the block format applied (\n \r \t \" \\).
std::string escapeMessageText(const std::string& text);

// Builds the message block from the text of a translation file: the marker
// line, one entry per non-empty translation, and a terminating NUL. On a
// malformed file the result is empty and error holds "line N: what".
struct MessageBlockResult {
    std::string block;
    std::string error;
};
MessageBlockResult buildMessageBlock(const std::string& translationFile);
