// The module's translatable texts and the translator's template. The dialog
// texts are those of the module's templates in src/resources; a text changed
// there must change here too, or its translation is never found.
#include "pack/message_texts.h"

#include <cstdio>

#include "core/message_table.h"
#include "core/messages.h"

namespace {

// One dialog template's texts: the caption first, then its controls' texts. The name becomes each
// entry's context and goes into its key.
struct DialogTexts {
    const char* name;
    std::vector<const char*> texts;  // the caption first
};

// Each string must match its template text byte for byte, because the key is computed from the
// text. The order here is also the order of the translator's template.
const DialogTexts kDialogs[] = {
    {"STARTDLG",
     {"Zorvex self-extracting archive", "&Destination folder", "Bro&wse...", "Installation progress", "Install",
      "Cancel"}},
    {"LICENSEDLG", {"License", "Accept", "Decline"}},
    {"GETPASSWORD1", {"Enter password", "&Enter password for the encrypted file:", "OK", "Cancel"}},
    {"ASKNEXTVOL",
     {"Next volume is required", "You need to have the following volume to continue extraction:", "&Browse...",
      "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction", "OK",
      "Cancel"}},
    {"REPLACEFILEDLG",
     {"Confirm file replace", "The following file already exists", "Would you like to replace the existing file",
      "with this one ?", "&Yes", "Yes to &All", "&Rename", "&No", "No to A&ll", "&Cancel"}},
    {"RENAMEDLG", {"Rename", "Rename file", "to", "OK", "Cancel"}},
};

// The catalogue numbers scanned by collect(). A number in this range whose catalogue text is empty
// gets no entry, so gaps are allowed.
constexpr int kFirstMessage = 100;
constexpr int kLastMessage = 167;

// The conversion to std::string reads up to the first NUL, so messageKey must leave a terminated
// key of at most eight characters in the buffer.
std::string keyOf(char kind, const char* context, const char* text) {
    char key[9];
    messageKey(kind, context, text, key);
    return key;
}

// Builds the list once, for translatableTexts(): catalogue texts by number, then each dialog's
// texts followed by its scale entry, then the single direction entry.
std::vector<TranslatableText> collect() {
    std::vector<TranslatableText> all;
    for (int number = kFirstMessage; number <= kLastMessage; ++number) {
        const char* text = catalogueText(number);
        if (*text != 0)
            all.push_back({TextRole::Catalogue, nullptr, text, number, keyOf(kStringTableText, nullptr, text)});
    }
    for (const DialogTexts& dialog : kDialogs) {
        for (const char* text : dialog.texts)
            all.push_back({TextRole::DialogText, dialog.name, text, 0, keyOf(kDialogText, dialog.name, text)});
        // The scale entry is keyed from the dialog name and the empty text. Its empty English text
        // is what makes messageTemplate print no English line for it.
        all.push_back({TextRole::DialogScale, dialog.name, "", 0, keyOf(kDialogText, dialog.name, "")});
    }
    // The direction entry uses "LTR" as both context and text. The template prints no English line
    // for it; its comment explains RTL instead.
    all.push_back({TextRole::Direction, "LTR", "LTR", 0, keyOf(kDialogText, "LTR", "LTR")});
    return all;
}

}  // namespace

const std::vector<TranslatableText>& translatableTexts() {
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe. The char pointers in the entries refer to string literals, so
    // they stay valid.
    static const std::vector<TranslatableText> all = collect();
    return all;
}

// Only these five characters get escapes; every other byte, other control characters and non-ASCII
// included, is copied as it is. Example: a"b, a line feed, then c becomes a\"b\nc.
std::string escapeMessageText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

std::string messageTemplate() {
    std::string out =
        "# Zorvex SFX translation file.\n"
        "# Every entry is KEY=\"translation\" on one line, below a comment with the English text.\n"
        "# An empty translation keeps the English text. Escapes: \\n line feed, \\r carriage return,\n"
        "# \\t tab, \\\" quote, \\\\ backslash. At most 255 characters per translation; the bytes are\n"
        "# used as they are, so save the file in the code page of the target system.\n"
        "# Build an installer with it: ulk a setup.exe --sfx ulksfx.exe --messages FILE ...\n";
    // Each entry gets a blank line, a comment naming its role, the escaped English text as a
    // comment, and then its key.
    for (const TranslatableText& text : translatableTexts()) {
        out += '\n';
        switch (text.role) {
        case TextRole::Catalogue: out += "# message " + std::to_string(text.number) + "\n"; break;
        case TextRole::DialogText: out += std::string("# ") + text.context + "\n"; break;
        case TextRole::DialogScale:
            out += std::string("# ") + text.context +
                   " scale: width*height in percent, e.g. 120*110 (empty: unchanged)\n";
            break;
        case TextRole::Direction: out += "# layout: RTL mirrors every dialog for right-to-left languages\n"; break;
        }
        // Scale entries are skipped by the empty-text test. The direction entry is skipped by
        // name, because its English "LTR" would add nothing.
        if (*text.english != 0 && text.role != TextRole::Direction)
            out += "# \"" + escapeMessageText(text.english) + "\"\n";
        out += text.key + "=\"\"\n";
    }
    return out;
}
