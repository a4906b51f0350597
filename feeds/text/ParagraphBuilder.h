// The paragraphs of an HTML text as its events come (text, breaks, preformatted blocks, headings,
// tables), for the HTML-to-text step.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/text/HtmlText.h"

namespace nd::feeds::htmltext {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Collects paragraphs from text and structure events.
class ParagraphBuilder {
 public:
  void Text(std::string_view text) {
    if (InCell()) return CellText(text);
    if (pre_ > 0) {
      current_.text.append(text);
      return;
    }
    for (char c : text) {
      if (IsSpace(c)) {
        space_ = !current_.text.empty() && current_.text.back() != '\n';
        continue;
      }
      if (space_) current_.text.push_back(' ');
      space_ = false;
      current_.text.push_back(c);
    }
  }

  void LineBreak() {
    if (InCell()) return CellText(" ");
    space_ = false;
    if (pre_ > 0) {
      current_.text.push_back('\n');
      return;
    }
    if (current_.text.empty()) return;
    if (current_.text.back() == '\n') {  // two breaks in a row part paragraphs
      Break();
      return;
    }
    current_.text.push_back('\n');
  }

  void Break() {
    if (InCell()) return CellText(" ");
    space_ = false;
    while (!current_.text.empty() && (current_.text.back() == '\n' || (!current_.pre && current_.text.back() == ' '))) {
      current_.text.pop_back();
    }
    if (!current_.text.empty()) out_.push_back(std::move(current_));
    current_ = Paragraph{};
    current_.pre = pre_ > 0;
  }

  void StartPre() {
    Break();
    ++pre_;
    current_.pre = true;
  }
  void EndPre() {
    if (pre_ == 0) return;
    Break();
    --pre_;
    current_.pre = pre_ > 0;
  }

  // A heading's text is a paragraph of its own, marked so.
  void StartHeading() {
    Break();
    if (!InCell()) current_.heading = true;
  }

  // A table becomes a paragraph a row, its cells apart by tabs; a table inside a cell is that cell's
  // text.
  void StartTable() {
    if (table_ > 0) {
      ++table_;
      if (cell_) CellText(" ");
      return;
    }
    Break();
    table_ = 1;
    cell_ = false;
    rows_.clear();
  }
  void EndTable() {
    if (table_ == 0) return;
    if (--table_ > 0) {
      if (cell_) CellText(" ");
      return;
    }
    cell_ = false;
    for (auto& row : rows_) {
      while (!row.empty() && row.back().empty()) row.pop_back();
      if (row.empty()) continue;
      Paragraph p;
      p.row = true;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) p.text.push_back('\t');
        p.text.append(row[i]);
      }
      out_.push_back(std::move(p));
    }
    rows_.clear();
  }
  void StartRow() {
    if (table_ == 0) return Break();  // a row without its table: a block as any other
    if (table_ > 1 && cell_) return CellText(" ");
    rows_.emplace_back();
    cell_ = false;
  }
  void EndRow() {
    if (table_ == 0) Break();
  }
  bool InTable() const { return table_ > 0; }
  void StartCell() {
    if (table_ == 0) return Text(" ");
    if (table_ > 1 && cell_) return CellText(" ");
    if (!cell_) Break();  // what stood in the table outside a cell is a paragraph before it
    if (rows_.empty()) rows_.emplace_back();
    rows_.back().emplace_back();
    cell_ = true;
  }

  std::vector<Paragraph> Finish() {
    while (table_ > 0) EndTable();
    Break();
    return std::move(out_);
  }

  bool InPre() const { return pre_ > 0; }

 private:
  bool InCell() const { return table_ > 0 && cell_; }
  // A cell's text: blanks of any kind one blank, none at its ends.
  void CellText(std::string_view text) {
    std::string& cell = rows_.back().back();
    for (char c : text) {
      if (IsSpace(c)) {
        cellSpace_ = !cell.empty();
        continue;
      }
      if (cellSpace_ && !cell.empty()) cell.push_back(' ');
      cellSpace_ = false;
      cell.push_back(c);
    }
  }

  std::vector<Paragraph> out_;
  std::vector<std::vector<std::string>> rows_;
  int table_ = 0;
  bool cell_ = false;
  bool cellSpace_ = false;
  Paragraph current_;
  bool space_ = false;
  int pre_ = 0;
};

}  // namespace nd::feeds::htmltext
