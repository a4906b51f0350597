// What the elements of RSS, RDF and Atom give an item and the feed (title, link, guid, date,
// content, author), read by a SAX handler as the push parser goes: the handler is the parser's user
// data, and the parser's callbacks in FeedParser.cpp hand every event to it.
#pragma once

#include <libxml/parser.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/read/FeedItem.h"
#include "feeds/read/XmlMender.h"

namespace nd::feeds::parsing {

enum class Format { Unknown, Rss, Rdf, Atom };

inline std::string_view View(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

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

class Handler {
 public:
  Handler(std::size_t keep, std::string address) : keep_(keep), address_(std::move(address)) {}

  void Start(std::string_view local, std::string_view prefix, std::string_view uri, int nbAttributes, const xmlChar** attributes);

  void End(std::string_view local);

  void Text(std::string_view text);

  // A CDATA section's text, which the mender set aside and left a mark for.
  void Instruction(std::string_view target, std::string_view data);

  // A reference to an entity the document does not declare; HTML's names are what old RSS means.
  void Reference(std::string_view name);

  void Stop(std::string why);

  ParsedFeed Take();

  // The first error libxml2 reports.
  void Error(const xmlError* error);

  Format format() const { return format_; }
  const std::string& error() const { return error_; }
  const std::string& fatal() const { return fatal_; }
  const std::string& rootName() const { return root_; }
  const std::string& rootTag() const { return rootTag_; }
  void SetContext(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
  void SetMender(XmlMender* mender) { mender_ = mender; }

 private:
  void Root(std::string_view local, std::string_view prefix, std::string_view uri);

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

  void NoteBase(int nbAttributes, const xmlChar** attributes);

  // An item's link as the element gave it: resolved here when an xml:base applies, else at the end
  // (against the channel's link, which may come after the items).
  std::string ItemLink(std::string_view link) const;

  void ItemField(std::string_view local, std::string_view uri, bool core, int nbAttributes, const xmlChar** attributes);

  void BeginCapture(Field field, int rank, int nbAttributes, const xmlChar** attributes, bool channel);

  void EndCapture();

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

}  // namespace nd::feeds::parsing
