// The extraction's view of one parsed page, shared by its parts: what is known of every element,
// the passes that trust the page's look less and less, and the steps of a pass (structured data in
// StructuredData.cpp, the scoring in ArticleScore.cpp, the rest in ArticleExtract.cpp).
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/article/ArticleExtract.h"
#include "feeds/article/ElementKinds.h"
#include "feeds/article/TextCount.h"

namespace nd::feeds::extraction {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

inline std::string_view NameOf(const xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// An attribute's value without a copy (the HTML parser keeps it as one text child), or empty.
inline std::string_view Attribute(const xmlNode* n, std::string_view name) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    if (a->name && NameOf(reinterpret_cast<const xmlNode*>(a)) == name) {
      if (a->children && a->children->type == XML_TEXT_NODE && a->children->content) {
        return reinterpret_cast<const char*>(a->children->content);
      }
      return {};
    }
  }
  return {};
}

// What is known of one element. Counts are of the text under it that the current pass keeps.
struct Info {
  xmlNode* node = nullptr;
  int parent = -1;
  std::string_view name;
  Hints hints;
  bool hidden = false;
  bool never = false;       // NeverText
  bool dropped = false;     // left out by this pass before scoring
  bool cut = false;         // left out of the article when cleaning
  bool reply = false;       // inside a reader's reply: a comment, a forum's answer (PageKinds.h)
  bool dated = false;       // holds a <time>, itself or in an inline element of its own
  std::size_t chars = 0, linkChars = 0, commas = 0;
  std::size_t ownChars = 0, ownCommas = 0;  // inline text not inside a block child
  bool blockChild = false;
  int paragraphs = 0, images = 0, listItems = 0, inputs = 0, embeds = 0, headings = 0;
  std::size_t paragraphChars = 0;  // text of the paragraphs under it (what scoring counts)
  std::size_t ownLinkChars = 0;    // of ownChars, what is in links
  std::size_t storyChars = 0;      // text of the paragraphs under it outside links
  int depth = 0;
  bool scored = false;
  double score = 0;
};

struct Pass {
  bool stripUnlikely = true;
  bool weighClasses = true;
  bool cleanConditionally = true;
};

class Extractor {
 public:
  explicit Extractor(xmlDoc* doc) : doc_(doc) { Index(); }

  Article Run();
  // PageKinds.cpp: counts what the page shows only where scripts do not run (a forum's or an
  // application's page for browsers without them) from now on; false where there is none.
  bool KeepNoscript();

 private:
  void Index();
  void ReadStructuredData(const Info& script);
  void Measure(const Pass& pass);
  int ClassWeight(const Info& e, const Pass& pass) const {
    if (!pass.weighClasses) return 0;
    return (e.hints.positive ? 25 : 0) - (e.hints.negative ? 25 : 0) +
           (Attribute(e.node, "itemprop").find("articleBody") != std::string_view::npos ? 50 : 0);
  }
  // A box schema.org's markup names the body of the page's story or opening post (not a reply's).
  static bool MarkedBody(const Info& e) {
    return !e.reply && Attribute(e.node, "itemprop").find("articleBody") != std::string_view::npos;
  }
  void Initialise(Info& e, const Pass& pass);
  double LinkDensity(const Info& e) const { return e.chars == 0 ? 0 : static_cast<double>(e.linkChars) / static_cast<double>(e.chars); }
  std::vector<int> Choose(const Pass& pass);
  // A box that holds `kept` characters of paragraph text or more is not cut for how it looks, only
  // for its names.
  void Clean(const std::vector<int>& roots, const Pass& pass, std::size_t kept = SIZE_MAX);
  void CutLabelledBoxes(const std::vector<int>& roots);
  bool CutConditionally(const Info& e, const Pass& pass) const;
  bool SentenceWithLinks(const Info& box) const;
  bool IsTitle(const Info& heading) const;
  int JoinParts(int top) const;
  int Holder() const;
  void CutLinkBlocks(int root);
  // Neighbours.cpp: the lead before the chosen boxes and the last paragraph after them.
  bool Prose(const Info& e, const Pass& pass) const;
  bool Aside(const Info& e, const Pass& pass) const;
  bool OneParagraph(const Info& e) const;
  bool LikeBox(const Info& e, const Info& top, const Pass& pass) const;
  int LeadInside(int box, const Pass& pass) const;
  void AddNeighbours(int top, std::vector<int>& roots, const Pass& pass) const;
  void AddDescription(std::string_view text);
  bool Describes(const Info& e) const;
  int LeadAfterHeadline(int first, const Pass& pass) const;
  // PageKinds.cpp: lists of cards (a shop's grid, a list of threads) are no article.
  bool TitledByLink(const Info& box) const;
  bool OpensWithLink(const Info& box) const;
  bool CardList(const Info& box) const;
  int AwayFromCards(int top, const std::vector<int>& candidates, std::vector<std::pair<int, int>>& lists) const;
  // `linkChars` gets how much of the text is in links.
  std::string Html(const std::vector<int>& roots, std::size_t& chars, std::size_t& linkChars) const;
  int IndexOf(const xmlNode* n) const {
    return n && n->type == XML_ELEMENT_NODE && n->_private ? static_cast<int>(reinterpret_cast<std::intptr_t>(n->_private)) - 1 : -1;
  }

  xmlDoc* doc_;
  std::vector<Info> elements_;  // in document order: a parent before its children
  int body_ = -1;
  std::string structuredBody_;
  std::string structuredTitle_;
  std::string metaTitle_;
  std::string pageTitle_;
  std::vector<std::string> titleKeys_;
  std::vector<std::string> descriptionKeys_;  // the page's descriptions of itself (Key), often its lead
  std::size_t descriptionChars_ = 0;
};

// TidyText.cpp: paragraphs as they may be printed, and how many characters they hold.
std::vector<Paragraph> Tidy(std::vector<Paragraph> paragraphs);
std::size_t Chars(const std::vector<Paragraph>& text);
// Whether `text` holds `part`, in time linear in their sizes.
bool Contains(std::string_view text, std::string_view part);
// Lower-case letters and digits of a text only, for comparing texts whatever their spacing and marks.
std::string Key(std::string_view text);

// The text under an element, up to about `limit` bytes.
std::string NodeText(const xmlNode* n, std::size_t limit);

}  // namespace nd::feeds::extraction
