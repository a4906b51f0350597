#include "feeds/text/Teaser.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

std::string Shape(const std::vector<Paragraph>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) out += (out.empty() ? "" : "|") + p.text;
  return out;
}

TEST(Teaser, ASummaryLosesTheTeaserItEndsIn) {
  struct Case {
    const char* html;
    const char* left;
  };
  const Case cases[] = {
      // The teasers feeds end in, and what is left: cut in mid-sentence, it says so.
      {"<p>The council met on Monday and said it would [&#8230;]</p>", "The council met on Monday and said it would..."},
      {"<p>The council met. [...]</p>", "The council met."},
      {"The council met on Monday <a href=\"x\">&hellip;</a>", "The council met on Monday..."},
      {"The council met. <a href=\"x\">Read more &raquo;</a>", "The council met."},
      {"The council met &mdash; <a href=\"x\">Read More</a>", "The council met..."},
      {"The council met. Continue reading &rarr;", "The council met."},
      {"The council met. [Read more]", "The council met."},
      {"The council met. (more)", "The council met."},
      {"The council met.<p><a href=\"x\">Continue reading <span>Council meets</span></a></p>", "The council met."},
      {"<p>The council met [&#8230;]</p><p>Read the full story &rarr;</p>", "The council met..."},
      {"<p>The council met.</p><p>The post Council meets appeared first on Herald.</p><p>Read more</p>",
       "The council met.|The post Council meets appeared first on Herald."},
      // No teaser: the text as it is.
      {"Children should read more.", "Children should read more."},
      {"Prices and more.", "Prices and more."},
      {"And then\xE2\x80\xA6", "And then\xE2\x80\xA6"},
      {"They wait (for now...)", "They wait (for now...)"},
      {"Pre-order the sequel, Read Moreland.", "Pre-order the sequel, Read Moreland."},
      {"<p>A long first paragraph.</p><p>Continue reading the report, the council said, before it meets again in "
       "the spring to decide on the rents.</p>",
       "A long first paragraph.|Continue reading the report, the council said, before it meets again in the spring "
       "to decide on the rents."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shape(WithoutTeaser(HtmlToParagraphs(c.html))), c.left) << c.html;
}

TEST(Teaser, PreformattedTextAndTablesAreLeftAlone) {
  std::vector<Paragraph> text = {{"intro", false}, {"code [...]", true}};
  EXPECT_EQ(Shape(WithoutTeaser(text)), "intro|code [...]");
  text = {{"a\tRead more", false, false, true}};
  EXPECT_EQ(Shape(WithoutTeaser(text)), "a\tRead more");
}

}  // namespace
}  // namespace nd::feeds
