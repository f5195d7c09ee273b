// Text conversions of the HTML text view. Plain text may contain markup: "<",
// ">" and "&" are never escaped, so that authors can mix both.
#include "uitext/html_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char kStyleLine[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const char kHead[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kCharset[] = "utf-8\"></head>";

// Characters after "</" in which looksLikeHtml wants the ">".
constexpr size_t kTagReach = 18;
// Characters after "&" in which toPlainText looks for the ";" of an entity.
constexpr size_t kEntityReach = 20;

// Appends to a bounded buffer; once full it writes nothing more.
struct Output {
    char* data;
    size_t capacity;
    size_t length = 0;
    bool full = false;

    void put(const char* text, size_t count) {
        if (full || length + count >= capacity) {
            full = true;
            return;
        }
        std::memcpy(data + length, text, count);
        length += count;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void finish() { data[length < capacity ? length : capacity - 1] = 0; }
};

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != 0; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

const char* findNoCase(const char* text, const char* what) {
    for (; *text != 0; ++text)
        if (startsWithNoCase(text, what)) return text;
    return nullptr;
}

bool isCrLf(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

// Where the tag at p ends: after its ">", or at the end of the text.
const char* skipTag(const char* p) {
    if (startsWithNoCase(p, "<style>")) {
        const char* close = findNoCase(p, "</style>");
        return close != nullptr ? close + 8 : p + std::strlen(p);
    }
    const char* end = std::strchr(p, '>');
    return end != nullptr ? end + 1 : p + std::strlen(p);
}

// The ";" closing an entity that starts at the "&" at p, or nullptr.
const char* entityEnd(const char* p) {
    for (size_t i = 1; i <= kEntityReach && p[i] != 0; ++i)
        if (p[i] == ';') return p + i;
    return nullptr;
}


// What a tag means to the plain-text fallback.
enum class TagRole { Other, LineBreak, Paragraph, Block, ListItem, Cell };

// Tags are matched by name, case-insensitively, with or without attributes.
struct TagName {
    const char* name;
    TagRole role;
};
constexpr TagName kTagNames[] = {
    {"br", TagRole::LineBreak}, {"p", TagRole::Paragraph}, {"li", TagRole::ListItem},
    {"div", TagRole::Block},    {"ul", TagRole::Block},    {"ol", TagRole::Block},
    {"table", TagRole::Block},  {"tr", TagRole::Block},    {"h1", TagRole::Block},
    {"h2", TagRole::Block},     {"h3", TagRole::Block},    {"h4", TagRole::Block},
    {"h5", TagRole::Block},     {"h6", TagRole::Block},    {"td", TagRole::Cell},
    {"th", TagRole::Cell},
};

// The bullet of a list item: plain ASCII, as the code page of the dialog
// is not known here.
const char kBullet[] = "- ";

// The role of the tag at p ("<" or "</" then the name, ended by ">", a blank
// or "/"), and whether it closes.
TagRole tagRole(const char* p, bool* closing) {
    ++p;
    *closing = *p == '/';
    if (*closing) ++p;
    for (const TagName& t : kTagNames) {
        if (!startsWithNoCase(p, t.name)) continue;
        const char end = p[std::strlen(t.name)];
        if (end == '>' || end == '/' || end == ' ' || end == '\t' || end == '\r' || end == '\n') return t.role;
    }
    return TagRole::Other;
}

// The output of toPlainText. It writes into a buffer as long as the text.
struct PlainWriter {
    char* data;
    bool markup;
    size_t length = 0;

    bool atLineStart() const { return length == 0 || data[length - 1] == '\n'; }
    void write(const char* text) {
        const size_t count = std::strlen(text);
        std::memcpy(data + length, text, count);
        length += count;
    }
    void dropTrailingBlanks() {
        while (length > 0 && data[length - 1] == ' ') --length;
    }
    // Ends the current line unless it is empty.
    void endLine() {
        if (!markup) {
            if (!atLineStart()) write("\r\n");
            return;
        }
        dropTrailingBlanks();
        if (!atLineStart()) write("\r\n");
    }
    void put(char c) {
        // Folded blanks; in markup a line starts with its text.
        if (c == ' ' && length > 0 && (data[length - 1] == ' ' || (markup && data[length - 1] == '\n'))) return;
        data[length++] = c;
    }
    void tag(const char* p) {
        bool closing = false;
        switch (tagRole(p, &closing)) {
        case TagRole::LineBreak:
            if (!closing) write("\r\n");
            break;
        case TagRole::Paragraph:
            if (closing)
                write("\r\n\r\n");
            else
                endLine();
            break;
        case TagRole::Block:
            endLine();
            break;
        case TagRole::ListItem:
            endLine();
            if (!closing) write(kBullet);
            break;
        case TagRole::Cell:
            if (!closing && !atLineStart()) {
                if (markup) dropTrailingBlanks();
                write("\t");
            }
            break;
        case TagRole::Other:
            break;
        }
    }
};

}  // namespace

bool looksLikeHtml(const char* text) {
    for (const char* p = std::strstr(text, "</"); p != nullptr; p = std::strstr(p + 1, "</"))
        for (size_t i = 2; i < 2 + kTagReach && p[i] != 0; ++i)
            if (p[i] == '>') return true;
    return false;
}

bool toHtml(char* buffer, size_t capacity) {
    const size_t length = std::strlen(buffer);
    char* input = static_cast<char*>(std::malloc(length + 1));
    if (input == nullptr) return false;
    std::memcpy(input, buffer, length + 1);
    Output out{buffer, capacity};
    out.put(kStyleLine);
    for (const char* p = input; *p != 0;) {
        if (isCrLf(p) && isCrLf(p + 2)) {
            // A run of n pairs gives n - 1 breaks.
            for (p += 2; isCrLf(p); p += 2) out.put("<br>");
            continue;
        }
        if (*p == ' ' && p > input && p[-1] == ' ')
            out.put("&nbsp;");
        else
            out.put(p, 1);
        ++p;
    }
    out.finish();
    std::free(input);
    return !out.full;
}

// The plain-text fallback keeps the layout of block elements: each of them
// ends a line, a list item starts with a bullet and a table cell after the
// first with a tab. Every tag writes at most as many bytes as it has, and
// blanks are only ever dropped, so the text never grows.
char* toPlainText(const char* text) {
    char* out = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (out == nullptr) return nullptr;
    PlainWriter w{out, looksLikeHtml(text)};
    for (const char* p = text; *p != 0;) {
        if (*p == '<') {
            w.tag(p);
            p = skipTag(p);
            continue;
        }
        char c = *p;
        if (w.markup && (c == '\r' || c == '\n')) c = ' ';
        if (w.markup && c == '&') {
            if (const char* end = entityEnd(p)) {
                p = end + 1;
                continue;
            }
        }
        ++p;
        w.put(c);
    }
    out[w.length] = 0;
    return out;
}

long buildHtmlDocument(const char* text, char* block, size_t capacity, bool utf8) {
    const bool html = looksLikeHtml(text);
    Output out{block, capacity};
    out.put("<html>");
    long charsetAt = 0;
    if (utf8) {
        out.put(kHead);
        charsetAt = static_cast<long>(out.length);
        out.put(kCharset);
    }
    const char* start = text;
    while (*start == ' ') ++start;
    if (startsWithNoCase(start, "<html>")) {
        out.put(start + 6);
    } else {
        out.put(text);
        out.put("</html>");
    }
    out.finish();
    if (out.full) return -1;
    if (!html) {
        if (!toHtml(block, capacity)) return -1;
        if (utf8) charsetAt += static_cast<long>(sizeof kStyleLine - 1);
    }
    return charsetAt;
}
