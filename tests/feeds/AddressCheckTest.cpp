#include "feeds/AddressCheck.h"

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
  ASSERT_TRUE(allowed.Add("Intranet.LAN, 10.1.0.0/16  fd00::/8,192.168.5.5", &bad)) << bad;
  EXPECT_TRUE(allowed.AllowsHost("intranet.lan"));
  EXPECT_FALSE(allowed.AllowsHost("lan"));
  for (const char* yes : {"10.1.200.3", "::ffff:10.1.0.1", "fd00::1", "fdff::1", "192.168.5.5"}) {
    EXPECT_TRUE(allowed.AllowsAddress(*IpAddress::Parse(yes))) << yes;
  }
  for (const char* no : {"10.2.0.1", "fc00::1", "192.168.5.6", "127.0.0.1"}) EXPECT_FALSE(allowed.AllowsAddress(*IpAddress::Parse(no))) << no;
  for (const char* wrong : {"10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/x", "host/8", "a_b"}) {
    EXPECT_FALSE(AllowedAddresses().Add(wrong, &bad)) << wrong;
    EXPECT_EQ(bad, wrong);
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
  EXPECT_EQ(UrlHost("http://[::1]:81/x"), "::1");
  EXPECT_EQ(UrlHost("https://Intranet.LAN/x"), "intranet.lan");
}

}  // namespace
}  // namespace nd::feeds
