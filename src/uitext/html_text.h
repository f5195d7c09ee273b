#pragma once
// Text conversions of the HTML text view: plain text to HTML for the browser,
// HTML to plain text for the fallback, and the document handed to the
// browser. All portable; the view itself lives in the user interface.
#include <cstddef>

// True when the text holds "</" with a ">" among the 18 characters after them.
bool looksLikeHtml(const char* text);

// The buffer toHtml and buildHtmlDocument need for a text of this length.
constexpr size_t htmlBufferSize(size_t length) { return 6 * length + 256; }

// Converts the plain text in buffer to HTML in place: the style line first,
// a run of n >= 2 CR LF pairs becomes n - 1 "<br>", every blank after a blank
// "&nbsp;". False when memory is short (buffer unchanged) or capacity was too
// small (the result is cut, still terminated).
bool toHtml(char* buffer, size_t capacity);

// HTML to plain text: tags dropped ("</p>" an empty line, "<br>" a line
// break, other block elements end a line, list items start with a bullet,
// table cells after the first with a tab), style blocks and entities
// removed, blanks and line breaks folded. Never longer than the text. Owned by the caller (std::free); nullptr when
// memory is short.
char* toPlainText(const char* text);

// The document for the browser in block (room for capacity bytes, at least
// htmlBufferSize of the text's length): "<html>", with utf8 a head naming the
// charset, the text (without its own leading "<html>", and then without an
// added "</html>"), all of it converted by toHtml when the text is plain.
// Returns the offset of the charset name "utf-8" in the block (0 without
// utf8), or -1 when the document did not fit.
long buildHtmlDocument(const char* text, char* block, size_t capacity, bool utf8);
