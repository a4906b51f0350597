#include "feeds/article/PageWalls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "feeds/article/ArticleExtract.h"

namespace nd::feeds {
namespace {

std::string Page(const std::string& name) {
  std::ifstream in(std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "article_rules" / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each wall's page gives no article, and says which wall it was; a story is still a story.
TEST(PageWalls, AWallIsNoArticle) {
  struct Case {
    const char* page;
    const char* wall;
  };
  const Case cases[] = {
      {"consent-wall.html", "a consent wall"},
      {"subscription-wall.html", "a subscription wall"},
      {"javascript-wall.html", "a page that needs JavaScript"},
      {"article-element.html", ""},
      {"structured.html", ""},
  };
  for (const Case& c : cases) {
    const Article article = ExtractArticle(PageToUtf8(Page(c.page), ""));
    EXPECT_EQ(article.wall, c.wall) << c.page;
    EXPECT_EQ(article.paragraphs.empty(), *c.wall != '\0') << c.page;
  }
}

TEST(PageWalls, WordsInPassingAreNoWall) {
  const std::string sentence = "The bakery on the square sold its last cookies on Friday, and the council gave its consent "
                               "to the new owners, who will open a cafe there in the spring. ";
  EXPECT_EQ(WallOf({{sentence, false}}), "");  // two of a consent wall's words: not enough
  std::string longer;
  for (int i = 0; i < 12; ++i) longer += sentence;
  EXPECT_EQ(WallOf({{sentence + "Subscribe to continue reading.", false}}), "a subscription wall");
  EXPECT_EQ(WallOf({{longer + "Subscribe to continue reading.", false}}), "");  // a whole story that ends in a box
  EXPECT_EQ(WallOf({{"Please enable\nJavaScript", false}}), "a page that needs JavaScript");
  EXPECT_EQ(WallOf({}), "");
}

}  // namespace
}  // namespace nd::feeds
