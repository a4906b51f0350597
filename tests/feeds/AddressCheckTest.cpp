/*
 * Checks which addresses count as non-public and when a feed or page request may connect to one.
 * An address text is parsed and classified by kind, where an empty kind means public. The sysop's
 * list of hosts and ranges, the request's own origin and a flag carried between calls then decide
 * whether a non-public kind is refused. Most tests are tables whose rows are checked
 * independently, so a failing row prints its input and the rest still run.
 */
#include "feeds/fetch/AddressCheck.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

std::string KindOf(const std::string& text) {
  const auto address = IpAddress::Parse(text);
  return address ? std::string(NonPublicKind(*address)) : "unreadable";
}

TEST(AddressCheck, WhichAddressesAreNotPublic) {
  const std::pair<const char*, const char*> cases[] = {
      {"93.184.216.34", ""},
      {"8.8.8.8", ""},
      {"172.32.0.1", ""},
      {"100.128.0.1", ""},
      {"0.0.0.0", "unspecified"},
      {"127.0.0.1", "loopback"},
      {"127.255.255.254", "loopback"},
      {"10.1.2.3", "private"},
      {"172.16.0.1", "private"},
      {"172.31.255.255", "private"},
      {"192.168.0.10", "private"},
      {"100.64.0.1", "shared"},
      {"169.254.169.254", "link-local"},
      {"224.0.0.1", "multicast"},
      {"255.255.255.255", "broadcast"},
      {"240.0.0.1", "reserved"},
      {"192.0.2.1", "reserved"},
      {"2606:2800:220:1:248:1893:25c8:1946", ""},
      {"::", "unspecified"},
      {"[::1]", "loopback"},
      {"fe80::1", "link-local"},
      {"fd12:3456::1", "unique-local"},
      {"ff02::1", "multicast"},
      {"2001:db8::1", "reserved"},
      {"100::1", "reserved"},
      // IPv6 forms that carry an IPv4 address are judged by it.
      {"::ffff:127.0.0.1", "loopback"},
      {"::ffff:7f00:1", "loopback"},
      {"::ffff:10.0.0.1", "private"},
      {"::ffff:169.254.169.254", "link-local"},
      {"::ffff:8.8.8.8", ""},
      {"::127.0.0.1", "loopback"},
      {"::192.168.1.1", "private"},
      {"::8.8.8.8", "reserved"},
      {"64:ff9b::7f00:1", "loopback"},
      {"64:ff9b::808:808", ""},
      {"2002:7f00:1::", "loopback"},
      {"2002:a00:1::", "private"},
      {"2002:808:808::", ""},
      {"2130706433", "unreadable"},
  };
  for (const auto& [address, kind] : cases) EXPECT_EQ(KindOf(address), kind) << address;
}

TEST(AddressCheck, TheSysopsHostsAndRanges) {
  AllowedAddresses allowed;
  std::string bad;
  // Commas, single blanks and double blanks all separate entries, and host names match whatever
  // their case.
  ASSERT_TRUE(allowed.Add("Intranet.LAN, 10.1.0.0/16  fd00::/8,192.168.5.5", &bad)) << bad;
  EXPECT_TRUE(allowed.AllowsHost("intranet.lan"));
  // A host entry matches the whole name, not a suffix of it.
  EXPECT_FALSE(allowed.AllowsHost("lan"));
  for (const char* yes : {"10.1.200.3", "::ffff:10.1.0.1", "fd00::1", "fdff::1", "192.168.5.5"}) {
    EXPECT_TRUE(allowed.AllowsAddress(*IpAddress::Parse(yes))) << yes;
  }
  for (const char* no : {"10.2.0.1", "fc00::1", "192.168.5.6", "127.0.0.1"}) EXPECT_FALSE(allowed.AllowsAddress(*IpAddress::Parse(no))) << no;
  // Prefix lengths stop at 32 for IPv4 and 128 for IPv6, and a host name takes none.
  for (const char* wrong : {"10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/x", "host/8", "a_b"}) {
    EXPECT_FALSE(AllowedAddresses().Add(wrong, &bad)) << wrong;
    EXPECT_EQ(bad, wrong);
  }
}

TEST(AddressCheck, WhereARequestMayConnect) {
  AllowedAddresses allowed;
  ASSERT_TRUE(allowed.Add("intranet.lan 10.9.0.0/16", nullptr));
  const ConnectRule feed{"http://127.0.0.77:80", true, &allowed};
  const ConnectRule publicFeed{"https://news.example:443", true, &allowed};
  const ConnectRule page{"", false, &allowed};
  // Shares the feed's origin but not its flag, so only that exact origin is open to it, port
  // included.
  const ConnectRule pageOfPrivateFeed{"http://127.0.0.77:80", false, &allowed};
  struct Case {
    const ConnectRule* rule;
    // The flag's value going into the call; privateAfter is what the call must leave in it.
    bool privateBefore;
    const char* address;
    const char* url;
    const char* refused;
    bool privateAfter;
  };
  const Case cases[] = {
      {&page, false, "93.184.216.34", "http://example.org/", "", false},
      {&page, false, "127.0.0.88", "http://127.0.0.88/secret", "loopback", false},
      {&page, false, "10.9.1.1", "http://10.9.1.1/", "", false},           // an allowed range
      {&page, false, "192.168.1.1", "http://Intranet.lan/", "", false},    // an allowed host
      {&page, false, "192.168.1.1", "http://other.lan/", "private", false},
      {&pageOfPrivateFeed, false, "127.0.0.77", "http://127.0.0.77/story", "", true},
      {&pageOfPrivateFeed, false, "127.0.0.77", "http://127.0.0.77:8080/story", "loopback", false},  // another port
      {&pageOfPrivateFeed, true, "127.0.0.88", "http://127.0.0.88/", "loopback", true},  // a page's redirect
      // A feed on a non-public address: its redirects may follow it there; a public one's may not.
      {&feed, false, "127.0.0.77", "http://127.0.0.77/feed", "", true},
      {&feed, true, "10.0.0.5", "http://10.0.0.5/feed", "", true},
      {&publicFeed, false, "151.101.1.1", "https://news.example/feed", "", false},
      {&publicFeed, false, "169.254.169.254", "http://169.254.169.254/latest/", "link-local", false},
      {&publicFeed, false, "127.0.0.1", "https://news.example/feed", "", true},  // the sysop's own choice of name
  };
  for (const Case& c : cases) {
    // A fresh variable for each row, since the call updates it in place and one row's result must
    // not reach the next.
    bool privateOrigin = c.privateBefore;
    EXPECT_EQ(RefusedKind(*c.rule, *IpAddress::Parse(c.address), c.url, privateOrigin), c.refused) << c.address << " " << c.url;
    EXPECT_EQ(privateOrigin, c.privateAfter) << c.address << " " << c.url;
  }
}

TEST(AddressCheck, OriginsAndHosts) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://Example.ORG/feed", "http://example.org:80"},
      {"HTTPS://example.org/", "https://example.org:443"},
      {"http://user:pw@example.org:8080?x", "http://example.org:8080"},
      {"http://[::1]:81/x", "http://[::1]:81"},
      {"http://[::1]/x", "http://[::1]:80"},
      {"http://127.0.0.1:5/a@b", "http://127.0.0.1:5"},
      {"file:///srv/feed.xml", ""},
      {"no address", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(url), origin) << url;
  // Unlike the origin, the bare host loses its brackets and port.
  EXPECT_EQ(UrlHost("http://[::1]:81/x"), "::1");
  EXPECT_EQ(UrlHost("https://Intranet.LAN/x"), "intranet.lan");
}

}  // namespace
}  // namespace nd::feeds
