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
#include "feeds/fetch/FileRead.h"
#include "shared/AsciiCase.h"
#include "shared/Version.h"

namespace nd::feeds {

namespace {

using fetching::Megabytes;
using fetching::ReadFile;

constexpr long kMaxRedirects = 5;
// Header values end up in the state file and in later requests: a sane length, printable only.
constexpr std::size_t kMaxHeaderValue = 1024;

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

bool Printable(std::string_view s) {
  return s.size() <= kMaxHeaderValue &&
         std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

std::string CharsetOf(std::string_view contentType) {
  const std::string lower = LowerCased(contentType);
  const auto at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string value = Trimmed(std::string_view(contentType).substr(at + 8));
  if (const auto end = value.find(';'); end != std::string::npos) value.erase(end);
  value = Trimmed(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
  if (value.size() > 40 || !Printable(value)) return {};
  return value;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  std::size_t index = 0;
  const SinkMaker* makeSink = nullptr;
  std::unique_ptr<BodySink> sink;
  bool bodyStarted = false;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::size_t maxBytes = 0;
  bool tooBig = false;
  std::string contentType;
  FetchResult result;
  std::chrono::steady_clock::time_point started;
  bool added = false;  // to the multi handle
  char error[CURL_ERROR_SIZE] = {};
  // Where it may connect (see FetchRequest), and the first address it was kept from.
  ConnectRule rule;
  std::string refused;
  std::string_view refusedKind;
  // The redirects so far: all permanent, and whether the answer before this one was one.
  bool permanentChain = true;
  bool afterPermanent = false;

  bool MayConnect(const std::optional<IpAddress>& address);
};

bool Transfer::MayConnect(const std::optional<IpAddress>& address) {
  if (!address) {
    if (refused.empty()) {
      refused = "an address";
      refusedKind = "not IP";
    }
    return false;
  }
  // The address being fetched now: the request's, or the redirect's that is being followed.
  char* url = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &url);
  const std::string_view kind = RefusedKind(rule, *address, url ? url : "", result.privateOrigin);
  if (kind.empty()) return true;
  if (refused.empty()) {
    refused = address->Text();
    refusedKind = kind;
  }
  return false;
}

// Every connection libcurl makes goes through here, so that an address is checked where it is
// connected to, whatever name or redirect led to it.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN || !t->MayConnect(IpAddress::From(&address->addr))) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Before each request, on a new connection or one kept from an earlier transfer (which was checked
// for that transfer, not this one).
int OnPrerequest(void* user, char* primaryIp, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  return t->MayConnect(IpAddress::Parse(primaryIp ? primaryIp : "")) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->result.bytes + n > t->maxBytes) {
    t->tooBig = true;
    return 0;  // stops the transfer: the cap counts decoded bytes, so a gzip bomb stops here too
  }
  t->result.bytes += n;
  if (!t->bodyStarted) {
    // Only a successful answer's body is a feed; an error page is counted and dropped.
    t->bodyStarted = true;
    long http = 0;
    curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &http);
    if (http == 0 || (http >= 200 && http < 300)) t->sink = (*t->makeSink)(t->index, CharsetOf(t->contentType));
  }
  if (t->sink && !t->sink->Add(std::string_view(data, n))) {
    t->result.refused = true;
    return 0;
  }
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (StartsWithNoCase(line, "HTTP/")) {
    // Each answer of a redirect chain starts afresh; the last one counts.
    t->result.etag.clear();
    t->result.lastModified.clear();
    t->result.retryAfter.clear();
    t->contentType.clear();
    const auto blank = line.find(' ');
    int code = 0;
    if (blank != std::string_view::npos && line.size() >= blank + 4) {
      std::from_chars(line.data() + blank + 1, line.data() + blank + 4, code);
    }
    if (code >= 200) {
      if (t->afterPermanent) {
        // This answer is the permanent redirect's target: the address being fetched now.
        char* url = nullptr;
        curl_easy_getinfo(t->easy.get(), CURLINFO_EFFECTIVE_URL, &url);
        t->result.movedTo = url ? url : "";
      }
      t->afterPermanent = false;
      if (code == 301 || code == 308) {
        t->afterPermanent = t->permanentChain;
      } else if (code >= 300 && code < 400) {
        t->permanentChain = false;
      }
    }
  } else if (StartsWithNoCase(line, "retry-after:")) {
    const std::string value = Trimmed(line.substr(12));
    if (Printable(value)) t->result.retryAfter = value;
  } else if (StartsWithNoCase(line, "etag:")) {
    const std::string value = Trimmed(line.substr(5));
    if (Printable(value)) t->result.etag = value;
  } else if (StartsWithNoCase(line, "last-modified:")) {
    const std::string value = Trimmed(line.substr(14));
    if (Printable(value)) t->result.lastModified = value;
  } else if (StartsWithNoCase(line, "content-type:")) {
    t->contentType = Trimmed(line.substr(13));
  }
  return n;
}

void Finish(Transfer& t, CURLcode code, const FetchLimits& limits) {
  FetchResult& r = t.result;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t.started).count();
  long http = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &http);
  r.http = http;
  if (code != CURLE_OK && !t.refused.empty() && (code == CURLE_COULDNT_CONNECT || code == CURLE_ABORTED_BY_CALLBACK)) {
    // Not lasting: the sysop may allow the address yet.
    r.status = FetchStatus::Failed;
    r.reason = "refused: " + t.refused + " is " + std::string(t.refusedKind) + ", not a public address";
    r.refusedAddress = t.refused + " (" + std::string(t.refusedKind) + ")";
  } else if (code == CURLE_OK) {
    if (http == 304) {
      r.status = FetchStatus::NotModified;
      t.sink.reset();
    } else if (http == 0 || (http >= 200 && http < 300)) {
      r.status = FetchStatus::Ok;
      if (!t.sink) t.sink = (*t.makeSink)(t.index, CharsetOf(t.contentType));  // an empty body
    } else {
      r.status = FetchStatus::Failed;
      r.reason = "HTTP " + std::to_string(http);
      r.lasting = http >= 400 && http < 500 && http != 408 && http != 429;
      r.serverFault = true;
    }
  } else {
    r.status = FetchStatus::Failed;
    r.serverFault = code != CURLE_WRITE_ERROR && code != CURLE_FILESIZE_EXCEEDED;
    switch (code) {
      case CURLE_WRITE_ERROR:
      case CURLE_FILESIZE_EXCEEDED:
        r.reason = t.tooBig || code == CURLE_FILESIZE_EXCEEDED ? "larger than " + Megabytes(limits.maxBytes)
                   : r.refused                                 ? "refused by its reader"
                                                               : "write error";
        r.lasting = t.tooBig || code == CURLE_FILESIZE_EXCEEDED;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        r.reason = "timed out (" + std::string(t.error[0] ? t.error : "no answer") + ")";
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
        r.reason = "host not found";
        break;
      case CURLE_COULDNT_CONNECT:
        r.reason = "cannot connect (" + std::string(t.error[0] ? t.error : curl_easy_strerror(code)) + ")";
        break;
      case CURLE_TOO_MANY_REDIRECTS:
        r.reason = "more than " + std::to_string(kMaxRedirects) + " redirects";
        r.lasting = true;
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:
        r.reason = "redirected to an address that is not http or https";
        r.lasting = true;
        break;
      default:
        r.reason = t.error[0] ? t.error : curl_easy_strerror(code);
    }
  }
  // A failed transfer's sink is handed on only when its reader refused the feed: it says why.
  if (r.status == FetchStatus::Failed && !r.refused) t.sink.reset();
  if (r.status == FetchStatus::Failed) {
    r.etag.clear();
    r.lastModified.clear();
  }
}

// The host a request goes to first ("http://example.org:8080"), lower-cased, for the cap on
// connections per host; empty for a file.
std::string HostKey(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || StartsWithNoCase(url, "file:")) return {};
  std::string host = url.substr(0, url.find_first_of("/?#", scheme + 3));
  if (const auto at = host.rfind('@'); at != std::string::npos && at > scheme) host.erase(scheme + 3, at - scheme - 2);
  return LowerCased(host);
}

// Sets a transfer's options, each checked: libcurl ignores none of them silently, but an older one
// lacks some, and one that failed would lift a limit (to http and https, the redirects, the size,
// the time, the address check). Empty, or why the request cannot be made.
std::string Configure(Transfer& t, const FetchRequest& request, const FetchLimits& limits, const std::string& agent) {
  CURL* e = t.easy.get();
  if (!e) return "libcurl did not start a transfer";
  std::string problem;
  auto set = [&](CURLoption option, const char* name, auto value) {
    if (!problem.empty()) return;
    if (const CURLcode code = curl_easy_setopt(e, option, value); code != CURLE_OK) {
      problem = std::string("libcurl cannot set ") + name + " (" + curl_easy_strerror(code) + "): not fetched";
    }
  };
  set(CURLOPT_PRIVATE, "CURLOPT_PRIVATE", static_cast<void*>(&t));
  set(CURLOPT_URL, "CURLOPT_URL", request.url.c_str());
  // http and https only, for the request and its redirects: by name from libcurl 7.85, by number before.
  for (const auto& [byName, byNumber] : {std::pair{CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS},
                                         std::pair{CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS}}) {
    if (curl_easy_setopt(e, byName, "http,https") != CURLE_OK &&
        curl_easy_setopt(e, byNumber, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) != CURLE_OK && problem.empty()) {
      problem = "this libcurl cannot keep fetching to http and https: not fetched";
    }
  }
  set(CURLOPT_OPENSOCKETFUNCTION, "CURLOPT_OPENSOCKETFUNCTION", OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, "CURLOPT_OPENSOCKETDATA", static_cast<void*>(&t));
  // A connection kept open by another transfer was checked for that one: each request is checked
  // again before it is sent, or, with a libcurl older than 7.80, no connection is kept for another.
  if (curl_easy_setopt(e, CURLOPT_PREREQDATA, static_cast<void*>(&t)) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnPrerequest) != CURLE_OK) {
    set(CURLOPT_FORBID_REUSE, "CURLOPT_FORBID_REUSE", 1L);
  }
  set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 1L);
  set(CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", kMaxRedirects);
  set(CURLOPT_CONNECTTIMEOUT_MS, "CURLOPT_CONNECTTIMEOUT_MS", static_cast<long>(limits.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", static_cast<long>(limits.timeout.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, "CURLOPT_MAXFILESIZE_LARGE", static_cast<curl_off_t>(limits.maxBytes));
  set(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
  set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", OnBody);
  set(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(&t));
  set(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", OnHeader);
  set(CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", static_cast<void*>(&t));
  set(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", t.headers.get());
  if (!problem.empty()) return problem;
  // What only makes a request kinder: without them it is still within its limits.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  return {};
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
    t->headers.reset(list);
    if (std::string problem = Configure(*t, requests[i], limits, agent); !problem.empty()) {
      FetchResult failed;
      failed.reason = std::move(problem);
      done(i, std::move(failed), nullptr);
      continue;
    }
    transfers.push_back(std::move(t));
  }
  // A transfer joins the multi handle only when its host has a free connection: libcurl times a
  // transfer from when it joins, so one queued inside libcurl behind slow feeds of the same host
  // would spend its own timeout waiting.
  std::map<std::string, long> active;
  std::vector<std::string> hosts;
  std::deque<std::size_t> waiting;
  for (const FetchRequest& request : requests) hosts.push_back(HostKey(request.url));  // by the request's index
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
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi.get(), message->easy_handle);
      t->added = false;
      Finish(*t, code, limits);
      ++finished;
      t->easy.reset();
      const std::string& host = hosts[t->index];
      if (limits.giveUpSlowHosts && code == CURLE_OPERATION_TIMEDOUT && !host.empty()) givenUp.insert(host);
      done(t->index, std::move(t->result), std::move(t->sink));
      t->result = FetchResult{};
      t->headers.reset();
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
    curl_multi_poll(multi.get(), companion ? &extra : nullptr, companion ? 1 : 0, static_cast<int>(std::min<long long>(left, 1000)), nullptr);
    if (companion && (extra.revents & CURL_WAIT_POLLIN)) companion->ready();
  }
}

}  // namespace nd::feeds
