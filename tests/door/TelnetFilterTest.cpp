// The telnet filter: what reaches the door of a client's stream, cut at every place between reads,
// and what reaches the client of the door's output with and without 255 doubled.
#include "door/link/TelnetFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace nd {
namespace {

using namespace std::string_literals;

std::string FromClient(const std::string& stream) {
  TelnetFilter filter(true);
  std::string out;
  filter.FromLine(stream, out);
  return out;
}

TEST(TelnetFilter, CommandsGoAndEnterIsOneCr) {
  struct Case {
    const char* what;
    std::string stream;
    std::string keys;
  };
  const Case cases[] = {
      {"plain keys", "14\r", "14\r"},
      {"CR LF", "x\r\n", "x\r"},
      {"CR NUL", "x\r\0"s, "x\r"},
      {"CR alone", "x\ry", "x\ry"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"LF alone stays", "a\nb", "a\nb"},
      {"NUL alone stays", "a\0b"s, "a\0b"s},
      {"negotiations", "\xff\xfb\x01" "a\xff\xfd\x03" "b\xff\xfc\x18\xff\xfe\x1f", "ab"},
      {"two-byte commands", "\xff\xf1" "a\xff\xf6\xff\xf9" "b", "ab"},
      {"IAC IAC is 255", "a\xff\xff" "b", "a\xff" "b"},
      {"a subnegotiation", "a\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "b"s, "ab"},
      {"IAC IAC inside a subnegotiation", "\xff\xfa\x18\x00\xff\xff\x41\xff\xf0" "c"s, "c"},
      {"an option byte that looks like CR", "\xff\xfb\r\n", "\n"},
      {"CR, a command, LF", "\r\xff\xf1\n", "\r"},
      {"CR, a subnegotiation, NUL", "\r\xff\xfa\x1f\x01\xff\xf0\0x"s, "\rx"},
      {"CR, IAC IAC, LF", "\r\xff\xff\n", "\r\xff\n"},
      {"a stray SE", "\xff\xf0z", "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromClient(c.stream), c.keys) << c.what;
    // The same stream in pieces, cut at every place: the state carries over between reads.
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
      TelnetFilter filter(true);
      std::string out;
      filter.FromLine(std::string_view(c.stream).substr(0, cut), out);
      filter.FromLine(std::string_view(c.stream).substr(cut), out);
      EXPECT_EQ(out, c.keys) << c.what << ", cut after " << cut;
    }
  }
}

TEST(TelnetFilter, OutputDoubles255OnlyWhenAskedAndCopiesNothingOtherwise) {
  const std::string text = "\xb0\xff\xdb" "x\xff";
  std::string scratch;
  TelnetFilter doubling(true);
  EXPECT_EQ(doubling.ToLine(text, scratch), "\xb0\xff\xff\xdb" "x\xff\xff");
  TelnetFilter plain(false);
  EXPECT_EQ(plain.ToLine(text, scratch).data(), text.data());
  const std::string noIac = "Headline News";
  EXPECT_EQ(doubling.ToLine(noIac, scratch).data(), noIac.data());
  EXPECT_EQ(doubling.ToLine({}, scratch), "");
}

}  // namespace
}  // namespace nd
