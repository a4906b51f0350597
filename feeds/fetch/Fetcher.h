// Fetching every feed at once with libcurl's multi interface, so that twenty feeds cost about as
// much time as the slowest one; at most a few connections to one host at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/fetch/AddressCheck.h"
#include "shared/UniqueFd.h"

namespace nd::feeds {

struct FetchRequest {
  std::string url;
  std::string etag;          // sent as If-None-Match
  std::string lastModified;  // sent as If-Modified-Since
  // Where the request may connect besides public addresses (and those the sysop allows): its
  // trusted origin ("http://host:port", see OriginOf) at any address. A feed trusts its own origin,
  // the sysop's choice; a page the origin of its feed when that feed was on a non-public address.
  std::string trustedOrigin;
  // A feed's redirects elsewhere may reach a non-public address when its own origin was on one.
  bool followsOwnOrigin = false;
  // Starts as though its trusted origin had been reached on a non-public address: a feed asked at
  // where it moved to, when its own address was on one as it moved.
  bool ownOriginPrivate = false;
};

struct FetchLimits {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds timeout{30'000};
  std::size_t maxBytes = 8u * 1024 * 1024;  // decoded bytes
  long hostConnections = 1;
  AllowedAddresses allowed;  // hosts and ranges the sysop allows although they are not public
  // When every request still going ends, failed ("not in by the deadline"); none by default.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // A host that timed out once is not asked again in the same fetch: its requests still waiting
  // fail at once (as what asking again may mend), so one dead host is not waited for request after
  // request.
  bool giveUpSlowHosts = false;
  std::string contact;  // the sysop's address or URL, named in the User-Agent; empty: none
};

// A descriptor a fetch also waits on (a worker's results, say), and what to do when it is readable.
struct FetchCompanion {
  int fd = -1;
  std::function<void()> ready;
};

enum class FetchStatus { Ok, NotModified, Failed };

struct FetchResult {
  FetchStatus status = FetchStatus::Failed;
  std::size_t bytes = 0;  // of the body, decoded (gzip and deflate undone)
  bool refused = false;   // the body's reader wanted no more of it
  std::string etag;
  std::string lastModified;
  std::string reason;    // why it failed, in a few words
  bool lasting = false;  // a failure asking again will not mend (4xx, too large, a refused redirect)
  double seconds = 0;
  bool privateOrigin = false;  // its trusted origin was reached on a non-public address
  std::string refusedAddress;  // "127.0.0.1 (loopback)": the address a failed request was kept from
  // A failure of the server or of the way to it (an error status, no answer, a redirect that cannot
  // be followed), which asking less often spares; not one of the tool's own limits or checks.
  bool serverFault = false;
  long http = 0;               // the last answer's status; 0: none (a file, or no answer)
  std::string retryAfter;      // the last answer's Retry-After, as sent
  // Where permanent redirects (301, 308), each after the other from the start, led; empty: none.
  std::string movedTo;
};

// "newsdawn-feeds/1.0.0 (...)", with the sysop's contact when there is one.
std::string UserAgent(std::string_view contact = {});

// The address as it may be shown: a password in it is replaced by "***".
std::string ShownAddress(const std::string& url);

// Where a successful answer's body goes as it arrives, so that no feed is held whole in memory.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // False stops the transfer.
  virtual bool Add(std::string_view bytes) = 0;
  // Called before any Add when the body is a regular file that `file` (a descriptor of its own) can
  // read again from its start: nothing of it needs keeping.
  virtual void ReadAgainFrom(UniqueFd file) { (void)file; }
};

// Makes the sink of a request's body when its successful answer starts, given the answer's charset.
using SinkMaker = std::function<std::unique_ptr<BodySink>(std::size_t index, const std::string& charset)>;
// Called with each result as it comes in, and the sink its body went to (none for an answer without
// a body of its own: 304, an error, a failure before the body).
using FetchDone = std::function<void(std::size_t index, FetchResult&&, std::unique_ptr<BodySink>)>;

// Fetches every request at once. Redirects are followed at most 5 times and only to http and https;
// a feed address itself may also be a file: address, which is read here without libcurl and must
// name a regular file. Every connection, each redirect's and each address a name resolves to, is
// checked on the address it goes to: a non-public one (see NonPublicKind) only as the request and
// the limits allow. A request whose limits libcurl cannot keep is not fetched.
void FetchAll(const std::vector<FetchRequest>& requests, const FetchLimits& limits, const SinkMaker& sink,
              const FetchDone& done, const FetchCompanion* companion = nullptr);

}  // namespace nd::feeds
