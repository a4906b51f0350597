// Which addresses the tool may connect to. A feed names pages, and a page redirects, wherever its
// author likes: to the board's own machine, its network, a cloud's metadata service. So every
// connection is checked on the address it goes to, and one that is not public is made only when the
// sysop chose it: the feed's own address, or a host or range the sysop allows by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace nd::feeds {

// An IPv4 or IPv6 address; IPv4 is kept as its IPv4-mapped IPv6 form.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};

  static std::optional<IpAddress> From(const sockaddr* address);
  static std::optional<IpAddress> Parse(std::string_view text);  // "10.0.0.1", "::1", "[::1]"
  bool IsV4() const;
  std::string Text() const;  // "10.0.0.1", "fe80::1"
};

// Why an address is not public ("loopback", "private", ...), or empty when it is. An IPv6 form that
// carries an IPv4 address (mapped, compatible, NAT64, 6to4) is judged by the IPv4 address it carries.
std::string_view NonPublicKind(const IpAddress& address);

// The sysop's list of hosts (by name, as a URL names them) and ranges ("10.1.0.0/16", "fd00::/8", or a
// single address) that may be reached although they are not public.
class AllowedAddresses {
 public:
  // Adds the names and ranges of one setting's value (separated by blanks or commas); false, with
  // `bad` the word that is neither, when one cannot be read.
  bool Add(std::string_view value, std::string* bad);
  bool AllowsHost(std::string_view host) const;
  bool AllowsAddress(const IpAddress& address) const;
  bool Empty() const { return hosts_.empty() && ranges_.empty(); }

 private:
  struct Range {
    IpAddress start;
    int bits = 0;
  };
  std::vector<std::string> hosts_;  // lower-cased
  std::vector<Range> ranges_;
};

// Where one request may connect besides public addresses: the hosts and ranges the sysop allows,
// its trusted origin at any address (a feed's own; a page's feed's, when that feed is on a
// non-public address), and, for a feed found on a non-public address, its redirects anywhere.
struct ConnectRule {
  std::string trustedOrigin;      // see OriginOf; empty: none
  bool followsOwnOrigin = false;  // a feed: its redirects go where its own origin was
  const AllowedAddresses* allowed = nullptr;
};

// Why a request now at `url` may not connect to `address` (its NonPublicKind), or empty when it may.
// `privateOrigin` is set once the trusted origin is reached on a non-public address.
std::string_view RefusedKind(const ConnectRule& rule, const IpAddress& address, std::string_view url, bool& privateOrigin);

// "http://Example.org:80/x" -> "http://example.org:80": the scheme, host and port, lower-cased, the
// port always written; empty when the address has no host.
std::string OriginOf(std::string_view url);
// The host part of an origin or URL, lower-cased, without brackets around an IPv6 address.
std::string UrlHost(std::string_view url);

}  // namespace nd::feeds
