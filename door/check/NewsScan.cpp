/*
 * Measures a text in one pass. Add() sorts bytes into counts and keeps an open CR, an unfinished
 * UTF-8 character and a met Ctrl-Z between calls, so where the pieces are cut does not matter.
 * EndLine() closes each line under both column counts; Finish() settles what is still open, then
 * picks one of the two.
 */
#include "door/check/NewsScan.h"

namespace nd::check {

std::string TextShape::LineEnds() const {
  const int kinds = (crlf > 0) + (lf > 0) + (cr > 0);
  if (kinds == 0) return "none";
  if (kinds == 1) return crlf > 0 ? "CR LF" : lf > 0 ? "LF" : "CR";
  std::string mixed = "mixed (";
  auto add = [&](std::uint64_t n, const char* name) {
    if (n == 0) return;
    if (mixed.back() != '(') mixed += ", ";
    mixed += std::to_string(n) + " " + name;
  };
  add(crlf, "CR LF");
  add(lf, "LF");
  add(cr, "CR");
  return mixed + ")";
}

void TextScan::EndLine() {
  ++shape_.lines;
  // Strictly greater, so the first of several equally long lines keeps its number.
  if (column_ > longestCp437_) longestCp437_ = column_, longestCp437Line_ = shape_.lines;
  if (utf8Column_ > longestUtf8_) longestUtf8_ = utf8Column_, longestUtf8Line_ = shape_.lines;
  wideCp437_ += column_ > kWidestLine;
  wideUtf8_ += utf8Column_ > kWidestLine;
  column_ = 0;
  utf8Column_ = 0;
}

void TextScan::Add(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (done_) {
      shape_.hidden += bytes.size() - i;
      return;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // A character cut short by anything but a continuation byte is no UTF-8 character.
    if (pending_ > 0 && (byte < 0x80 || byte > 0xBF)) {
      shape_.notUtf8 += static_cast<std::uint64_t>(sequence_);
      pending_ = 0;
    }
    if (byte == 26) {
      // Goes round once more rather than returning, so that the rest of this piece is counted as
      // hidden, without the Ctrl-Z itself.
      done_ = true;
      continue;
    }
    ++shape_.bytes;
    // A CR is judged only by the byte after it, which may come in the next piece. A byte other
    // than LF is then handled on its own below: CR CR LF gives one CR and one CR LF.
    if (afterCr_) {
      afterCr_ = false;
      if (byte == '\n') {
        ++shape_.crlf;
        EndLine();
        continue;
      }
      ++shape_.cr;
      EndLine();
    }
    if (byte == '\r') {
      afterCr_ = true;
      continue;
    }
    if (byte == '\n') {
      ++shape_.lf;
      EndLine();
      continue;
    }
    if (byte == 0) {
      ++shape_.nul;
      continue;
    }
    ++column_;
    if (byte < 0x80) {
      ++utf8Column_;
      if (byte == 27) {
        ++shape_.escapes;
      } else if ((byte < 32 && byte != '\t') || byte == 127) {
        // Only ended lines are counted so far, hence the one added for the current line.
        if (shape_.controls++ == 0) shape_.firstControlLine = shape_.lines + 1;
      }
      continue;
    }
    if (pending_ > 0) {  // a continuation byte
      ++sequence_;
      if (--pending_ == 0) ++shape_.utf8;
      continue;
    }
    ++utf8Column_;
    if (byte >= 0xC2 && byte <= 0xDF) {
      pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      pending_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      pending_ = 3;
    } else {
      ++shape_.notUtf8;  // a lone continuation byte, or one that never starts a character
      continue;
    }
    sequence_ = 1;
  }
}

TextShape TextScan::Finish() {
  if (pending_ > 0) shape_.notUtf8 += static_cast<std::uint64_t>(sequence_);
  pending_ = 0;
  if (afterCr_) {
    ++shape_.cr;
    EndLine();
  } else if (column_ > 0 || utf8Column_ > 0) {
    EndLine();  // a last line without an end
  }
  afterCr_ = false;
  // Asked only after the pending bytes are settled: a character cut off at the end makes notUtf8
  // nonzero, and the code page 437 figures are used.
  const bool utf8 = shape_.LooksUtf8();
  shape_.longest = utf8 ? longestUtf8_ : longestCp437_;
  shape_.longestLine = utf8 ? longestUtf8Line_ : longestCp437Line_;
  shape_.wide = utf8 ? wideUtf8_ : wideCp437_;
  return shape_;
}

}  // namespace nd::check
