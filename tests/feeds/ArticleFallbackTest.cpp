// A page with a story gives it even where scoring chooses no box that makes one; a page without one
// still gives nothing.
#include <gtest/gtest.h>

#include <string>

#include "feeds/article/ArticleExtract.h"
#include "JoinedText.h"

namespace nd::feeds {
namespace {

std::string Links(int count, const std::string& words) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "<a href=/" + std::to_string(i) + ">" + words + " " + std::to_string(i) + "</a><br>";
  return out;
}

const std::string kStory =
    "The council opened the new footbridge over the river on Saturday, two years late and a third over its "
    "budget, and the first walkers crossed it before the speeches were over.";

const std::string kAbout =
    "Our reporter has written about the town and its river for twenty years, and about every one of its "
    "bridges, old and new, from the first plans to the day they opened.";

TEST(ArticleFallback, AStoryBesideMoreLinksThanTextIsFound) {
  struct Case {
    const char* why;
    std::string body;
  };
  const Case cases[] = {
      // The story's box ends in a paragraph of links to other stories, longer than the story.
      {"related paragraph", "<div class=entry><p>" + kStory + "</p><p>Related: " +
                                Links(8, "Another story about the bridge and the river") + "</p></div>"},
      // Its lines run apart by <br> in a box beside a list of links under the same parent.
      {"list beside", "<div id=main><div class=entry>" + kStory + "<br><br></div><ul><li>" +
                          Links(8, "Another story about the bridge and the river") + "</li></ul></div>"},
      // The box that holds most of the page's paragraphs is wider than the story's, whose related
      // links make it look like a list, and holds a list of links too: the story's box is kept for
      // what it holds.
      {"wider box", "<div id=column><div>Previous: <a href=/p>The old footbridge closes</a></div><div class=entry><p>" +
                        kStory + "</p><ul><li>" + Links(12, "Another story about the bridge and the river") +
                        "</li></ul></div><p>" + kAbout + "</p><p>" + kAbout + "</p><ul><li>" +
                        Links(20, "Another page of the site") + "</li></ul></div>"},
  };
  for (const Case& c : cases) {
    const std::string page = "<html><body><nav>" + Links(5, "Section") + "</nav>" + c.body +
                             "<footer>" + Links(3, "About us") + "</footer></body></html>";
    const std::string want = std::string(c.why) == "wider box" ? kStory + "|" + kAbout + "|" + kAbout : kStory;
    EXPECT_EQ(Joined(ExtractArticle(page)), want) << c.why;
  }
}

TEST(ArticleFallback, IndexLoginAndErrorPagesStillGiveNothing) {
  const std::string pages[] = {
      // A front page: headlines that are links, each with a line of its own, and a sign-in form.
      "<html><body><nav>" + Links(6, "Section") + "</nav><div class=front>" +
          Links(12, "Harbour bridge reopens after two years of repairs on the old road") +
          "<p>Today's news from the town.</p></div><form><input name=user><button>Sign in</button></form></body></html>",
      // Teasers of one short line under headline links.
      "<html><body><main><div><h2><a href=/1>Night trains return to the valley</a></h2><p>From Friday.</p></div>"
      "<div><h2><a href=/2>Snow closes the pass</a></h2><p>For a week.</p></div>"
      "<div><h2><a href=/3>Caf\u00e9 owners protest rent rises on the old square</a></h2><p>Twelve closed.</p></div>"
      "</main></body></html>",
      // An error page: one sentence and links home.
      "<html><body><div class=error><h1>Not found</h1><p>The page you asked for is not here.</p>" + Links(4, "Home") +
          "</div></body></html>",
  };
  for (const std::string& page : pages) EXPECT_EQ(Joined(ExtractArticle(page)), "") << page.substr(0, 120);
}

}  // namespace
}  // namespace nd::feeds
