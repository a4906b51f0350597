// Pages are made articles on a thread of their own, each once it is complete, while the transfers go
// on: a large or hostile page costs its own time, not that of the pages still arriving (whose
// timeouts run meanwhile).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feeds/text/HtmlText.h"
#include "shared/UniqueFd.h"

namespace nd::feeds {

class PageWorker {
 public:
  struct Page {
    std::size_t index = 0;  // the caller's
    std::string link;       // the page's address, for its relative links
    std::string bytes;
    std::string charset;    // the answer's
  };
  struct Article {
    std::size_t index = 0;
    std::vector<Paragraph> paragraphs;  // empty: no article found
    std::string encoding;               // what the page was read as
    std::string wall;                   // with no article: the wall the page is, if it is one
  };

  PageWorker();
  // Stops after the page in work; pages not begun are dropped.
  ~PageWorker();
  PageWorker(const PageWorker&) = delete;
  PageWorker& operator=(const PageWorker&) = delete;

  void Add(Page page);
  // Readable while articles are waiting to be taken.
  int ReadyFd() const { return ready_.Get(); }
  std::vector<Article> Take();
  // Waits at most `milliseconds` for an article to take; false when none came.
  bool Wait(int milliseconds) const;

 private:
  void Run();

  UniqueFd ready_;  // an eventfd: written for every article done, emptied by Take
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Page> pages_;
  std::vector<Article> done_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace nd::feeds
