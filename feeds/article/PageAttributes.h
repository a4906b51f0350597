// libxml2's HTML parser compares each attribute of a start tag with every one before it, so that one
// element with a great many attributes takes time that grows with their square. Before the parser
// sees a page, a start tag's attributes after the first kMaxPageAttributes are dropped: the page is
// read here as that parser reads it (its comments, instructions, document type, end tags, the raw
// text of script and style, a start tag's attributes as it splits them), so that what it takes for
// one start tag is what is counted here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nd::feeds::extraction {

inline constexpr std::size_t kMaxPageAttributes = 64;

// The page with no start tag holding more than kMaxPageAttributes attributes; nothing when it had none.
std::optional<std::string> BoundAttributes(std::string_view html);

}  // namespace nd::feeds::extraction
