// A site's address given for a feed: the page at it is looked into for the feeds it announces,
// <link rel="alternate" type="application/rss+xml" href="..."> (or atom+xml, or feed+json) in its
// head, and the first that the tool reads is fetched instead.
//
// The page is read by a scanner of its tags, never by a parser that builds anything: one pass, its
// comments, scripts and styles passed over whole, nothing kept but the links it finds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nd::feeds {

// A page's head is read up to this many bytes.
inline constexpr std::size_t kMaxDiscoveryBytes = 1024 * 1024;

enum class BodyKind { Unknown, Page, Feed };

// What a body's first bytes say it is: a page when what follows a byte order mark, blanks, an XML
// declaration and comments is "<!DOCTYPE html", "<html", "<head" or "<body" in any case; a feed (or
// anything else for the feed's reader to judge) at any other tag or text; Unknown while `start` may
// still be either (and `complete` is false).
BodyKind SniffBody(std::string_view start, bool complete);

// Whether `text` (the bytes of a page so far, `from` of them looked at already) holds the end of the
// page's head, "</head" in any case; `from` is the first byte of the new ones.
bool HeadEnded(std::string_view text, std::size_t from);

struct AnnouncedFeed {
  std::string url;   // resolved against the page's <base href>, else its address
  std::string type;  // lower case: "application/rss+xml", "application/atom+xml", "application/feed+json"
};

// The feeds a page announces, in the page's order; `pageUrl` is the page's address.
std::vector<AnnouncedFeed> AnnouncedFeeds(std::string_view page, std::string_view pageUrl);

}  // namespace nd::feeds
