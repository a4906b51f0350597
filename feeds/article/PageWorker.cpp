/*
 * Turns pages into articles on one background thread. Add puts a page at the back of pages_ and
 * wakes Run, which extracts without holding the mutex, appends the result to done_ and then writes
 * the eventfd. The caller polls that descriptor, or calls Wait, and collects with Take. The one
 * mutex guards both queues and stop_.
 */
#include "feeds/article/PageWorker.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

#include "feeds/article/ArticleExtract.h"

namespace nd::feeds {

PageWorker::PageWorker() : ready_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), thread_([this] { Run(); }) {}

PageWorker::~PageWorker() {
  {
    // Set under the mutex, so the worker cannot test its wait condition, miss the change and then
    // sleep through the notification.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void PageWorker::Add(Page page) {
  {
    const std::lock_guard lock(mutex_);
    pages_.push_back(std::move(page));
  }
  work_.notify_one();
}

std::vector<PageWorker::Article> PageWorker::Take() {
  // Emptied first: an article done after the swap below writes it again.
  std::uint64_t count = 0;
  while (read(ready_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
  std::vector<Article> out;
  const std::lock_guard lock(mutex_);
  out.swap(done_);
  return out;
}

bool PageWorker::Wait(int milliseconds) const {
  pollfd p{ready_.Get(), POLLIN, 0};
  int n = 0;
  while ((n = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

void PageWorker::Run() {
  for (;;) {
    Page page;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stop_ || !pages_.empty(); });
      if (stop_) return;
      page = std::move(pages_.front());
      pages_.pop_front();
    }
    Article article{page.index, {}, {}, {}};
    const std::string html = PageToUtf8(page.bytes, page.charset, &article.encoding);
    nd::feeds::Article extracted = ExtractArticle(html, page.link);
    article.paragraphs = std::move(extracted.paragraphs);
    article.wall = std::move(extracted.wall);
    {
      const std::lock_guard lock(mutex_);
      done_.push_back(std::move(article));
    }
    // Written after the lock is released, so a Take in between may already hold the article; the
    // descriptor then stays readable and the next Take returns an empty vector.
    const std::uint64_t one = 1;
    while (write(ready_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace nd::feeds
