#include "feeds/read/FeedParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "shared/AsciiCase.h"
#include "shared/UniqueFd.h"
#include "feeds/read/FeedDates.h"
#include "feeds/read/FeedDecoder.h"
#include "feeds/text/HtmlText.h"
#include "feeds/read/StoryMerge.h"
#include "feeds/read/UrlReference.h"
#include "feeds/text/Utf8.h"
#include "feeds/read/XmlMender.h"

namespace nd::feeds {

namespace {

constexpr std::string_view kAtom10 = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss10 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

constexpr std::size_t kChunk = 64 * 1024;

enum class Format { Unknown, Rss, Rdf, Atom };

std::string_view View(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

// What an element of an item feeds, in order of preference where several say the same.
enum class Field { None, Title, Link, Guid, Date, Content, Author };

// Lower numbers win: pubDate over published over dc:date ...; content:encoded over content over
// description over summary.
struct Captured {
  Field field = Field::None;
  int rank = 0;
  TextKind kind = TextKind::Html;
  bool xhtml = false;   // child elements are the text's markup
  bool channel = false; // the feed's own title or link, not an item's
  bool base64 = false;   // decoded at its end, and kept only if it is text
  int depth = 0;        // of the element captured
  std::string text;
};

bool IsVoidElement(std::string_view name) {
  for (std::string_view v : {"br", "hr", "img", "wbr", "area", "base", "col", "embed", "input", "link", "meta", "source", "track"}) {
    if (name == v) return true;
  }
  return false;
}

// Base64 (blanks and line ends allowed) decoded, if it is that and what it holds is UTF-8 text: a
// feed's picture or file has no place in a news file.
std::optional<std::string> Base64Text(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : encoded) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+' || c == '-') {
      value = 62;
    } else if (c == '/' || c == '_') {
      value = 63;
    } else if (c == '=') {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count >= 2) out.push_back(static_cast<char>(bits >> (count == 2 ? 4 : 10)));
  if (count == 3) out.push_back(static_cast<char>(bits >> 2));
  for (std::size_t at = 0; at < out.size();) {
    const auto b = static_cast<unsigned char>(out[at]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || NextCodePoint(out, at) == 0xFFFD) return std::nullopt;
  }
  return out;
}

// A person as a byline names them: RSS's "jd@example.org (Jane Doe)" and "Jane Doe <jd@example.org>"
// give the name; an address alone, or any other text, stays as it is.
std::string AuthorName(std::string text) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '"')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '"')) s.remove_suffix(1);
    return s;
  };
  const std::string_view all = text;
  if (all.ends_with(')')) {
    const auto open = all.rfind('(');
    if (open != std::string_view::npos && all.substr(0, open).find('@') != std::string_view::npos) {
      const std::string_view name = trim(all.substr(open + 1, all.size() - open - 2));
      if (!name.empty()) return std::string(name);
    }
  }
  if (all.ends_with('>')) {
    const auto open = all.rfind('<');
    if (open != std::string_view::npos && all.substr(open).find('@') != std::string_view::npos) {
      const std::string_view name = trim(all.substr(0, open));
      if (!name.empty()) return std::string(name);
    }
  }
  return text;
}

class Handler {
 public:
  Handler(std::size_t keep, std::string address) : keep_(keep), address_(std::move(address)) {}

  void Start(std::string_view local, std::string_view prefix, std::string_view uri, int nbAttributes, const xmlChar** attributes) {
    ++depth_;
    if (depth_ > kMaxDepth) return Stop("elements nested deeper than " + std::to_string(kMaxDepth));
    if (capture_.field == Field::None) NoteBase(nbAttributes, attributes);
    if (depth_ == 1) return Root(local, prefix, uri);
    if (format_ == Format::Unknown) return;
    if (capture_.field != Field::None) {
      // Markup inside a text: kept as HTML so that the text step can read its structure.
      capture_.kind = TextKind::Html;
      capture_.text += '<';
      capture_.text += local;
      capture_.text += '>';
      return;
    }
    const bool core = uri.empty() || uri == kAtom10 || uri == kAtom03 || uri == kRss10 || uri == kRss090;
    if (format_ == Format::Rss && depth_ == 2 && local == "channel") channelDepth_ = 2;
    if (format_ == Format::Rdf && depth_ == 2 && local == "channel") channelDepth_ = 2;
    const int itemLevel = format_ == Format::Rss ? 3 : 2;
    const bool inChannel = format_ == Format::Atom ? depth_ == 2 : (channelDepth_ == 2 && depth_ == 3);
    if (core && depth_ == itemLevel && (local == "item" || local == "entry") &&
        (format_ != Format::Rss || channelDepth_ == 2)) {
      inItem_ = true;
      item_ = FeedItem{};
      item_.order = order_++;
      titleRank_ = dateRank_ = contentRank_ = linkRank_ = 100;
      if (format_ == Format::Rdf) item_.guid = Attribute(nbAttributes, attributes, "about", kRdf);
      return;
    }
    if (inItem_ && depth_ == itemLevel + 1) return ItemField(local, uri, core, nbAttributes, attributes);
    if (inItem_ && authorDepth_ > 0 && depth_ == authorDepth_ + 1 && core && local == "name") {
      return BeginCapture(Field::Author, 0, nbAttributes, attributes, false);
    }
    // An Atom feed's own author is its entries' when they name none.
    if (!inItem_ && format_ == Format::Atom && core && depth_ == 2 && local == "author") authorDepth_ = 2;
    if (!inItem_ && authorDepth_ == 2 && depth_ == 3 && core && local == "name" && feedAuthor_.empty()) {
      return BeginCapture(Field::Author, 0, nbAttributes, attributes, true);
    }
    if (!inItem_ && inChannel && core && local == "title" && feed_.title.empty()) {
      BeginCapture(Field::Title, 0, nbAttributes, attributes, true);
    }
    if (!inItem_ && inChannel && core && local == "link" && channelLink_.empty()) {
      if (format_ == Format::Atom) {
        const std::string rel = Attribute(nbAttributes, attributes, "rel");
        if (rel.empty() || rel == "alternate") channelLink_ = ResolveReference(Base(), Attribute(nbAttributes, attributes, "href"));
      } else {
        BeginCapture(Field::Link, 0, nbAttributes, attributes, true);
      }
    }
  }

  void End(std::string_view local) {
    if (stopped_) return;
    if (capture_.field != Field::None && depth_ > capture_.depth) {
      // An empty element such as <br/> is one tag: a second one would read as another break.
      if (!IsVoidElement(local)) {
        capture_.text += "</";
        capture_.text += local;
        capture_.text += '>';
      }
    } else if (capture_.field != Field::None && depth_ == capture_.depth) {
      EndCapture();
    } else if (inItem_ && depth_ == (format_ == Format::Rss ? 3 : 2)) {
      inItem_ = false;
      // An item with nothing to show is no story.
      if (!item_.title.empty() || !item_.link.empty() || !item_.content.empty()) items_.push_back(std::move(item_));
      // Only the newest are kept: a feed of many thousand items costs little memory.
      if (items_.size() >= 2 * keep_ + 64) KeepNewest(items_, keep_);
    }
    if (depth_ == channelDepth_) channelDepth_ = 0;
    if (depth_ == authorDepth_) authorDepth_ = 0;
    if (!bases_.empty() && bases_.back().depth == depth_) bases_.pop_back();
    --depth_;
  }

  void Text(std::string_view text) {
    if (capture_.field == Field::None || stopped_) return;
    if (capture_.text.size() + text.size() > kMaxText) return Stop("a text longer than " + std::to_string(kMaxText / 1024) + " KB");
    if (depth_ > capture_.depth) {
      AppendHtmlEscaped(capture_.text, text);
    } else if (capture_.xhtml) {
      AppendHtmlEscaped(capture_.text, text);
    } else {
      capture_.text.append(text);
    }
  }

  // A CDATA section's text, which the mender set aside and left a mark for.
  void Instruction(std::string_view target, std::string_view data) {
    if (target != CDataTarget() || !mender_ || !mender_->TakeCData(data, cdata_)) return;
    Text(cdata_);
  }

  // A reference to an entity the document does not declare; HTML's names are what old RSS means.
  void Reference(std::string_view name) {
    if (capture_.field == Field::None) return;
    const std::string copy(name);
    if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(copy.c_str()))) {
      std::string utf8;
      AppendUtf8(utf8, entity->value);
      Text(utf8);
    }
  }

  void Stop(std::string why) {
    if (stopped_) return;
    stopped_ = true;
    fatal_ = std::move(why);
    if (ctxt_) xmlStopParser(ctxt_);
  }

  ParsedFeed Take() {
    // An item the recovering parse left open (its end tag lost in a fault) still counts.
    if (inItem_ && !stopped_) {
      if (capture_.field != Field::None) EndCapture();
      items_.push_back(std::move(item_));
      inItem_ = false;
    }
    // A link no xml:base applied to is relative to the channel's own link, else to the feed's address.
    const std::string& base = HasScheme(channelLink_) ? channelLink_ : address_;
    for (FeedItem& item : items_) {
      if (!item.link.empty() && !HasScheme(item.link)) item.link = ResolveReference(base, item.link);
      if (item.author.empty()) item.author = feedAuthor_;
    }
    KeepNewest(items_, keep_);
    feed_.items = std::move(items_);
    return std::move(feed_);
  }

  // The first error libxml2 reports.
  void Error(const xmlError* error) {
    if (!error_.empty()) return;
    std::string text = error->message ? error->message : "malformed XML";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    error_ = "line " + std::to_string(error->line) + ": " + text;
  }

  Format format() const { return format_; }
  const std::string& error() const { return error_; }
  const std::string& fatal() const { return fatal_; }
  const std::string& rootName() const { return root_; }
  const std::string& rootTag() const { return rootTag_; }
  void SetContext(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
  void SetMender(XmlMender* mender) { mender_ = mender; }

 private:
  void Root(std::string_view local, std::string_view prefix, std::string_view uri) {
    root_ = std::string(local);
    rootTag_ = prefix.empty() ? root_ : std::string(prefix) + ":" + root_;
    if (local == "rss") format_ = Format::Rss;
    if (local == "RDF" && uri == kRdf) format_ = Format::Rdf;
    if (local == "feed" && (uri == kAtom10 || uri == kAtom03 || uri.empty())) format_ = Format::Atom;
    if (format_ == Format::Unknown) Stop("not a feed (its root element is <" + root_ + ">)");
  }

  static std::string Attribute(int nbAttributes, const xmlChar** attributes, std::string_view name,
                               std::string_view uri = {}) {
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (View(a[0]) == name && View(a[2]) == uri) {
        return std::string(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      }
    }
    return {};
  }

  // The base an element's links are relative to: its own or its nearest ancestor's xml:base, each
  // resolved against the one outside it; the feed's address outside them all.
  const std::string& Base() const { return bases_.empty() ? address_ : bases_.back().url; }

  void NoteBase(int nbAttributes, const xmlChar** attributes) {
    if (nbAttributes == 0) return;
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (View(a[0]) == "base" && View(a[2]) == kXmlNamespace) {
        const std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
        bases_.push_back({depth_, ResolveReference(Base(), value)});
        return;
      }
    }
  }

  // An item's link as the element gave it: resolved here when an xml:base applies, else at the end
  // (against the channel's link, which may come after the items).
  std::string ItemLink(std::string_view link) const {
    return bases_.empty() ? Trimmed(link) : ResolveReference(bases_.back().url, link);
  }

  void ItemField(std::string_view local, std::string_view uri, bool core, int nbAttributes, const xmlChar** attributes) {
    if (core && local == "title") return BeginCapture(Field::Title, 0, nbAttributes, attributes, false);
    if (uri == kDublinCore && local == "title") return BeginCapture(Field::Title, 1, nbAttributes, attributes, false);
    if (uri == kDublinCore && local == "creator") return BeginCapture(Field::Author, 0, nbAttributes, attributes, false);
    if (core && local == "author") {
      // Atom's author is a person: its <name> is read; RSS's is text.
      if (format_ == Format::Atom) {
        authorDepth_ = depth_;
        return;
      }
      return BeginCapture(Field::Author, 0, nbAttributes, attributes, false);
    }
    if (core && local == "link") {
      if (format_ == Format::Atom || uri == kAtom10) {
        const std::string rel = Attribute(nbAttributes, attributes, "rel");
        const std::string href = Attribute(nbAttributes, attributes, "href");
        const int rank = rel.empty() || rel == "alternate" ? 0 : 50;
        if (!href.empty() && rank < linkRank_ && (rank == 0 || item_.link.empty())) {
          item_.link = ItemLink(href);
          linkRank_ = rank;
        }
        return;
      }
      return BeginCapture(Field::Link, 0, nbAttributes, attributes, false);
    }
    if ((core && (local == "guid" || local == "id"))) return BeginCapture(Field::Guid, 0, nbAttributes, attributes, false);
    if (core && local == "pubDate") return BeginCapture(Field::Date, 0, nbAttributes, attributes, false);
    if (core && (local == "published" || local == "issued")) return BeginCapture(Field::Date, 1, nbAttributes, attributes, false);
    if (uri == kDublinCore && local == "date") return BeginCapture(Field::Date, 2, nbAttributes, attributes, false);
    if (core && (local == "created")) return BeginCapture(Field::Date, 3, nbAttributes, attributes, false);
    if (core && (local == "updated" || local == "modified")) return BeginCapture(Field::Date, 4, nbAttributes, attributes, false);
    if (uri == kContent && local == "encoded") return BeginCapture(Field::Content, 0, nbAttributes, attributes, false);
    if (core && local == "content") return BeginCapture(Field::Content, 1, nbAttributes, attributes, false);
    if (core && local == "description") return BeginCapture(Field::Content, 2, nbAttributes, attributes, false);
    if (core && local == "summary") return BeginCapture(Field::Content, 3, nbAttributes, attributes, false);
  }

  void BeginCapture(Field field, int rank, int nbAttributes, const xmlChar** attributes, bool channel) {
    int& best = field == Field::Title ? titleRank_ : field == Field::Date ? dateRank_ : field == Field::Content ? contentRank_ : otherRank_;
    if (!channel && field != Field::Link && field != Field::Guid && field != Field::Author && rank >= best) return;
    if (field == Field::Content && !Attribute(nbAttributes, attributes, "src").empty()) return;  // out-of-line content
    capture_ = Captured{};
    capture_.field = field;
    capture_.rank = rank;
    capture_.depth = depth_;
    capture_.channel = channel;
    capture_.kind = TextKind::Html;
    if (format_ == Format::Atom && (field == Field::Title || field == Field::Content)) {
      // Atom says what its text is: text (the default), html or xhtml; Atom 0.3 gives a MIME type.
      // A type that is neither (an image, say) is base64 by RFC 4287 4.1.3.3, as Atom 0.3's
      // mode="base64" says outright.
      const std::string type = LowerCased(Attribute(nbAttributes, attributes, "type"));
      const std::string mode = Attribute(nbAttributes, attributes, "mode");
      const bool xmlType = type.ends_with("+xml") || type.ends_with("/xml");
      const bool textType = type.empty() || type == "text" || type == "html" || type == "xhtml" || type.starts_with("text/");
      capture_.base64 = mode == "base64" || (format_ == Format::Atom && !textType && !xmlType);
      if (mode == "base64") {
        capture_.kind = type == "text/html" ? TextKind::Html : TextKind::Plain;
      } else if (type == "xhtml" || xmlType || mode == "xml") {
        capture_.xhtml = true;
      } else if (type == "html" || type == "text/html" || mode == "escaped") {
        capture_.kind = TextKind::Html;
      } else {
        capture_.kind = TextKind::Plain;
      }
    }
  }

  void EndCapture() {
    Captured done = std::move(capture_);
    capture_ = Captured{};
    if (done.base64) {
      std::optional<std::string> decoded = Base64Text(done.text);
      if (!decoded) return;  // binary, or no base64: nothing to show
      done.text = std::move(*decoded);
    }
    if (done.channel && done.field == Field::Link) {
      channelLink_ = ResolveReference(Base(), done.text);
      return;
    }
    if (done.channel && done.field == Field::Author) {
      feedAuthor_ = AuthorName(Trimmed(done.text));
      return;
    }
    if (done.channel) {
      feed_.title = std::move(done.text);
      feed_.titleKind = done.kind;
      return;
    }
    switch (done.field) {
      case Field::Title:
        item_.title = std::move(done.text);
        item_.titleKind = done.kind;
        titleRank_ = done.rank;
        break;
      case Field::Link: {
        std::string link = ItemLink(done.text);
        if (!link.empty() && linkRank_ > 0) {
          item_.link = std::move(link);
          linkRank_ = 0;
        }
        break;
      }
      case Field::Guid:
        if (item_.guid.empty() || format_ != Format::Rdf) item_.guid = Trimmed(done.text);
        break;
      case Field::Date:
        if (const auto date = ParseFeedDate(Trimmed(done.text))) {
          item_.date = date;
          dateRank_ = done.rank;
        }
        break;
      case Field::Content:
        if (Trimmed(done.text).empty()) break;
        item_.content = std::move(done.text);
        item_.contentKind = done.kind;
        contentRank_ = done.rank;
        break;
      case Field::Author:
        if (item_.author.empty()) item_.author = AuthorName(Trimmed(done.text));
        break;
      case Field::None:
        break;
    }
  }

  static std::string Trimmed(std::string_view s) {
    while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
    return std::string(s);
  }

  struct XmlBase {
    int depth;
    std::string url;
  };

  std::size_t keep_;
  std::string address_;
  XmlMender* mender_ = nullptr;
  std::string cdata_;
  std::vector<XmlBase> bases_;
  std::string channelLink_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  Format format_ = Format::Unknown;
  std::string root_;
  std::string rootTag_;  // as written, with its prefix: "rdf:RDF"
  int depth_ = 0;
  int channelDepth_ = 0;
  int authorDepth_ = 0;  // of the Atom <author> whose <name> is read
  std::string feedAuthor_;  // an Atom feed's own
  bool inItem_ = false;
  FeedItem item_;
  int titleRank_ = 100, dateRank_ = 100, contentRank_ = 100, linkRank_ = 100, otherRank_ = 100;
  std::uint64_t order_ = 0;
  Captured capture_;
  ParsedFeed feed_;
  std::vector<FeedItem> items_;
  bool stopped_ = false;
  std::string fatal_;
  std::string error_;
};

// The handler is the parser's user data. With the context itself as user data, libxml2 would keep
// the document's entity declarations for "expat compatibility" and expand them behind our back.
Handler& Of(void* ctx) { return *static_cast<Handler*>(ctx); }

void OnStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**, int nbAttributes,
             int, const xmlChar** attributes) {
  Of(ctx).Start(View(local), View(prefix), View(uri), nbAttributes, attributes);
}
void OnEnd(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*) { Of(ctx).End(View(local)); }
void OnText(void* ctx, const xmlChar* text, int length) {
  Of(ctx).Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}
void OnReference(void* ctx, const xmlChar* name) { Of(ctx).Reference(View(name)); }
void OnInstruction(void* ctx, const xmlChar* target, const xmlChar* data) { Of(ctx).Instruction(View(target), View(data)); }

// Only XML's own five entities exist: a document's declarations are never expanded, so neither
// entity bombs nor external entities can do anything.
xmlEntityPtr OnGetEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

// Only fatal errors break well-formedness; an undeclared entity in a document that names a DTD is
// an error libxml2 reads on from, and the reference handler gives it its HTML meaning.
void OnStructuredError(void* ctx, xmlErrorPtr error) {
  if (error && error->level == XML_ERR_FATAL) Of(ctx).Error(error);
}

// Declarations are swallowed: nothing a document declares is ever stored, so nothing expands.
void OnEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}
void OnInternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr RefuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    // libxml2 makes a document of its own to hold a DTD's declarations "for expat compatibility";
    // the context does not free it.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
  }
};

// One parse of a feed, strict or recovering, fed piece by piece as the bytes come.
class Pass {
 public:
  Pass(const std::string& httpCharset, std::size_t keep, const std::string& address, bool recover)
      : handler_(keep, address), decoder_(httpCharset), mender_(recover), recover_(recover) {
    handler_.SetMender(&mender_);
    std::memset(&sax_, 0, sizeof sax_);
    sax_.initialized = XML_SAX2_MAGIC;
    sax_.startElementNs = OnStart;
    sax_.endElementNs = OnEnd;
    sax_.characters = OnText;
    sax_.cdataBlock = OnText;
    sax_.reference = OnReference;
    sax_.processingInstruction = OnInstruction;
    sax_.getEntity = OnGetEntity;
    sax_.entityDecl = OnEntityDecl;
    sax_.internalSubset = OnInternalSubset;
    sax_.serror = OnStructuredError;
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // False once the feed is refused (not a feed, past a limit). After a fault the parser cannot read
  // past, the text is still decoded and mended to its end, to see whether the document is whole.
  bool Add(std::string_view bytes) {
    for (std::size_t at = 0; handler_.fatal().empty() && at < bytes.size(); at += kChunk) {
      decoder_.Decode(bytes.substr(at, kChunk), utf8_);
      Push(false);
    }
    return handler_.fatal().empty();
  }

  void Finish() {
    if (handler_.fatal().empty()) {
      decoder_.Finish(utf8_);
      Push(true);
    }
  }

  bool WellFormed() const { return ctxt_ && ctxt_->wellFormed && handler_.error().empty() && parsing_; }
  const std::string& Error() const { return handler_.error(); }
  const std::string& Fatal() const { return handler_.fatal(); }
  Format FeedFormat() const { return handler_.format(); }
  const std::string& RootTag() const { return handler_.rootTag(); }
  const std::string& Encoding() const { return decoder_.Encoding(); }
  ParsedFeed TakeFeed() { return handler_.Take(); }
  std::size_t Mended() const { return mender_.Mended(); }

  // Whether the document got to the end of its root element.
  bool Complete() const { return mender_.RootClosed(); }

 private:
  void Push(bool last) {
    if (!ctxt_) {
      if (utf8_.empty() && !last) return;  // no parser yet while the start is sniffed
      ctxt_.reset(xmlCreatePushParserCtxt(&sax_, &handler_, nullptr, 0, nullptr));
      if (!ctxt_) {
        parsing_ = false;
        return;
      }
      handler_.SetContext(ctxt_.get());
      xmlCtxtUseOptions(ctxt_.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                                         (recover_ ? XML_PARSE_RECOVER : 0));
      ctxt_->replaceEntities = 0;
      // The text is UTF-8 now, whatever the declaration says.
      xmlSwitchEncoding(ctxt_.get(), XML_CHAR_ENCODING_UTF8);
    }
    std::string_view ready = mender_.Mend(utf8_, last);
    if (parsing_) {
      // libxml2's push parser judges where a document type's internal subset ends by its brackets
      // alone, whatever comment or instruction holds them: the declaration goes to it whole.
      const bool inDoctype = mender_.InDoctype() && !last;
      if (inDoctype || !doctype_.empty()) {
        doctype_.append(ready);
        ready = doctype_;
      }
      if (!inDoctype) {
        const int status = xmlParseChunk(ctxt_.get(), ready.data(), static_cast<int>(ready.size()), last ? 1 : 0);
        parsing_ = (status == 0 || recover_) && !ctxt_->disableSAX;
        if (!parsing_) mender_.SetAsideNoMore();  // no parser will ask for it
        doctype_.clear();
      }
    }
    utf8_.erase(0, mender_.Consumed());  // what the mender holds back until the next piece
  }

  Handler handler_;
  xmlSAXHandler sax_;
  FeedDecoder decoder_;
  XmlMender mender_;
  std::string utf8_;
  std::string doctype_;  // a document type declaration mended so far, for the parser in one piece
  std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt_;
  bool recover_;
  bool parsing_ = true;  // the parser reads on
};

// The raw bytes of a feed, kept for a recovering parse should the strict one fail: in memory up to
// kSpoolInMemory, beyond that in an unnamed temporary file, so that memory stays small whatever the
// feed's size.
class Spool {
 public:
  // The bytes are a file's that `file` reads again: nothing is kept but their count.
  void ReadAgainFrom(UniqueFd file) {
    if (memory_.empty() && !file_.Valid()) source_ = std::move(file);
  }

  void Add(std::string_view bytes) {
    if (source_.Valid()) {
      sourceBytes_ += bytes.size();
      return;
    }
    if (!file_.Valid() && memory_.size() + bytes.size() > kSpoolInMemory && !inMemoryOnly_) MoveToFile();
    if (!file_.Valid()) {
      memory_.append(bytes);
      return;
    }
    while (!bytes.empty()) {
      const ssize_t n = write(file_.Get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Hands the bytes over again in pieces; false when they could not all be kept.
  template <typename Take>
  bool Replay(Take&& take) {
    if (failed_) return false;
    if (source_.Valid()) return ReplayFile(source_, sourceBytes_, take);
    if (file_.Valid()) return ReplayFile(file_, static_cast<std::size_t>(-1), take);
    for (std::size_t at = 0; at < memory_.size(); at += kChunk) {
      if (!take(std::string_view(memory_).substr(at, kChunk))) break;
    }
    return true;
  }

 private:
  // At most `limit` bytes from the start of `fd`: no more than the first reading saw.
  template <typename Take>
  static bool ReplayFile(const UniqueFd& fd, std::size_t limit, Take&& take) {
    std::string piece(kChunk, '\0');
    for (std::size_t at = 0; at < limit;) {
      const ssize_t n = pread(fd.Get(), piece.data(), std::min(piece.size(), limit - at), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(n)))) return true;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  static constexpr std::size_t kSpoolInMemory = 1024 * 1024;

  void MoveToFile() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    UniqueFd fd(open((ec ? std::filesystem::path("/tmp") : folder).c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
      inMemoryOnly_ = true;  // no such file here: memory it is, up to the size cap
      return;
    }
    file_ = std::move(fd);
    const std::string held = std::move(memory_);
    memory_ = std::string();
    Add(held);
  }

  std::string memory_;
  UniqueFd file_;
  UniqueFd source_;  // the feed's own file
  std::size_t sourceBytes_ = 0;
  bool inMemoryOnly_ = false;
  bool failed_ = false;
};

}  // namespace

struct FeedStream::State {
  State(std::string charset, std::size_t k, std::string url)
      : httpCharset(std::move(charset)), keep(k), address(std::move(url)), strict(httpCharset, keep, address, false) {}
  std::string httpCharset;
  std::size_t keep;
  std::string address;
  Pass strict;
  Spool spool;
  bool content = false;  // anything but blanks so far
};

FeedStream::FeedStream(std::string httpCharset, std::size_t keep, std::string address) {
  InitFeedParsing();
  state_ = std::make_unique<State>(std::move(httpCharset), keep, std::move(address));
}

FeedStream::~FeedStream() = default;

bool FeedStream::Add(std::string_view bytes) {
  State& s = *state_;
  if (!s.content) s.content = bytes.find_first_not_of(" \t\r\n") != std::string_view::npos;
  s.spool.Add(bytes);
  s.strict.Add(bytes);
  return s.strict.Fatal().empty();
}

void FeedStream::ReadAgainFrom(UniqueFd file) { state_->spool.ReadAgainFrom(std::move(file)); }

ParseOutcome FeedStream::Finish() {
  State& s = *state_;
  ParseOutcome out;
  s.strict.Finish();
  out.encoding = s.strict.Encoding();
  if (!s.strict.Fatal().empty()) {
    out.problem = s.strict.Fatal();  // a limit or not a feed: the recovering parse would meet it again
    return out;
  }
  out.mended = s.strict.Mended();
  if (s.strict.WellFormed() && s.strict.FeedFormat() != Format::Unknown) {
    out.ok = true;
    out.feed = s.strict.TakeFeed();
    return out;
  }
  if (!s.content) {
    out.problem = "empty answer";
    return out;
  }
  const std::string strictError = s.strict.Error().empty() ? "malformed XML" : s.strict.Error();
  if (s.strict.FeedFormat() != Format::Unknown && !s.strict.Complete()) {
    // However much of it could be read, a part is missing: the last good stories are worth more.
    out.problem = "cut off: it ends before its closing </" + s.strict.RootTag() + ">";
    return out;
  }
  Pass recovered(s.httpCharset, s.keep, s.address, true);
  if (!s.spool.Replay([&](std::string_view piece) { return recovered.Add(piece); })) {
    out.problem = strictError + "; its bytes could not be kept for a second reading";
    return out;
  }
  recovered.Finish();
  if (!recovered.Fatal().empty()) {
    out.problem = strictError + "; " + recovered.Fatal();
    return out;
  }
  if (recovered.FeedFormat() == Format::Unknown) {
    out.problem = "unparseable: " + strictError;
    return out;
  }
  out.ok = true;
  out.recovered = true;
  out.problem = strictError;
  out.feed = recovered.TakeFeed();
  return out;
}

void InitFeedParsing() {
  static const bool once = [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseEntity);
    return true;
  }();
  (void)once;
}

ParseOutcome ParseFeed(std::string_view body, const std::string& httpCharset, std::size_t keep, const std::string& address) {
  FeedStream stream(httpCharset, keep, address);
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    if (!stream.Add(body.substr(at, kChunk))) break;
  }
  return stream.Finish();
}

}  // namespace nd::feeds
