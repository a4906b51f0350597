// Where feeds come from besides the settings: an OPML file (byte 0 even) and a web page that
// announces its feeds (byte 0 odd); the rest is the file or the page. Besides faults: every feed an
// OPML file places has a category and an http or https address of printable ASCII, and what the tool
// exports of those feeds reads back as the same feeds; every feed a page announces has one of the three
// types, and what the first bytes of a body say it is (page or feed) is what all of them say.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "StoryRules.h"
#include "feeds/read/FeedDiscovery.h"
#include "feeds/Opml.h"
#include "shared/AsciiCase.h"

namespace {

void Opml(std::string_view text) {
  const nd::feeds::OpmlOutcome out = nd::feeds::ParseOpml(text);
  if (!out.ok) return;
  nd::feeds::FeedsConfig config;
  std::set<std::pair<std::string, std::size_t>> placed;
  for (const nd::feeds::OpmlFeed& feed : out.feeds) {
    if (!feed.category) continue;
    if (*feed.category >= 19) nd::fuzz::Broken("a category past the menu's");
    if (!nd::StartsWithNoCase(feed.url, "http://") && !nd::StartsWithNoCase(feed.url, "https://")) {
      nd::fuzz::Broken("a placed feed not on http or https");
    }
    for (char c : feed.url) {
      if (c <= 0x20 || c >= 0x7F) nd::fuzz::Broken("a placed feed's address with a blank, control or non-ASCII byte");
    }
    if (!placed.emplace(feed.url, *feed.category).second) continue;
    bool listed = false;
    for (auto& source : config.feeds) {
      if (source.url == feed.url) {
        source.categories.push_back(*feed.category);
        listed = true;
      }
    }
    if (!listed) config.feeds.push_back({feed.url, {*feed.category}, 1});
  }
  const nd::feeds::OpmlOutcome back = nd::feeds::ParseOpml(nd::feeds::ExportOpml(config, {}, 0));
  if (!back.ok || back.recovered) nd::fuzz::Broken("an export that does not read back cleanly");
  std::set<std::pair<std::string, std::size_t>> again;
  for (const nd::feeds::OpmlFeed& feed : back.feeds) {
    if (!feed.category) nd::fuzz::Broken("an exported feed read back unplaced");
    again.emplace(feed.url, *feed.category);
  }
  if (again != placed) nd::fuzz::Broken("an export read back as other feeds");
}

void Page(std::string_view text) {
  for (const nd::feeds::AnnouncedFeed& feed : nd::feeds::AnnouncedFeeds(text, "http://site.example/a/b")) {
    if (feed.type != "application/rss+xml" && feed.type != "application/atom+xml" && feed.type != "application/feed+json") {
      nd::fuzz::Broken("an announced feed of another type");
    }
  }
  const nd::feeds::BodyKind whole = nd::feeds::SniffBody(text, true);
  if (whole == nd::feeds::BodyKind::Unknown) nd::fuzz::Broken("a whole body of no kind");
  for (std::size_t cut = 0; cut <= text.size() && cut <= 64; ++cut) {
    const nd::feeds::BodyKind part = nd::feeds::SniffBody(text.substr(0, cut), false);
    if (part != nd::feeds::BodyKind::Unknown && part != whole) nd::fuzz::Broken("the first bytes say otherwise than all");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    Opml(text);
  } else {
    Page(text);
  }
  return 0;
}
