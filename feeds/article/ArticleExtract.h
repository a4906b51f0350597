// The article of a web page, as a reader view shows it: the page is parsed with libxml2's HTML
// parser (recovering, no network, no external entity), the element that holds the story's body is
// found by what the page says of itself (structured data, <article>, itemprop="articleBody", <main>)
// and by how its text lies (text and link density, paragraphs and commas, class and id hints), what
// is not the story is dropped from it (navigation, share and subscription boxes, related lists,
// captions, bylines, the page's own headline), and the rest becomes paragraphs through the HTML-to-text
// step the feeds' texts take. Every step is linear in the page's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/text/HtmlText.h"

namespace nd::feeds {

// Pages larger than this are not read (the fetcher's cap is smaller).
inline constexpr std::size_t kMaxPageBytes = 16u * 1024 * 1024;

// A page's bytes as UTF-8: its encoding from a byte-order mark, else the answer's charset, else a
// <meta> charset near the start, else UTF-8; bytes not valid in it become U+FFFD, and NUL and the
// other control characters XML forbids are dropped (FeedDecoder's). `encoding` gets the name used.
std::string PageToUtf8(std::string_view bytes, const std::string& httpCharset, std::string* encoding = nullptr);

struct Article {
  std::vector<Paragraph> paragraphs;  // empty when the page holds no article
  std::string title;                  // the page's name for it (structured data, og:title, <title>)
  std::string wall;                   // when the page is a wall before the article: which (PageWalls.h)
};

// `html` is PageToUtf8's: valid UTF-8 without NUL, as libxml2 needs it (an invalid byte makes it read
// the whole page as Latin-1, a NUL ends the page). `baseUrl` the page's address, or empty. The
// paragraphs are valid UTF-8 without control characters but a table row's tabs between its cells;
// headings, list items and table rows are paragraphs of their own.
Article ExtractArticle(std::string_view html, const std::string& baseUrl = {});

// The words of a text (runs between blanks, and each character of a script written without spaces
// between words), for comparing a summary with an article.
std::size_t WordCount(const std::vector<Paragraph>& text);

}  // namespace nd::feeds
