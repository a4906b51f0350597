/*
 * Tells a web page from a feed by its first bytes, and reads a page's tags for the feeds it links
 * to. SniffBody and HeadEnded suit a body that is still arriving: neither keeps state, so the
 * bytes gathered so far are passed again with each call. AnnouncedFeeds scans the text once from
 * front to back, holding views into it, and decodes character references only in the addresses it
 * uses. Relative addresses wait until the scan is over, when the page's base is settled.
 */
#include "feeds/read/FeedDiscovery.h"

#include <cstring>
#include <optional>

#include "feeds/read/UrlReference.h"
#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where `what` (lower case) next starts in `text` from `at`, in any letter case; npos when nowhere.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t at) {
  while (at < text.size()) {
    // The first character is matched exactly, so the text looked for must not be empty and must
    // begin with a character that has no case, as the '<' of the searches here does.
    const auto lt = text.find(what.front(), at);
    if (lt == std::string_view::npos) return lt;
    if (StartsWithNoCase(text.substr(lt), what)) return lt;
    at = lt + 1;
  }
  return std::string_view::npos;
}

// An attribute's value with its character references read: numeric ones and the few named ones an
// address holds.
std::string Decoded(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] != '&') {
      out.push_back(value[i++]);
      continue;
    }
    // A ';' more than 10 characters on is not this reference's. The longest code point still fits:
    // #x10FFFF puts its ';' 9 characters after the '&'.
    const auto semi = value.find(';', i);
    const std::string_view name = semi == std::string_view::npos || semi - i > 10 ? std::string_view() : value.substr(i + 1, semi - i - 1);
    std::optional<char32_t> cp;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      char32_t n = 0;
      bool ok = name.size() > (hex ? 2u : 1u);
      for (std::size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
        const char c = name[k];
        const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Testing n before it is multiplied keeps it from overflowing: it ends at 0x10FFFF * 16 +
        // 15 at most. For #x2F, n goes 2, then 2 * 16 + 15 = 47, a '/'. A bad digit is -1 and ends
        // the loop, and the n it spoils is not used.
        ok = digit >= 0 && n < 0x110000;
        n = n * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
      if (ok && n > 0 && n < 0x110000) cp = n;
    } else if (name == "amp") {
      cp = '&';
    } else if (name == "quot") {
      cp = '"';
    } else if (name == "apos") {
      cp = '\'';
    } else if (name == "lt") {
      cp = '<';
    } else if (name == "gt") {
      cp = '>';
    }
    if (!cp) {
      // No reference after all: the '&' is text and reading goes on right behind it, so ?a=1&b=2
      // comes through unchanged.
      out.push_back(value[i++]);
      continue;
    }
    AppendUtf8(out, *cp);
    i = semi + 1;
  }
  return out;
}

bool HasToken(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && Blank(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !Blank(list[end])) ++end;
    if (end > at && SameNoCase(list.substr(at, end - at), token)) return true;
    at = end;
  }
  return false;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

BodyKind SniffBody(std::string_view start, bool complete) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (!complete && start.size() < kBom.size() && !start.empty() && kBom.starts_with(start)) return BodyKind::Unknown;
  std::size_t at = start.starts_with(kBom) ? 3 : 0;
  // Each turn passes over one declaration or comment, until another tag or text decides. With
  // complete set no path answers Unknown: what is still open at the end counts as a feed.
  for (;;) {
    while (at < start.size() && Blank(start[at])) ++at;
    if (at == start.size()) return complete ? BodyKind::Feed : BodyKind::Unknown;
    if (start[at] != '<') return BodyKind::Feed;
    const std::string_view rest = start.substr(at);
    std::size_t end = std::string_view::npos;
    if (!complete && rest.size() < 4 && std::string_view("<!--").starts_with(rest)) return BodyKind::Unknown;
    if (rest.starts_with("<?")) {
      end = rest.find("?>");
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<!--")) {
      end = rest.find("-->", 4);
      if (end != std::string_view::npos) end += 3;
    } else {
      // Enough of the tag to tell it: its name and the byte after it.
      for (std::string_view page : {"<!doctype html", "<html", "<head", "<body"}) {
        // A name cut short, or whole with nothing after it, has to wait: the next byte after
        // "head" may be the 'e' of "header", which starts no page.
        if (rest.size() <= page.size() && StartsWithNoCase(page, rest) && !complete) return BodyKind::Unknown;
        if (rest.size() > page.size() && StartsWithNoCase(rest, page)) {
          const char next = rest[page.size()];
          if (Blank(next) || next == '>' || next == '/') return BodyKind::Page;
        }
      }
      return BodyKind::Feed;
    }
    if (end == std::string_view::npos) return complete ? BodyKind::Feed : BodyKind::Unknown;
    at += end;
  }
}

bool HeadEnded(std::string_view text, std::size_t from) {
  constexpr std::string_view kEnd = "</head";
  // Steps back five bytes, one less than the six looked for, so an end tag split between two reads
  // is found: with from at 1000 the search begins at 995.
  const std::size_t start = from >= kEnd.size() ? from - kEnd.size() + 1 : 0;
  return FindNoCase(text, kEnd, start) != std::string_view::npos;
}

std::vector<AnnouncedFeed> AnnouncedFeeds(std::string_view page, std::string_view pageUrl) {
  std::vector<AnnouncedFeed> found;
  std::string base(pageUrl);
  bool baseSeen = false;  // only the first <base> counts
  struct Link {
    std::string_view rel, type, href;
  };
  std::size_t at = 0;
  while (at < page.size()) {
    const auto lt = page.find('<', at);
    if (lt == std::string_view::npos) break;
    at = lt + 1;
    if (page.substr(lt).starts_with("<!--")) {
      const auto end = page.find("-->", lt + 4);
      at = end == std::string_view::npos ? page.size() : end + 3;
      continue;
    }
    const bool closing = at < page.size() && page[at] == '/';
    if (closing) ++at;
    std::size_t nameEnd = at;
    while (nameEnd < page.size() && (Letter(page[nameEnd]) || (nameEnd > at && page[nameEnd] >= '0' && page[nameEnd] <= '9'))) ++nameEnd;
    if (nameEnd == at) continue;  // no tag: a '<' in text
    const std::string name = LowerCased(page.substr(at, nameEnd - at));
    // The tag's attributes, to its '>' (a quoted value may hold one).
    Link link;
    std::size_t i = nameEnd;
    while (i < page.size() && page[i] != '>') {
      if (Blank(page[i]) || page[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t attrStart = i;
      while (i < page.size() && !Blank(page[i]) && page[i] != '=' && page[i] != '>' && page[i] != '/') ++i;
      const std::string_view attr = page.substr(attrStart, i - attrStart);
      while (i < page.size() && Blank(page[i])) ++i;
      std::string_view value;
      if (i < page.size() && page[i] == '=') {
        ++i;
        while (i < page.size() && Blank(page[i])) ++i;
        if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
          const auto close = page.find(page[i], i + 1);
          const std::size_t end = close == std::string_view::npos ? page.size() : close;
          value = page.substr(i + 1, end - i - 1);
          i = end == page.size() ? end : end + 1;
        } else {
          // A '/' ends an attribute's name but not an unquoted value: href=/feed.xml must stay
          // whole.
          const std::size_t valueStart = i;
          while (i < page.size() && !Blank(page[i]) && page[i] != '>') ++i;
          value = page.substr(valueStart, i - valueStart);
        }
      }
      if (attrStart == i) ++i;  // a stray '=': never stand still
      if (SameNoCase(attr, "rel")) link.rel = value;
      if (SameNoCase(attr, "type")) link.type = value;
      if (SameNoCase(attr, "href")) link.href = value;
    }
    at = i < page.size() ? i + 1 : page.size();
    if (closing) continue;
    if (name == "script" || name == "style" || name == "textarea" || name == "title") {
      // Their text is no markup: passed over to their end tag.
      const auto end = FindNoCase(page, "</" + name, at);
      // Stops at the end tag's own '<', so the next turn reads it as a closing tag. Without an end
      // tag the rest of the page is skipped.
      at = end == std::string_view::npos ? page.size() : end;
      continue;
    }
    if (name == "base" && !baseSeen && !link.href.empty()) {
      // Marked before the address is judged: a first base that does not resolve to an absolute
      // address still shuts out later ones, and the page's own address stays the base.
      baseSeen = true;
      const std::string resolved = ResolveReference(pageUrl, Decoded(Trimmed(link.href)));
      if (HasScheme(resolved)) base = resolved;
      continue;
    }
    if (name != "link" || !HasToken(link.rel, "alternate") || Trimmed(link.href).empty()) continue;
    // Parameters are cut off, so "application/rss+xml; charset=utf-8" compares equal to the bare
    // type. Without a ';' find gives npos and substr takes it all.
    std::string type = LowerCased(Trimmed(link.type.substr(0, link.type.find(';'))));
    if (type != "application/rss+xml" && type != "application/atom+xml" && type != "application/feed+json") continue;
    // Still as the page wrote it, perhaps relative: a base tag may yet follow.
    found.push_back({Decoded(Trimmed(link.href)), std::move(type)});
  }
  // A page's base is its whole document's, wherever its <base> stands.
  for (AnnouncedFeed& feed : found) feed.url = ResolveReference(base, feed.url);
  return found;
}

}  // namespace nd::feeds
