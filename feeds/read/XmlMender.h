// The faults that make so many real feeds not well-formed, mended before the XML parser sees the
// text, so that such a feed gives the stories its mended copy would: an '&' that starts no reference
// becomes "&amp;" (the most common fault of all: "Fish & chips", "?a=1&b=2"), a '<' that starts no
// markup becomes "&lt;", an attribute's value without quotes gets them, a named reference that HTML knows and XML does not ("&eacute;") becomes the
// numeric one, a numeric reference to a character XML forbids is dropped, an element left open is
// closed where the element around it ends ("<b>bold</title>") and an end tag that closes nothing is
// dropped. Comments, CDATA
// sections, processing instructions and the document type declaration pass untouched.
//
// One pass over the text as it comes, holding back at most a few bytes at the end of a piece (a
// reference or a "]]>" cut in two); nothing is copied while there is nothing to mend.
//
// A CDATA section, where most feeds keep their HTML, is set aside whole and replaced by a processing
// instruction `<?T N?>`, for which the reader asks for the text back: libxml2 reads a section's text
// three times a byte at a time (to find its end, to check it, to count its lines), a third of a
// feed's parse, and the text is UTF-8 already, with nothing XML forbids. The target T is drawn at
// random once a run (CDataTarget()), so that no feed can write a mark of its own.
//
// Hostile feeds: what the mender keeps per document is bounded (kMaxOpen elements by name, deeper
// ones only counted), an end tag costs the same however many elements are open, and a start tag's
// attributes after the first kMaxAttributes are dropped (libxml2 compares each attribute with every
// one before it).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nd::feeds {

// The target of the mender's marks: "newsdawn-cdata-" and 16 random hexadecimal digits, the same
// for the whole run.
std::string_view CDataTarget();

// Elements followed by name: far deeper than any feed the parser reads (it stops at 64).
inline constexpr std::size_t kMaxOpen = 256;
// A start tag's attributes beyond this many are dropped.
inline constexpr std::size_t kMaxAttributes = 64;

class XmlMender {
 public:
  // With `numericOwn`, XML's own five named references become numeric ones too: libxml2's
  // recovering parse drops every named reference after its first error, but keeps numeric ones.
  explicit XmlMender(bool numericOwn = false) : numericOwn_(numericOwn) {}

  // The mended form of the start of `text` (UTF-8), as a view of `text` itself when nothing there
  // needed mending. What it covers is Consumed() bytes of `text`; the rest must come again, with the
  // text that follows it. With `last`, all of `text` is covered.
  std::string_view Mend(std::string_view text, bool last);
  std::size_t Consumed() const { return consumed_; }
  // How many faults were mended so far.
  std::size_t Mended() const { return mended_; }
  // The text of the CDATA section whose mark says `number` (the instruction's data), in the order
  // the marks came; false for an instruction that is no mark of this mender's.
  bool TakeCData(std::string_view number, std::string& text);
  // No more CDATA text is wanted (the parser has stopped): what is set aside goes, and nothing more is.
  void SetAsideNoMore() {
    cdata_.clear();
    setAside_ = false;
  }
  // Whether the text covered so far ends inside the document type declaration.
  bool InDoctype() const {
    return state_ == State::Doctype || state_ == State::DoctypeQuote || state_ == State::DoctypeComment ||
           state_ == State::DoctypeInstruction;
  }
  // Whether the root element has ended: a document cut off (by a broken server, a connection closed
  // early) never gets there, whatever follows the root in one that did (a server's error message).
  bool RootClosed() const { return rootClosed_; }
  // Whether the root element's start tag has begun: what came before it is the prolog.
  bool RootStarted() const { return rootStarted_; }

 private:
  enum class State { Text, Tag, ValueStart, Attribute, Unquoted, DropAttributes, Comment, CData, Instruction, Doctype, DoctypeQuote,
                     DoctypeComment, DoctypeInstruction };
  enum class Reference { Keep, Bare, Replaced, Numeric, NeedMore };
  enum class EndTagIs { Kept, Dropped, Cut };

  Reference CheckReference(std::string_view text, std::size_t at, bool last, std::size_t& length);
  EndTagIs EndTag(std::string_view text, std::size_t at, std::string_view name, bool last);
  void Replace(std::string_view text, std::size_t at, std::size_t length, std::string_view with, bool fault = true);

  bool numericOwn_;
  State state_ = State::Text;
  // The outermost kScanned elements open are looked through; those inside them are counted by name.
  static constexpr std::size_t kScanned = 16;
  void Open(std::string&& name);
  void CloseInnermost();
  bool IsOpen(std::string_view name) const;
  void AttributeDone();

  std::vector<std::string> open_;  // the elements open, innermost last (the outermost kMaxOpen of them)
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> openNamed_;  // how many of open_ past kScanned have each name
  std::size_t deeper_ = 0;         // elements open inside those of open_, their names not kept
  std::size_t attributes_ = 0;     // of the start tag being read
  bool dropping_ = false;          // what follows its last attribute kept is being left out
  bool dropped_ = false;           // and held more than the '/' of an empty element
  std::string pending_;            // the name of the start tag being read
  bool closing_ = false;           // the tag being read is an end tag
  bool closesRoot_ = false;        // and it closes the root element
  bool rootClosed_ = false;
  bool rootStarted_ = false;       // the root element's start tag has begun
  char lastByte_ = 0;              // of the text covered so far
  char quote_ = '"';
  int doctypeDepth_ = 0;
  std::string out_;
  std::string replacement_;
  std::string mark_;
  std::size_t copied_ = 0;  // bytes of the current text already in out_
  bool changed_ = false;
  std::size_t consumed_ = 0;
  std::size_t mended_ = 0;
  std::deque<std::string> cdata_;  // sections set aside, the last one perhaps still being read
  std::size_t marked_ = 0, taken_ = 0;
  bool setAside_ = true;
};

}  // namespace nd::feeds
