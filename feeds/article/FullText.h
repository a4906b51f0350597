// Whole articles for the stories of a category with full text on: a story whose feed gives only a
// summary gets the text of the page its link leads to, fetched with the feeds' fetcher and limits,
// extracted as a reader view does, and kept in a cache beside the state file so that each page is
// fetched once. Whatever goes wrong leaves the story with the feed's own text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/fetch/Fetcher.h"
#include "feeds/text/HtmlText.h"
#include "feeds/board/NewsFileWriter.h"
#include "shared/FeedFiles.h"

namespace nd::feeds {

using feedfiles::kArticleCacheName;
inline constexpr std::size_t kArticleCacheSize = 2000;       // articles kept, the most recently used
inline constexpr std::size_t kMaxPageFetchBytes = 2u * 1024 * 1024;  // a page, decoded

struct CachedArticle {
  std::vector<Paragraph> text;  // empty: the page holds no article (or can never be read)
  std::int64_t used = 0;        // when a run last wanted it (seconds since 1970)
};

using ArticleCache = std::map<std::string, CachedArticle>;  // by the story's link

// The most recently used kArticleCacheSize articles, newest first, article by article as it is made.
void WriteArticleCache(const ArticleCache& cache, const TextOut& out);
std::string ArticleCacheText(const ArticleCache& cache);  // the same, whole
ArticleCache ParseArticleCache(std::string_view text, bool* damaged = nullptr);
ArticleCache LoadArticleCache(const std::filesystem::path& folder, bool* damaged = nullptr);

// Whether a feed's text for a story is only a summary: under 80 words, or ending in an ellipsis or a
// "read more" link.
bool OnlyASummary(const std::vector<Paragraph>& text);

// An article's text cut to at most `lines` lines of a news file, at a paragraph's end, with a last
// paragraph saying so; empty when not even its first paragraph fits.
std::vector<Paragraph> CutToLines(const std::vector<Paragraph>& text, std::size_t lines);

// One run's articles: which stories want one, fetching them, what they give.
class ArticleRound {
 public:
  ArticleRound(ArticleCache cache, std::size_t perCategory, std::int64_t now);

  // A story of `category` whose feed text is `summary` wants the article at `link` (http or https).
  // Cached articles are used as they are; at most `perCategory` pages of a category are fetched.
  // `trustedOrigin` is the origin of the story's feed when that feed is on a non-public address: a
  // page there may be fetched although its address is not public.
  void Want(std::size_t category, const std::string& link, const std::vector<Paragraph>& summary,
            const std::string& trustedOrigin = {});

  // Pages on `origin` (see OriginOf) are not asked for this run: its server asked to wait, or failed.
  void Rest(const std::string& origin) { resting_.insert(origin); }

  // Whether a category waits for pages of this run.
  bool Waits(std::size_t category) const;

  // Fetches every wanted page at once, for at most `roundTime`; `detail` gets a line for each (for
  // -v), `ready` each category that waited, once its pages are in or the time is over (a page not
  // in by then is asked for again next run). A host that timed out is not waited for again.
  void Fetch(const FetchLimits& limits, std::chrono::milliseconds roundTime, const std::function<void(const std::string&)>& detail,
             const std::function<void(std::size_t category)>& ready);

  // The article's text for a link, or null when there is none (or it is no longer than `summary`).
  const std::vector<Paragraph>* Text(const std::string& link, const std::vector<Paragraph>& summary) const;

  const ArticleCache& Cache() const { return cache_; }
  bool Any() const { return any_; }
  std::size_t fetched = 0;  // pages read this run that held an article
  std::size_t reused = 0;   // articles taken from the cache
  std::size_t failed = 0;   // pages that could not be fetched or read, or held no article
  std::size_t rested = 0;   // pages not asked for, their server resting
  std::vector<std::string> refused;  // each address a page was kept from, once: "10.0.0.5 (private)"

 private:
  ArticleCache cache_;
  std::size_t perCategory_;
  std::int64_t now_;
  bool any_ = false;
  std::map<std::size_t, std::size_t> asked_;  // pages to fetch, per category
  std::set<std::string> seen_;                // links wanted this run
  std::set<std::string> resting_;             // origins not asked this run
  std::vector<std::string> toFetch_;
  std::map<std::string, std::string> trusted_;  // by link: the origin its page may be on
  std::map<std::size_t, std::set<std::string>> waiting_;  // per category: its pages not in yet
};

}  // namespace nd::feeds
