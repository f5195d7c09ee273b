// Fuzzes the text conversions of the HTML view. Invariants: the plain text is
// never longer than its input and holds no tag opener, toHtml fits the stated
// buffer, and the view's fallback chain (toHtml, then toPlainText) ends in a
// terminated text no longer than the HTML.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "uitext/html_text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const size_t length = std::strlen(text.data());

    looksLikeHtml(text.data());
    char* plain = toPlainText(text.data());
    check(plain != nullptr && std::strlen(plain) <= length && std::strchr(plain, '<') == nullptr);
    std::free(plain);

    std::vector<char> buffer(htmlBufferSize(length));
    std::memcpy(buffer.data(), text.data(), length + 1);
    check(toHtml(buffer.data(), buffer.size()));
    const size_t htmlLength = std::strlen(buffer.data());
    check(htmlLength < buffer.size());
    plain = toPlainText(buffer.data());
    check(plain != nullptr && std::strlen(plain) <= htmlLength);
    std::free(plain);

    std::vector<char> document(htmlBufferSize(length));
    const long charset = buildHtmlDocument(text.data(), document.data(), document.size(), size > 0 && (data[0] & 1));
    check(charset >= 0 && std::strlen(document.data()) < document.size());
    return 0;
}
