#pragma once
// The syntax of the installer script: lines of "name=value", values split
// into comma-separated parameters, and free text blocks after a command.
// Every buffer has a fixed size; input that does not fit is cut or refused
// as described at each function, never written past the buffer.
#include <cstddef>

// A line, a name, a value and a parameter hold at most 4095 characters.
constexpr size_t kScriptLineCapacity = 4096;
// A text block holds at most 65535 bytes.
constexpr size_t kTextBlockCapacity = 65536;
constexpr int kScriptParameters = 6;

// Reads the line at cursor and returns the position after it, or nullptr at
// the end of the text. The line ends at LF, at CR (which also swallows the
// character after it, the LF of a CR LF pair) or at the NUL. With a value
// buffer the first '=' splits the line into name and value, the value is
// expanded from the environment and *hasValue tells whether there was a '='.
// Without one the whole line is the name. Both buffers are
// kScriptLineCapacity bytes.
//
// A line longer than 4095 characters keeps its first 4095 in the name (the
// rest of the line is skipped, never read as a line of its own); with a value
// wanted, or an expanded value that does not fit, name and value become empty
// so that the line is no command at all. *overlong reports either case.
const char* readScriptLine(const char* cursor, char* name, char* value, bool* hasValue, bool* overlong = nullptr);

// Copies the next parameter of a value into output (kScriptLineCapacity
// bytes) and returns the position of the parameter after it, or nullptr when
// the value is used up (output then empty). Quotes group and are dropped, a
// doubled quote is a literal quote, a comma outside quotes ends the parameter
// and the blanks after it are skipped.
const char* nextParameter(const char* cursor, char* output);

// The text block after a command line, starting at cursor (the line after
// it): lines up to one that begins with '}', leading "{" lines skipped, each
// line stripped of trailing blanks and ended with CR LF. A new std::malloc'd
// string, or nullptr when memory is short (callers take that as an empty
// block). A block longer than 65535 bytes keeps the whole lines that fit;
// lines longer than 4095 characters are cut.
char* readTextBlock(const char* cursor);

// One parsed script line: name, expanded value and its six parameters.
struct ScriptLine {
    char name[kScriptLineCapacity];
    char value[kScriptLineCapacity];
    char parameter[kScriptParameters][kScriptLineCapacity];
    bool hasValue;
    bool overlong;
};

// readScriptLine with a value, then the value split into its six parameters
// (absent ones empty). Returns the position after the line, nullptr at the end.
const char* readScriptCommand(const char* cursor, ScriptLine& line);
