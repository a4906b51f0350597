// What a feed's summary ends in to send its reader to the page: "Read more", "Continue reading ->",
// "[...]", a lone "..." that was the link. In a news file the story's link follows, so the teaser
// says nothing there.
#pragma once

#include <vector>

#include "feeds/text/HtmlText.h"

namespace nd::feeds {

// The text without the teaser at its end: a last paragraph that is only a teaser goes, a teaser
// ending the last paragraph is cut off, and a text cut in mid-sentence then ends in "...". A text
// with no teaser is returned as it is. Time in proportion to the last paragraphs' length.
std::vector<Paragraph> WithoutTeaser(std::vector<Paragraph> text);

}  // namespace nd::feeds
