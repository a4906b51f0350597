// A feed's bytes as UTF-8 for the XML parser. The encoding comes from a byte-order mark, else the
// HTTP charset, else the XML declaration, else UTF-8. ISO-8859-1 (and US-ASCII) are read as
// windows-1252, as every browser does, since feeds that say Latin-1 mean it. Bytes that are not valid
// in the encoding become U+FFFD, and control characters XML forbids are dropped, so a broken byte
// never stops a feed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace nd::feeds {

class FeedDecoder {
 public:
  // A web page's encoding may also come from a <meta> charset near its start, after the HTTP
  // charset and before an XML declaration; its bytes are all held until Finish.
  enum class Document { kFeed, kPage };
  // `httpCharset` is the charset parameter of the answer's Content-Type, or empty.
  explicit FeedDecoder(std::string httpCharset, Document document = Document::kFeed);
  ~FeedDecoder();
  FeedDecoder(const FeedDecoder&) = delete;
  FeedDecoder& operator=(const FeedDecoder&) = delete;

  // Appends the UTF-8 for the next bytes to `out` (nothing until enough bytes show the encoding).
  void Decode(std::string_view bytes, std::string& out);
  // Appends what is left at the end of the feed.
  void Finish(std::string& out);

  // The encoding in use, once known: "UTF-8", "windows-1252", ...
  const std::string& Encoding() const { return encoding_; }

 private:
  void Start(std::string& out);
  void Convert(std::string_view bytes, bool flush, std::string& out);

  std::string httpCharset_;
  std::string encoding_;
  std::string pending_;  // bytes before the encoding is known, or an unfinished UTF-8 sequence
  bool page_ = false;
  bool started_ = false;
  char32_t highSurrogate_ = 0;  // of a UTF-16 pair cut by the converter's buffer
  bool atStart_ = true;  // a byte-order mark in the output is dropped
  struct Converter;
  std::unique_ptr<Converter> converter_;  // ICU, for every encoding but UTF-8
};

// The encoding name an XML declaration at the start of the text gives, or empty.
std::string DeclaredEncoding(std::string_view start);

}  // namespace nd::feeds
