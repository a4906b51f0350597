// A page's encoding: a byte-order mark, the answer's charset, a <meta> charset near the start, or UTF-8,
// by the feeds' own decoder.
#include "feeds/article/ArticleExtract.h"
#include "feeds/read/FeedDecoder.h"

namespace nd::feeds {

std::string PageToUtf8(std::string_view bytes, const std::string& httpCharset, std::string* encoding) {
  FeedDecoder decoder(httpCharset, FeedDecoder::Document::kPage);
  std::string out;
  decoder.Decode(bytes, out);
  decoder.Finish(out);
  if (encoding) *encoding = decoder.Encoding();
  return out;
}

}  // namespace nd::feeds
