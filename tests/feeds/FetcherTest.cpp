#include "feeds/Fetcher.h"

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
}

}  // namespace
}  // namespace nd::feeds
