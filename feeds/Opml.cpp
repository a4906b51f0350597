/*
 * Turns OPML bytes into a list of feeds with their categories, and writes the configured feeds out
 * as OPML. On the way in, ReadOpmlFile loads the file within a size limit and ParseOpml decodes it
 * to UTF-8, runs ParseOnce strictly and, if the text is merely not well-formed, once more on a
 * mended copy. Each pass sends libxml2's element events to a fresh Handler, which tracks the open
 * outlines and places a feed as its element starts. ExportOpml goes the other way and builds its
 * text by hand.
 */
#include "feeds/Opml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "feeds/board/Categories.h"
#include "feeds/read/FeedDecoder.h"
#include "feeds/read/FeedParser.h"
#include "feeds/read/UrlReference.h"
#include "feeds/text/HtmlText.h"
#include "feeds/read/XmlGuards.h"
#include "feeds/read/XmlMender.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string_view View(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return s;
}

// An attribute's value as the document means it. Without entity replacement libxml2 hands an "&amp;"
// of an attribute on as "&#38;", to be read again: that one reference is undone here.
std::string AttributeValue(const xmlChar* begin, const xmlChar* end) {
  const std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
  std::string out;
  out.reserve(raw.size());
  for (std::size_t at = 0; at < raw.size();) {
    // The output is not scanned again, so exactly one level is undone: "a&#38;b" gives "a&b", and
    // "&#38;#38;" gives "&#38;".
    if (raw.compare(at, 5, "&#38;") == 0) {
      out.push_back('&');
      at += 5;
    } else {
      out.push_back(raw[at++]);
    }
  }
  return out;
}

// The category a `category` attribute names: its comma-separated values in order, each whole and
// then each of its "/"-separated parts from the last ("/News/Technology").
std::optional<std::size_t> CategoryOfAttribute(std::string_view value) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view one = Trimmed(value.substr(0, comma));
    // Shortened before the checks below, so an empty entry such as the middle one of "a,,b" is
    // skipped without looping forever.
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!one.empty() && one.front() == '/') one.remove_prefix(1);
    while (!one.empty() && one.back() == '/') one.remove_suffix(1);
    if (one.empty()) continue;
    if (const auto whole = FindCategoryByName(one)) return whole;
    // For "News/Technology" this tries "Technology", then "News".
    for (std::string_view rest = one; !rest.empty();) {
      const auto slash = rest.rfind('/');
      const std::string_view part = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
      if (const auto found = FindCategoryByName(part)) return found;
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    }
  }
  return std::nullopt;
}

// A feed address taken from a file that may have come from anywhere: http or https only (a local
// file is named in newsdawn.ini or not at all), printable ASCII, of a sensible length.
bool OutsideAddress(std::string_view url) {
  const bool https = StartsWithNoCase(url, "https://");
  if (!https && !StartsWithNoCase(url, "http://")) return false;
  if (url.size() <= (https ? 8u : 7u) || url.size() > 2048) return false;
  return std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Receives one pass's element events. depth_ counts every open element, while outlines_ holds only
// the open outlines, each with its depth, so End can tell whose end it sees.
class Handler {
 public:
  void Start(std::string_view local, std::string_view uri, int nbAttributes, const xmlChar** attributes) {
    if (stopped_) return;
    ++depth_;
    if (depth_ > kMaxDepth) return Stop("elements nested deeper than " + std::to_string(kMaxDepth));
    if (depth_ == 1) {
      if (local != "opml" || !uri.empty()) Stop("not an OPML file (its root element is <" + std::string(local) + ">)");
      return;
    }
    if (local != "outline") return;
    std::string text, title, xmlUrl, category;
    for (int i = 0; i < nbAttributes; ++i) {
      // An attribute takes five pointers: local name, prefix, namespace, and the value's begin and
      // end.
      const xmlChar** a = attributes + 5 * i;
      if (a[2]) continue;  // another vocabulary's attribute
      const std::string_view name = View(a[0]);
      std::string* into = name == "text" ? &text : name == "title" ? &title : name == "xmlUrl" ? &xmlUrl
                        : name == "category" ? &category : nullptr;
      if (into) *into = AttributeValue(a[3], a[4]);
    }
    // The title is used only when text is absent or empty; a text of blanks alone still wins and
    // trims to an empty label.
    const std::string label(Trimmed(text.empty() ? title : text));
    // Placed before this outline is pushed, so a feed's own text is not taken for a folder it
    // stands in.
    if (!xmlUrl.empty()) Feed(std::string(Trimmed(xmlUrl)), label, category);
    outlines_.push_back({depth_, label});
  }

  void End() {
    if (stopped_) return;
    // An element that is no outline, such as head or body, closes at a depth that is not on top of
    // the stack and pops nothing.
    if (!outlines_.empty() && outlines_.back().depth == depth_) outlines_.pop_back();
    --depth_;
  }

  void Error(const xmlError* error) {
    if (!error_.empty()) return;
    std::string text = error->message ? error->message : "malformed XML";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    error_ = "line " + std::to_string(error->line) + ": " + text;
  }

  void SetContext(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
  bool SawRoot() const { return depth_ > 0 || ended_; }
  const std::string& error() const { return error_; }
  const std::string& fatal() const { return fatal_; }
  std::vector<OpmlFeed> Take() { return std::move(feeds_); }
  void RootEnded() { ended_ = true; }

 private:
  struct Outline {
    int depth;
    std::string label;
  };

  // Adds an entry for every address it is given, refused or unplaced ones included, with the
  // reason in problem; a placed feed's problem stays empty.
  void Feed(std::string url, const std::string& title, const std::string& category) {
    OpmlFeed& feed = feeds_.emplace_back();
    feed.title = title;
    if (!OutsideAddress(url)) {
      feed.url = std::move(url);
      feed.problem = "not an http or https address";
      return;
    }
    feed.url = std::move(url);
    feed.category = CategoryOfAttribute(category);
    // Walks outward from the innermost open outline, and only while the category attribute has
    // named nothing: with "Technology" inside "Misc", "Technology" is tried first.
    for (auto it = outlines_.rbegin(); !feed.category && it != outlines_.rend(); ++it) feed.category = FindCategoryByName(it->label);
    if (feed.category) return;
    if (!Trimmed(category).empty()) {
      feed.problem = "names no category: \"" + std::string(Trimmed(category)) + "\"";
    } else if (!outlines_.empty() && !outlines_.back().label.empty()) {
      feed.problem = "names no category: \"" + outlines_.back().label + "\"";
    } else {
      feed.problem = "in no folder or category";
    }
  }

  // Ends the pass with the first reason given; stopped_ makes Start and End ignore whatever event
  // still arrives.
  void Stop(std::string why) {
    if (stopped_) return;
    stopped_ = true;
    fatal_ = std::move(why);
    if (ctxt_) xmlStopParser(ctxt_);
  }

  xmlParserCtxtPtr ctxt_ = nullptr;
  int depth_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
  std::vector<Outline> outlines_;  // those open around the element being read
  std::vector<OpmlFeed> feeds_;
  std::string fatal_;
  std::string error_;
};

// The handler is the parser's user data, never the context: libxml2 would otherwise keep a
// document's entity declarations and expand them.
Handler& Of(void* ctx) { return *static_cast<Handler*>(ctx); }

void OnStart(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int nbAttributes, int,
             const xmlChar** attributes) {
  Of(ctx).Start(View(local), View(uri), nbAttributes, attributes);
}
void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).End(); }
void OnEndDocument(void* ctx) { Of(ctx).RootEnded(); }
void OnStructuredError(void* ctx, xmlErrorPtr error) {
  if (error && error->level == XML_ERR_FATAL) Of(ctx).Error(error);
}

struct Pass {
  bool wellFormed = false;
  std::string error;
  std::string fatal;
  std::vector<OpmlFeed> feeds;
};

Pass ParseOnce(std::string_view bytes, bool recover) {
  InitFeedParsing();  // the entity loader that refuses every external entity
  Handler handler;
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 would not use the namespace-aware callbacks or serror set below.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.endDocument = OnEndDocument;
  RefuseDeclarations(sax);
  sax.serror = OnStructuredError;
  Pass out;
  std::unique_ptr<xmlParserCtxt, XmlContextDeleter> ctxt(xmlCreatePushParserCtxt(&sax, &handler, nullptr, 0, nullptr));
  if (!ctxt) {
    out.fatal = "out of memory";
    return out;
  }
  handler.SetContext(ctxt.get());
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                                     (recover ? XML_PARSE_RECOVER : 0));
  // Entity references in values stay unreplaced; this is the mode that makes AttributeValue's
  // undoing necessary.
  ctxt->replaceEntities = 0;
  // The text is UTF-8 already, whatever its declaration says: libxml2 converts nothing (and says nothing).
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
  // With 150,000 bytes the pieces are 65,536, 65,536 and 18,928, the third one flagged as last.
  // The test is <= so that an empty text still gets one call, with an empty final piece, and the
  // parser can finish.
  for (std::size_t at = 0; at <= bytes.size(); at += kChunk) {
    const std::string_view piece = bytes.substr(at, kChunk);
    const bool last = at + kChunk >= bytes.size();
    const int status = xmlParseChunk(ctxt.get(), piece.data(), static_cast<int>(piece.size()), last ? 1 : 0);
    // disableSAX is also what Stop sets through xmlStopParser, so a refused document is not fed
    // further, even when recovering.
    if ((status != 0 && !recover) || ctxt->disableSAX || last) break;
  }
  out.wellFormed = ctxt->wellFormed && handler.error().empty();
  // Set even on success; it means something only when wellFormed is false.
  out.error = handler.error().empty() ? "malformed XML" : handler.error();
  out.fatal = handler.fatal();
  if (out.fatal.empty() && !handler.SawRoot()) out.fatal = "empty, or no XML";
  out.feeds = handler.Take();
  return out;
}

// Escapes for a double-quoted attribute, so an apostrophe may stay as it is. Tabs and line breaks
// are dropped, not turned into blanks: "a", tab, "b" becomes "ab".
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) continue;  // no control character is XML
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

OpmlOutcome ParseOpml(std::string_view raw) {
  OpmlOutcome out;
  // Decoded as a feed is (a byte order mark, else the declaration, else UTF-8; a bad byte U+FFFD).
  std::string bytes;
  FeedDecoder decoder("");
  decoder.Decode(raw, bytes);
  decoder.Finish(bytes);
  Pass strict = ParseOnce(bytes, false);
  if (!strict.fatal.empty()) {
    out.problem = strict.fatal;
    return out;
  }
  // Otherwise the feeds the strict pass gathered before the fault are thrown away, as the second
  // pass reads the text from its start and would list them twice.
  if (strict.wellFormed) {
    out.ok = true;
    out.feeds = std::move(strict.feeds);
    return out;
  }
  // The faults of real files (a bare "&" in an address above all) are mended first, as a feed's are;
  // the recovering parse reads past what is left.
  XmlMender mender(true);
  const std::string mended(mender.Mend(bytes, true));
  Pass recovered = ParseOnce(mended, true);
  if (!recovered.fatal.empty()) {
    out.problem = strict.error + "; " + recovered.fatal;
    return out;
  }
  out.ok = true;
  out.recovered = true;
  // A recovered reading succeeds yet still carries the strict parse's error, so the caller can
  // tell what was wrong with the file.
  out.problem = strict.error;
  out.feeds = std::move(recovered.feeds);
  return out;
}

OpmlOutcome ReadOpmlFile(const std::filesystem::path& path, std::size_t maxBytes) {
  OpmlOutcome out;
  std::error_code ec;
  // Folders, pipes and devices are turned away before opening, which for a pipe could wait for a
  // writer.
  if (!std::filesystem::is_regular_file(path, ec)) {
    out.problem = ec || !std::filesystem::exists(path, ec) ? "no such file" : "not a regular file";
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  std::string buffer(kChunk, '\0');
  // The last read usually comes up short and fails, so gcount decides whether it counts: 100,000
  // bytes arrive as 65,536 and then 34,464. Reading ends once the limit is passed, so at most one
  // chunk too much is held.
  while (bytes.size() <= maxBytes && (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Neither the end nor the limit was reached, so opening or reading failed.
  if (!in.eof() && bytes.size() <= maxBytes) {
    out.problem = "cannot be read";
    return out;
  }
  if (bytes.size() > maxBytes) {
    out.problem = "larger than max_size (" + std::to_string(maxBytes) + " bytes)";
    return out;
  }
  return ParseOpml(bytes);
}

// Walks the categories in table order and, within each, the feeds in configuration order; a feed
// in two categories is written twice, once under each. Feeds in no category are not written.
std::string ExportOpml(const FeedsConfig& config, const FeedStates& states, std::int64_t now) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n"
      "  <head>\n"
      "    <title>newsdawn-feeds</title>\n";
  const std::time_t when = static_cast<std::time_t>(now);
  std::tm utc{};
  char date[64];
  if (gmtime_r(&when, &utc) && std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc) > 0) {
    out += "    <dateCreated>";
    out += date;
    out += "</dateCreated>\n";
  }
  out += "  </head>\n  <body>\n";
  for (std::size_t c = 0; c < kNewsCategories.size(); ++c) {
    if (!config.HasFeeds(c)) continue;
    const NewsCategory& category = kNewsCategories[c];
    out += "    <outline text=\"";
    AppendEscaped(out, category.menuName);
    out += "\" title=\"";
    AppendEscaped(out, category.menuName);
    out += "\">\n";
    for (const FeedSource& feed : config.feeds) {
      if (std::find(feed.categories.begin(), feed.categories.end(), c) == feed.categories.end()) continue;
      std::string title;
      if (const auto it = states.find(feed.url); it != states.end()) {
        const ParsedFeed& parsed = it->second.feed;
        title = parsed.titleKind == TextKind::Plain ? PlainToLine(parsed.title) : HtmlToLine(parsed.title);
      }
      // The host stands in for a missing title, and the whole address for a missing host.
      if (title.empty()) title = HostOf(feed.url);
      if (title.empty()) title = feed.url;
      out += "      <outline type=\"rss\" text=\"";
      AppendEscaped(out, title);
      out += "\" title=\"";
      AppendEscaped(out, title);
      out += "\" xmlUrl=\"";
      AppendEscaped(out, feed.url);
      out += "\" category=\"";
      AppendEscaped(out, category.Name());
      out += "\"/>\n";
    }
    out += "    </outline>\n";
  }
  out += "  </body>\n</opml>\n";
  return out;
}

}  // namespace nd::feeds
