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

struct TextCount {
  std::size_t chars = 0;   // characters that are not blanks
  std::size_t commas = 0;  // commas of any script
};

inline TextCount CountText(std::string_view text) {
  TextCount c;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80 || b <= 0x20) continue;
    ++c.chars;
    if (b == ',') ++c.commas;
    // U+FF0C FULLWIDTH COMMA, U+3001 IDEOGRAPHIC COMMA, U+060C ARABIC COMMA
    if (b == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBC' && text[i + 2] == '\x8C') ++c.commas;
    if (b == 0xE3 && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\x81') ++c.commas;
    if (b == 0xD8 && i + 1 < text.size() && text[i + 1] == '\x8C') ++c.commas;
  }
  return c;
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
  std::size_t chars = 0, linkChars = 0, commas = 0;
  std::size_t ownChars = 0, ownCommas = 0;  // inline text not inside a block child
  bool blockChild = false;
  int paragraphs = 0, images = 0, listItems = 0, inputs = 0, embeds = 0, headings = 0;
  std::size_t paragraphChars = 0;  // text of the paragraphs under it (what scoring counts)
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

 private:
  void Index();
  void ReadStructuredData(const Info& script);
  void Measure(const Pass& pass);
  int ClassWeight(const Info& e, const Pass& pass) const {
    if (!pass.weighClasses) return 0;
    return (e.hints.positive ? 25 : 0) - (e.hints.negative ? 25 : 0) +
           (Attribute(e.node, "itemprop").find("articleBody") != std::string_view::npos ? 50 : 0);
  }
  void Initialise(Info& e, const Pass& pass);
  double LinkDensity(const Info& e) const { return e.chars == 0 ? 0 : static_cast<double>(e.linkChars) / static_cast<double>(e.chars); }
  std::vector<int> Choose(const Pass& pass);
  void Clean(const std::vector<int>& roots, const Pass& pass);
  void CutLabelledBoxes(const std::vector<int>& roots);
  bool CutConditionally(const Info& e, const Pass& pass) const;
  bool IsTitle(const Info& heading) const;
  int JoinParts(int top) const;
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
};

// The text under an element, up to about `limit` bytes.
std::string NodeText(const xmlNode* n, std::size_t limit);

}  // namespace nd::feeds::extraction
