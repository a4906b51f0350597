/*
 * Runs a state machine over a document that comes in pieces, rewriting what the XML parser would
 * reject. state_ says which construct the next byte belongs to and lasts between calls, so a tag
 * or a comment may span many pieces. Each round of the loop reads one stretch in one state, passes
 * its changes to Replace and moves `i` on. Bytes that cannot be judged before more text comes are
 * left out of Consumed(), and the caller must send them again in front of the next piece. A result
 * that is not a view of the input is a view of out_, which the next call clears.
 */
#include "feeds/read/XmlMender.h"

#include "feeds/read/XmlMenderChars.h"

namespace nd::feeds {

using namespace mending;

std::string_view XmlMender::Mend(std::string_view text, bool last) {
  out_.clear();
  copied_ = 0;
  changed_ = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Where the text must stop for now: a piece of markup or a reference that the next piece finishes.
  std::size_t stop = n;
  // Ends the loop and leaves the bytes from `at` on to come again. state_ must therefore still be
  // the one that reads them from `at`: a branch that holds does so before it changes state_.
  auto hold = [&](std::size_t at) { stop = at; };
  auto reference = [&]() -> bool {
    std::size_t length = 1;
    const Reference result = CheckReference(text, i, last, length);
    switch (result) {
      case Reference::NeedMore:
        hold(i);
        return false;
      case Reference::Bare:
        // Only the '&' is taken; what follows it is read again as ordinary text, so "Fish & chips"
        // becomes "Fish &amp; chips".
        Replace(text, i, 1, "&amp;");
        ++i;
        return true;
      case Reference::Replaced:
      case Reference::Numeric:
        // A reference merely put in its numeric form was no fault, and is passed as none.
        Replace(text, i, length, replacement_, result == Reference::Replaced);
        i += length;
        return true;
      case Reference::Keep:
        i += length;
        return true;
    }
    return true;
  };
  // For "-->" in a piece of 100 bytes that does not hold it, the bytes from 98 on are held.
  // std::max keeps the opening mark out of that: after a piece that ends in "<!--", holding its
  // two dashes would let a '>' at the start of the next piece close the comment.
  auto closing = [&](std::string_view terminator, State next) -> bool {
    const auto found = text.find(terminator, i);
    if (found == std::string_view::npos) {
      // The terminator may be cut by the end of the piece: its first bytes are read again.
      if (!last) hold(std::max(i, n - std::min(n, terminator.size() - 1)));
      i = n;
      return false;
    }
    i = found + terminator.size();
    state_ = next;
    return true;
  };
  while (i < n && stop == n) {
    switch (state_) {
      case State::Text: {
        i = Skip(text, i, kTextStops);
        if (i == n) break;
        if (text[i] == '&') {
          reference();
          break;
        }
        if (i + 1 == n) {
          if (!last) {
            hold(i);
          } else {
            Replace(text, i, 1, "&lt;");
            ++i;
          }
          break;
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next == '/' || NameStart(next)) {
          const std::size_t nameStart = i + (next == '/' ? 2 : 1);
          std::size_t nameEnd = nameStart;
          while (nameEnd < n && nameEnd - nameStart < kMaxName && NameChar(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
          // The name may go on in the next piece, so the tag is read again from its '<'. kMaxName
          // bounds what is held this way: a longer name is cut there and its rest is read in
          // State::Tag.
          if (nameEnd == n && !last) {
            hold(i);
            break;
          }
          const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
          if (next == '/') {
            const EndTagIs is = EndTag(text, i, name, last);
            if (is == EndTagIs::Cut) {
              hold(i);
              break;
            }
            if (is == EndTagIs::Dropped) {
              // copied_ is where the copying stands once the end tag has been left out, so reading
              // goes on from there, still in State::Text.
              i = copied_;
              break;
            }
          } else {
            // The name only waits here: whether the element stays open is known at the tag's '>'.
            pending_.assign(name);
            attributes_ = 0;
            rootStarted_ = true;
          }
          state_ = State::Tag;
          closing_ = next == '/';
          i = nameEnd;
        } else if (next == '?') {
          // A document's own instruction named as the marks are is renamed: only ours are marks.
          const std::string_view mark = CDataTarget();
          const std::string_view target = text.substr(i + 2, mark.size());
          // A target that agrees with the mark so far but is shorter may still turn into it, so it
          // is held; otherwise one cut between two pieces would keep its name.
          if (!last && target.size() < mark.size() && mark.starts_with(target)) {
            hold(i);
            break;
          }
          if (target == mark) Replace(text, i, 2, "<?x-");
          state_ = State::Instruction;
          i += 2;
        } else if (next == '!') {
          const std::string_view rest = text.substr(i);
          auto begins = [&](std::string_view start) { return rest.substr(0, start.size()) == start.substr(0, rest.size()); };
          auto complete = [&](std::string_view start) { return rest.starts_with(start); };
          // Nine is the length of the two longest openings. `begins` compares only as much as has
          // come: "<!D" may still be "<!DOCTYPE" and waits, while "<!E" fits none of the three and
          // goes on as a tag.
          if (!last && rest.size() < 9 && (begins("<!--") || begins("<![CDATA[") || begins("<!DOCTYPE"))) {
            hold(i);
          } else if (complete("<!--")) {
            state_ = State::Comment;
            i += 4;
          } else if (complete("<![CDATA[")) {
            state_ = State::CData;
            Replace(text, i, 9, "", false);
            i += 9;
            // Later pieces of the section are appended to this entry, the last one in cdata_.
            if (setAside_) cdata_.emplace_back();
          } else if (complete("<!DOCTYPE")) {
            state_ = State::Doctype;
            doctypeDepth_ = 0;
            i += 9;
          } else {
            state_ = State::Tag;  // some other declaration: read to its '>'
            i += 2;
          }
        } else {
          Replace(text, i, 1, "&lt;");  // "a < b": no markup starts with a blank or a digit
          ++i;
        }
        break;
      }
      case State::Tag:
        i = Skip(text, i, kTagStops);
        if (i == n) break;
        if (text[i] == '>') {
          state_ = State::Text;
          // At the start of a piece the byte before the '>' came with an earlier one. Without
          // lastByte_, "<br/" and ">" in two pieces would count as an element left open.
          const char before = i > 0 ? text[i - 1] : lastByte_;
          if (!closing_ && !pending_.empty() && before != '/') Open(std::move(pending_));
          // The root's end tag, or a root that is one empty element, ends the document proper.
          if ((closing_ && closesRoot_) || (!closing_ && before == '/' && open_.empty() && deeper_ == 0)) rootClosed_ = true;
          closesRoot_ = false;
          // A string that was moved from may hold anything, and the next tag's '>' asks whether
          // pending_ is empty.
          pending_.clear();
        } else if (text[i] == '=') {
          state_ = State::ValueStart;
        } else {
          // A quote without a '=' before it is read as a value too, so a '>' inside it does not
          // end the tag.
          state_ = State::Attribute;
          quote_ = text[i];
        }
        ++i;
        break;
      case State::ValueStart:
        // HTML pasted into a feed as it stands: an attribute's value without quotes gets them.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i == n) break;
        if (text[i] == '"' || text[i] == '\'') {
          state_ = State::Attribute;
          quote_ = text[i++];
        } else if (text[i] == '>') {
          state_ = State::Tag;
          // Called after state_ is set, here and at the other two ends of a value, so that a state
          // AttributeDone chooses is not overwritten.
          AttributeDone();
        } else {
          // A length of 0 inserts the quote and takes nothing: the value's first byte is read in
          // State::Unquoted.
          Replace(text, i, 0, "\"");
          state_ = State::Unquoted;
        }
        break;
      case State::Unquoted:
        while (i < n && !kUnquotedStops[static_cast<unsigned char>(text[i])]) ++i;
        if (i == n) break;
        if (text[i] == '&') {
          reference();
        } else if (text[i] == '<' || text[i] == '"') {
          // The value now stands in double quotes, so a '"' of its own would end it early.
          Replace(text, i, 1, text[i] == '<' ? "&lt;" : "&quot;", false);
          ++i;
        } else {
          // Passed as no fault, because the opening quote already was one: a value without quotes
          // counts once.
          Replace(text, i, 0, "\"", false);
          state_ = State::Tag;
          AttributeDone();
        }
        break;
      case State::Attribute:
        while (i < n && text[i] != quote_ && text[i] != '&' && text[i] != '<') ++i;
        if (i == n) break;
        if (text[i] == '&') {
          reference();
        } else if (text[i] == '<') {
          Replace(text, i, 1, "&lt;");
          ++i;
        } else {
          state_ = State::Tag;
          ++i;
          AttributeDone();
        }
        break;
      case State::DropAttributes: {
        // What follows the last attribute kept, up to the tag's '>', is left out, but for the blanks
        // before it and the '/' of an empty element.
        if (!dropping_) {
          while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
          if (i == n) break;
          if (text[i] == '>') {
            state_ = State::Tag;  // which reads the '>'
            break;
          }
          dropping_ = true;
        }
        const std::size_t from = i;
        // In this state quote_ is also a flag: non-zero means inside a quoted value, where a '>'
        // does not end the tag. It lasts over the end of a piece, so a long value can be left out
        // bit by bit.
        if (quote_ != 0) {
          while (i < n && text[i] != quote_) ++i;
          if (i < n) {
            quote_ = 0;
            ++i;
          }
          dropped_ = true;
          Replace(text, from, i - from, "", false);
          break;
        }
        i = Skip(text, i, kDropStops);
        // A lone '/' is no loss: "/>" after the last attribute kept leaves dropped_ false, while
        // "x=1/>" sets it and the tag counts as one fault below.
        for (std::size_t k = from; k < i && !dropped_; ++k) dropped_ = text[k] != '/';
        const bool value = i < n && text[i] != '>';
        if (value) {
          quote_ = text[i];  // read on in the next round
          dropped_ = true;
          ++i;
        }
        if (i == n || value) {
          Replace(text, from, i - from, "", false);
          break;
        }
        const char before = i > 0 ? text[i - 1] : lastByte_;
        // The '/' of an empty element was left out with the rest, perhaps in an earlier piece, and
        // is written back here. Without it the parser would see an element left open.
        Replace(text, from, i - from, before == '/' ? "/" : "", false);
        if (dropped_) ++mended_;
        state_ = State::Tag;  // which reads the '>'
        break;
      }
      case State::Comment:
        closing("-->", State::Text);
        break;
      case State::CData: {
        // The section's text is set aside, and a mark in its place asks for it back (see TakeCData).
        const auto found = text.find("]]>", i);
        // Without a "]]>", the last two bytes may be the start of one: of a piece of 100 bytes, 98
        // join the section and two are held. With `last`, nothing can follow and all of it joins.
        const std::size_t end = found != std::string_view::npos ? found : last ? n : std::max(i, n - std::min<std::size_t>(n, 2));
        if (setAside_ && !cdata_.empty()) cdata_.back().append(text.substr(i, end - i));
        if (found == std::string_view::npos) {
          Replace(text, i, end - i, "", false);
          if (!last) hold(end);
          i = n;
          break;
        }
        // Written only when the section's end is found, so the text is complete by the time a
        // reader meets the mark. The numbers run from 0 in the order the sections end.
        mark_.assign("<?").append(CDataTarget()).append(" ").append(std::to_string(marked_++)).append("?>");
        Replace(text, i, found + 3 - i, mark_, false);
        i = found + 3;
        state_ = State::Text;
        break;
      }
      case State::Instruction:
        closing("?>", State::Text);
        break;
      case State::Doctype:
        i = Skip(text, i, kDoctypeStops);
        if (i == n) break;
        if (text[i] == '<') {
          // Inside the internal subset, a comment or an instruction is read to its end, whatever
          // quotes or brackets it holds.
          const std::string_view rest = text.substr(i, 4);
          // A "<", "<!" or "<!-" at the end of the piece may still open a comment, whose quotes
          // and brackets must not be counted.
          if (!last && rest.size() < 4 && std::string_view("<!--").starts_with(rest)) {
            hold(i);
          } else if (doctypeDepth_ > 0 && rest == "<!--") {
            state_ = State::DoctypeComment;
            i += 4;
          } else if (doctypeDepth_ > 0 && rest.starts_with("<?")) {
            state_ = State::DoctypeInstruction;
            i += 2;
          } else {
            ++i;
          }
          break;
        }
        if (text[i] == '[') {
          ++doctypeDepth_;
        } else if (text[i] == ']') {
          --doctypeDepth_;
        } else if (text[i] == '>') {
          // In "<!DOCTYPE rss [<!ENTITY a "b">]>" the first '>' comes at depth 1 and is passed
          // over; the second, at depth 0, ends the declaration. A stray ']' takes the depth below
          // 0, and the next '>' still ends it.
          if (doctypeDepth_ <= 0) state_ = State::Text;
        } else {
          // Brackets and '>' inside a quoted value do not count, so it is read to the same quote
          // in a state of its own.
          quote_ = text[i];
          state_ = State::DoctypeQuote;
        }
        ++i;
        break;
      case State::DoctypeQuote:
        while (i < n && text[i] != quote_) ++i;
        if (i == n) break;
        state_ = State::Doctype;
        ++i;
        break;
      case State::DoctypeComment:
        closing("-->", State::Doctype);
        break;
      case State::DoctypeInstruction:
        closing("?>", State::Doctype);
        break;
    }
  }
  consumed_ = std::min(stop, n);
  // When nothing was covered, the byte from the earlier piece is still the one that comes before
  // the next text.
  if (consumed_ > 0) lastByte_ = text[consumed_ - 1];
  if (!changed_) return text.substr(0, consumed_);
  // The bytes held are not copied, as they come again. copied_ must not be past consumed_ here:
  // State::CData, for one, takes text out up to `end` and holds from that same place.
  out_.append(text.substr(copied_, consumed_ - copied_));
  return out_;
}

}  // namespace nd::feeds
