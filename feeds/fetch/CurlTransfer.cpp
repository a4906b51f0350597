// CURLOPT_PROTOCOLS is what a libcurl older than 7.85 has instead of CURLOPT_PROTOCOLS_STR.
#define CURL_DISABLE_DEPRECATION
#include "feeds/fetch/CurlTransfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "feeds/fetch/CurlLibrary.h"
#include "feeds/fetch/FileRead.h"
#include "shared/AsciiCase.h"

namespace nd::feeds::fetching {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace nd::feeds::fetching
