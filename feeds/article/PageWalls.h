// Pages that stand in front of an article instead of holding it: a consent wall (cookies and the
// site's partners, to accept or refuse), a subscription wall (subscribe or sign in to read on), a page
// that shows nothing without JavaScript. What a reader view finds in one is that message, perhaps
// with the article's first lines: no article.
#pragma once

#include <string_view>
#include <vector>

#include "feeds/text/HtmlText.h"

namespace nd::feeds {

// What an extracted text is when it is such a wall's ("a consent wall", "a subscription wall", "a page
// that needs JavaScript"), else empty. A long text that names one in passing is an article.
std::string_view WallOf(const std::vector<Paragraph>& text);

}  // namespace nd::feeds
