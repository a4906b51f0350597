/*
 * Replaces summary-only feed texts with the articles behind their links, and keeps those articles
 * in a line-based cache file. A round starts from a loaded cache; Want sorts each story into
 * cached, resting, to be fetched or left for later, and must come before Fetch. Fetch downloads
 * the listed pages, hands each body to a PageWorker for extraction, stores the results in the
 * cache and reports each category once its pages are in. Text then gives the article for a link,
 * and WriteArticleCache saves the newest entries. The index into toFetch_ ties together requests,
 * worker results and page figures.
 */
#include "feeds/article/FullText.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>

#include "feeds/article/ArticleExtract.h"
#include "feeds/board/FeedState.h"
#include "feeds/article/PageWorker.h"
#include "feeds/board/StoryText.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

// The first line of a cache file must equal this exactly, or ParseArticleCache takes nothing from
// the file and calls it damaged.
constexpr std::string_view kHeader = "newsdawn-feeds articles 1";
constexpr std::uintmax_t kMaxCacheSize = 256u * 1024 * 1024;
// An article is kept up to this much text, cut at a paragraph's end: about 400 lines of a news file,
// twice what a story takes by default; 2,000 of them stay under 64 MB.
constexpr std::size_t kMaxCachedText = 32u * 1024;
constexpr std::size_t kShortSummaryWords = 80;

// A page's body, whole, for the extraction (pages are small and capped).
struct PageSink : BodySink {
  explicit PageSink(std::string httpCharset) : charset(std::move(httpCharset)) {}
  bool Add(std::string_view data) override {
    bytes.append(data);
    return true;
  }
  std::string charset;
  std::string bytes;
};

// Sizes are in bytes. Paragraphs of 20,000, 10,000 and 5,000 bytes reach 35,000 at the third, over
// the 32,768 allowed, so the first two stay. The first paragraph is kept here whatever its size
// and shortened below.
std::vector<Paragraph> Bounded(std::vector<Paragraph> text) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    size += text[i].text.size();
    if (size > kMaxCachedText && i > 0) {
      text.resize(i);
      break;
    }
  }
  // A first paragraph larger than that alone is cut at a character's start.
  if (!text.empty() && text[0].text.size() > kMaxCachedText) {
    // text[cut] is the first byte to be dropped; while it is a UTF-8 continuation byte (10xxxxxx)
    // the cut would split a character. If a three-byte character starts at 32,767, the cut moves
    // back from 32,768 to 32,767 and the character goes whole.
    std::size_t cut = kMaxCachedText;
    while (cut > 0 && (static_cast<unsigned char>(text[0].text[cut]) & 0xC0) == 0x80) --cut;
    text[0].text.resize(cut);
  }
  return text;
}

std::string Plural(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

void WriteArticleCache(const ArticleCache& cache, const TextOut& out) {
  // Sorts pointers into the map, so no article text is copied. The sort is stable, so articles
  // last used in the same run stay in link order and the file comes out the same each time.
  std::vector<const ArticleCache::value_type*> order;
  for (const auto& entry : cache) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->second.used > b->second.used; });
  if (order.size() > kArticleCacheSize) order.resize(kArticleCacheSize);
  std::string piece(kHeader);
  piece += '\n';
  out(piece);
  for (const auto* entry : order) {
    piece = "article\t" + EscapedValue(entry->first) + '\n';
    piece += "used\t" + std::to_string(entry->second.used) + '\n';
    for (const Paragraph& p : entry->second.text) {
      // One tag is written per paragraph, so if several flags were set, pre would win over heading
      // and heading over row. The tags must match those ParseArticleCache accepts.
      piece += p.pre ? "pre\t" : p.heading ? "head\t" : p.row ? "row\t" : "para\t";
      piece += EscapedValue(p.text) + '\n';
    }
    piece += "end\n";
    out(piece);
  }
}

std::string ArticleCacheText(const ArticleCache& cache) {
  std::string text;
  WriteArticleCache(cache, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

// Reads the file as a small state machine: "article" opens an entry, "used" and paragraph lines
// fill it, "end" stores it. A line out of place stops the reading. Articles already ended are
// still returned, the open one is dropped, and `damaged` is set. Empty text is an empty cache, not
// a damaged one.
ArticleCache ParseArticleCache(std::string_view text, bool* damaged) {
  ArticleCache cache;
  if (damaged) *damaged = false;
  auto bad = [&] {
    if (damaged) *damaged = true;
    return cache;
  };
  if (text.empty()) return cache;
  const auto header = NextToolFileLine(text);
  if (!header || *header != kHeader) return bad();
  std::string link;
  CachedArticle article;
  bool open = false;
  while (const auto line = NextToolFileLine(text)) {
    // A line without a tab, such as "end", is all key: substr(0, npos) takes the whole line, and
    // the value must be set empty separately.
    const auto tab = line->find('\t');
    const std::string_view key = line->substr(0, tab);
    const std::string_view value = tab == std::string_view::npos ? std::string_view() : line->substr(tab + 1);
    if (key == "article" && !open) {
      link = UnescapedValue(value);
      article = CachedArticle{};
      open = true;
    } else if (key == "used" && open) {
      // The whole value must be a number: an empty one fails in from_chars, and "12x" fails
      // because the parse stops before its end.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), article.used);
      if (ec != std::errc() || end != value.data() + value.size()) return bad();
    } else if ((key == "para" || key == "pre" || key == "head" || key == "row") && open) {
      article.text.push_back({UnescapedValue(value), key == "pre", key == "head", key == "row"});
    } else if (key == "end" && open) {
      // A later entry for the same link replaces the earlier one. The moved-from article is reset
      // when the next "article" line opens.
      cache[link] = std::move(article);
      open = false;
    } else {
      return bad();
    }
  }
  // An entry without its "end", or text left over that did not come out as a line, means the file
  // was cut short.
  if (open || !text.empty()) return bad();
  return cache;
}

ArticleCache LoadArticleCache(const std::filesystem::path& folder, bool* damaged) {
  bool unreadable = false;
  const std::string text = ReadToolFile(folder, kArticleCacheName, kMaxCacheSize, &unreadable);
  ArticleCache cache = ParseArticleCache(text, damaged);
  // Has to come after parsing, which resets the flag: a file that could not be read may give empty
  // text, and that alone parses as undamaged.
  if (damaged) *damaged = *damaged || unreadable;
  return cache;
}

bool OnlyASummary(const std::vector<Paragraph>& text) {
  if (text.empty() || WordCount(text) < kShortSummaryWords) return true;
  const std::string& last = text.back().text;
  // Looks at the last 60 bytes only. Starting in the middle of a UTF-8 character does no harm,
  // since just the end of the string is compared.
  std::string end = LowerCased(last.substr(last.size() > 60 ? last.size() - 60 : 0));
  // What a "read more" link leaves at the end: "[...]", "... Read more \u00bb", "Continue reading \u2192".
  for (bool more = true; more && !end.empty();) {
    more = false;
    for (std::string_view tail : {" ", "]", ")", ">", ":", "!", "\xC2\xBB", "\xE2\x80\xBA", "\xE2\x86\x92"}) {
      if (end.ends_with(tail)) {
        end.resize(end.size() - tail.size());
        more = true;
      }
    }
  }
  // Must be tested before the full stops are removed below, or "..." would be gone.
  if (end.ends_with("...") || end.ends_with("\xE2\x80\xA6")) return true;
  while (end.ends_with('.')) end.pop_back();
  // The words must stand at the start or after a space or "[", so "more" matches in "[more" but
  // not in "furthermore".
  for (std::string_view words : {"read more", "continue reading", "read the full story", "read the full article",
                                 "full story", "full article", "more"}) {
    if (end.ends_with(words) && (end.size() == words.size() || end[end.size() - words.size() - 1] == ' ' ||
                                 end[end.size() - words.size() - 1] == '[')) {
      return true;
    }
  }
  return false;
}

std::vector<Paragraph> CutToLines(const std::vector<Paragraph>& text, std::size_t lines) {
  // Lays the paragraph out as a story of its own, so the count is in lines as the news file wraps
  // them.
  auto count = [](const Paragraph& p) {
    Story alone;
    alone.text = {p};
    return StoryLines(alone).size();
  };
  std::size_t used = 0;
  std::size_t kept = 0;
  for (; kept < text.size(); ++kept) {
    const std::size_t n = count(text[kept]);
    if (used + n > lines) break;
    used += n;
  }
  if (kept == text.size()) return text;
  // Room for the line that says the story goes on.
  const Paragraph more{"(The article goes on at the link below.)", false};
  // Whole paragraphs are given up until the notice fits. With 10 lines allowed, paragraphs of 4, 4
  // and 5 lines keep the first two (8); a notice of 3 lines would make 11, so the second goes too.
  // If none is left, the result is empty rather than a lone notice.
  const std::size_t moreLines = count(more);
  while (kept > 0 && used + moreLines > lines) used -= count(text[--kept]);
  if (kept == 0) return {};
  std::vector<Paragraph> out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
  out.push_back(more);
  return out;
}

ArticleRound::ArticleRound(ArticleCache cache, std::size_t perCategory, std::int64_t now)
    : cache_(std::move(cache)), perCategory_(perCategory), now_(now) {}

void ArticleRound::Want(std::size_t category, const std::string& link, const std::vector<Paragraph>& summary,
                        const std::string& trustedOrigin) {
  any_ = true;
  if (!OnlyASummary(summary)) return;
  // A link shared by several stories is counted once in the totals. It is noted here even if its
  // page is not fetched, because Text answers only for links wanted this run.
  const bool first = seen_.insert(link).second;
  if (auto it = cache_.find(link); it != cache_.end()) {
    // A page cached as holding no article (or as one that cannot be read) counts as failed again.
    if (first) ++(it->second.text.empty() ? failed : reused);
    // Keeps the article near the front when the cache is next written, where the least recently
    // used are dropped beyond kArticleCacheSize.
    it->second.used = now_;
    return;
  }
  // Comes after the cache lookup, so an article already held is still used while its server rests.
  if (!resting_.empty() && resting_.contains(OriginOf(link))) {
    if (first) ++rested;
    return;
  }
  if (!trustedOrigin.empty()) trusted_.emplace(link, trustedOrigin);
  // A page already listed is not charged to this category's limit; it counted for the category
  // that listed it first.
  if (std::find(toFetch_.begin(), toFetch_.end(), link) != toFetch_.end()) {
    waiting_[category].insert(link);  // another category's page: this one waits for it too
    return;
  }
  // Later stories keep their summaries until a later run.
  if (asked_[category] >= perCategory_) return;
  ++asked_[category];
  toFetch_.push_back(link);
  waiting_[category].insert(link);
}

// A category whose pages are all in keeps an empty set in the map, so finding the entry is not
// enough.
bool ArticleRound::Waits(std::size_t category) const {
  const auto it = waiting_.find(category);
  return it != waiting_.end() && !it->second.empty();
}

void ArticleRound::Fetch(const FetchLimits& feedLimits, std::chrono::milliseconds roundTime,
                         const std::function<void(const std::string&)>& detail, const std::function<void(std::size_t)>& ready) {
  if (toFetch_.empty()) return;
  FetchLimits limits = feedLimits;
  limits.maxBytes = std::min(limits.maxBytes, kMaxPageFetchBytes);
  limits.deadline = std::chrono::steady_clock::now() + roundTime;
  limits.giveUpSlowHosts = true;
  std::vector<FetchRequest> requests;
  for (const std::string& link : toFetch_) {
    const auto trusted = trusted_.find(link);
    requests.push_back({link, {}, {}, trusted == trusted_.end() ? std::string() : trusted->second, false});
  }
  auto makeSink = [](std::size_t, const std::string& charset) -> std::unique_ptr<BodySink> {
    return std::make_unique<PageSink>(charset);
  };
  // A page is in once it failed or its article was looked for; its categories wait for no more.
  std::size_t outstanding = toFetch_.size();
  // Takes the page off each category's list and reports a category when its last page goes. If one
  // waits for A and B, A's arrival leaves one link and B's calls `ready`. `ready` must not call
  // Want: that could grow toFetch_, and `link` refers into it.
  auto in = [&](const std::string& link) {
    --outstanding;
    for (auto& [category, links] : waiting_) {
      if (links.erase(link) > 0 && links.empty()) ready(category);
    }
  };
  struct Fetched {
    std::size_t bytes = 0;
    double seconds = 0;
  };
  // Filled when a page arrives and read when its article is taken, so the entry must be set before
  // the page goes to the worker.
  std::vector<Fetched> fetchedPages(toFetch_.size());
  PageWorker worker;
  auto take = [&] {
    for (PageWorker::Article& article : worker.Take()) {
      const std::string& link = toFetch_[article.index];
      const std::string shown = "article " + ShownAddress(link) + ": ";
      const Fetched& page = fetchedPages[article.index];
      if (article.paragraphs.empty()) {
        ++failed;
        // An empty article is stored so that Want finds the link next time and does not list the
        // page again.
        cache_[link] = CachedArticle{{}, now_};
        const std::string wall = article.wall.empty() ? "" : " (" + article.wall + ")";
        detail(shown + std::to_string(page.bytes) + " bytes, no article found" + wall + "; the feed's text stays");
      } else {
        ++fetched;
        // Counted before the text is moved and bounded, so the detail line gives the article's
        // full length even where the cache keeps less.
        const std::size_t words = WordCount(article.paragraphs);
        cache_[link] = CachedArticle{Bounded(std::move(article.paragraphs)), now_};
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", page.seconds);
        detail(shown + std::to_string(page.bytes) + " bytes (" + article.encoding + "), " + Plural(words, "word", "words") +
               ", " + seconds);
      }
      in(link);
    }
  };
  // Lets FetchAll take finished articles while other pages are still arriving, so categories can
  // be reported early.
  const FetchCompanion companion{worker.ReadyFd(), take};
  FetchAll(requests, limits, makeSink, [&](std::size_t i, FetchResult&& result, std::unique_ptr<BodySink> sink) {
    const std::string& link = toFetch_[i];
    if (result.status != FetchStatus::Ok || !sink) {
      ++failed;
      const std::string reason = result.status == FetchStatus::NotModified ? "answered 304 Not Modified" : result.reason;
      // A failure that asking again will not mend is remembered, so that the page is not asked for
      // again every run; a server that is down or slow is asked again next run.
      if (result.lasting) cache_[link] = CachedArticle{{}, now_};
      if (!result.refusedAddress.empty() && std::find(refused.begin(), refused.end(), result.refusedAddress) == refused.end()) {
        refused.push_back(result.refusedAddress);
      }
      detail("article " + ShownAddress(link) + ": " + reason + "; the feed's text stays");
      in(link);
      return;
    }
    // The article is looked for on the worker's thread, while the other pages go on arriving.
    fetchedPages[i] = {result.bytes, result.seconds};
    // The cast holds because makeSink creates nothing but PageSink.
    auto& page = static_cast<PageSink&>(*sink);
    worker.Add({i, link, std::move(page.bytes), std::move(page.charset)});
  }, &companion);
  // Pages may still be with the worker when the fetching ends. Each wait lasts at most a second:
  // 5,000 ms left waits 1,000, and 250 left waits 251, the extra one making up for the fraction
  // that duration_cast cuts off.
  while (outstanding > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (worker.Wait(static_cast<int>(std::min<long long>(left.count() + 1, 1000)))) take();
  }
  // Pages not in by the deadline leave their stories' summaries until a later run.
  if (outstanding > 0) {
    // These pages get no cache entry, which is why a later run can ask for them again.
    failed += outstanding;
    detail("articles: " + Plural(outstanding, "page", "pages") + " not read by the deadline; their stories keep the feed's text");
  }
  // The list is emptied before `ready` is called, so Waits already answers false inside it.
  // Categories with an empty list were reported earlier and are skipped.
  for (auto& [category, links] : waiting_) {
    if (links.empty()) continue;
    links.clear();
    ready(category);
  }
}

// An article must have more words than the summary: 60 against 60 gives null. The pointer leads
// into cache_, so it must not outlive the round.
const std::vector<Paragraph>* ArticleRound::Text(const std::string& link, const std::vector<Paragraph>& summary) const {
  const auto it = cache_.find(link);
  if (it == cache_.end() || it->second.text.empty() || !seen_.contains(link)) return nullptr;
  if (WordCount(it->second.text) <= WordCount(summary)) return nullptr;
  return &it->second.text;
}

}  // namespace nd::feeds
