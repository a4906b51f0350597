// The caller's character set: code page 437 out as UTF-8 glyphs, controls left alone; UTF-8 in as code
// page 437, a character cut between arrivals held until it is whole.
#include "door/link/CharsetFilter.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/link/SerialKit.h"
#include "door/link/TelnetFilter.h"
#include "shared/Cp437.h"

namespace nd {
namespace {

std::string Utf8Of(std::string_view cp437) {
  CharsetFilter filter;
  filter.SetUtf8(true);
  std::string scratch;
  return std::string(filter.Encode(cp437, scratch));
}

TEST(CharsetFilter, EncodesGlyphsAndLeavesControls) {
  struct Case {
    const char* what;
    std::string cp437;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"box drawing", "\xC9\xCD\xBB\xBA\xC8\xBC", "╔═╗║╚╝"},
      {"blocks and shade", "\xDB\xDC\xDF\xB1", "█▄▀▒"},
      {"letters of news text", "caf\x82 \x9C" "5", "café £5"},
      {"colour, line end and rubout are the door's controls", "\x1b[1;37;40mHi\r\n\x08 \x08",
       "\x1b[1;37;40mHi\r\n\x08 \x08"},
      {"tab, bell and NUL stay what they are", std::string("a\tb\x07\0c", 6), std::string("a\tb\x07\0c", 6)},
      {"other low codes are glyphs", "\x01\x02\x0b\x0c\x0e\x10\x1a\x1c\x1f", "☺☻♂♀♫►→∟▼"},
      {"0x7F is the house", "\x7f", "⌂"},
      {"0xFF is a no-break space", "\xff", "\u00a0"},
      {"an escape sequence ahead of glyphs", "\x1b[2J\xB0\xB1\xB2", "\x1b[2J░▒▓"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Of(c.cp437), c.utf8) << c.what;
}

TEST(CharsetFilter, ChangesNothingWhereNothingIsTranslated) {
  CharsetFilter filter;
  std::string scratch;
  const std::string boxes = "\xC9\xCD\xBB";
  EXPECT_EQ(filter.Encode(boxes, scratch).data(), boxes.data());  // code page 437: the bytes as they are
  filter.SetUtf8(true);
  const std::string plain = "\x1b[1;33;40mPress [ENTER]\r\n";
  EXPECT_EQ(filter.Encode(plain, scratch).data(), plain.data());  // plain ASCII is not copied
}

TEST(CharsetFilter, FindsTheFirstByteToTranslateWherever) {
  CharsetFilter filter;
  filter.SetUtf8(true);
  const std::string text = "Line 000123 of a story\r\n\x1b[1;37;40mand more of it, 8 by 8\r\n";
  EXPECT_EQ(filter.Unchanged(text), text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (char glyph : {'\x01', '\x7f', '\x80', '\xff'}) {
      std::string marked = text;
      marked[at] = glyph;
      EXPECT_EQ(filter.Unchanged(marked), at) << at;
    }
  }
}

// Arrivals fed one after another; what each made ready, where it made anything.
std::vector<std::string> Chunks(const std::vector<std::string>& arrivals) {
  CharsetFilter filter;
  std::vector<std::string> chunks;
  for (const auto& arrival : arrivals) {
    std::string ready;
    filter.Decode(arrival, ready);
    if (!ready.empty()) chunks.push_back(ready);
  }
  return chunks;
}

TEST(CharsetFilter, DecodesCallerInput) {
  using Bursts = std::vector<std::string>;
  struct Case {
    const char* what;
    Bursts arrivals;
    Bursts chunks;
  };
  const std::vector<Case> cases = {
      {"a whole two-byte character", {"\xC3\xA9"}, {"\x82"}},
      {"split after its first byte", {"\xC3", "\xA9"}, {"\x82"}},
      {"a three-byte character split 1 and 2", {"\xE2", "\x95\x90"}, {"\xCD"}},
      {"a three-byte character split 2 and 1", {"\xE2\x95", "\x90"}, {"\xCD"}},
      {"a three-byte character a byte at a time", {"\xE2", "\x95", "\x90"}, {"\xCD"}},
      {"a name split inside a letter: what comes before it is ready at once", {"Zo\xC3", "\xAB"}, {"Zo", "\x89"}},
      {"what follows the rest joins the chunk", {"\xC3", "\xA9xyz"}, {"\x82xyz"}},
      {"a glyph below 0x20", {"☺"}, {"\x01"}},
      {"no-break space and house", {"\u00a0⌂"}, {"\xff\x7f"}},
      {"no code page 437 glyph", {"€", "😀"}, {"?", "?"}},
      {"code page 437 bytes stay", {"\x82\xB3", "\x80"}, {"\x82\xB3", "\x80"}},
      {"a lone first byte, then a key that shows it is no character", {"\xC3", "x"}, {"\xC3x"}},
      {"Latin-1 e-acute then Enter", {"\xE9", "\r"}, {"\xE9\r"}},
      {"two bytes held, then a key that breaks them", {"ab\xE2", "\x95", "c"}, {"ab", "\xE2\x95" "c"}},
      {"broken inside one arrival", {"\xE2\x95x"}, {"\xE2\x95x"}},
      {"overlong forms are not UTF-8", {"\xC0\xAF", "\xE0\x80\x80"}, {"\xC0\xAF", "\xE0\x80\x80"}},
      {"surrogates are not UTF-8", {"\xED\xA0\x80"}, {"\xED\xA0\x80"}},
      {"past U+10FFFF is not UTF-8", {"\xF4\x90\x80\x80"}, {"\xF4\x90\x80\x80"}},
      {"a terminal's cursor report", {"\x1b[2;1R"}, {"\x1b[2;1R"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Chunks(c.arrivals), c.chunks) << c.what;
}

TEST(CharsetFilter, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Chunks({Utf8Of(all)}), std::vector<std::string>{all});
}

// The kit's side: writes of whole characters, and a held chunk kept apart from a later one.
struct Script {
  std::vector<std::string> writes;  // what each WriteSome was offered
  std::string taken;                // what the line took
  std::size_t room = SIZE_MAX;      // the most one WriteSome takes
  std::vector<std::string> arrivals;
};

class ScriptLine final : public Line {
 public:
  explicit ScriptLine(Script& script) : script_(script) {}
  int InputFd() const override { return -1; }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
    if (script_.arrivals.empty()) return 0;
    const std::string next = script_.arrivals.front();
    script_.arrivals.erase(script_.arrivals.begin());
    std::copy(next.begin(), next.end(), buffer.begin());
    return next.size();
  }
  void DiscardInput() override { script_.arrivals.clear(); }
  bool CarrierLost() override { return false; }
  std::size_t WriteSome(std::string_view bytes) override {
    script_.writes.emplace_back(bytes);
    const std::size_t took = std::min(bytes.size(), script_.room);
    script_.taken.append(bytes.substr(0, took));
    return took;
  }

 private:
  Script& script_;
};

TEST(CharsetFilter, TheKitHandsOverWholeCharactersInPieces) {
  Script script;
  SerialKit kit([&script](int, int, int) { return std::make_unique<ScriptLine>(script); }, 8);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  kit.UseUtf8(true);
  const std::string row(SerialKit::kDefaultOutputChunk * 2 + 5, '\xCD');  // a long row of double lines
  kit.SendString("\x1b[1;34;40m");
  kit.SendMoved(std::string(row));
  kit.PushOutput();
  EXPECT_EQ(kit.OutputBacklog(), 0U);
  EXPECT_GE(script.writes.size(), 3U);
  for (const auto& write : script.writes) {
    EXPECT_LE(write.size(), std::size_t{PIPE_BUF});  // what a pipe takes whole
    // A piece cut inside a character would leave a sequence held, or stray bytes that come back
    // as something else.
    const auto chunks = Chunks({write});
    ASSERT_EQ(chunks.size(), 1U);
    EXPECT_EQ(Utf8Of(chunks[0]), write);
  }
  EXPECT_EQ(script.taken, "\x1b[1;34;40m" + Cp437ToUtf8(row));
}

TEST(CharsetFilter, TheKitGoesOnWhereTheLineStoppedAndDropsNoHalfCharacter) {
  Script script;
  SerialKit kit([&script](int, int, int) { return std::make_unique<ScriptLine>(script); }, 0);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  kit.UseUtf8(true);
  script.room = 7;  // the line takes seven bytes at a time: two characters and a third begun
  kit.SendString("\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(script.taken, "╔═\xE2");
  EXPECT_EQ(kit.OutputBacklog(), 15U - 7U);
  script.room = 0;  // and then nothing for a while
  kit.SendString("\xBA");
  kit.DropOutput();  // a hold gave way: the begun piece is finished, what came after it goes
  EXPECT_EQ(kit.OutputBacklog(), 8U);
  script.room = SIZE_MAX;
  kit.SendString("\xB3");
  EXPECT_EQ(script.taken, "╔═══╗│");
}

TEST(CharsetFilter, ComesBeforeTelnetOnTheWayOutAndAfterItOnTheWayIn) {
  for (const bool utf8 : {false, true}) {
    Script script;
    SerialKit kit([&script](int, int, int) { return std::make_unique<ScriptLine>(script); }, 0);
    std::vector<std::unique_ptr<LineFilter>> filters;
    filters.push_back(std::make_unique<TelnetFilter>(true));
    kit.SetFilters(std::move(filters));
    kit.OpenPort(1, 0, 0, 0, 0, 3);
    kit.UseUtf8(utf8);
    kit.SendString("\xFF\xC4 \xFF");  // no-break space, a line, no-break space
    // UTF-8 has no byte 255 to double; code page 437 has it doubled.
    EXPECT_EQ(script.taken, utf8 ? "\u00a0─ \u00a0" : "\xFF\xFF\xC4 \xFF\xFF") << utf8;
    // A telnet command inside a cut character: taken out before the character is put together.
    script.arrivals = {"\xC3\xFF\xF1", "\xA9\xFF\xFF"};
    std::string read;
    for (int i = 0; i < 3; ++i) {
      kit.Watch();  // a wait comes between two reads
      if (kit.CharReady() == 0) continue;
      while (kit.CharBuffered() == 1) read.push_back(static_cast<char>(kit.ReadChar()));
    }
    EXPECT_EQ(read, "\x82\xFF") << utf8;
  }
}

TEST(CharsetFilter, TheKitHoldsBackOnlyACharacterCutShort) {
  Script script;
  SerialKit kit([&script](int, int, int) { return std::make_unique<ScriptLine>(script); }, 8);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  script.arrivals = {"a\xE9", "\r"};
  // One read of the line at a time, after a wait (which asks for the watch).
  auto chunk = [&kit] {
    std::string taken;
    kit.Watch();
    if (kit.CharReady() == 0) return taken;
    while (kit.CharBuffered() == 1) taken.push_back(static_cast<char>(kit.ReadChar()));
    return taken;
  };
  EXPECT_EQ(chunk(), "a");  // a first byte waits for the rest
  EXPECT_EQ(chunk(), "\xE9\r");
  script.arrivals = {"\xC3"};
  EXPECT_EQ(chunk(), "");
  kit.FlushInput();  // a read begins: what the caller typed before it goes, held bytes too
  script.arrivals = {"\xA9"};
  EXPECT_EQ(chunk(), "\xA9");
}

}  // namespace
}  // namespace nd
