#include "feeds/read/FeedParser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "shared/UniqueFd.h"
#include "feeds/read/FeedDecoder.h"
#include "feeds/read/FeedFields.h"
#include "feeds/read/FeedSpool.h"
#include "feeds/read/XmlGuards.h"
#include "feeds/read/XmlMender.h"

namespace nd::feeds {

namespace {

using parsing::Format;
using parsing::Handler;
using parsing::kChunk;
using parsing::Spool;
using parsing::View;

// The handler is the parser's user data. With the context itself as user data, libxml2 would keep
// the document's entity declarations for "expat compatibility" and expand them behind our back.
Handler& Of(void* ctx) { return *static_cast<Handler*>(ctx); }

void OnStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**, int nbAttributes,
             int, const xmlChar** attributes) {
  Of(ctx).Start(View(local), View(prefix), View(uri), nbAttributes, attributes);
}
void OnEnd(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*) { Of(ctx).End(View(local)); }
void OnText(void* ctx, const xmlChar* text, int length) {
  Of(ctx).Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}
void OnReference(void* ctx, const xmlChar* name) { Of(ctx).Reference(View(name)); }
void OnInstruction(void* ctx, const xmlChar* target, const xmlChar* data) { Of(ctx).Instruction(View(target), View(data)); }

// Only fatal errors break well-formedness; an undeclared entity in a document that names a DTD is
// an error libxml2 reads on from, and the reference handler gives it its HTML meaning.
void OnStructuredError(void* ctx, xmlErrorPtr error) {
  if (error && error->level == XML_ERR_FATAL) Of(ctx).Error(error);
}

xmlParserInputPtr RefuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }


// One parse of a feed, strict or recovering, fed piece by piece as the bytes come.
class Pass {
 public:
  Pass(const std::string& httpCharset, std::size_t keep, const std::string& address, bool recover)
      : handler_(keep, address), decoder_(httpCharset), mender_(recover), recover_(recover) {
    handler_.SetMender(&mender_);
    std::memset(&sax_, 0, sizeof sax_);
    sax_.initialized = XML_SAX2_MAGIC;
    sax_.startElementNs = OnStart;
    sax_.endElementNs = OnEnd;
    sax_.characters = OnText;
    sax_.cdataBlock = OnText;
    sax_.reference = OnReference;
    sax_.processingInstruction = OnInstruction;
    RefuseDeclarations(sax_);
    sax_.serror = OnStructuredError;
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // False once the feed is refused (not a feed, past a limit). After a fault the parser cannot read
  // past, the text is still decoded and mended to its end, to see whether the document is whole.
  bool Add(std::string_view bytes) {
    for (std::size_t at = 0; handler_.fatal().empty() && at < bytes.size(); at += kChunk) {
      decoder_.Decode(bytes.substr(at, kChunk), utf8_);
      Push(false);
    }
    return handler_.fatal().empty();
  }

  void Finish() {
    if (handler_.fatal().empty()) {
      decoder_.Finish(utf8_);
      Push(true);
    }
  }

  bool WellFormed() const { return ctxt_ && ctxt_->wellFormed && handler_.error().empty() && parsing_; }
  const std::string& Error() const { return handler_.error(); }
  const std::string& Fatal() const { return handler_.fatal(); }
  Format FeedFormat() const { return handler_.format(); }
  const std::string& RootTag() const { return handler_.rootTag(); }
  const std::string& Encoding() const { return decoder_.Encoding(); }
  ParsedFeed TakeFeed() { return handler_.Take(); }
  std::size_t Mended() const { return mender_.Mended(); }

  // Whether the document got to the end of its root element.
  bool Complete() const { return mender_.RootClosed(); }

 private:
  void Push(bool last) {
    if (!ctxt_) {
      if (utf8_.empty() && !last) return;  // no parser yet while the start is sniffed
      ctxt_.reset(xmlCreatePushParserCtxt(&sax_, &handler_, nullptr, 0, nullptr));
      if (!ctxt_) {
        parsing_ = false;
        return;
      }
      handler_.SetContext(ctxt_.get());
      xmlCtxtUseOptions(ctxt_.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                                         (recover_ ? XML_PARSE_RECOVER : 0));
      ctxt_->replaceEntities = 0;
      // The text is UTF-8 now, whatever the declaration says.
      xmlSwitchEncoding(ctxt_.get(), XML_CHAR_ENCODING_UTF8);
    }
    std::string_view ready = mender_.Mend(utf8_, last);
    if (parsing_) {
      // libxml2's push parser judges where a document type's internal subset ends by its brackets
      // alone, whatever comment or instruction holds them, and reads what stands wrongly before the
      // root element otherwise as it comes in other pieces: the whole prolog goes to it in one piece,
      // with the start of the root element.
      const bool inProlog = (mender_.InDoctype() || !mender_.RootStarted()) && !last;
      if (inProlog || !prolog_.empty()) {
        prolog_.append(ready);
        ready = prolog_;
      }
      if (!inProlog) {
        const int status = xmlParseChunk(ctxt_.get(), ready.data(), static_cast<int>(ready.size()), last ? 1 : 0);
        parsing_ = (status == 0 || recover_) && !ctxt_->disableSAX;
        if (!parsing_) mender_.SetAsideNoMore();  // no parser will ask for it
        prolog_.clear();
      }
    }
    utf8_.erase(0, mender_.Consumed());  // what the mender holds back until the next piece
  }

  Handler handler_;
  xmlSAXHandler sax_;
  FeedDecoder decoder_;
  XmlMender mender_;
  std::string utf8_;
  std::string prolog_;  // the prolog mended so far, for the parser in one piece
  std::unique_ptr<xmlParserCtxt, XmlContextDeleter> ctxt_;
  bool recover_;
  bool parsing_ = true;  // the parser reads on
};

}  // namespace

struct FeedStream::State {
  State(std::string charset, std::size_t k, std::string url)
      : httpCharset(std::move(charset)), keep(k), address(std::move(url)), strict(httpCharset, keep, address, false) {}
  std::string httpCharset;
  std::size_t keep;
  std::string address;
  Pass strict;
  Spool spool;
  bool content = false;  // anything but blanks so far
};

FeedStream::FeedStream(std::string httpCharset, std::size_t keep, std::string address) {
  InitFeedParsing();
  state_ = std::make_unique<State>(std::move(httpCharset), keep, std::move(address));
}

FeedStream::~FeedStream() = default;

bool FeedStream::Add(std::string_view bytes) {
  State& s = *state_;
  if (!s.content) s.content = bytes.find_first_not_of(" \t\r\n") != std::string_view::npos;
  s.spool.Add(bytes);
  s.strict.Add(bytes);
  return s.strict.Fatal().empty();
}

void FeedStream::ReadAgainFrom(UniqueFd file) { state_->spool.ReadAgainFrom(std::move(file)); }

ParseOutcome FeedStream::Finish() {
  State& s = *state_;
  ParseOutcome out;
  s.strict.Finish();
  out.encoding = s.strict.Encoding();
  if (!s.strict.Fatal().empty()) {
    out.problem = s.strict.Fatal();  // a limit or not a feed: the recovering parse would meet it again
    return out;
  }
  out.mended = s.strict.Mended();
  if (s.strict.WellFormed() && s.strict.FeedFormat() != Format::Unknown) {
    out.ok = true;
    out.feed = s.strict.TakeFeed();
    return out;
  }
  if (!s.content) {
    out.problem = "empty answer";
    return out;
  }
  const std::string strictError = s.strict.Error().empty() ? "malformed XML" : s.strict.Error();
  if (s.strict.FeedFormat() != Format::Unknown && !s.strict.Complete()) {
    // However much of it could be read, a part is missing: the last good stories are worth more.
    out.problem = "cut off: it ends before its closing </" + s.strict.RootTag() + ">";
    return out;
  }
  Pass recovered(s.httpCharset, s.keep, s.address, true);
  if (!s.spool.Replay([&](std::string_view piece) { return recovered.Add(piece); })) {
    out.problem = strictError + "; its bytes could not be kept for a second reading";
    return out;
  }
  recovered.Finish();
  if (!recovered.Fatal().empty()) {
    out.problem = strictError + "; " + recovered.Fatal();
    return out;
  }
  if (recovered.FeedFormat() == Format::Unknown) {
    out.problem = "unparseable: " + strictError;
    return out;
  }
  out.ok = true;
  out.recovered = true;
  out.problem = strictError;
  out.feed = recovered.TakeFeed();
  return out;
}

void InitFeedParsing() {
  static const bool once = [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseEntity);
    return true;
  }();
  (void)once;
}

ParseOutcome ParseFeed(std::string_view body, const std::string& httpCharset, std::size_t keep, const std::string& address) {
  FeedStream stream(httpCharset, keep, address);
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    if (!stream.Add(body.substr(at, kChunk))) break;
  }
  return stream.Finish();
}

}  // namespace nd::feeds
