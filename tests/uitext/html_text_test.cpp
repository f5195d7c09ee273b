#include "uitext/html_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kStyle = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

std::string html(const std::string& text) {
    std::vector<char> buffer(htmlBufferSize(text.size()));
    text.copy(buffer.data(), text.size());
    buffer[text.size()] = 0;
    EXPECT_TRUE(toHtml(buffer.data(), buffer.size()));
    return buffer.data();
}

std::string plain(const std::string& text) {
    char* converted = toPlainText(text.c_str());
    std::string result = converted;
    std::free(converted);
    EXPECT_LE(result.size(), text.size());
    return result;
}

}  // namespace

TEST(HtmlText, LooksLikeHtml) {
    struct Case {
        const char* text;
        bool html;
    } cases[] = {
        {"<b>bold</b>", true},
        {"</html>", true},
        {"x</>", true},                      // ">" at offset 2
        {"</abcdefghijklmnopq>", true},      // ">" at offset 19
        {"</abcdefghijklmnopqr>", false},    // offset 20 is too far
        {"<br>", false},
        {"a < b > c", false},
        {"</", false},
        {"</ never closed", false},
        {"</abcdefghijklmnopqr> </i>", true},  // a later "</" decides
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeHtml(c.text), c.html) << c.text;
}

TEST(HtmlText, ToHtml) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\r\n\r\ntwo", "one<br>two"},
        {"one\r\n\r\n\r\n\r\ntwo", "one<br><br><br>two"},
        {"a   b", "a &nbsp;&nbsp;b"},
        {" lead", " lead"},
        {"x\n\ny", "x\n\ny"},           // only CR LF pairs count
        {"<b> & </b>", "<b> & </b>"},   // markup is not escaped
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(html(c.text), kStyle + c.expected) << c.text;
    // The stated buffer holds the worst case: every blank but the first expands.
    const std::string blanks(1000, ' ');
    EXPECT_EQ(html(blanks).size(), kStyle.size() + 1 + 999 * 6);
    char tiny[16] = "a  b";
    EXPECT_FALSE(toHtml(tiny, sizeof tiny));
    EXPECT_LT(std::string(tiny).size(), sizeof tiny);
}

TEST(HtmlText, ToPlainText) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        // Markup mode: line breaks fold into blanks, tags and entities go.
        {"<p>one\r\ntwo</p>three", "one two\r\n\r\nthree"},
        {"a<BR>b</B>", "a\r\nb"},
        {"x &nbsp; y</b>", "x y"},
        {"x &amp y and no semicolon for a long while</b>", "x &amp y and no semicolon for a long while"},
        {"<style>p{color:red}</style>shown</b>", "shown"},
        {"<STYLE>never closed</b>", ""},
        {"  two  blanks  </b>", " two blanks "},
        {"<b>unclosed tag", "unclosed tag"},
        {"text <unfinished", "text "},
        {"<b></b>", ""},
        // Plain mode: line breaks and entities stay, blanks still fold.
        {"one\r\ntwo  three &amp;", "one\r\ntwo three &amp;"},
        {"a<br>b", "a\r\nb"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plain(c.text), c.expected) << c.text;
}

// Block elements keep the text's structure in the fallback: each ends a
// line, list items get a bullet, table cells a tab, and a line starts with
// its text whatever blanks the source had around the tags.
TEST(HtmlText, PlainTextKeepsBlocks) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"<ul><li>Fast</li><li>Small</li></ul>", "- Fast\r\n- Small\r\n"},
        {"<UL>\r\n  <LI>Fast\r\n  <LI class=x>Small\r\n</UL>after", "- Fast\r\n- Small\r\nafter"},
        {"<ol><li>one<ul><li>inner</li></ul></li><li>two</li></ol>", "- one\r\n- inner\r\n- two\r\n"},
        {"<h1>Title</h1>text<div>block</div><h6 id=a>end</h6>", "Title\r\ntext\r\nblock\r\nend\r\n"},
        {"<table>\r\n<tr><th>Name</th> <th>Size</th></tr>\r\n"
         "<tr><td>setup.exe</td><td>2 MB</td></tr>\r\n</table>done</b>",
         "Name\tSize\r\nsetup.exe\t2 MB\r\ndone"},
        {"a<div></div><div></div>b</b>", "a\r\nb"},      // empty blocks add no empty lines
        {"one<p>two</p>three</b>", "one\r\ntwo\r\n\r\nthree"},
        {"x<br/>y<br />z<br>", "x\r\ny\r\nz\r\n"},
        {"<divx>a</divx>b<pre>c</pre></b>", "abc"},       // names must match whole
        {"<li>unclosed <li", "- unclosed "},           // a name cut by the end is no tag
        // Plain mode keeps its line breaks and does not double them.
        {"intro\r\n<li>one<li>two", "intro\r\n- one\r\n- two"},
    };
    for (const Case& c : cases) EXPECT_EQ(plain(c.text), c.expected) << c.text;
}

// The fallback of the view: plain text goes through toHtml first, and the
// style line makes the result markup.
TEST(HtmlText, PlainTextRoundTripOfTheFallback) {
    std::string converted = html("Words on\r\none line\r\n\r\nNext   paragraph");
    EXPECT_EQ(plain(converted), "Words on one line\r\nNext paragraph");
    converted = html("<ul><li>Press <b>Install</b> button</li><br><br>");
    EXPECT_EQ(plain(converted), "- Press Install button\r\n\r\n\r\n");
}

TEST(HtmlText, BuildHtmlDocument) {
    const std::string head = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
    struct Case {
        std::string text;
        bool utf8;
        std::string expected;
    } cases[] = {
        {"<b>x</b>", false, "<html><b>x</b></html>"},
        {"<b>x</b>", true, "<html>" + head + "<b>x</b></html>"},
        {"  <HTML><b>x</b></html>", false, "<html><b>x</b></html>"},
        {"a  b", false, kStyle + "<html>a &nbsp;b</html>"},
        {"a  b", true, kStyle + "<html>" + head + "a &nbsp;b</html>"},
    };
    for (const Case& c : cases) {
        std::vector<char> block(htmlBufferSize(c.text.size()));
        const long charset = buildHtmlDocument(c.text.c_str(), block.data(), block.size(), c.utf8);
        EXPECT_EQ(std::string(block.data()), c.expected) << c.text;
        if (c.utf8)
            EXPECT_EQ(std::string(block.data() + charset, 5), "utf-8") << c.text;
        else
            EXPECT_EQ(charset, 0);
    }
    std::vector<char> small(8);
    EXPECT_EQ(buildHtmlDocument("<b>x</b>", small.data(), small.size(), false), -1);
}
