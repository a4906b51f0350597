/*
 * Checks the way from a feed's raw bytes to its items: decoding, mending of faulty XML, and
 * reading RSS, RDF and Atom. ParseFeed takes a whole body, while FeedStream takes it in pieces
 * through Add and gives its outcome from Finish, even after Add has returned false. Most tests
 * give small documents and compare the ParseOutcome. Its `ok` and `problem` are not opposites: a
 * feed can be read with a problem noted, so tests look at both.
 */
#include "feeds/read/FeedParser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "feeds/read/FeedDecoder.h"
#include "feeds/read/XmlMender.h"

namespace nd::feeds {
namespace {

// An empty charset means that HTTP named none. No address of the feed is passed here, so the test
// of relative links calls ParseFeed directly.
ParseOutcome Parse(const std::string& body, const std::string& charset = "", std::size_t keep = 20) {
  return ParseFeed(body, charset, keep);
}

// The same few fields must come out whichever format the feed uses, each document holding exactly
// one item.
TEST(FeedParser, EveryFormat) {
  struct Case {
    const char* name;
    std::string body;
    const char* feedTitle;
    const char* title;
    const char* link;
    const char* guid;
    // -1 stands for an item without a date.
    std::int64_t date;
    const char* content;
    TextKind kind;
  };
  // In the Atom 1.0 case the "self" link is passed over, and the published time, 5, is taken over
  // the updated one, 9. Its XHTML content is written out again as HTML: "<br/>" becomes "<br>",
  // the namespace goes, and "&amp;" stays escaped. In RSS 1.0 the guid comes from rdf:about, and
  // content:encoded is preferred to a description.
  const Case cases[] = {
      {"RSS 2.0",
       "<rss version=\"2.0\"><channel><title>Chan</title><item><title>T</title><link> http://x/1 </link>"
       "<guid>g</guid><pubDate>Thu, 01 Jan 1970 00:01:00 GMT</pubDate><description>&lt;b&gt;d&lt;/b&gt;</description>"
       "</item></channel></rss>",
       "Chan", "T", "http://x/1", "g", 60, "<b>d</b>", TextKind::Html},
      {"RSS 0.91 with HTML entities from its DTD",
       "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
       "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss version=\"0.91\"><channel><title>Old</title>"
       "<item><title>Caf&eacute;</title><link>http://x/2</link><description>a&nbsp;b</description></item></channel></rss>",
       "Old", "Caf\u00e9", "http://x/2", "", -1, "a\u00a0b", TextKind::Html},
      {"RSS 2.0 content:encoded over description",
       "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<channel><item><description>short</description><content:encoded><![CDATA[<p>long</p>]]></content:encoded>"
       "<dc:date>1970-01-01T00:02:00Z</dc:date></item></channel></rss>",
       "", "", "", "", 120, "<p>long</p>", TextKind::Html},
      {"RSS 1.0",
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel rdf:about=\"c\"><title>R</title></channel>"
       "<item rdf:about=\"http://x/3\"><title>T3</title><link>http://x/3</link><dc:date>1970-01-01T00:00:03Z</dc:date>"
       "</item></rdf:RDF>",
       "R", "T3", "http://x/3", "http://x/3", 3, "", TextKind::Html},
      {"RSS 0.90",
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://my.netscape.com/rdf/simple/0.9/\">"
       "<channel><title>N</title></channel><item><title>T4</title><link>http://x/4</link></item></rdf:RDF>",
       "N", "T4", "http://x/4", "", -1, "", TextKind::Html},
      {"Atom 1.0 xhtml",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title><entry><title type=\"text\">a &lt; b</title>"
       "<id>urn:1</id><link rel=\"self\" href=\"http://x/self\"/><link href=\"http://x/5\"/>"
       "<updated>1970-01-01T00:00:09Z</updated><published>1970-01-01T00:00:05Z</published>"
       "<content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><p>x &amp; y<br/>z</p></div></content></entry></feed>",
       "A", "a < b", "http://x/5", "urn:1", 5, "<div><p>x &amp; y<br>z</p></div>", TextKind::Html},
      {"Atom 1.0 text summary",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><summary>1 &lt; 2</summary></entry></feed>",
       "", "", "", "", -1, "1 < 2", TextKind::Plain},
      {"Atom 0.3",
       "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title>Z</title><entry><title>T6</title>"
       "<link rel=\"alternate\" type=\"text/html\" href=\"http://x/6\"/><id>i6</id><issued>1970-01-01T00:00:06Z</issued>"
       "<content type=\"text/html\" mode=\"escaped\">&lt;p&gt;c&lt;/p&gt;</content></entry></feed>",
       "Z", "T6", "http://x/6", "i6", 6, "<p>c</p>", TextKind::Html},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOutcome out = Parse(c.body);
    ASSERT_TRUE(out.ok) << out.problem;
    // The strict parse has to be enough for these documents, including the one whose "&eacute;" is
    // declared just in a DTD it refers to.
    EXPECT_FALSE(out.recovered);
    EXPECT_EQ(out.feed.title, c.feedTitle);
    // An ASSERT, because the item is read by index next.
    ASSERT_EQ(out.feed.items.size(), 1u);
    const FeedItem& item = out.feed.items[0];
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.link, c.link);
    EXPECT_EQ(item.guid, c.guid);
    EXPECT_EQ(item.date.value_or(-1), c.date);
    EXPECT_EQ(item.content, c.content);
    // For an item without content the kind is not compared, so the value in such a row has no
    // meaning.
    if (*c.content) {
      EXPECT_EQ(item.contentKind, c.kind);
    }
  }
}

// The base for a link is sought from the inside out: xml:base on the link, the entry or the feed,
// then the link of the channel or feed, then the address the feed was fetched from. An absolute
// link needs none of them.
TEST(FeedParser, RelativeLinksAsTheFormatsSay) {
  constexpr const char* kAtom = "<feed xmlns=\"http://www.w3.org/2005/Atom\"";
  struct Case {
    const char* name;
    std::string body;
    // Empty where the base must come from the document itself.
    const char* address;
    const char* link;
  };
  const Case cases[] = {
      {"xml:base on the entry", std::string(kAtom) + "><entry xml:base=\"http://example.com/test/\"><link href=\"test.html\"/></entry></feed>",
       "", "http://example.com/test/test.html"},
      {"nested bases combined", std::string(kAtom) + " xml:base=\"http://example.com/a/\"><entry xml:base=\"b/\">"
       "<link xml:base=\"../c/\" href=\"d.html\"/></entry></feed>", "", "http://example.com/a/c/d.html"},
      {"a relative base against the feed's address", std::string(kAtom) + " xml:base=\"/blog/\"><entry><link href=\"e1\"/></entry></feed>",
       "http://h.example/feeds/atom.xml", "http://h.example/blog/e1"},
      {"the feed's link after its entries", std::string(kAtom) + "><entry><link href=\"e\"/></entry><link rel=\"self\" href=\"/self\"/>"
       "<link href=\"http://s.example/home/\"/></feed>", "http://f.example/atom", "http://s.example/home/e"},
      {"RSS: the channel's link", "<rss><channel><link>http://site.example/blog/</link><item><link>post.html</link></item></channel></rss>",
       "http://feeds.example/rss.xml", "http://site.example/blog/post.html"},
      {"RSS: the feed's address", "<rss><channel><item><link>/p/1</link><title>t</title></item></channel></rss>",
       "http://feeds.example/x/rss.xml", "http://feeds.example/p/1"},
      {"RSS: xml:base over the channel's link", "<rss><channel><link>http://site.example/</link><item xml:base=\"http://other.example/dir/\">"
       "<link>x</link></item></channel></rss>", "", "http://other.example/dir/x"},
      {"RDF: the channel's link", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
       "<channel><link>http://r.example/news/</link></channel><item><link>../a</link><title>t</title></item></rdf:RDF>",
       "", "http://r.example/a"},
      {"absolute stays", std::string(kAtom) + " xml:base=\"http://b.example/\"><entry><link href=\"https://c.example/x\"/></entry></feed>",
       "", "https://c.example/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOutcome out = ParseFeed(c.body, "", 20, c.address);
    ASSERT_TRUE(out.ok) << out.problem;
    ASSERT_EQ(out.feed.items.size(), 1u);
    EXPECT_EQ(out.feed.items[0].link, c.link);
  }
}

// Covers titles and authors from Dublin Core, the ways an author is written, and Atom content that
// is encoded or not text.
TEST(FeedParser, WhatFeedsCarryBesidesTheCoreElements) {
  constexpr const char* kDc = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  struct Case {
    const char* name;
    std::string body;
    const char* title;
    const char* author;
    const char* content;
    TextKind kind;
  };
  // A core title wins over dc:title, the first of several dc:creator elements counts, and RSS's
  // own author comes before dc:creator. A name in parentheses is taken out only when an address
  // stands beside it, so "Jane (Desk)" stays whole. The feed's author fills in for an entry
  // without one, even if it comes after the entry. Base64 is decoded across a line break, a
  // picture is dropped, and text/plain is left as it stands even if it looks like base64.
  const Case cases[] = {
      {"RSS 2.0 with only dc:title", std::string("<rss") + kDc + "><channel><item><dc:title>Only DC</dc:title></item></channel></rss>",
       "Only DC", "", "", TextKind::Html},
      {"RSS 2.0: title over dc:title, either order", std::string("<rss") + kDc + "><channel><item><dc:title>dc</dc:title><title>core</title>"
       "<dc:creator> Jane Doe </dc:creator></item></channel></rss>", "core", "Jane Doe", "", TextKind::Html},
      {"RDF", std::string("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\"") + kDc +
       "><item rdf:about=\"u\"><dc:title>R</dc:title><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator></item></rdf:RDF>",
       "R", "Ann", "", TextKind::Html},
      {"RSS 2.0 author: address and name", "<rss><channel><item><title>A</title><author>jd@example.org (Jane Doe)</author>"
       "<dc:creator xmlns:dc=\"http://purl.org/dc/elements/1.1/\">Other</dc:creator></item></channel></rss>", "A", "Jane Doe", "", TextKind::Html},
      {"RSS 2.0 author: name and address", "<rss><channel><item><title>A</title><author>\"Jane Doe\" &lt;jd@example.org&gt;</author>"
       "</item></channel></rss>", "A", "Jane Doe", "", TextKind::Html},
      {"RSS 2.0 author: an address alone", "<rss><channel><item><title>A</title><author> jd@example.org </author>"
       "</item></channel></rss>", "A", "jd@example.org", "", TextKind::Html},
      {"RSS 2.0 author: parentheses without an address", "<rss><channel><item><title>A</title><author>Jane (Desk)</author>"
       "</item></channel></rss>", "A", "Jane (Desk)", "", TextKind::Html},
      {"Atom 1.0 author's name", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><author><name>Feed Wide</name></author><entry>"
       "<title>A</title><author><email>jd@example.org</email><name>Jane Doe</name><uri>http://x/</uri></author>"
       "<contributor><name>Helper</name></contributor></entry></feed>", "A", "Jane Doe", "", TextKind::Html},
      {"Atom 1.0 the feed's author for an entry that names none", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>A</title>"
       "</entry><author><name> Feed Wide </name></author></feed>", "A", "Feed Wide", "", TextKind::Html},
      {"Atom 1.0 a contributor is no author", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>A</title>"
       "<contributor><name>Helper</name></contributor><name>stray</name></entry></feed>", "A", "", "", TextKind::Html},
      {"Atom 0.3 base64 HTML", "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><entry><title>T</title>"
       "<content type=\"text/html\" mode=\"base64\">PHA+\naGk8L3A+</content></entry></feed>", "T", "", "<p>hi</p>", TextKind::Html},
      {"Atom 0.3 base64 title", "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><entry>"
       "<title mode=\"base64\">cGxhaW4gd29yZHM=</title></entry></feed>", "plain words", "", "", TextKind::Html},
      {"Atom 1.0 picture", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>Pic</title>"
       "<content type=\"image/png\">iVBORw0KGgo=</content></entry></feed>", "Pic", "", "", TextKind::Html},
      {"Atom 1.0 text in another media type", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>J</title>"
       "<content type=\"application/json\">cGxhaW4gd29yZHM=</content></entry></feed>", "J", "", "plain words", TextKind::Plain},
      {"Atom 1.0 text/plain is not base64", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>P</title>"
       "<content type=\"text/plain\">cGxhaW4=</content></entry></feed>", "P", "", "cGxhaW4=", TextKind::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOutcome out = Parse(c.body);
    ASSERT_TRUE(out.ok) << out.problem;
    ASSERT_EQ(out.feed.items.size(), 1u);
    const FeedItem& item = out.feed.items[0];
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.author, c.author);
    EXPECT_EQ(item.content, c.content);
    if (*c.content) {
      EXPECT_EQ(item.contentKind, c.kind);
    }
  }
}

// The order of precedence is byte-order mark, then the HTTP charset, then the XML declaration, and
// UTF-8 when none of these gives a usable name.
TEST(FeedParser, Encodings) {
  const std::string rss = "<rss><channel><item><title>X</title></item></channel></rss>";
  struct Case {
    std::string body;
    std::string charset;
    const char* title;
    const char* encoding;
  };
  // A declared ISO-8859-1 is read as windows-1252, which turns the bytes 0x93, 0x94 and 0x80 into
  // curly quotes and a euro sign instead of control characters. In the case with bad bytes, 0xFF,
  // the lone 0xC3 and the unfinished pair 0xE2 0x82 each become one U+FFFD.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>\xe9\x93\x94\x80</title></item></channel></rss>",
       "", "\u00e9\u201c\u201d\u20ac", "windows-1252"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><item><title>\x96</title></item></channel></rss>", "",
       "\u2013", "windows-1252"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>\xc3\xa9</title></item></channel></rss>",
       "utf-8", "\u00e9", "UTF-8"},  // the HTTP charset wins over the declaration
      {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>\xc3\xa9</title></item></channel></rss>",
       "iso-8859-1", "\u00e9", "UTF-8"},  // and the byte-order mark over both
      {"<rss><channel><item><title>bad \xff\xc3 bytes \xe2\x82</title></item></channel></rss>", "", "bad \ufffd\ufffd bytes \ufffd",
       "UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><rss><channel><item><title>\xed\xcf\xd3\xcb\xd7\xc1</title></item></channel></rss>",
       "", "\u041c\u043e\u0441\u043a\u0432\u0430", "koi8-r"},
      {"<?xml version=\"1.0\" encoding=\"no-such-thing\"?>" + rss, "", "X", "UTF-8"},
  };
  for (const Case& c : cases) {
    const ParseOutcome out = Parse(c.body, c.charset);
    ASSERT_TRUE(out.ok) << c.title << ": " << out.problem;
    // Replaced bytes and an unknown encoding name are dealt with in decoding, so they must not
    // push the document into the recovering parse.
    EXPECT_FALSE(out.recovered) << c.title << ": " << out.problem;
    ASSERT_EQ(out.feed.items.size(), 1u);
    EXPECT_EQ(out.feed.items[0].title, c.title);
    EXPECT_EQ(out.encoding, c.encoding);
  }
  // UTF-16 with its byte-order mark, in chunks that cut characters.
  std::string utf16 = "\xff\xfe";
  for (char c : std::string("<rss><channel><item><title>\x01</title></item></channel></rss>")) {
    // Each ASCII character is followed by a zero byte, low byte first. U+043C is written as 3C 04,
    // and its low byte equals "<" in ASCII, so a reader that went by single bytes would see a tag
    // there. The explicit length 2 copies exactly those two bytes.
    utf16 += c == '\x01' ? std::string("\x3c\x04", 2) : std::string(1, c) + '\0';
  }
  const ParseOutcome wide = Parse(utf16);
  ASSERT_TRUE(wide.ok) << wide.problem;
  EXPECT_EQ(wide.feed.items[0].title, "\u043c");
}

// A decoder has to hold back what it cannot judge yet: the start, until the declaration names an
// encoding, and later the first bytes of an unfinished character.
TEST(FeedParser, DecoderMayBeFedByteByByte) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 \xe9</a>";
  FeedDecoder decoder("");
  std::string out;
  // Decode appends to the string it is given, so the pieces add up in `out`.
  for (char c : text) decoder.Decode(std::string(1, c), out);
  // Finish hands over what is still held back; without it the end of the text could be missing.
  decoder.Finish(out);
  // Checks the decoded characters and leaves open how the declaration comes out.
  EXPECT_NE(out.find("\u20ac \u00e9"), std::string::npos) << out;
  FeedDecoder utf8("");
  std::string same;
  // One character of three bytes and one of four, so each arrives in several calls and must come
  // out whole.
  const std::string euro = "<a>\u20ac\U0001F600</a>";
  for (char c : euro) utf8.Decode(std::string(1, c), same);
  utf8.Finish(same);
  EXPECT_EQ(same, euro);
}

// Documents that ask for files, huge expansions or endless depth must neither be obeyed nor
// exhaust memory, and the problem must say what was met. Some still count as read, with the
// offending reference left out.
TEST(FeedParser, HostileDocuments) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    const char* problem;  // a part of it
  };
  // With rss, channel, item and description around them, the 100 open elements reach a depth of
  // 104, past the limit of 64.
  std::string deep = "<rss><channel><item><description>";
  for (int i = 0; i < 100; ++i) deep += "<b>";
  deep += "x</description></item></channel></rss>";
  // Each entity refers ten times to the one before, so a9 stands for a billion copies of "lol",
  // about 3 GB if it were expanded. The parser treats the reference as undefined instead.
  std::string laughs = "<!DOCTYPE rss [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
  }
  laughs += "]><rss><channel><item><title>&a9;</title></item></channel></rss>";
  // `ok` is true where the rest of the feed can be used without the entity or the DTD. Limits on
  // depth and on text length fail the whole feed: ten characters more than kMaxText are enough.
  const Case cases[] = {
      {"external entity", "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><rss><channel><item><title>&x;</title></item></channel></rss>",
       true, "Entity 'x' not defined"},
      {"external DTD", "<!DOCTYPE rss SYSTEM \"file:///etc/passwd\"><rss><channel><item><title>t</title></item></channel></rss>",
       true, ""},
      {"entity expansion", laughs, true, "not defined"},
      {"parameter entity", "<!DOCTYPE rss [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><rss/>", true, ""},
      {"deep nesting", deep, false, "nested deeper than 64"},
      {"huge text", "<rss><channel><item><title>" + std::string(kMaxText + 10, 'x') + "</title></item></channel></rss>", false,
       "longer than 1024 KB"},
      {"not a feed", "<html><body>hi</body></html>", false, "not a feed (its root element is <html>)"},
      {"not XML", "just text", false, "unparseable"},
      {"empty", "", false, "empty answer"},
      {"cut off", "<rss><channel><title>C</title><item><title>first</title></item><item><title>sec", false, "cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOutcome out = Parse(c.body);
    EXPECT_EQ(out.ok, c.ok) << out.problem;
    // An empty string is found in any text, so for the rows with an empty problem this line holds
    // whatever was reported.
    EXPECT_NE(out.problem.find(c.problem), std::string::npos) << out.problem;
    for (const auto& item : out.feed.items) {
      // /etc/passwd customarily begins with "root:", so finding it would mean that an entity had
      // pulled the file in.
      EXPECT_EQ(item.title.find("root:"), std::string::npos);
      // The longest genuine title here is a few characters, so the bound catches any expanded
      // entity.
      EXPECT_LT(item.title.size(), 100u);
    }
  }
}

// Each case is a feed with faults and the same feed mended by hand: read whole or a byte at a time,
// the first gives the stories of the second.
TEST(FeedParser, AMalformedFeedGivesTheStoriesOfItsMendedCopy) {
  // Both copies get the same well-formed frame, so a difference in the outcome comes from the
  // item.
  auto rss = [](std::string item) { return "<rss><channel><title>C &amp; D</title><item>" + item + "</item></channel></rss>"; };
  struct Case {
    const char* name;
    std::string broken;
    std::string mended;
  };
  // Writes numbered attributes, with `to` left out: many(1, 3) gives a1="1" a2="2".
  auto many = [](int from, int to) {
    std::string out;
    for (int k = from; k < to; ++k) out += " a" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
    return out;
  };
  const Case cases[] = {
      {"bare ampersands, and the references after them",
       rss("<title>AT&T buys Q&amp;A site</title><description>&lt;p&gt;Prices rose 5 &amp;lt; 6 &amp;amp; more.&lt;/p&gt; Fish & chips"
           "</description>"),
       rss("<title>AT&amp;T buys Q&amp;A site</title><description>&lt;p&gt;Prices rose 5 &amp;lt; 6 &amp;amp; more.&lt;/p&gt; Fish "
           "&amp; chips</description>")},
      {"in an attribute", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title><link href=\"http://x/?a=1&b=2\"/></entry></feed>",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title><link href=\"http://x/?a=1&amp;b=2\"/></entry></feed>"},
      {"what only looks like a reference", rss("<title>a &; b &#; c &# d &#xZZ; e &copy f &</title>"),
       rss("<title>a &amp;; b &amp;#; c &amp;# d &amp;#xZZ; e &amp;copy f &amp;</title>")},
      {"HTML's names without its DTD", rss("<title>Caf&eacute; &mdash; &nbsp;&Eacute;</title>"),
       rss("<title>Caf&#233; &#8212; &#160;&#201;</title>")},
      {"a bare less-than", rss("<title>1 < 2 <= 3 <3 <</title>"), rss("<title>1 &lt; 2 &lt;= 3 &lt;3 &lt;</title>")},
      {"characters XML forbids", rss("<title>a\x0b\x01" "b &#27;[31m &#x0;c\xef\xbf\xbe</title>"), rss("<title>ab [31m c\xef\xbf\xbd</title>")},
      {"an element left open, an end tag that closes nothing",
       rss("<title>A <b>bold</title><description>x</i> &amp; y<br>z</description>"),
       rss("<title>A <b>bold</b></title><description>x &amp; y<br>z</br></description>")},
      {"HTML as it stands: values without quotes",
       rss("<description>see <a href=http://x/?a=1&b=2 title = \"t\" rel=x\"y>this</a> <img src=p.png/> now</description>"),
       rss("<description>see <a href=\"http://x/?a=1&amp;b=2\" title = \"t\" rel=\"x&quot;y\">this</a> <img src=\"p.png/\"> now"
           "</img></description>")},
      {"a fault only the recovering parse reads past", rss("<title a=\"1\" a=\"2\">T &amp; U</title><description>x &lt;b&gt; y</description>"),
       rss("<title a=\"1\">T &amp; U</title><description>x &lt;b&gt; y</description>")},
      {"comments, CDATA and instructions are left alone",
       rss("<!-- a & b < c --><?pi & < ?><title><![CDATA[x & y < z]]> & w</title>"),
       rss("<!-- a & b < c --><?pi & < ?><title><![CDATA[x & y < z]]> &amp; w</title>")},
      {"a document's own instruction of the name CDATA is set aside under",
       rss("<title><?newsdawn-cdata 0?><![CDATA[a]]><?newsdawn-cdata 0?><?newsdawn-cdata 1?>b</title><description><![CDATA[c]]>"
           "</description>"), rss("<title>ab</title><description>c</description>")},
      {"and one of this run's name",
       rss("<title><?" + std::string(CDataTarget()) + " 0?><![CDATA[a]]>b</title>"), rss("<title>ab</title>")},
      {"a start tag's attributes past the first 64",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title><link href=\"http://x/\"" + many(1, 70) +
           "/><link" + many(1, 64) + " rel=\"alternate\" href=\"http://y/\"/></entry></feed>",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title><link href=\"http://x/\"" + many(1, 64) +
           "/><link" + many(1, 64) + "/></entry></feed>"},
  };
  // Compares what a reader would see and leaves out `recovered`, `mended` and `problem`, which may
  // differ between the two copies. A failed ASSERT in here leaves the lambda, not the test.
  auto same = [](const ParseOutcome& a, const ParseOutcome& b) {
    EXPECT_EQ(a.feed.title, b.feed.title);
    ASSERT_EQ(a.feed.items.size(), b.feed.items.size());
    for (std::size_t i = 0; i < a.feed.items.size(); ++i) {
      EXPECT_EQ(a.feed.items[i].title, b.feed.items[i].title);
      EXPECT_EQ(a.feed.items[i].link, b.feed.items[i].link);
      EXPECT_EQ(a.feed.items[i].content, b.feed.items[i].content);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOutcome mended = Parse(c.mended);
    // The hand-mended copy must pass without any help, or agreement with it would prove nothing.
    ASSERT_TRUE(mended.ok && !mended.recovered && mended.mended == 0) << mended.problem;
    const ParseOutcome whole = Parse(c.broken);
    // `recovered` is not checked, since a repeated attribute is a fault that mending leaves to the
    // recovering parse.
    ASSERT_TRUE(whole.ok) << whole.problem;
    same(whole, mended);
    FeedStream stream("", 20);
    // Single bytes put a piece's border inside each tag, reference and CDATA mark, so the mender
    // must carry its state from one call to the next. Add must stay true, because a fault that can
    // be mended is no reason to stop.
    for (char ch : c.broken) ASSERT_TRUE(stream.Add(std::string_view(&ch, 1)));
    same(stream.Finish(), mended);
  }
}

// No document can make the mender's marks its own: an instruction or a comment inside the document
// type, and the marks' old fixed name in a headline, are text like any other.
TEST(FeedParser, ADocumentTypesCommentsAndInstructionsTakeNoStorysText) {
  struct Case {
    const char* name;
    std::string feed;
    std::vector<std::pair<std::string, std::string>> items;  // title, content
  };
  // The apostrophe in "don't" must not open a quoted value, and "]>" within an instruction or a
  // comment must not end the document type. In the headline the instruction disappears but the
  // blanks on both sides stay, hence the two in "It's  1]".
  const Case cases[] = {
      {"an instruction of the marks' name in the document type",
       "<!DOCTYPE rss [ <?newsdawn-cdata 0?> ]><rss><channel><item><title><![CDATA[First]]></title>"
       "<description><![CDATA[<p>one</p>]]></description></item></channel></rss>",
       {{"First", "<p>one</p>"}}},
      {"a quote in a comment of the document type, a mark in a headline",
       "<!DOCTYPE rss [ <!-- don't --> ]><rss><channel><item><title>It's <?newsdawn-cdata 0?> 1]</title></item>"
       "<item><title><![CDATA[Second story]]></title><description><![CDATA[two]]></description></item></channel></rss>",
       {{"It's  1]", ""}, {"Second story", "two"}}},
      {"brackets in an instruction and a comment of the document type",
       "<!DOCTYPE rss [ <?pi ]> ?> <!-- ]> --> ]><rss><channel><item><title>T</title></item></channel></rss>", {{"T", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedStream stream("", 20);
    for (char ch : c.feed) ASSERT_TRUE(stream.Add(std::string_view(&ch, 1)));
    // The whole document and the stream fed byte by byte must pass the same checks.
    for (const ParseOutcome& out : {Parse(c.feed), stream.Finish()}) {
      ASSERT_TRUE(out.ok) << out.problem;
      // The documents are well-formed, so falling back to the recovering parse would mean that the
      // mender had damaged them.
      EXPECT_FALSE(out.recovered) << out.problem;
      ASSERT_EQ(out.feed.items.size(), c.items.size());
      for (std::size_t i = 0; i < c.items.size(); ++i) {
        EXPECT_EQ(out.feed.items[i].title, c.items[i].first);
        EXPECT_EQ(out.feed.items[i].content, c.items[i].second);
      }
    }
    // And a parser of its own calls the document well-formed too, where there is one.
    if (access("/usr/bin/xmllint", X_OK) != 0) continue;
    // A writable array, because mkstemp puts the real name over the X's.
    char path[] = "/tmp/newsdawn-feed-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The file is written in full and closed before the command below reads it.
    ASSERT_EQ(write(fd, c.feed.data(), c.feed.size()), static_cast<ssize_t>(c.feed.size()));
    close(fd);
    // The exit status is the whole answer: --noout suppresses the document, --nonet keeps the tool
    // off the network, and its messages are thrown away.
    const int status = std::system(("/usr/bin/xmllint --noout --nonet " + std::string(path) + " 2>/dev/null").c_str());
    unlink(path);
    EXPECT_EQ(status, 0);
  }
}

// What decides is whether the root element was closed. Anything after it is tolerated, and
// anything short of it fails the feed, even when complete items were read before the cut.
TEST(FeedParser, AFeedCutOffIsAFailedFeedHoweverMuchOfItCouldBeRead) {
  const std::string whole =
      "<?xml version=\"1.0\"?>\n<rss><channel><title>C</title><item><title>first</title><description><![CDATA[<p>one</p>]]>"
      "</description></item>\n<item><title>second</title></item></channel></rss>";
  // The last variant ends in stray markup and text after the root, which no strict parser accepts,
  // and still gives both items.
  for (const std::string& complete : {whole, whole + "\n<!-- generated in 0.2 s -->\n<?done?>\n", whole + "  ",
                                      whole + "\n<b>Warning</b>: mysql_close() in feed.php"}) {
    const ParseOutcome out = Parse(complete);
    ASSERT_TRUE(out.ok) << out.problem;
    EXPECT_EQ(out.feed.items.size(), 2u);
  }
  // The cuts fall in a start tag, in text, in CDATA, between end tags and within the last one.
  // Since rfind takes the last match, "<item" cuts at the second item.
  for (const char* cut : {"<item", "<title>sec", "<ti", "<![CDATA[<p>o", "</channel>", "</channel></rs", "</channel></rss"}) {
    SCOPED_TRACE(cut);
    // The position just past the match: for "</channel></rss" that leaves out nothing but the
    // final ">".
    const std::size_t at = whole.rfind(cut) + std::string_view(cut).size();
    const ParseOutcome out = Parse(whole.substr(0, at));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.problem, "cut off: it ends before its closing </rss>");
  }
  const ParseOutcome rdf = Parse("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
                                 "<item><title>t</title></item>");
  // The message names the root as the document writes it, prefix included.
  EXPECT_EQ(rdf.problem, "cut off: it ends before its closing </rdf:RDF>");
}

TEST(FeedParser, ALargeMalformedFeedIsReadAgainFromItsSpool) {
  // Over a megabyte, so that the bytes kept for the recovering parse are in a temporary file.
  std::string body = "<rss><channel><title>Big</title>";
  // 3000 items with 500 characters of description each come to more than 1.5 million bytes, well
  // over the 1048576 checked below.
  for (int i = 0; i < 3000; ++i) {
    body += "<item><title>Story " + std::to_string(i) + "</title><description>" + std::string(500, 'w') +
            "</description></item>";
  }
  body += "<item><title a=\"1\" a=\"2\">Fish</title></item></channel></rss>";  // no mending makes it well-formed
  // Guards the test's premise: a smaller body would still parse, but would no longer reach the
  // temporary file.
  ASSERT_GT(body.size(), 1024u * 1024);
  FeedStream stream("", 3);
  // The last piece may be shorter, as substr stops at the end of the body.
  for (std::size_t at = 0; at < body.size(); at += 1000) ASSERT_TRUE(stream.Add(std::string_view(body).substr(at, 1000)));
  const ParseOutcome out = stream.Finish();
  ASSERT_TRUE(out.ok) << out.problem;
  // The repeated attribute comes in the very last item, so the whole feed has been taken in before
  // the strict parse fails and the kept bytes are read again.
  EXPECT_TRUE(out.recovered);
  EXPECT_NE(out.problem.find("line 1"), std::string::npos) << out.problem;
  // The second reading must honour the limit of three as well and must not add its items to those
  // of the first. None has a date, and the feed's first item comes first.
  ASSERT_EQ(out.feed.items.size(), 3u);
  EXPECT_EQ(out.feed.items[0].title, "Story 0");
}

TEST(FeedParser, AStreamStopsAsSoonAsItIsNoFeed) {
  FeedStream stream("", 20);
  // The root element settles the matter, so Add returns false and a caller can stop fetching.
  // Finish may still be called and gives the reason.
  EXPECT_FALSE(stream.Add("<html><body>" + std::string(100000, 'x')));
  EXPECT_EQ(stream.Finish().problem, "not a feed (its root element is <html>)");
}

TEST(FeedParser, KeepsOnlyTheNewestOfALargeFeed) {
  std::string body = "<rss><channel>";
  for (int i = 0; i < 5000; ++i) {
    // The days run from 1 to 28 and start over, so the newest items, of 28 February, are those
    // whose number leaves 27 when divided by 28: 27, 55, 83 and so on. There are 178 of them for
    // five places, spread over the whole feed, so keeping just the first or last five items would
    // fail.
    body += "<item><title>t</title><guid>" + std::to_string(i) + "</guid><pubDate>" + std::to_string(1 + i % 28) +
            " Feb 2026 00:00 GMT</pubDate></item>";
  }
  body += "</channel></rss>";
  const ParseOutcome out = Parse(body, "", 5);
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(out.feed.items.size(), 5u);
  // All five must be from the newest day.
  for (const auto& item : out.feed.items) EXPECT_EQ(std::stoi(item.guid) % 28, 27);
  EXPECT_EQ(out.feed.items[0].guid, "27");  // the first of equal dates, in feed order
}

}  // namespace
}  // namespace nd::feeds
