/*
 * Judges whether a connection to an IP address may go ahead. Addresses from a socket or from text
 * become 16 bytes, IPv4 in its mapped IPv6 form, so that one prefix comparison serves both
 * families. A non-public address is given a word for its kind, and an empty word means public.
 * RefusedKind then weighs that kind against the configured exceptions, the trusted origin and a
 * flag its caller holds from one call to the next. URLs are reduced to one origin spelling first,
 * so that origins and hosts compare as plain strings.
 */
#include "feeds/fetch/AddressCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Compares the first `bits` bits; with 0 the loop never runs and every address matches.
bool InRange(const std::array<std::uint8_t, 16>& bytes, const std::array<std::uint8_t, 16>& start, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // For fe80::/10 the first byte is compared whole; two bits are left for the second, whose mask
    // is 0xC0, so fe80 to febf match.
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : (0xFF << (8 - bits)) & 0xFF);
    if ((bytes[static_cast<std::size_t>(i)] & mask) != (start[static_cast<std::size_t>(i)] & mask)) return false;
  }
  return true;
}

// `start` has the first octet in its highest byte. The first matching row gives the kind, so a
// narrow range must stand before a wider one that holds it.
struct V4Range {
  std::uint32_t start;
  int bits;
  std::string_view kind;
};

// What IANA's special-purpose registry keeps from the public internet, and multicast and the rest.
constexpr V4Range kV4[] = {
    {0x00000000, 8, "unspecified"},   // "this network"
    {0x0A000000, 8, "private"},       // 10/8
    {0x64400000, 10, "shared"},       // 100.64/10, carrier-grade NAT
    {0x7F000000, 8, "loopback"},      // 127/8
    {0xA9FE0000, 16, "link-local"},   // 169.254/16, cloud metadata among them
    {0xAC100000, 12, "private"},      // 172.16/12
    {0xC0000000, 24, "reserved"},     // 192.0.0/24, protocol assignments
    {0xC0000200, 24, "reserved"},     // 192.0.2/24, documentation
    {0xC0586300, 24, "reserved"},     // 192.88.99/24, the old 6to4 relays
    {0xC0A80000, 16, "private"},      // 192.168/16
    {0xC6120000, 15, "reserved"},     // 198.18/15, benchmarking
    {0xC6336400, 24, "reserved"},     // 198.51.100/24, documentation
    {0xCB007100, 24, "reserved"},     // 203.0.113/24, documentation
    {0xE0000000, 4, "multicast"},     // 224/4
    {0xFFFFFFFF, 32, "broadcast"},    // 255.255.255.255, before the reserved 240/4 that holds it
    {0xF0000000, 4, "reserved"},      // 240/4
};

std::string_view V4Kind(std::uint32_t a) {
  for (const V4Range& r : kV4) {
    const std::uint32_t mask = r.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - r.bits);
    if ((a & mask) == (r.start & mask)) return r.kind;
  }
  return {};
}

std::uint32_t V4At(const std::array<std::uint8_t, 16>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The bytes not given stay zero; `head` may hold at most 16.
std::array<std::uint8_t, 16> V6(std::initializer_list<std::uint8_t> head) {
  std::array<std::uint8_t, 16> out{};
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

}  // namespace

// The family decides how many bytes are read, so a whole sockaddr_in or sockaddr_in6 must stand
// behind the pointer. Other families and null give none.
std::optional<IpAddress> IpAddress::From(const sockaddr* address) {
  if (!address) return std::nullopt;
  IpAddress out;
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), out.bytes.begin());
    std::memcpy(out.bytes.data() + 12, &in.sin_addr, 4);
    return out;
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, address, sizeof in6);
    std::memcpy(out.bytes.data(), &in6.sin6_addr, 16);
    return out;
  }
  return std::nullopt;
}

// Takes an IPv6 address with or without a URL's brackets. No text form is longer than 45
// characters.
std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 45) return std::nullopt;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string s(text);
  IpAddress out;
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), out.bytes.begin());
    std::memcpy(out.bytes.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.bytes.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

bool IpAddress::IsV4() const { return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin()); }

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (IsV4()) {
    inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  }
  return text;
}

std::string_view NonPublicKind(const IpAddress& address) {
  const auto& b = address.bytes;
  if (address.IsV4()) return V4Kind(V4At(b, 12));
  if (InRange(b, {}, 128)) return "unspecified";
  if (InRange(b, V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 128)) return "loopback";
  // Forms that carry an IPv4 address: compatible (::a.b.c.d), NAT64 (64:ff9b::a.b.c.d), 6to4
  // (2002:aabb:ccdd::). Each reaches the IPv4 address it carries, and is judged by it; the
  // compatible form is no longer routed at all.
  if (InRange(b, {}, 96)) {
    const std::string_view kind = V4Kind(V4At(b, 12));
    return kind.empty() ? "reserved" : kind;
  }
  if (InRange(b, V6({0x00, 0x64, 0xFF, 0x9B}), 96)) return V4Kind(V4At(b, 12));
  if (InRange(b, V6({0x20, 0x02}), 16)) return V4Kind(V4At(b, 2));
  if (InRange(b, V6({0xFE, 0x80}), 10)) return "link-local";
  if (InRange(b, V6({0xFC}), 7)) return "unique-local";
  if (InRange(b, V6({0xFF}), 8)) return "multicast";
  // Only 2000::/3 is given out for the public internet (the rest, local NAT64 among it, is
  // reserved); within it, what is kept for documentation, Teredo tunnels and the IETF's own use.
  if (!InRange(b, V6({0x20}), 3)) return "reserved";
  if (InRange(b, V6({0x20, 0x01, 0x0D, 0xB8}), 32) || InRange(b, V6({0x3F, 0xFF}), 20) ||
      InRange(b, V6({0x20, 0x01, 0x00, 0x00}), 23)) {
    return "reserved";
  }
  return {};
}

// Reads entries parted by blanks, tabs or commas. It stops at the first bad one, handed back in
// `bad` unless that is null; the entries before it stay added.
bool AllowedAddresses::Add(std::string_view value, std::string* bad) {
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t end = std::min(value.find_first_of(" \t,", at), value.size());
    const std::string_view word = value.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const auto slash = word.find('/');
    if (const auto address = IpAddress::Parse(word.substr(0, slash))) {
      Range range{*address, 128};
      if (slash != std::string_view::npos) {
        const std::string_view digits = word.substr(slash + 1);
        int bits = -1;
        const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        const int most = address->IsV4() ? 32 : 128;
        // from_chars accepts a minus sign and stops at the first character that is no digit, so
        // "-1" and "8x" are both caught here.
        if (ec != std::errc() || stop != digits.data() + digits.size() || digits.empty() || bits < 0 || bits > most) {
          if (bad) *bad = std::string(word);
          return false;
        }
        range.bits = address->IsV4() ? bits + 96 : bits;
      }
      ranges_.push_back(range);
      continue;
    }
    // A host name: letters, digits, dots and hyphens.
    const bool name = slash == std::string_view::npos && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
    if (!name) {
      if (bad) *bad = std::string(word);
      return false;
    }
    hosts_.push_back(LowerCased(word));
  }
  return true;
}

bool AllowedAddresses::AllowsHost(std::string_view host) const {
  const std::string lower = LowerCased(host);
  return std::find(hosts_.begin(), hosts_.end(), lower) != hosts_.end();
}

bool AllowedAddresses::AllowsAddress(const IpAddress& address) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& r) { return InRange(address.bytes, r.start.bytes, r.bits); });
}

// Empty when the connection may go ahead, else the kind that refuses it. `trustedOrigin` must be
// spelled as OriginOf spells it, port included, or it never matches.
std::string_view RefusedKind(const ConnectRule& rule, const IpAddress& address, std::string_view url, bool& privateOrigin) {
  const std::string_view kind = NonPublicKind(address);
  if (kind.empty()) return {};
  if (rule.allowed && (rule.allowed->AllowsAddress(address) || rule.allowed->AllowsHost(UrlHost(url)))) return {};
  if (!rule.trustedOrigin.empty() && OriginOf(url) == rule.trustedOrigin) {
    // Set here and never cleared, so the caller's flag lets later calls with `followsOwnOrigin`
    // reach non-public addresses at other origins too.
    privateOrigin = true;
    return {};
  }
  if (rule.followsOwnOrigin && privateOrigin) return {};
  return kind;
}

std::string OriginOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  std::string_view authority = url.substr(scheme + 3);
  // Cut before the search for '@', so that one in a path or query is not taken for the end of the
  // user part.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host has colons of its own; only what follows the bracket can be the port.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return {};
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && port.front() != ':') return {};
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (host.empty()) return {};
  if (!port.empty()) port.remove_prefix(1);
  const std::string lowerScheme = LowerCased(url.substr(0, scheme));
  // "host:" gets the default port like "host". With another scheme the port stays empty but its
  // colon is still written, which UrlHost relies on.
  if (port.empty()) port = lowerScheme == "https" ? "443" : lowerScheme == "http" ? "80" : "";
  return lowerScheme + "://" + LowerCased(host) + ":" + std::string(port);
}

std::string UrlHost(std::string_view url) {
  std::string origin = OriginOf(url);
  if (origin.empty()) return {};
  origin.erase(0, origin.find("://") + 3);
  origin.erase(origin.rfind(':'));
  if (origin.size() >= 2 && origin.front() == '[') origin = origin.substr(1, origin.size() - 2);
  return origin;
}

}  // namespace nd::feeds
