// GetLine: how keys from the console and reads from the caller become a line, with echo on both ends.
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
  std::vector<std::string> lines;  // with reads > 1: every line read, in order
};

// Runs reads GetLines with each burst arriving from the caller on its own, 10 ms apart.
ReadResult ReadWithBursts(const std::vector<std::string>& bursts, const std::string& hotKey = "",
                          const std::string& hotKeyNewLine = "", int reads = 1) {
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
  ReadResult result;
  for (int i = 0; i < reads; ++i) {
    GetLine(door.s);
    result.lines.push_back(door.s.InputLine);
  }
  result.line = door.s.InputLine;
  result.echo = door.caller.received;
  return result;
}

TEST(GetLine, EveryKeyOfAReadCounts) {
  struct Case {
    const char* what;
    std::vector<std::string> bursts;
    std::string line;
    std::string echo;
  };
  const std::vector<Case> cases = {
      {"two letters at once are echoed together", {"ab", "\r"}, "ab", "ab\r\n"},
      {"a letter and Enter in one read end the line", {"x\r"}, "x", "x\r\n"},
      {"a line-mode client's line with CR LF", {"14\r\n"}, "14", "14\r\n"},
      {"CR NUL", {"7\r", std::string(1, '\0')}, "7", "7\r\n"},
      {"an LF alone is Enter", {"ab\n"}, "ab", "ab\r\n"},
      {"two backspaces in one read erase two", {"abc", "\b\b", "\r"}, "a", "abc\b \b\b \b\r\n"},
      {"DEL erases as BS does", {"ab", "\x7f", "\r"}, "a", "ab\b \b\r\n"},
      {"erasing inside one read", {"ab\bc\r"}, "ac", "ab\b \bc\r\n"},
      {"backspace on an empty line does nothing", {"\b\x7f", "\r"}, "", "\r\n"},
      {"an arrow key's sequence is dropped whole wherever it stands", {"1\x1b[A4\r"}, "14", "14\r\n"},
      {"a sequence cut between reads is dropped whole", {"\x1b", "[", "1;5", "Ck\r"}, "k", "k\r\n"},
      {"an application-mode arrow key too", {"\x1bOA", "k", "\r"}, "k", "k\r\n"},
      {"a lone ESC takes nothing with it", {"\x1b", "z\r"}, "z", "z\r\n"},
      {"an Enter inside a sequence still ends the line", {"5\x1b[1\r"}, "5", "5\r\n"},
      {"other control bytes are dropped", {"\x01z\x1f\x1a", "\r"}, "z", "z\r\n"},
      {"a code page 437 letter is a character", {"\xb3", "\r"}, "\xb3", "\xb3\r\n"},
  };
  for (const Case& c : cases) {
    const ReadResult got = ReadWithBursts(c.bursts);
    EXPECT_EQ(got.line, c.line) << c.what;
    EXPECT_EQ(got.echo, c.echo) << c.what;
  }
}

// The Enter's LF or NUL belongs to it even in the next read; what stands behind an Enter in its read
// is type-ahead, gone when the next read begins.
TEST(GetLine, AnEnterCutBetweenReadsIsOneEnter) {
  struct Case {
    const char* what;
    std::vector<std::string> bursts;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR, then LF in the next read", {"1\r", "\n", "2\r"}, {"1", "2"}},
      {"CR, then NUL in the next read", {"1\r", std::string(1, '\0'), "2\r\n"}, {"1", "2"}},
      {"two CRs are two Enters", {"1\r", "\r"}, {"1", ""}},
      {"two LFs are two Enters", {"1\n", "\n"}, {"1", ""}},
      {"a second line in the same read is type-ahead", {"12\r\n9\r\n", "5\r\n"}, {"12", "5"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWithBursts(c.bursts, "", "", static_cast<int>(c.lines.size())).lines, c.lines) << c.what;
  }
}

// A caller who sends without end: a piece is one read of the line at most, and the line stops growing
// at its bound (nothing more is accepted or echoed); Enter still ends it.
TEST(GetLine, AFloodMakesBoundedPiecesAndABoundedLine) {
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
  // The first key of a read answers, an arrow key before it dropped; a line end sent with it (a
  // line-mode client's) goes with it and is no Enter at the next read.
  EXPECT_EQ(ReadWithBursts({"qq"}, "ON", "N").echo, "q");
  EXPECT_EQ(ReadWithBursts({"\x1b[Bq"}, "ON", "N").line, "q");
  const ReadResult lineMode = ReadWithBursts({"q\r\n", "5\r"}, "ON", "N", 2);
  EXPECT_EQ(lineMode.lines, (std::vector<std::string>{"q", "5"}));
  EXPECT_EQ(lineMode.echo, "q5");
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
