// RSS 0.9x and 2.0, RSS 1.0 (RDF), Atom 0.3 and 1.0, read with libxml2's SAX interface in chunks: no
// document tree is built, and a feed keeps only the items worth keeping, so memory stays small on a
// large feed.
//
// Hostile feeds: no external entity or DTD is ever loaded (the entity loader refuses every one; no
// NOENT, DTDLOAD or HUGE; NONET), entities a document declares are never expanded (only XML's five
// and, for old RSS that names its DTD, HTML's named characters), nesting deeper than kMaxDepth and a
// text longer than kMaxText stop the feed. A strict parse comes first; a recovering parse is only the
// fallback for a feed that is not well-formed, and the outcome says so.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "feeds/read/FeedItem.h"
#include "shared/UniqueFd.h"

namespace nd::feeds {

inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxText = 1024 * 1024;

struct ParseOutcome {
  bool ok = false;
  bool recovered = false;  // not well-formed: read by the recovering parse
  std::string problem;     // why it failed, or what the strict parse stopped at
  std::string encoding;
  std::size_t mended = 0;  // faults mended before the parse (a bare '&', ...)
  ParsedFeed feed;
};

// A feed read as its bytes come: the strict parse runs along, and the bytes are kept aside (in a
// temporary file once they grow, not at all for a file feed, which is read again) for the recovering
// parse, which runs only if the strict one fails.
class FeedStream {
 public:
  // `keep` is how many items are worth keeping (newest first, duplicates dropped); `httpCharset` the
  // answer's charset, or empty; `address` the feed's own, which relative links are resolved against
  // when neither an xml:base nor the channel's link says otherwise.
  FeedStream(std::string httpCharset, std::size_t keep, std::string address = {});
  ~FeedStream();
  FeedStream(const FeedStream&) = delete;
  FeedStream& operator=(const FeedStream&) = delete;

  // The next bytes; false once the feed is refused (not a feed, past a limit) and no more are wanted.
  bool Add(std::string_view bytes);
  // Before the first Add: the bytes are a file's, which `file` reads again for a recovering parse.
  void ReadAgainFrom(UniqueFd file);
  ParseOutcome Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses a whole feed body, as FeedStream does.
ParseOutcome ParseFeed(std::string_view body, const std::string& httpCharset, std::size_t keep, const std::string& address = {});

// Sets libxml2 up once for the whole program: the refusing entity loader, no messages of its own.
void InitFeedParsing();

}  // namespace nd::feeds
