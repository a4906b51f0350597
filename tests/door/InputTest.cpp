// GetLine: how keys from the console and bursts from the caller become a line, with echo on both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/base/Failure.h"
#include "door/screens/RunSession.h"
#include "door/session/Input.h"
#include "door/session/Startup.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;

struct ReadResult {
  std::string line;
  std::string echo;  // what the caller received
};

// Runs one GetLine with each burst arriving from the caller on its own, 10 ms apart.
ReadResult ReadWithBursts(const std::vector<std::string>& bursts, const std::string& hotKey = "",
                          const std::string& hotKeyNewLine = "") {
  FakeDoor door;
  SetConstants(door.s);
  door.ConnectCaller("MONO");
  door.s.TimeLeft = 100;
  door.s.HotKeyMode = hotKey;
  door.s.HotKeyNewLine = hotKeyNewLine;
  Millis at = door.clock.now + 10;
  for (const auto& burst : bursts) {
    door.caller.input.emplace(at, burst);
    at += 10;
  }
  GetLine(door.s);
  return {door.s.InputLine, door.caller.received};
}

TEST(GetLine, CallerBurstsAreChunks) {
  struct Case {
    const char* what;
    std::vector<std::string> bursts;
    std::string line;
    std::string echo;
  };
  const std::vector<Case> cases = {
      {"two letters at once", {"ab", "\r"}, "ab", "ab\r\n"},
      {"CR LF together is ignored", {"x", "\r\n", "\r"}, "x", "x\r\n"},
      {"two backspaces together erase nothing", {"abc", "\b\b", "\r"}, "abc", "abc\r\n"},
      {"an arrow key's sequence is dropped whole", {"\x1b[A", "k", "\r"}, "k", "k\r\n"},
      {"a letter with CR in one burst is kept, CR included", {"a\r", "\r"}, "a\r", "a\r\r\n"},
      {"127 neither erases nor is accepted", {"ab", "\x7f", "\r"}, "ab", "ab\r\n"},
      {"backspace after a chunk removes its last character", {"abc", "\b", "\r"}, "ab", "abc\b \b\r\n"},
      {"backspace on an empty line does nothing", {"\b", "\r"}, "", "\r\n"},
      {"a burst starting with 31 is accepted", {"\x1fx", "\r"}, "\x1fx", "\x1fx\r\n"},
      {"a lone control character is ignored", {"\x01", "\x1f", "z", "\r"}, "z", "z\r\n"},
      {"characters past 126 are ignored alone", {"\xb3", "\r"}, "", "\r\n"},
  };
  for (const Case& c : cases) {
    const ReadResult got = ReadWithBursts(c.bursts);
    EXPECT_EQ(got.line, c.line) << c.what;
    EXPECT_EQ(got.echo, c.echo) << c.what;
  }
}

// A caller who sends without end: each chunk is one read of the line, and the line stops growing at
// its bound (nothing more is accepted or echoed); Enter still ends it.
TEST(GetLine, AFloodMakesBoundedChunksAndABoundedLine) {
  const ReadResult got = ReadWithBursts({std::string(1'000'000, 'a'), "\r"});
  EXPECT_EQ(got.line, std::string(4096, 'a'));
  EXPECT_EQ(got.echo, std::string(4096, 'a') + "\r\n");
}

TEST(GetLine, HotKeyModeReturnsAfterTheFirstAcceptedKey) {
  EXPECT_EQ(ReadWithBursts({"\x01", "q", "w"}, "ON", "N").echo, "q");
  const ReadResult withNewLine = ReadWithBursts({"q", "w"}, "ON", "Y");
  EXPECT_EQ(withNewLine.line, "q");
  EXPECT_EQ(withNewLine.echo, "q\r\n");
  const ReadResult enter = ReadWithBursts({"\r"}, "ON", "N");
  EXPECT_EQ(enter.line, "");
  EXPECT_EQ(enter.echo, "\r\n");
  // A burst is one key: "qq" is not the single letter q.
  EXPECT_EQ(ReadWithBursts({"qq"}, "ON", "N").line, "qq");
}

TEST(GetLine, CallerTypeAheadIsDiscardedButSysopKeysStay) {
  FakeDoor door;
  SetConstants(door.s);
  door.ConnectCaller("MONO");
  door.s.TimeLeft = 100;
  door.caller.input.emplace(door.clock.now, "junk");
  door.keyboard.Press(door.clock.now, "7");
  door.events.NextEvent();  // the sysop's key is taken in before the read begins
  door.caller.input.emplace(door.clock.now + 5, "\r");
  GetLine(door.s);
  EXPECT_EQ(door.s.InputLine, "7");
  EXPECT_EQ(door.caller.received, "7\r\n");
}

TEST(GetLine, ConsoleKeysEchoAndEraseOnTheConsole) {
  FakeDoor door;
  SetConstants(door.s);
  door.s.LocalMode = 1;
  door.s.TimeLeft = 100;
  door.console.MoveCursor(5, 1);
  const Millis t = door.clock.now;
  test::TypeAt(door, t + 1, "ab\b");
  door.keyboard.Press(t + 10, std::string("\0H", 2));  // an extended key (up arrow): ignored
  test::TypeAt(door, t + 20, "c\r");
  GetLine(door.s);
  EXPECT_EQ(door.s.InputLine, "ac");
  EXPECT_EQ(door.Row(5), "ac");
  EXPECT_EQ(door.caller.received, "") << "a local session sends nothing";
}

TEST(GetLine, AModemCarrierDropIsNoticedWithinTheCheckInterval) {
  FakeDoor door;
  SetConstants(door.s);
  door.ConnectCaller("MONO");
  door.s.TimeLeft = 100;
  door.events.ArmMinute();
  door.caller.hangUpWakes = false;
  door.caller.carrierCheckInterval = 250;
  door.caller.hangUpAt = door.clock.now + 1'000;
  try {
    GetLine(door.s);
    FAIL() << "the read went on after the carrier dropped";
  } catch (const SessionEnded&) {
  }
  EXPECT_EQ(door.s.ExitReason, ExitNoCarrier);
  EXPECT_LE(door.clock.now - door.caller.hangUpAt, 250);
  EXPECT_EQ(door.caller.closed, 1);
}

}  // namespace
}  // namespace nd
