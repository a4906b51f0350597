// OPML, the outline file every feed reader imports and exports: the feeds of a sysop's reader come in
// through `opml = FILE` under [feeds], and every feed configured goes out as OPML 2.0 again.
//
// An OPML file is outside input, read with the feeds' care: libxml2's SAX interface with no network
// and no external entity or DTD ever loaded, no entity a document declares expanded, nesting deeper
// than kMaxDepth refused, and the file no larger than the feeds' max_size. A file that is not
// well-formed is mended as a feed is (XmlMender) and read again by libxml2's recovering parse, which
// says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/FeedSettings.h"
#include "feeds/board/FeedState.h"

namespace nd::feeds {

// One outline with a feed address (xmlUrl).
struct OpmlFeed {
  std::string url;
  std::string title;  // its text, else its title
  // Its category: the first that its `category` attribute names, else that the text of an outline
  // it stands in names (the nearest first); none when neither names one.
  std::optional<std::size_t> category;
  std::string problem;  // why it has none: "names no category: \"Science\"", "not an http or https address"
};

struct OpmlOutcome {
  bool ok = false;
  bool recovered = false;  // not well-formed: read by the recovering parse
  std::string problem;     // why it could not be read, or what the strict parse stopped at
  std::vector<OpmlFeed> feeds;  // in the order of the file, placed or not
};

OpmlOutcome ParseOpml(std::string_view bytes);

// The file at `path`, at most `maxBytes` of it.
OpmlOutcome ReadOpmlFile(const std::filesystem::path& path, std::size_t maxBytes);

// Every configured feed as an OPML 2.0 document: one outline per category that has feeds (its text
// the menu's name, which reads back as that category), the feeds inside it titled as their last
// reading named them (`states`), else by their host. `now` is the document's date.
std::string ExportOpml(const FeedsConfig& config, const FeedStates& states, std::int64_t now);

}  // namespace nd::feeds
