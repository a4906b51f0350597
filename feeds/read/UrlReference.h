// Relative references made absolute as RFC 3986 section 5 says: what a feed's xml:base, a channel's
// link or the feed's own address mean for a link such as "test.html" or "../2026/story".
#pragma once

#include <string>
#include <string_view>

namespace nd::feeds {

// Whether `reference` starts with a scheme ("http:", "file:", ...).
bool HasScheme(std::string_view reference);

// `reference` resolved against `base`. A base without a scheme cannot resolve anything: the
// reference comes back as it stands (trimmed of surrounding blanks), and so does an absolute one
// (its dot segments removed).
std::string ResolveReference(std::string_view base, std::string_view reference);

// The host of an address ("news.example.org" of "https://user@news.example.org:8080/feed"), without
// the user and the path; empty when the address names none (a file: address, a bare word).
std::string HostOf(std::string_view url);

}  // namespace nd::feeds
