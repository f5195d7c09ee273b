// The check reads the text as a browser would find its tags: from each '<',
// the name (its letters and digits), then attributes, each a name with an
// optional value in quotes or up to a blank. It errs on the side of refusing:
// a '<' inside a comment or a value is read as a tag too. The help texts are
// joined with a blank between them, so a tag must end in the text it starts
// in; otherwise "<img" in one and " src=...>" in the next would pass apart.
#include "pack/help_markup.h"

#include "core/messages.h"

namespace {

// Elements that load or run something, or change where the document's
// references lead.
const char* const kRefusedTags[] = {
    "script", "iframe", "frame", "frameset", "object", "embed", "applet", "link",  "img",   "image", "base",
    "meta",   "style",  "form",  "input",    "svg",    "bgsound", "audio", "video", "source", "xml",  "import",
};

// Attributes that name something to fetch or run (href apart: a link within
// the text is fine).
const char* const kRefusedAttributes[] = {
    "src",  "srcset",   "background", "action", "formaction", "data",
    "codebase", "lowsrc", "dynsrc",   "poster", "style",      "classid",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool isLetter(char c) { return (lower(c) >= 'a' && lower(c) <= 'z'); }
bool isSchemeCharacter(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

std::string lowered(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// The scheme of a URL in the text ("http"), or empty: letters and the like
// before a ':' that starts a run of them. Inside a tag any such colon counts;
// in the text only one followed by "//".
std::string schemeIn(const std::string& text, bool insideTag) {
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
        size_t start = colon;
        while (start > 0 && isSchemeCharacter(text[start - 1])) start--;
        while (start < colon && !isLetter(text[start])) start++;
        if (start == colon) continue;
        if (insideTag || text.compare(colon + 1, 2, "//") == 0) return text.substr(start, colon - start);
    }
    return "";
}

// Checks one tag, the text between '<' and '>'.
std::string tagProblem(const std::string& tag) {
    size_t p = 0;
    while (p < tag.size() && (isBlank(tag[p]) || tag[p] == '/' || tag[p] == '!' || tag[p] == '?')) p++;
    size_t end = p;
    while (end < tag.size() && (isLetter(tag[end]) || (tag[end] >= '0' && tag[end] <= '9'))) end++;
    const std::string name = lowered(tag.substr(p, end - p));
    for (const char* refused : kRefusedTags)
        if (name == refused) return "<" + name + "> in a help text (the view loads and runs nothing)";
    for (p = end; p < tag.size();) {
        if (isBlank(tag[p]) || tag[p] == '/') {
            p++;
            continue;
        }
        end = p;
        while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '/' && tag[end] != '=') end++;
        const std::string attribute = lowered(tag.substr(p, end - p));
        for (p = end; p < tag.size() && isBlank(tag[p]);) p++;
        std::string value;
        if (p < tag.size() && tag[p] == '=') {
            for (p++; p < tag.size() && isBlank(tag[p]);) p++;
            const char quote = p < tag.size() && (tag[p] == '"' || tag[p] == '\'') ? tag[p] : 0;
            if (quote != 0) p++;
            end = p;
            while (end < tag.size() && (quote != 0 ? tag[end] != quote : !isBlank(tag[end]))) end++;
            value = tag.substr(p, end - p);
            p = end + (quote != 0 && end < tag.size());
        }
        if (attribute == "href") {
            size_t first = 0;
            while (first < value.size() && isBlank(value[first])) first++;
            if (first == value.size() || value[first] != '#')
                return "a link to another document in a help text (only href=\"#...\" within the text)";
        }
        for (const char* refused : kRefusedAttributes)
            if (attribute == refused) return attribute + "= in a help text (the view loads nothing)";
        if (attribute.compare(0, 2, "on") == 0) return attribute + "= in a help text (the view runs nothing)";
    }
    return "";
}

}  // namespace

bool isHelpText(int number) { return number >= MsgDefaultTextFirst && number <= MsgDefaultTextLast; }

std::string helpMarkupProblem(const std::string& text) {
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open + 1);
        if (close == std::string::npos)
            return "a tag that does not end in this text (the help texts are joined: each ends its own tags)";
        const std::string tag = text.substr(open + 1, close - open - 1);
        std::string problem = tagProblem(tag);
        if (problem.empty() && !schemeIn(tag, true).empty())
            problem = "a URL with a scheme (" + schemeIn(tag, true) + ":) in a help text";
        if (!problem.empty()) return problem;
    }
    const std::string scheme = schemeIn(text, false);
    if (!scheme.empty()) return "a URL with a scheme (" + scheme + ":) in a help text";
    return "";
}
