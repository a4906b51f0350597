// Fetching every feed at once with libcurl's multi interface, so that twenty feeds cost about as
// much time as the slowest one; at most a few connections to one host at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace nd::feeds {

struct FetchRequest {
  std::string url;
  std::string etag;          // sent as If-None-Match
  std::string lastModified;  // sent as If-Modified-Since
};

struct FetchLimits {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds timeout{30'000};
  std::size_t maxBytes = 8u * 1024 * 1024;  // decoded bytes
  long hostConnections = 2;
};

enum class FetchStatus { Ok, NotModified, Failed };

struct FetchResult {
  FetchStatus status = FetchStatus::Failed;
  std::string body;      // decoded (gzip and deflate undone)
  std::string charset;   // of the answer's Content-Type
  std::string etag;
  std::string lastModified;
  std::string reason;    // why it failed, in a few words
  double seconds = 0;
};

// "newsdawn-feeds/1.0.0 (...)".
std::string UserAgent();

// The address as it may be shown: a password in it is replaced by "***".
std::string ShownAddress(const std::string& url);

// Fetches every request; `done` is called with each result as it comes in. Redirects are followed
// at most 5 times and only to http and https; a feed address itself may also be a file: address.
void FetchAll(const std::vector<FetchRequest>& requests, const FetchLimits& limits,
              const std::function<void(std::size_t, FetchResult&&)>& done);

}  // namespace nd::feeds
