#include "feeds/article/PageWalls.h"

#include <array>
#include <string>

#include "feeds/article/ArticleExtract.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

// More words than a wall's message and an article's first lines ever take.
constexpr std::size_t kWallWords = 250;

struct Wall {
  std::string_view what;
  std::size_t needed;                        // distinct phrases that mark it
  std::array<std::string_view, 16> phrases;  // lower case
};

// Each phrase a wall says and a news story all but never does; a consent wall's words are commoner,
// so it takes three of them.
constexpr std::array<Wall, 3> kWalls = {{
    {"a page that needs JavaScript", 1,
     {"enable javascript", "javascript is disabled", "javascript is required", "requires javascript",
      "javascript must be enabled", "turn on javascript", "javascript is turned off", "activate javascript",
      "javascript to be enabled", "you need javascript", "with javascript enabled", "does not support javascript",
      "javascript is not enabled", "allow javascript"}},
    {"a subscription wall", 1,
     {"subscribe to continue", "subscribe to read", "subscribers only", "this article is for subscribers",
      "only available to subscribers", "already a subscriber", "sign in to continue reading",
      "log in to continue reading", "to continue reading, subscribe", "create a free account to continue",
      "free articles this month", "free articles remaining", "subscription required", "exclusive to subscribers",
      "register to continue reading", "subscribe now to read"}},
    {"a consent wall", 3,
     {"cookie", "accept all", "reject all", "consent", "manage preferences", "privacy settings",
      "your privacy choices", "we and our partners", "store and/or access information", "personalised ads",
      "personalized ads", "legitimate interest", "privacy policy", "agree and continue", "partners",
      "precise geolocation"}},
}};

}  // namespace

std::string_view WallOf(const std::vector<Paragraph>& text) {
  if (text.empty() || WordCount(text) > kWallWords) return {};
  std::string all;
  for (const Paragraph& p : text) {
    all += LowerCased(p.text);
    all += ' ';
  }
  for (char& c : all) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  for (const Wall& wall : kWalls) {
    std::size_t found = 0;
    for (std::string_view phrase : wall.phrases) {
      if (!phrase.empty() && all.find(phrase) != std::string::npos) ++found;
    }
    if (found >= wall.needed) return wall.what;
  }
  return {};
}

}  // namespace nd::feeds
