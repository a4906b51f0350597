/*
 * Keeps what is remembered of each feed as lines of text, and works out when a feed may be asked
 * again. A feed runs from its "feed" line to its "end" line, each line a key, a tab and an escaped
 * value. FittingItems caps a feed's bytes on writing, and StateReader counts the same bytes on
 * reading, so a feed that was written fits when read back. ParseState feeds the reader from
 * memory, LoadState from a file in pieces.
 */
#include "feeds/board/FeedState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <vector>

#include "shared/UniqueFd.h"

namespace nd::feeds {

namespace {

// Compared as a whole first line: text that begins with anything else is not read at all.
constexpr std::string_view kHeader = "newsdawn-feeds state 1";
constexpr std::string_view kEnd = "end\n";

// Tabs part the fields and line breaks part the records, so neither may stand raw in a value. The
// backslash is escaped too, or a literal backslash followed by n would come back as a line break.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

std::string EscapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

// Undoes AppendEscaped. A backslash before any other character gives that character, which is also
// how a doubled one becomes single; a lone backslash at the very end is kept.
std::string UnescapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
  }
  return out;
}

// Cuts the next line off `text` without its line break; the view points into the caller's buffer.
// A last line with no break is not returned but stays in `text`, which is how ParseState notices a
// cut-off end.
std::optional<std::string_view> NextToolFileLine(std::string_view& text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

namespace {

char KindLetter(TextKind kind) { return kind == TextKind::Plain ? 'p' : 'h'; }
// Any letter but "p" reads as HTML, with no error.
TextKind KindOf(std::string_view letter) { return letter == "p" ? TextKind::Plain : TextKind::Html; }

// The number must fill the whole text: an empty value, "12x", " 5" or one too big for T is
// refused. `value` may have changed even when this returns false, as "12x" stores 12.
template <typename T>
bool Number(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '\t';
  AppendEscaped(out, value);
  out += '\n';
}

void AppendText(std::string& out, std::string_view key, TextKind kind, std::string_view text) {
  out += key;
  out += '\t';
  out += KindLetter(kind);
  out += '\t';
  AppendEscaped(out, text);
  out += '\n';
}

// A feed's lines before its items.
void AppendHead(std::string& out, const std::string& url, const FeedMemory& memory) {
  // Must come first, since the reader starts a fresh FeedMemory at this line. Fields left out
  // below because they are empty or zero keep that fresh value when read back.
  AppendLine(out, "feed", url);
  if (!memory.etag.empty()) AppendLine(out, "etag", memory.etag);
  if (!memory.lastModified.empty()) AppendLine(out, "modified", memory.lastModified);
  AppendLine(out, "keep", std::to_string(memory.keep));
  AppendText(out, "name", memory.feed.titleKind, memory.feed.title);
  const FeedHealth& health = memory.health;
  if (health.lastSuccess != 0) AppendLine(out, "success", std::to_string(health.lastSuccess));
  // The time and the reason, in one line: a reason is never read without its time.
  if (health.lastFailure != 0) {
    out += "failure\t" + std::to_string(health.lastFailure) + '\t';
    AppendEscaped(out, health.failure);
    out += '\n';
  }
  if (!health.found.empty()) AppendLine(out, "found", health.found);
  const FeedAsking& asking = memory.asking;
  if (asking.askedAt != 0) AppendLine(out, "askedat", std::to_string(asking.askedAt));
  if (asking.retryAfter != 0) AppendLine(out, "retryafter", std::to_string(asking.retryAfter));
  if (asking.failures != 0) AppendLine(out, "failures", std::to_string(asking.failures));
  if (asking.gone) AppendLine(out, "gone", "1");
  if (!asking.movedTo.empty()) AppendLine(out, "movedto", asking.movedTo);
  if (asking.movedPrivate) AppendLine(out, "movedprivate", "1");
}

// The "item" line leads, because the reader attaches the lines after it to the item opened last. A
// date of 0 is still written; only an unset one is left out.
void AppendItem(std::string& out, const FeedItem& item) {
  AppendText(out, "item", item.titleKind, item.title);
  if (!item.link.empty()) AppendLine(out, "link", item.link);
  if (!item.guid.empty()) AppendLine(out, "guid", item.guid);
  if (!item.author.empty()) AppendLine(out, "author", item.author);
  if (item.date) AppendLine(out, "date", std::to_string(*item.date));
  AppendLine(out, "order", std::to_string(item.order));
  if (!item.content.empty()) AppendText(out, "text", item.contentKind, item.content);
}

// Calls `each` with a feed's lines before its items, then with those of each item that fits in the
// feed's part of the state, and says how many items fit; nothing when not even the first lines fit.
template <typename Each>
std::optional<std::size_t> FittingItems(const std::string& url, const FeedMemory& memory, std::string& piece, Each each) {
  piece.clear();
  AppendHead(piece, url, memory);
  // The closing line is paid for up front, so a feed filled to the limit still has room for its
  // "end".
  std::size_t size = piece.size() + kEnd.size();
  if (size > kMaxFeedState) return std::nullopt;
  each(piece);
  std::size_t fit = 0;
  for (; fit < memory.feed.items.size(); ++fit) {
    piece.clear();
    AppendItem(piece, memory.feed.items[fit]);
    size += piece.size();
    // Stops at the first item that does not fit, so the items kept are an unbroken run from the
    // front; a smaller one further on is not tried.
    if (size > kMaxFeedState) break;
    each(piece);
  }
  return fit;
}

}  // namespace

// Doubles from 15 minutes with each failure in a row: 1 gives 900 seconds, 2 gives 1800, 7 gives
// 57600, and from 8 on it is the cap of 86400. The loop ends once the cap is reached, so a huge
// count cannot overflow.
std::int64_t BackOffSeconds(int failures) {
  constexpr std::int64_t kFirst = 15 * 60;
  constexpr std::int64_t kMost = 24 * 60 * 60;
  if (failures <= 0) return 0;
  std::int64_t wait = kFirst;
  for (int n = 1; n < failures && wait < kMost; ++n) wait *= 2;
  return std::min(wait, kMost);
}

// The later of the two waits counts, and the answer is never before `now`. With no retryAfter, an
// interval of 3600, asked at 9000 and now 10000, the result is 12600; asked at 5000 it is 10000.
// Nothing is returned for a feed that is gone.
std::optional<std::int64_t> NextAsk(const FeedAsking& asking, std::int64_t minInterval, std::int64_t now) {
  if (asking.gone) return std::nullopt;
  std::int64_t next = now;
  // A wait past the longest one (a clock set back since) ends at the longest.
  if (asking.retryAfter > next) next = std::min(asking.retryAfter, now + kMaxRetryWait);
  // A clock set back since it was asked does not keep the feed waiting longer than the interval.
  if (minInterval > 0 && asking.askedAt != 0 && asking.askedAt <= now) next = std::max(next, asking.askedAt + minInterval);
  return next;
}

// A dry run of the writer: the items dropped here are those WriteState would leave out. When not
// even the head fits, every item goes.
void FitForState(const std::string& url, FeedMemory& memory) {
  std::string piece;
  memory.feed.items.resize(FittingItems(url, memory, piece, [](const std::string&) {}).value_or(0));
}

void WriteState(const FeedStates& states, const TextOut& out) {
  std::string piece(kHeader);
  piece += '\n';
  out(piece);
  for (const auto& [url, memory] : states) {
    // A feed whose head is too big writes nothing, not even its "end", because FittingItems checks
    // the size before it hands over the first piece.
    if (FittingItems(url, memory, piece, [&out](const std::string& lines) { out(lines); })) out(kEnd);
  }
}

std::string StateText(const FeedStates& states) {
  std::string text;
  WriteState(states, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

namespace {

// The state's lines as they come. Every feed is read on its own: a line it cannot read, or a feed
// past kMaxFeedState, loses that feed and no other.
class StateReader {
 public:
  void Line(std::string_view line) {
    if (foreign_) return;
    if (!started_) {
      started_ = true;
      // From here every line is ignored, and Finish returns no feeds and reports damage.
      if (line != kHeader) foreign_ = damaged_ = true;
      return;
    }
    const auto tab = line.find('\t');
    const std::string_view key = line.substr(0, tab);
    const std::string_view value = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    if (key == "feed") {
      if (open_) damaged_ = true;  // the one before never ended
      open_ = true;
      url_ = UnescapedValue(value);
      memory_ = FeedMemory{};
      // The 1 is the line break, which the view lacks but the writer counted.
      size_ = line.size() + 1;
      return;
    }
    if (!open_) {
      // After Lose, the remaining lines of the lost feed land here until the next "feed" line
      // opens a new one.
      damaged_ = true;  // outside any feed, or the rest of one lost
      return;
    }
    size_ += line.size() + 1;
    if (size_ > kMaxFeedState || !Field(key, value)) return Lose();
    if (key == "end") {
      // Only a feed that reached its "end" is stored, so a half-read one never shows up in the
      // result. A second feed with the same address replaces the first.
      states_[url_] = std::move(memory_);
      open_ = false;
    }
  }

  // A line longer than any feed may be, left out.
  void TooLong() {
    // Too long a first line cannot be the header, so the whole text counts as foreign.
    if (foreign_ || !started_) {
      foreign_ = started_ = damaged_ = true;
      return;
    }
    Lose();
  }

  // `complete`: the text ended with a whole line.
  FeedStates Finish(bool complete, bool* damaged) {
    // A cut-off end only sets the flag; the feeds completed before it are still returned.
    if (!complete || open_) damaged_ = true;
    if (damaged) *damaged = damaged_;
    return std::move(states_);
  }

 private:
  void Lose() {
    damaged_ = true;
    open_ = false;
  }

  // Stores one line in the open feed. False means the line is unreadable, and Line then drops the
  // whole feed.
  bool Field(std::string_view key, std::string_view value) {
    // A text value leads with its kind: "p" plain or "h" HTML.
    auto kindAndText = [&](TextKind& kind, std::string& out) {
      // An empty text still has its letter and tab, as in "p" and a tab, so two characters are the
      // least.
      if (value.size() < 2 || value[1] != '\t') return false;
      kind = KindOf(value.substr(0, 1));
      out = UnescapedValue(value.substr(2));
      return true;
    };
    ParsedFeed& feed = memory_.feed;
    if (key == "end") return true;
    if (key == "etag") {
      memory_.etag = UnescapedValue(value);
    } else if (key == "modified") {
      memory_.lastModified = UnescapedValue(value);
    } else if (key == "keep") {
      return Number(value, memory_.keep);
    } else if (key == "success") {
      return Number(value, memory_.health.lastSuccess);
    } else if (key == "failure") {
      // The first tab is the separator, since tabs inside the reason were escaped.
      const auto tab = value.find('\t');
      if (tab == std::string_view::npos) return false;
      memory_.health.failure = UnescapedValue(value.substr(tab + 1));
      return Number(value.substr(0, tab), memory_.health.lastFailure);
    } else if (key == "found") {
      memory_.health.found = UnescapedValue(value);
    } else if (key == "name") {
      return kindAndText(feed.titleKind, feed.title);
    } else if (key == "askedat") {
      return Number(value, memory_.asking.askedAt);
    } else if (key == "retryafter") {
      return Number(value, memory_.asking.retryAfter);
    } else if (key == "failures") {
      return Number(value, memory_.asking.failures) && memory_.asking.failures >= 0;
    } else if (key == "gone") {
      memory_.asking.gone = value == "1";
    } else if (key == "movedto") {
      memory_.asking.movedTo = UnescapedValue(value);
    } else if (key == "movedprivate") {
      memory_.asking.movedPrivate = value == "1";
    } else if (key == "item") {
      feed.items.emplace_back();
      return kindAndText(feed.items.back().titleKind, feed.items.back().title);
    } else if (key == "link" || key == "guid" || key == "author" || key == "date" || key == "order" || key == "text") {
      // An item's field before any "item" line has nothing to belong to.
      if (feed.items.empty()) return false;
      FeedItem& item = feed.items.back();
      if (key == "link") {
        item.link = UnescapedValue(value);
      } else if (key == "guid") {
        item.guid = UnescapedValue(value);
      } else if (key == "author") {
        item.author = UnescapedValue(value);
      } else if (key == "date") {
        std::int64_t date = 0;
        if (!Number(value, date)) return false;
        item.date = date;
      } else if (key == "order") {
        return Number(value, item.order);
      } else {
        return kindAndText(item.contentKind, item.content);
      }
    } else {
      // A field a later version added (a word of small letters) is left to it; anything else is damage.
      return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }
    return true;
  }

  FeedStates states_;
  bool started_ = false;
  bool foreign_ = false;  // not a state file of this version: nothing of it is read
  bool damaged_ = false;
  bool open_ = false;
  std::string url_;
  FeedMemory memory_;
  std::size_t size_ = 0;
};

}  // namespace

FeedStates ParseState(std::string_view text, bool* damaged) {
  StateReader reader;
  while (const auto line = NextToolFileLine(text)) {
    // With its line break such a line alone would exceed the feed's limit. LoadState draws the
    // line at the same length.
    if (line->size() >= kMaxFeedState) {
      reader.TooLong();
    } else {
      reader.Line(*line);
    }
  }
  return reader.Finish(text.empty(), damaged);
}

// A missing file, or a path that is no regular file, gives empty text and no damage; one over
// `maxSize` gives empty text and damage.
std::string ReadToolFile(const std::filesystem::path& folder, const char* name, std::uintmax_t maxSize, bool* damaged) {
  if (damaged) *damaged = false;
  const std::filesystem::path path = folder / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > maxSize) {
    if (damaged) *damaged = true;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The file may have shrunk since it was measured, so the text is cut to the bytes that arrived.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

FeedStates LoadState(const std::filesystem::path& folder, bool* damaged) {
  if (damaged) *damaged = false;
  const std::filesystem::path path = folder / kStateFileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  // O_NONBLOCK keeps the open from hanging should the path have become a pipe since the check
  // above; fstat then checks the file really opened.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (damaged) *damaged = true;
    return {};
  }
  StateReader reader;
  std::string pending;    // a line begun in an earlier piece
  bool skipping = false;  // the rest of a line too long to keep
  std::vector<char> buffer(64 * 1024);
  bool failed = false;
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
    while (!piece.empty()) {
      const auto end = piece.find('\n');
      const std::string_view part = piece.substr(0, end);
      // Tested before anything is appended, so `pending` stays below the limit however long the
      // line is. TooLong is called once per line, as `skipping` bars a second call.
      if (!skipping && pending.size() + part.size() >= kMaxFeedState) {
        reader.TooLong();
        pending.clear();
        skipping = true;
      }
      if (end == std::string_view::npos) {
        if (!skipping) pending.append(part);
        break;
      }
      // A line that lies whole in the buffer is passed on without a copy. One split between two
      // reads, "etag" and a tab in the first and its value in the second, is joined in `pending`
      // first.
      if (!skipping && pending.empty()) {
        reader.Line(part);
      } else if (!skipping) {
        pending.append(part);
        reader.Line(pending);
      }
      pending.clear();
      skipping = false;
      piece.remove_prefix(end + 1);
    }
  }
  // Leftover text, a long line still being skipped or a failed read all mean the end is missing.
  FeedStates states = reader.Finish(pending.empty() && !skipping && !failed, damaged);
  return states;
}

}  // namespace nd::feeds
