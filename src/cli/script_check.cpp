// Runs the installer script parser over a file and reports what each line
// does, so that a misspelt keyword is found before an installer ships.
#include "platform/terminal.h"
#include "cli/script_check.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "cli/ulk_options.h"
#include "core/exit_codes.h"
#include "platform/charset.h"
#include "script/app_identity.h"
#include "script/script_keywords.h"
#include "script/script_line.h"

namespace {

// The passes in the order the self-extractor runs them.
constexpr ScriptPhase kRunOrder[] = {PhaseSettings, PhaseDialog,    PhaseLicense,   PhaseTempFolder,
                                     PhasePresetup, PhaseDelete, PhaseShortcuts, PhaseSetup};

// Joins the name of each phase the keyword acts in, in run order and separated by ", ". A keyword
// that acts in all eight phases yields "every phase", and one that acts in none is reported as
// accepted and ignored.
std::string phasesOf(ScriptKeyword keyword) {
    std::string phases;
    int count = 0;
    for (ScriptPhase phase : kRunOrder) {
        if (!actsInPhase(keyword, phase)) continue;
        if (count++ != 0) phases += ", ";
        phases += phaseName(phase);
    }
    // 8 is the length of kRunOrder, so this number must change with that list.
    if (count == 8) return "every phase";
    return count == 0 ? "no phase (accepted and ignored)" : phases;
}

// Appends ' "text"' (or '="text"' after a label) to the line.
void addQuoted(std::string& line, const char* label, const char* text) {
    line += label;
    line += '"';
    line += text;
    line += '"';
}

// Commands an author may look for in the script that are options of
// ulk a instead: the brand is set on the module, not read from the script.
struct BrandHint {
    const char* name;
    const char* hint;
};
// These names are compared with the untrimmed line name, ignoring case, and only for lines that
// carry a value.
constexpr BrandHint kBrandHints[] = {
    {"Icon", " (no such keyword: the installer's icon is set with ulk a --icon FILE.ico)"},
    {"Picture", " (no such keyword: the side picture is set with ulk a --picture FILE.bmp)"},
    {"Image", " (no such keyword: the side picture is set with ulk a --picture FILE.bmp)"},
    {"Logo", " (no such keyword: the side picture is set with ulk a --picture FILE.bmp)"},
    {"Bitmap", " (no such keyword: the side picture is set with ulk a --picture FILE.bmp)"},
};

// Why a line that looks like a command is no keyword.
const char* ignoredHint(const ScriptLine& line) {
    // Blanks around a real keyword are checked first. For " Delete", start is 1 and the trimmed
    // "Delete" is found, so the hint says the blanks stop the line from acting as a command. A
    // line without '=' gets no further hint.
    const std::string name = line.name;
    const size_t start = name.find_first_not_of(" \t");
    const size_t end = name.find_last_not_of(" \t");
    if (start != std::string::npos && (start != 0 || end + 1 != name.size()) &&
        findKeyword(name.substr(start, end - start + 1).c_str()) != KeyNone)
        return " (blanks around the keyword: no command)";
    if (!line.hasValue) return "";
    for (const BrandHint& brand : kBrandHints)
        if (equalsIgnoreCase(name.c_str(), brand.name)) return brand.hint;
    return " (no such keyword)";
}

std::string ignoredText(const ScriptLine& line) {
    std::string text = "ignored: ";
    addQuoted(text, "", line.name);
    if (line.hasValue) addQuoted(text, "=", line.value);
    text += ignoredHint(line);
    return text;
}

// The text reads NAME [phases]. Quoted parameters follow only for Shortcut and TempMode, and only
// those that are non-empty, then the value if the line has one.
std::string commandText(ScriptKeyword keyword, const ScriptLine& line) {
    std::string text = keywordName(keyword);
    text += " [";
    text += phasesOf(keyword);
    text += ']';
    static const char* const labels[kScriptParameters] = {" p1=", " p2=", " p3=", " p4=", " p5=", " p6="};
    if (keyword == KeyShortcut || keyword == KeyTempMode)
        for (int i = 0; i < kScriptParameters; i++)
            if (line.parameter[i][0] != 0) addQuoted(text, labels[i], line.parameter[i]);
    if (line.hasValue) addQuoted(text, " value=", line.value);
    return text;
}

// Rules of the language that surprise authors and can cost users their files.
const char* riskOf(ScriptKeyword keyword, const ScriptLine& line, bool inBlock) {
    // Gives at most one warning. The in-block check comes first, so a wildcard Delete inside a
    // text block gets only the block warning.
    if (inBlock)
        return "warning: this line of a text block also acts as a command; reword it or move it out of the block";
    if (keyword == KeyDelete && line.hasValue && std::strpbrk(line.value, "*?") != nullptr)
        return "warning: a wildcard delete removes every match in the destination, also files the user had there";
    if (keyword == KeyAppId && !isValidAppId(line.value))
        return "warning: an AppId is 1 to 127 letters, digits and . _ - { } +; the installer makes no uninstall "
               "entry with this one";
    if (keyword == KeyAppVersion && !isValidAppVersion(line.value))
        return "warning: AppVersion is not dotted numbers (such as 1.2.0); upgrades cannot compare it";
    return nullptr;
}

// Whether a block of text follows this command (Text without '=', License).
bool takesBlock(ScriptKeyword keyword, const ScriptLine& line) {
    // Text with '=' carries its text on the same line. Text without '=', and License always, make
    // the lines that follow a block.
    return keyword == KeyLicense || (keyword == KeyText && !line.hasValue);
}

}  // namespace

// Each readScriptCommand call fills the one reused ScriptLine and returns where the next line
// starts, or null at the end; number counts those calls. After a block-taking command, a '{' line
// is skipped, a '}' line closes the block, and any other line switches the state to InBlock. Block
// lines are still looked up, and only real keywords among them are reported, each with a warning.
std::string describeScript(const std::string& script) {
    std::string report;
    char buffer[96];
    auto add = [&](int number, const std::string& text) {
        std::snprintf(buffer, sizeof buffer, "%d: ", number);
        report += buffer;
        report += text;
        report += '\n';
    };
    // The parser walks the C string, so an embedded NUL ends the script. In a 10-byte script with
    // a NUL at index 8, end is 8, and the report closes with the offset line.
    const size_t end = std::strlen(script.c_str());
    auto line = std::make_unique<ScriptLine>();
    const char* cursor = script.c_str();
    int number = 0;
    enum { Outside, BlockStart, InBlock } block = Outside;
    // The missing-identity warnings below are attached to this number. The range test relies on
    // the App* keywords lying between KeyAppId and KeyAppIcon in the enum.
    int identityLine = 0;  // the first App* line
    bool hasId = false, hasName = false;
    while ((cursor = readScriptCommand(cursor, *line)) != nullptr) {
        number++;
        if (block != Outside) {
            if (line->name[0] == '}') {
                block = Outside;
                continue;
            }
            if (block == BlockStart && line->name[0] == '{') continue;
            block = InBlock;
        }
        const ScriptKeyword keyword = findKeyword(line->name);
        // Overlong is tested before the keyword, so an overlong command line is reported only as
        // ignored.
        if (line->overlong) {
            add(number, "ignored: longer than 4095 characters (or its value once expanded)");
        } else if (keyword != KeyNone) {
            add(number, commandText(keyword, *line));
            if (const char* risk = riskOf(keyword, *line, block == InBlock)) add(number, risk);
            if (keyword >= KeyAppId && keyword <= KeyAppIcon && identityLine == 0) identityLine = number;
            // An AppId or AppName with an empty value does not count as present.
            hasId = hasId || (keyword == KeyAppId && line->value[0] != 0);
            hasName = hasName || (keyword == KeyAppName && line->value[0] != 0);
            if (takesBlock(keyword, *line)) block = BlockStart;
        } else if (block == Outside && std::strspn(line->name, " \t") != std::strlen(line->name)) {
            // Text of a block and blank lines are no slips.
            add(number, ignoredText(*line));
        }
    }
    // These warnings are added after every line has been read, so they close the report instead of
    // appearing in number order.
    if (identityLine != 0 && !hasId)
        add(identityLine, "warning: the application has no AppId; the installer writes no uninstall record or entry");
    if (identityLine != 0 && !hasName)
        add(identityLine, "warning: the application has no AppName; the list of programs shows its AppId");
    if (end < script.size()) {
        std::snprintf(buffer, sizeof buffer, "NUL byte at offset %zu: the script ends there\n", end);
        report += buffer;
    }
    return report;
}

int runScriptCheck(const ScriptCheckOptions& options) {
    // The file is read in binary so that describeScript sees the bytes as stored, including any
    // NUL. The run returns ExitSuccess even when the report holds warnings.
    std::ifstream in(options.file, std::ios::binary);
    if (!in) {
        printText(stderr, "ulk: cannot open %s\n", options.file.c_str());
        return ExitOpen;
    }
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeText(stdout, describeScript(script).c_str());
    return ExitSuccess;
}
