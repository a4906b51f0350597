// An article's paragraphs as one line, each apart from the next by '|': what the extraction tests
// compare.
#pragma once

#include <string>

#include "feeds/article/ArticleExtract.h"

namespace nd::feeds {

inline std::string Joined(const Article& article) {
  std::string out;
  for (const auto& p : article.paragraphs) out += (out.empty() ? "" : "|") + p.text;
  return out;
}

}  // namespace nd::feeds
