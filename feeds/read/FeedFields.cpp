/*
 * Turns the XML parser's events into a ParsedFeed. Start counts the depth, Root settles the format
 * from the first element, and Start or ItemField opens a capture for an element worth reading;
 * Text and nested tags fill it, and EndCapture stores it when its element closes. One capture is
 * open at a time. The depths noted for the channel, an author, a capture and an xml:base are
 * compared with depth_, so starts and ends must come in pairs. Where several elements can fill one
 * field, the lowest rank wins. Take completes the items and hands the feed over.
 */
#include "feeds/read/FeedFields.h"

#include <libxml/HTMLparser.h>

#include <optional>

#include "shared/AsciiCase.h"
#include "feeds/read/FeedDates.h"
#include "feeds/read/FeedParser.h"
#include "feeds/text/HtmlText.h"
#include "feeds/read/StoryMerge.h"
#include "feeds/read/UrlReference.h"
#include "feeds/text/Utf8.h"

namespace nd::feeds::parsing {

namespace {

constexpr std::string_view kAtom10 = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss10 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// End uses this to leave out end tags. Names are compared exactly, in lower case.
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
      // The URL-safe alphabet has '-' and '_' for '+' and '/'; both alphabets are read.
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
  // One character left over holds six bits, too few for a byte.
  if (count == 1) return std::nullopt;
  // Two left over are 12 bits with 4 to drop; three are 18 bits, two bytes with 2 to drop. SGk=
  // leaves 18, 6 and 36, so bits is 74148: shifted by 10 that is 72, 'H', and shifted by 2 its low
  // byte is 105, 'i'.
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
    // The '@' must stand before the bracket: "Jane Doe (Paris)" has none and stays whole.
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

}  // namespace

void Handler::Start(std::string_view local, std::string_view prefix, std::string_view uri, int nbAttributes, const xmlChar** attributes) {
  ++depth_;
  if (depth_ > kMaxDepth) return Stop("elements nested deeper than " + std::to_string(kMaxDepth));
  // Comes before Root and the field tests, so that the root's own xml:base counts and an element's
  // applies to its own text. Inside a capture elements are only markup, and their bases are not
  // noted.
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
  // RSS 2.0 elements have no namespace, so having none counts as the feed's own vocabulary too;
  // modules such as Dublin Core do not.
  const bool core = uri.empty() || uri == kAtom10 || uri == kAtom03 || uri == kRss10 || uri == kRss090;
  if (format_ == Format::Rss && depth_ == 2 && local == "channel") channelDepth_ = 2;
  if (format_ == Format::Rdf && depth_ == 2 && local == "channel") channelDepth_ = 2;
  // An RSS item sits inside the channel, rss/channel/item, at depth 3; RDF items and Atom entries
  // are children of the root, at depth 2.
  const int itemLevel = format_ == Format::Rss ? 3 : 2;
  const bool inChannel = format_ == Format::Atom ? depth_ == 2 : (channelDepth_ == 2 && depth_ == 3);
  if (core && depth_ == itemLevel && (local == "item" || local == "entry") &&
      (format_ != Format::Rss || channelDepth_ == 2)) {
    inItem_ = true;
    item_ = FeedItem{};
    item_.order = order_++;
    // 100 is worse than every rank given out (the highest is 50), so the first usable element of a
    // ranked field is taken.
    titleRank_ = dateRank_ = contentRank_ = linkRank_ = 100;
    if (format_ == Format::Rdf) item_.guid = Attribute(nbAttributes, attributes, "about", kRdf);
    return;
  }
  // Apart from an Atom author's name, only an item's direct children are fields: a title further
  // down, in some module's group, is not the item's.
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

void Handler::End(std::string_view local) {
  if (stopped_) return;
  if (capture_.field != Field::None && depth_ > capture_.depth) {
    // An empty element such as <br/> is one tag: a second one would read as another break.
    if (!IsVoidElement(local)) {
      capture_.text += "</";
      capture_.text += local;
      capture_.text += '>';
    }
  } else if (capture_.field != Field::None && depth_ == capture_.depth) {
    // Must run before this element's xml:base is popped below, since a link in it resolves against
    // that base.
    EndCapture();
  } else if (inItem_ && depth_ == (format_ == Format::Rss ? 3 : 2)) {
    // inItem_ is set only at this depth, so this is the item's own end. The list is cut back when
    // it holds twice keep_ plus 64, not at each item: with 50 to keep, at 164.
    inItem_ = false;
    // An item with nothing to show is no story.
    if (!item_.title.empty() || !item_.link.empty() || !item_.content.empty()) items_.push_back(std::move(item_));
    // Only the newest are kept: a feed of many thousand items costs little memory.
    if (items_.size() >= 2 * keep_ + 64) KeepNewest(items_, keep_);
  }
  if (depth_ == channelDepth_) channelDepth_ = 0;
  if (depth_ == authorDepth_) authorDepth_ = 0;
  if (!bases_.empty() && bases_.back().depth == depth_) bases_.pop_back();
  // Last, because the tests above compare with the depth of the element that closes.
  --depth_;
}

void Handler::Text(std::string_view text) {
  if (capture_.field == Field::None || stopped_) return;
  if (capture_.text.size() + text.size() > kMaxText) return Stop("a text longer than " + std::to_string(kMaxText / 1024) + " KB");
  // Below the captured element, text sits between tags written back as HTML, so a '<' in it must
  // be escaped or it would read as a tag. In the element itself the parser has already undone the
  // feed's escaping, and a '<' may start real HTML; there it is escaped only for xhtml, whose
  // markup comes as elements.
  if (depth_ > capture_.depth) {
    AppendHtmlEscaped(capture_.text, text);
  } else if (capture_.xhtml) {
    AppendHtmlEscaped(capture_.text, text);
  } else {
    capture_.text.append(text);
  }
}

void Handler::Instruction(std::string_view target, std::string_view data) {
  // An instruction stands for text only when it has this target, a mender is set and TakeCData
  // accepts its data. What is then in cdata_ goes through Text, under the same limit and escaping
  // as other characters.
  if (target != CDataTarget() || !mender_ || !mender_->TakeCData(data, cdata_)) return;
  Text(cdata_);
}

void Handler::Reference(std::string_view name) {
  if (capture_.field == Field::None) return;
  // htmlEntityLookup wants a terminated string, which a view need not be. A name HTML does not
  // know adds nothing; nbsp gives U+00A0.
  const std::string copy(name);
  if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(copy.c_str()))) {
    std::string utf8;
    AppendUtf8(utf8, entity->value);
    Text(utf8);
  }
}

void Handler::Stop(std::string why) {
  if (stopped_) return;
  stopped_ = true;
  fatal_ = std::move(why);
  if (ctxt_) xmlStopParser(ctxt_);
}

ParsedFeed Handler::Take() {
  // An item the recovering parse left open (its end tag lost in a fault) still counts.
  if (inItem_ && !stopped_) {
    if (capture_.field != Field::None) EndCapture();
    items_.push_back(std::move(item_));
    inItem_ = false;
  }
  // A link no xml:base applied to is relative to the channel's own link, else to the feed's address.
  const std::string& base = HasScheme(channelLink_) ? channelLink_ : address_;
  // Links and authors are completed only here because the channel's link or the feed's author may
  // come after the items.
  for (FeedItem& item : items_) {
    if (!item.link.empty() && !HasScheme(item.link)) item.link = ResolveReference(base, item.link);
    if (item.author.empty()) item.author = feedAuthor_;
  }
  KeepNewest(items_, keep_);
  feed_.items = std::move(items_);
  return std::move(feed_);
}

void Handler::Error(const xmlError* error) {
  if (!error_.empty()) return;
  std::string text = error->message ? error->message : "malformed XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  error_ = "line " + std::to_string(error->line) + ": " + text;
}

void Handler::Root(std::string_view local, std::string_view prefix, std::string_view uri) {
  root_ = std::string(local);
  rootTag_ = prefix.empty() ? root_ : std::string(prefix) + ":" + root_;
  if (local == "rss") format_ = Format::Rss;
  if (local == "RDF" && uri == kRdf) format_ = Format::Rdf;
  if (local == "feed" && (uri == kAtom10 || uri == kAtom03 || uri.empty())) format_ = Format::Atom;
  if (format_ == Format::Unknown) Stop("not a feed (its root element is <" + root_ + ">)");
}

void Handler::NoteBase(int nbAttributes, const xmlChar** attributes) {
  if (nbAttributes == 0) return;
  for (int i = 0; i < nbAttributes; ++i) {
    // libxml2 gives each attribute five pointers: local name, prefix, namespace, start and end of
    // the value. The value is not terminated, so its length is end minus start. The third
    // attribute (i = 2) begins at pointer 10.
    const xmlChar** a = attributes + 5 * i;
    if (View(a[0]) == "base" && View(a[2]) == kXmlNamespace) {
      const std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      // Resolved against the base already in force, so nested bases add up; the depth lets End
      // drop it with its element.
      bases_.push_back({depth_, ResolveReference(Base(), value)});
      return;
    }
  }
}

std::string Handler::ItemLink(std::string_view link) const {
  // With no xml:base the link stays as written, and Take resolves it.
  return bases_.empty() ? Trimmed(link) : ResolveReference(bases_.back().url, link);
}

void Handler::ItemField(std::string_view local, std::string_view uri, bool core, int nbAttributes, const xmlChar** attributes) {
  // The number after the field is its rank, and the lowest wins whatever the order:
  // content:encoded (0) replaces a description (2) read before it, and a description after it is
  // not captured.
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
      // Any other rel, an enclosure say, is a stopgap: it takes rank 50 when no link is set, a
      // later alternate (0) replaces it, and a second alternate does not, as 0 < 0 fails.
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

void Handler::BeginCapture(Field field, int rank, int nbAttributes, const xmlChar** attributes, bool channel) {
  int& best = field == Field::Title ? titleRank_ : field == Field::Date ? dateRank_ : field == Field::Content ? contentRank_ : otherRank_;
  // Ranks are tested here but lowered only in EndCapture, once a value is stored: a date that
  // cannot be read, or blank content, leaves the place to a lesser element. An equal rank comes
  // too late, so the first of two titles stays.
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
      // The kind stays Html, as set above; the flag makes Text escape the element's own characters
      // too, where a '<' is a literal one.
      capture_.xhtml = true;
    } else if (type == "html" || type == "text/html" || mode == "escaped") {
      capture_.kind = TextKind::Html;
    } else {
      capture_.kind = TextKind::Plain;
    }
  }
}

void Handler::EndCapture() {
  // Cleared first, so no return below leaves a capture open.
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
      // linkRank_ is 0 once an alternate or a link element was read, so the first such link stays,
      // while a stopgap of rank 50 gives way.
      if (!link.empty() && linkRank_ > 0) {
        item_.link = std::move(link);
        linkRank_ = 0;
      }
      break;
    }
    case Field::Guid:
      // In RDF the rdf:about read at the item's start goes before a guid or id element; elsewhere
      // the last one read counts.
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
      // An author element and Dublin Core's creator have no order between them: the first that
      // gives a name stays.
      if (item_.author.empty()) item_.author = AuthorName(Trimmed(done.text));
      break;
    case Field::None:
      break;
  }
}

}  // namespace nd::feeds::parsing
