/*
 * Writes the feeds' remembered state as lines of tab-separated text and reads it back. StateText
 * puts out a header line and then a block per feed, from "feed" to "end", in which an "item" line
 * starts an item and the lines after it fill that item in. LoadState gets the bytes through
 * ReadToolFile and gives them to ParseState, which takes the lines off with NextToolFileLine and
 * stops at the first one that doesn't fit. Writer and reader must change together, as an unknown
 * key counts as damage.
 */
#include "feeds/FeedState.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace nd::feeds {

namespace {

// Compared as a whole line, so a file with any other header is refused as damaged and yields no
// feeds.
constexpr std::string_view kHeader = "newsdawn-feeds state 1";
// The state is the tool's own small file; anything much larger is not.
constexpr std::uintmax_t kMaxStateSize = 256u * 1024 * 1024;

}  // namespace

// With line ends and tabs escaped, a value can't break the line or field structure; the backslash
// is doubled so that a literal backslash followed by n isn't read back as a line end.
std::string EscapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UnescapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    // Any other escaped character stands for itself, which is also how a doubled backslash becomes
    // one.
    out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
  }
  return out;
}

// The line returned is a view into the caller's buffer, which must outlive it. When no line end is
// left, `text` stays untouched, so the caller can tell a clean end (empty) from a cut-off line.
std::optional<std::string_view> NextToolFileLine(std::string_view& text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

namespace {

char KindLetter(TextKind kind) { return kind == TextKind::Plain ? 'p' : 'h'; }
// Any letter but "p" is read as HTML, not as damage.
TextKind KindOf(std::string_view letter) { return letter == "p" ? TextKind::Plain : TextKind::Html; }

template <typename T>
bool Number(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Empty texts and missing dates get no line, and the reader then leaves the field at its default.
// The map's order makes equal states give equal text.
std::string StateText(const FeedStates& states) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [url, memory] : states) {
    out += "feed\t" + EscapedValue(url) + '\n';
    if (!memory.etag.empty()) out += "etag\t" + EscapedValue(memory.etag) + '\n';
    if (!memory.lastModified.empty()) out += "modified\t" + EscapedValue(memory.lastModified) + '\n';
    out += "keep\t" + std::to_string(memory.keep) + '\n';
    out += std::string("name\t") + KindLetter(memory.feed.titleKind) + '\t' + EscapedValue(memory.feed.title) + '\n';
    for (const FeedItem& item : memory.feed.items) {
      out += std::string("item\t") + KindLetter(item.titleKind) + '\t' + EscapedValue(item.title) + '\n';
      if (!item.link.empty()) out += "link\t" + EscapedValue(item.link) + '\n';
      if (!item.guid.empty()) out += "guid\t" + EscapedValue(item.guid) + '\n';
      if (!item.author.empty()) out += "author\t" + EscapedValue(item.author) + '\n';
      if (item.date) out += "date\t" + std::to_string(*item.date) + '\n';
      out += "order\t" + std::to_string(item.order) + '\n';
      if (!item.content.empty()) out += std::string("text\t") + KindLetter(item.contentKind) + '\t' + EscapedValue(item.content) + '\n';
    }
    out += "end\n";
  }
  return out;
}

FeedStates ParseState(std::string_view text, bool* damaged) {
  FeedStates states;
  if (damaged) *damaged = false;
  // Returns a copy of the feeds finished so far; the one being read is not among them, because it
  // enters `states` only at its "end" line.
  auto bad = [&] {
    if (damaged) *damaged = true;
    return states;
  };
  const auto header = NextToolFileLine(text);
  // An empty text is simply no state yet, while text without a single line end is a file cut off
  // in its header.
  if (!header) return text.empty() ? states : bad();
  if (*header != kHeader) return bad();
  std::string url;
  FeedMemory memory;
  bool open = false;
  while (const auto line = NextToolFileLine(text)) {
    const auto tab = line->find('\t');
    const std::string_view key = line->substr(0, tab);
    const std::string_view value = tab == std::string_view::npos ? std::string_view() : line->substr(tab + 1);
    // A text value leads with its kind: "p" plain or "h" HTML.
    auto kindAndText = [&](TextKind& kind, std::string& out) {
      // The value "p\tNews" has its kind at 0, the tab at 1 and the text from 2. An empty title
      // still leaves "p\t", two characters, so anything shorter is malformed.
      if (value.size() < 2 || value[1] != '\t') return false;
      kind = KindOf(value.substr(0, 1));
      out = UnescapedValue(value.substr(2));
      return true;
    };
    if (key == "feed") {
      if (open) return bad();
      url = UnescapedValue(value);
      memory = FeedMemory{};
      open = true;
      continue;
    }
    if (!open) return bad();
    if (key == "end") {
      // A second block for the same address replaces the first. The moved-from memory is set
      // afresh at the next "feed" line before it is used again.
      states[url] = std::move(memory);
      open = false;
    } else if (key == "etag") {
      memory.etag = UnescapedValue(value);
    } else if (key == "modified") {
      memory.lastModified = UnescapedValue(value);
    } else if (key == "keep") {
      if (!Number(value, memory.keep)) return bad();
    } else if (key == "name") {
      if (!kindAndText(memory.feed.titleKind, memory.feed.title)) return bad();
    } else if (key == "item") {
      memory.feed.items.emplace_back();
      if (!kindAndText(memory.feed.items.back().titleKind, memory.feed.items.back().title)) return bad();
    } else if (memory.feed.items.empty()) {
      return bad();
    } else if (key == "link") {
      memory.feed.items.back().link = UnescapedValue(value);
    } else if (key == "guid") {
      memory.feed.items.back().guid = UnescapedValue(value);
    } else if (key == "author") {
      memory.feed.items.back().author = UnescapedValue(value);
    } else if (key == "date") {
      std::int64_t date = 0;
      if (!Number(value, date)) return bad();
      memory.feed.items.back().date = date;
    } else if (key == "order") {
      if (!Number(value, memory.feed.items.back().order)) return bad();
    } else if (key == "text") {
      if (!kindAndText(memory.feed.items.back().contentKind, memory.feed.items.back().content)) return bad();
    } else {
      return bad();
    }
  }
  // Catches a file that ends inside a block or in the middle of a line.
  if (open || !text.empty()) return bad();
  return states;
}

std::string ReadToolFile(const std::filesystem::path& folder, const char* name, std::uintmax_t maxSize, bool* damaged) {
  if (damaged) *damaged = false;
  const std::filesystem::path path = folder / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (ec || size > maxSize) {
    if (damaged) *damaged = true;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the buffer to the bytes really read, else a file that shrank after its size was taken
  // would end in zero bytes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

FeedStates LoadState(const std::filesystem::path& folder, bool* damaged) {
  bool unreadable = false;
  const std::string text = ReadToolFile(folder, kStateFileName, kMaxStateSize, &unreadable);
  FeedStates states = ParseState(text, damaged);
  // ParseState sets the flag itself and finds nothing wrong with the empty text of a refused file,
  // so the reading failure has to be merged in afterwards.
  if (damaged) *damaged = *damaged || unreadable;
  return states;
}

}  // namespace nd::feeds
