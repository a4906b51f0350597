#include "feeds/text/HtmlText.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

// Paragraphs joined for comparison: "|" between two, pre ones marked with "pre:", headings with
// "head:", a table's rows with "row:".
std::string Shape(const std::vector<Paragraph>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) {
    if (!out.empty()) out += "|";
    out += std::string(p.pre ? "pre:" : "") + (p.heading ? "head:" : "") + (p.row ? "row:" : "") + p.text;
  }
  return out;
}

TEST(HtmlText, StructureBecomesParagraphsAndLines) {
  struct Case {
    const char* html;
    const char* shape;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"<p>one</p><p>two</p>", "one|two"},
      {"  lots   of\n\tblanks  ", "lots of blanks"},
      {"<div>a<div>b</div>c</div>", "a|b|c"},
      {"line<br>next<br/>last", "line\nnext\nlast"},
      {"para<br><br>another", "para|another"},
      {"<ul><li>one</li><li>two</li></ul>", "- one|- two"},
      {"<ol><li>one<li>two</ol><ul><li>x</ul>", "1. one|2. two|- x"},
      {"<pre>  a\n\tb</pre>after", "pre:  a\n\tb|after"},
      {"x<script>alert('<p>')</script>y<style>p { }</style>z", "xyz"},
      {"<SCRIPT>bad()</SCRIPT>ok", "ok"},
      {"a<!-- <p>hidden</p> -->b", "ab"},
      {"<h1>Title</h1>Body", "head:Title|Body"},
      {"<h3>A <b>bold</b> one</h3><p>x</p>", "head:A bold one|x"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "row:a\tb|row:c"},
      // Blanks in a cell are one, empty rows and trailing empty cells go, a caption comes first.
      {"<table><caption>Rents</caption><tr><th> Year </th><th>Rent\n per <br>month</th></tr>"
       "<tr><td></td><td></td></tr><tr><td>2025</td><td><p>1,200</p></td><td></td></tr></table>after",
       "Rents|row:Year\tRent per month|row:2025\t1,200|after"},
      // A table inside a cell is that cell's text; an unclosed table still gives its rows.
      {"<table><tr><td>a<table><tr><td>in</td><td>ner</td></tr></table></td><td>b</td></tr></table>",
       "row:a in ner\tb"},
      {"x<table><tr><td>open", "x|row:open"},
      {"<td>stray</td> cell", "stray cell"},
      {"a<tr><td>b</td></tr>c<tbody>d", "a|b|c|d"},  // rows without their table part paragraphs as before
      {"<a href=\"x\">link</a> text", "link text"},
      {"<img src=\"x\" alt=\"y\">", ""},
      {"a < b and c > d", "a < b and c > d"},
      {"<p title='a>b'>quoted</p>", "quoted"},
      {"unclosed <b", "unclosed"},
      {"<!DOCTYPE html><html><head><title>T</title></head><body>B</body></html>", "B"},
      {"<xhtml:p>namespaced</xhtml:p>", "namespaced"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shape(HtmlToParagraphs(c.html)), c.shape) << c.html;
}

TEST(HtmlText, EveryReferenceDecodedOnce) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"Fish &amp; chips", "Fish & chips"},
      {"&amp;amp;", "&amp;"},  // once, not twice
      {"&lt;b&gt;not bold&lt;/b&gt; <i>x</i>", "<b>not bold</b> x"},
      {"&eacute;&Eacute;&nbsp;&mdash;&hellip;&euro;&apos;", "\u00e9\u00c9\u00a0\u2014\u2026\u20ac'"},
      {"&#233;&#xE9;&#XE9;", "\u00e9\u00e9\u00e9"},
      {"&#150;&#128;", "\u2013\u20ac"},  // numeric references to windows-1252 bytes
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\ufffd\ufffd\ufffd\ufffd"},
      {"AT&T &unknown; & &#; &#x;", "AT&T &unknown; & &#; &#x;"},
      {"&amp &lt &copy", "& < &copy"},  // only the old bare names without ';'
  };
  for (const Case& c : cases) EXPECT_EQ(Shape(HtmlToParagraphs(c.html)), c.text) << c.html;
}

TEST(HtmlText, MarkupEscapedTwiceIsUndone) {
  EXPECT_EQ(Shape(HtmlToParagraphs("&lt;p&gt;One &amp;amp; two&lt;/p&gt;&lt;p&gt;Three&lt;/p&gt;")), "One & two|Three");
  // A real tag means the text is HTML already; its escaped markup is text.
  EXPECT_EQ(Shape(HtmlToParagraphs("<p>Write &lt;p&gt; for a paragraph</p>")), "Write <p> for a paragraph");
  EXPECT_EQ(Shape(HtmlToParagraphs("1 &lt; 2")), "1 < 2");
  // An escaped tag needs its "&gt;" after it, not before.
  EXPECT_EQ(Shape(HtmlToParagraphs("a &gt; b &lt;c")), "a > b <c");
  EXPECT_EQ(Shape(HtmlToParagraphs("a &gt; b &lt;i&gt;c&lt;/i&gt;")), "a > b c");
  EXPECT_EQ(Shape(HtmlToParagraphs("&lt;&gt; &lt;1&gt;")), "<> <1>");
}

TEST(HtmlText, PlainTextKeptAsIs) {
  EXPECT_EQ(Shape(PlainToParagraphs("<b> is text &amp; stays\nsecond line\n\n \nnew paragraph\n")),
            "<b> is text &amp; stays\nsecond line|new paragraph");
  EXPECT_EQ(PlainToLine("a\n  b\tc"), "a b c");
  EXPECT_EQ(HtmlToLine("<p>A</p><p>B &amp; <em>C</em></p>"), "A B & C");
}

}  // namespace
}  // namespace nd::feeds
