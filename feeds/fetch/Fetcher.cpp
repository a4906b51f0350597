/*
 * Carries out a batch of requests on the calling thread and returns when all have ended. File
 * addresses go to ReadFile first; the others become Transfers, which wait in a queue, join one
 * libcurl multi handle when their host has room, and leave through Finish or, when cut short,
 * through endEarly. Network results reach the done callback as they come in, not in the order
 * asked, so each is handed over with its request's index. A finished transfer frees a place for
 * its host or, after a timeout, can end the host's waiting ones.
 */
#include "feeds/fetch/Fetcher.h"

// CURLOPT_PROTOCOLS is what a libcurl older than 7.85 has instead of CURLOPT_PROTOCOLS_STR.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "feeds/fetch/CurlLibrary.h"
#include "feeds/fetch/CurlTransfer.h"
#include "feeds/fetch/FileRead.h"
#include "shared/AsciiCase.h"
#include "shared/Version.h"

namespace nd::feeds {

namespace {

using fetching::Configure;
using fetching::Finish;
using fetching::MultiDeleter;
using fetching::ReadFile;
using fetching::Transfer;

// The host a request goes to first ("http://example.org:8080"), lower-cased, for the cap on
// connections per host; empty for a file.
std::string HostKey(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || StartsWithNoCase(url, "file:")) return {};
  std::string host = url.substr(0, url.find_first_of("/?#", scheme + 3));
  if (const auto at = host.rfind('@'); at != std::string::npos && at > scheme) host.erase(scheme + 3, at - scheme - 2);
  return LowerCased(host);
}

}  // namespace

std::string UserAgent(std::string_view contact) {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  return "newsdawn-feeds/" + std::string(kReleaseVersion) + " (news files for the NEWSDAWN door; " +
         (curl ? curl->version : "no") + " libcurl" + (contact.empty() ? "" : "; " + std::string(contact)) + ")";
}

std::string ShownAddress(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto hostEnd = url.find_first_of("/?#", scheme + 3);
  const auto at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
  if (at == std::string::npos || at < scheme) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

void FetchAll(const std::vector<FetchRequest>& requests, const FetchLimits& limits, const SinkMaker& makeSink,
              const FetchDone& done, const FetchCompanion* companion) {
  std::vector<std::size_t> network;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (StartsWithNoCase(requests[i].url, "file://")) {
      ReadFile(i, requests[i], limits, makeSink, done);
    } else {
      network.push_back(i);
    }
  }
  if (network.empty()) return;
  // Being static, this runs once per process, and a failure is remembered rather than tried again
  // by a later batch.
  static const bool initialised = CurlLoadProblem().empty() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) {
    for (std::size_t i : network) {
      FetchResult failed;
      failed.reason = CurlLoadProblem().empty() ? "libcurl did not start" : CurlLoadProblem();
      done(i, std::move(failed), nullptr);
    }
    return;
  }
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, limits.hostConnections);
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 64L);
  const std::string agent = UserAgent(limits.contact);
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (std::size_t i : network) {
    auto t = std::make_unique<Transfer>();
    t->index = i;
    t->makeSink = &makeSink;
    t->maxBytes = limits.maxBytes;
    t->easy.reset(curl_easy_init());
    t->rule = {requests[i].trustedOrigin, requests[i].followsOwnOrigin, &limits.allowed};
    t->result.privateOrigin = requests[i].ownOriginPrivate;
    curl_slist* list = curl_slist_append(nullptr, "Accept: application/rss+xml, application/atom+xml, application/rdf+xml, "
                                                  "application/xml;q=0.9, text/xml;q=0.9, */*;q=0.8");
    if (!requests[i].etag.empty()) list = curl_slist_append(list, ("If-None-Match: " + requests[i].etag).c_str());
    if (!requests[i].lastModified.empty()) {
      list = curl_slist_append(list, ("If-Modified-Since: " + requests[i].lastModified).c_str());
    }
    // libcurl keeps a pointer to this list and does not copy it, so the Transfer owns it and frees
    // it only after the easy handle.
    t->headers.reset(list);
    if (std::string problem = Configure(*t, requests[i], limits, agent); !problem.empty()) {
      FetchResult failed;
      failed.reason = std::move(problem);
      done(i, std::move(failed), nullptr);
      continue;
    }
    // Held by pointer because libcurl keeps the Transfer's address for its callbacks; growing the
    // vector must not move it.
    transfers.push_back(std::move(t));
  }
  // A transfer joins the multi handle only when its host has a free connection: libcurl times a
  // transfer from when it joins, so one queued inside libcurl behind slow feeds of the same host
  // would spend its own timeout waiting.
  std::map<std::string, long> active;
  std::vector<std::string> hosts;
  std::deque<std::size_t> waiting;
  for (const FetchRequest& request : requests) hosts.push_back(HostKey(request.url));  // by the request's index
  // These are positions in transfers, not request indices. If request 0 is a file and request 1
  // fails in Configure, request 2 is transfers[0], while its host is hosts[2].
  for (std::size_t k = 0; k < transfers.size(); ++k) waiting.push_back(k);
  std::set<std::string> givenUp;  // hosts that timed out
  std::size_t finished = 0;
  // A transfer that ends before libcurl finished it: not begun, or cut off by the deadline.
  auto endEarly = [&](Transfer& t, std::string reason) {
    if (t.added) {
      curl_multi_remove_handle(multi.get(), t.easy.get());
      if (const std::string& host = hosts[t.index]; !host.empty()) --active[host];
    }
    FetchResult failed;
    failed.reason = std::move(reason);
    if (t.added) failed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t.started).count();
    // The handle goes first, while the sink and headers it uses still exist. A null handle also
    // tells the deadline loop that this transfer has ended.
    t.easy.reset();
    t.sink.reset();
    t.headers.reset();
    ++finished;
    done(t.index, std::move(failed), nullptr);
  };
  auto startWhatMay = [&] {
    for (auto it = waiting.begin(); it != waiting.end();) {
      const std::string& host = hosts[transfers[*it]->index];
      Transfer& t = *transfers[*it];
      if (!host.empty() && givenUp.contains(host)) {
        it = waiting.erase(it);
        endEarly(t, "not asked: " + host + " timed out on an earlier one");
        continue;
      }
      // A full host is passed over, not waited for. With two connections per host and a queue of
      // A, A, A, B, the first two A and B start and the third A stays. The limit must be at least
      // 1, or no transfer with a host would start.
      if (!host.empty() && active[host] >= limits.hostConnections) {
        ++it;
        continue;
      }
      if (!host.empty()) ++active[host];
      t.started = std::chrono::steady_clock::now();
      t.added = true;
      curl_multi_add_handle(multi.get(), t.easy.get());
      it = waiting.erase(it);
    }
  };
  startWhatMay();
  int running = 0;
  while (finished < transfers.size()) {
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
      // Copied before the handle is removed, because the message is not valid after that.
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi.get(), message->easy_handle);
      t->added = false;
      Finish(*t, code, limits);
      ++finished;
      t->easy.reset();
      const std::string& host = hosts[t->index];
      // This ends only transfers still waiting for the host; those already running go on.
      if (limits.giveUpSlowHosts && code == CURLE_OPERATION_TIMEDOUT && !host.empty()) givenUp.insert(host);
      done(t->index, std::move(t->result), std::move(t->sink));
      t->result = FetchResult{};
      t->headers.reset();
      // The place is given back before the queue is looked at, so a waiting transfer of this host
      // can take it at once.
      if (!host.empty()) --active[host];
      startWhatMay();
    }
    if (finished == transfers.size()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= limits.deadline) {
      for (const auto& t : transfers) {
        if (t->easy) endEarly(*t, "not in by the deadline");
      }
      break;
    }
    // One wait for any transfer's socket, libcurl's next timer, the companion's descriptor or the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - now).count() + 1;
    curl_waitfd extra{companion ? companion->fd : -1, CURL_WAIT_POLLIN, 0};
    // The time left is rounded down to milliseconds and one is added, so 0.4 ms becomes 1 and not
    // a wait of zero that would spin. Waiting at most a second also keeps a distant deadline
    // within an int.
    curl_multi_poll(multi.get(), companion ? &extra : nullptr, companion ? 1 : 0, static_cast<int>(std::min<long long>(left, 1000)), nullptr);
    // The callback has to take the waiting input from the descriptor, or the next wait returns at
    // once.
    if (companion && (extra.revents & CURL_WAIT_POLLIN)) companion->ready();
  }
}

}  // namespace nd::feeds
