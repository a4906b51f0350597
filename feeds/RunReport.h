// What a run tells as it goes: failures and warnings, each feed and file with -v, and the progress
// line on a terminal.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "feeds/FeedsRun.h"
#include "feeds/text/TerminalText.h"

namespace nd::feeds::feedrun {

// "refused: 127.0.0.1 (loopback), 10.0.0.5 (private)": the addresses pages were kept from, the
// first few of many.
std::string RefusedList(const std::vector<std::string>& addresses);

// "1 story", "3 stories".
std::string Stories(std::size_t n);

class Reporter {
 public:
  Reporter(const RunOptions& options, std::ostream& out, std::ostream& err, std::size_t total)
      : options_(options), out_(out), err_(err), total_(total), terminal_(options.charset) {}

  // Every message may hold what a feed or a server sent: it is printed with its controls visible.
  void Failure(const std::string& what) {
    ClearProgress();
    err_ << "newsdawn-feeds: " << terminal_.Shown(what) << '\n';
    ++failures_;
    Progress();
  }
  void Warning(const std::string& what) {
    ClearProgress();
    err_ << "newsdawn-feeds: " << terminal_.Shown(what) << '\n';
    Progress();
  }
  void Detail(const std::string& what) {
    if (!options_.verbose) return;
    ClearProgress();
    out_ << terminal_.Shown(what) << '\n';
    out_.flush();
    Progress();
  }
  void FeedDone() {
    ++done_;
    Progress();
  }
  void Finish() { ClearProgress(); }
  int failures() const { return failures_; }

 private:
  void Progress() {
    if (!options_.progress) return;
    err_ << "\rfeeds read: " << done_ << " of " << total_;
    if (failures_ > 0) err_ << ", " << failures_ << " failed";
    err_.flush();
    shown_ = true;
  }
  void ClearProgress() {
    if (!shown_) return;
    err_ << "\r\x1b[K";
    shown_ = false;
  }

  const RunOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::size_t total_;
  std::size_t done_ = 0;
  int failures_ = 0;
  bool shown_ = false;
  TerminalText terminal_;
};

}  // namespace nd::feeds::feedrun
