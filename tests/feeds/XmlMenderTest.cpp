#include "feeds/read/XmlMender.h"

#include <gtest/gtest.h>

#include <string>

namespace nd::feeds {
namespace {

// The mended text of `text`, given whole or a byte at a time.
std::string Mended(std::string_view text, bool byteByByte, XmlMender* used = nullptr) {
  XmlMender local;
  XmlMender& mender = used ? *used : local;
  std::string out;
  if (!byteByByte) return std::string(mender.Mend(text, true));
  std::string pending;
  for (std::size_t i = 0; i < text.size(); ++i) {
    pending += text[i];
    const bool last = i + 1 == text.size();
    out += mender.Mend(pending, last);
    pending.erase(0, mender.Consumed());
  }
  return out;
}

std::string Attributes(int from, int to, const std::string& value = "v") {
  std::string out;
  for (int k = from; k < to; ++k) out += " a" + std::to_string(k) + "=\"" + value + "\"";
  return out;
}

TEST(XmlMender, AStartTagKeepsItsFirstAttributesOnly) {
  const int keep = static_cast<int>(kMaxAttributes);
  struct Case {
    const char* name;
    std::string text;
    std::string mended;
  };
  const Case cases[] = {
      {"no more than kept", "<a" + Attributes(0, keep) + " >x</a>", "<a" + Attributes(0, keep) + " >x</a>"},
      {"more", "<a" + Attributes(0, keep + 40) + ">x</a>", "<a" + Attributes(0, keep) + " >x</a>"},
      {"an empty element", "<r><a" + Attributes(0, keep + 3) + " /></r>", "<r><a" + Attributes(0, keep) + " /></r>"},
      {"quoted '>' and quotes of the other kind among the dropped", "<a" + Attributes(0, keep) + " b='x>\"y' c=\"'>\">t</a>",
       "<a" + Attributes(0, keep) + " >t</a>"},
      {"a quote right before the tag's end", "<r><a" + Attributes(0, keep) + " b='>'>t</a></r>", "<r><a" + Attributes(0, keep) + " >t</a></r>"},
      {"values without quotes", "<a" + Attributes(0, keep - 1) + " b=1 c=2 d=3>t</a>", "<a" + Attributes(0, keep - 1) + " b=\"1\" >t</a>"},
      {"end tags and declarations are not start tags", "<!DOCTYPE a><a><b" + Attributes(0, 2) + "/></a>",
       "<!DOCTYPE a><a><b" + Attributes(0, 2) + "/></a>"},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", a byte at a time" : ""));
      EXPECT_EQ(Mended(c.text, byteByByte), c.mended);
    }
  }
}

TEST(XmlMender, ElementsNestedPastWhatIsFollowedAreCountedToTheRootsEnd) {
  for (bool byteByByte : {false, true}) {
    std::string deep = "<rss>";
    for (std::size_t k = 0; k < kMaxOpen + 50; ++k) deep += "<a>";
    for (std::size_t k = 0; k < kMaxOpen + 50; ++k) deep += "</b>";
    XmlMender mender;
    Mended(deep, byteByByte, &mender);
    EXPECT_FALSE(mender.RootClosed());
    XmlMender closed;
    Mended(deep + "</rss>", byteByByte, &closed);
    EXPECT_TRUE(closed.RootClosed());
  }
  // Within what is followed, an end tag still closes what was left open inside its element, however
  // deep that element is, and one that closes nothing is dropped.
  EXPECT_EQ(Mended("<r><a><b><c>x</a></r>", false), "<r><a><b><c>x</c></b></a></r>");
  std::string starts, ends;
  for (int k = 0; k < 40; ++k) starts += "<e" + std::to_string(k) + ">";
  for (int k = 37; k >= 0; --k) ends += "</e" + std::to_string(k) + ">";
  for (bool byteByByte : {false, true}) {
    EXPECT_EQ(Mended("<r>" + starts + "x</zz></e37>" + ends.substr(ends.find('>') + 1) + "</r>", byteByByte),
              "<r>" + starts + "x</e39></e38>" + ends + "</r>");
  }
  EXPECT_EQ(Mended("<r><a>x</b></a></r>", true), "<r><a>x</a></r>");
}

TEST(XmlMender, TheDocumentTypesCommentsAndInstructionsAreReadToTheirEnds) {
  const std::string mark = "<?" + std::string(CDataTarget()) + " 0?>";
  for (const std::string subset : {"<!-- don't [ ] > -->", "<?pi \"it's\" ] > ?>", "<!ENTITY e \"'\">"}) {
    const std::string text = "<!DOCTYPE rss [ " + subset + " ]><rss><![CDATA[a & b]]></rss>";
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(subset + (byteByByte ? ", a byte at a time" : ""));
      XmlMender mender;
      EXPECT_EQ(Mended(text, byteByByte, &mender), "<!DOCTYPE rss [ " + subset + " ]><rss>" + mark + "</rss>");
      std::string cdata;
      ASSERT_TRUE(mender.TakeCData("0", cdata));
      EXPECT_EQ(cdata, "a & b");
      EXPECT_TRUE(mender.RootClosed());
    }
  }
}

TEST(XmlMender, TheMarksTargetCannotBeForetold) {
  const std::string_view target = CDataTarget();
  ASSERT_EQ(target.size(), std::string_view("newsdawn-cdata-").size() + 16);
  EXPECT_TRUE(target.starts_with("newsdawn-cdata-"));
  EXPECT_EQ(target.find_first_not_of("0123456789abcdef", 15), std::string_view::npos);
  EXPECT_EQ(target, CDataTarget());  // the same for the whole run
}

}  // namespace
}  // namespace nd::feeds
