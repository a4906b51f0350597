// One transfer of libcurl's multi interface: its handle, its limits, where its body goes, and what
// came of it; set up by Configure and read out by Finish.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/fetch/AddressCheck.h"
#include "feeds/fetch/Fetcher.h"

namespace nd::feeds::fetching {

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

// The transfer's result, once libcurl has ended it with `code`.
void Finish(Transfer& t, CURLcode code, const FetchLimits& limits);

// Sets a transfer's options, each checked: libcurl ignores none of them silently, but an older one
// lacks some, and one that failed would lift a limit (to http and https, the redirects, the size,
// the time, the address check). Empty, or why the request cannot be made.
std::string Configure(Transfer& t, const FetchRequest& request, const FetchLimits& limits, const std::string& agent);

}  // namespace nd::feeds::fetching
