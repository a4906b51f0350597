#include "feeds/fetch/Fetcher.h"

#include <gtest/gtest.h>

#include "shared/Version.h"

namespace nd::feeds {
namespace {

TEST(Fetcher, AddressesAreShownWithoutTheirPassword) {
  EXPECT_EQ(ShownAddress("https://user:secret@example.org/feed"), "https://user:***@example.org/feed");
  EXPECT_EQ(ShownAddress("https://user@example.org/feed"), "https://user@example.org/feed");
  EXPECT_EQ(ShownAddress("https://example.org:8080/a@b"), "https://example.org:8080/a@b");
  EXPECT_EQ(ShownAddress("file:///srv/feed.xml"), "file:///srv/feed.xml");
}

TEST(Fetcher, UserAgentNamesTheToolAndItsVersion) {
  EXPECT_EQ(UserAgent().rfind("newsdawn-feeds/" + std::string(kReleaseVersion) + " (", 0), 0u);
  EXPECT_EQ(UserAgent().find("; "), UserAgent().rfind("; "));
  const std::string withContact = UserAgent("mailto:sysop@bbs.example.org");
  EXPECT_EQ(withContact.rfind(UserAgent().substr(0, UserAgent().size() - 1) + "; mailto:sysop@bbs.example.org)", 0), 0u) << withContact;
}

}  // namespace
}  // namespace nd::feeds
