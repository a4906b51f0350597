#include "feeds/read/UrlReference.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

TEST(UrlReference, ResolvesAsRfc3986SectionFiveSays) {
  // RFC 3986 5.4.1 and 5.4.2, against its base.
  const char* base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},           {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"}, {"", "http://a/b/c/d;p?q"},  {".", "http://a/b/c/"},
      {"..", "http://a/b/"},     {"../g", "http://a/b/g"},      {"../..", "http://a/"},
      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},     {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},  {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"}, {" g ", "http://a/b/c/g"},
  };
  for (const auto& [reference, expected] : cases) EXPECT_EQ(ResolveReference(base, reference), expected) << reference;
  EXPECT_EQ(ResolveReference("http://example.com", "a.html"), "http://example.com/a.html");
  EXPECT_EQ(ResolveReference("", "a.html"), "a.html");       // nothing to resolve against
  EXPECT_EQ(ResolveReference("/rel/", "a.html"), "a.html");
  EXPECT_TRUE(HasScheme("file:///x"));
  EXPECT_FALSE(HasScheme("a/b:c"));
  EXPECT_FALSE(HasScheme("1http://x"));
}

}  // namespace
}  // namespace nd::feeds
