// The caller's character set chosen at start-up: the setting, and for "auto" the question to the
// terminal, its answer or silence, and the session's endings while the door waits for it.
#include "door/session/CallerCharset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/base/Failure.h"
#include "door/session/Input.h"
#include "door/session/PageLength.h"
#include "door/session/Startup.h"
#include "door/session/StatusLine.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;

// The carriage return puts the cursor in column 1, so the column reported by the answer to ESC [6n
// counts just what the three bytes between them drew. Those bytes are one zero-width character in
// UTF-8 and three separate glyphs in code page 437. A UTF-8 terminal therefore reports column 1,
// or 2 if it gives the character a cell, and a code page 437 terminal reports column 4.
const std::string kQuestion = "\r\xEF\xBB\xBF\x1b[6n";
// Back to column 1 and erase to the end of the line, which removes any glyphs the question drew.
// It is expected after silence as well as after an answer.
const std::string kErase = "\r\x1b[K";

// A remote caller's session as start-up has it just before the character set is chosen.
void Connect(FakeDoor& door, CallerCharset charset, const std::string& mode = "COLOR") {
  SetConstants(door.s);
  door.s.UserName = "Ada Lovelace";
  door.s.BBSName = "Harbor Lights BBS";
  door.s.StatusSpeed = "Current";
  door.s.TimeLeft = 60;
  door.s.Settings.charset = charset;
  door.ConnectCaller(mode);
  door.events.ArmF10();
  door.events.ArmMinute();
  DrawStatusLine(door.s);
  // Connecting and drawing the status area may have sent bytes already; emptying the stream last
  // lets each test compare exactly what the choice itself sends.
  door.caller.received.clear();
}

TEST(CallerCharset, TheSettingAndTheTerminalsAnswer) {
  struct Case {
    const char* what;
    CallerCharset setting;
    std::string mode;
    std::vector<std::string> answer;  // bursts from the caller, 5 ms apart
    bool utf8;
    std::string sent;
    Millis waited;
  };
  // In a report such as ESC [2;4R the second number is the column, and it alone decides here: 1
  // and 2 mean UTF-8, 4 means code page 437. A report with no row, ESC [;1R, does not count as an
  // answer. The 1000 bursts of typing spread over 5000 ms, yet the expected wait is the same as
  // for silence, so input that is no report must not start the wait again.
  const std::vector<Case> cases = {
      {"cp437 asks nothing", CallerCharset::Cp437, "COLOR", {}, false, "", 0},
      {"utf-8 asks nothing", CallerCharset::Utf8, "COLOR", {}, true, "", 0},
      {"utf-8 holds in monochrome too", CallerCharset::Utf8, "MONO", {}, true, "", 0},
      {"auto in monochrome sends no sequence", CallerCharset::Auto, "MONO", {}, false, "", 0},
      {"a UTF-8 terminal stays in column 1", CallerCharset::Auto, "COLOR", {"\x1b[2;1R"}, true,
       kQuestion + kErase, 5},
      {"one that counts the space as a column", CallerCharset::Auto, "COLOR", {"\x1b[2;2R"}, true,
       kQuestion + kErase, 5},
      {"a code page 437 terminal drew three glyphs", CallerCharset::Auto, "COLOR", {"\x1b[2;4R"}, false,
       kQuestion + kErase, 5},
      {"a report cut in pieces", CallerCharset::Auto, "COLOR", {"\x1b[", "12;", "1R"}, true, kQuestion + kErase,
       15},
      {"keys typed around the report", CallerCharset::Auto, "COLOR", {"ab\x1b[2;1Rcd"}, true,
       kQuestion + kErase, 5},
      {"no answer at all: code page 437 after the wait", CallerCharset::Auto, "COLOR", {}, false,
       kQuestion + kErase, kCharsetAnswerWait},
      {"something else than a report", CallerCharset::Auto, "COLOR", {"\x1b[A", "\x1b[;1R", "x"}, false,
       kQuestion + kErase, kCharsetAnswerWait},
      {"a caller who keeps typing through the wait", CallerCharset::Auto, "COLOR", std::vector<std::string>(1000, "zz"), false,
       kQuestion + kErase, kCharsetAnswerWait},
  };
  for (const auto& c : cases) {
    FakeDoor door;
    Connect(door, c.setting, c.mode);
    const std::string console = door.Screen();
    Millis at = door.clock.now;
    // The step is added before the burst is queued, so the first arrives after 5 ms and the third
    // after 15 ms. That is why the report cut in three pieces is expected to take 15 ms.
    for (const auto& burst : c.answer) door.caller.input.emplace(at += 5, burst);
    const Millis started = door.clock.now;
    ChooseCallerCharset(door.s);
    EXPECT_EQ(door.kit.Utf8(), c.utf8) << c.what;
    door.kit.PushOutput();
    EXPECT_EQ(door.caller.received, c.sent) << c.what;
    // Exact equality works because time is the fake door's clock. It shows that the door goes on
    // as soon as the report is complete, and otherwise waits the full limit and no longer.
    EXPECT_EQ(door.clock.now - started, c.waited) << c.what;
    EXPECT_EQ(door.Screen(), console) << c.what;  // the sysop sees nothing of it
  }
}

TEST(CallerCharset, AskedOfTheCallerWhenTheTerminalDoesNotAnswer) {
  // The same seven characters are sent twice, first as code page 437 bytes and then as UTF-8. A
  // terminal shows a proper box on just the line that matches its own character set, so the
  // caller's answer names the set.
  const std::string boxes = "1  \xDA\xC4\xC4\xC2\xC4\xC4\xBF\r\n2  ┌──┬──┐\r\n";
  const std::string which = "Which line shows a box? (1/2) ";
  struct Case {
    const char* what;
    std::string mode;
    std::vector<std::string> bursts;  // 100 ms apart, the first 100 ms after the terminal's wait
    bool utf8;
    std::string sent;
  };
  // The late report in front of the typed 2 must be dropped without being echoed or taken as an
  // answer. With the keys x, Enter and 1, the question line goes out three times but the two boxes
  // only once.
  const std::vector<Case> cases = {
      {"the UTF-8 line", "COLOR", {"2"}, true, kQuestion + kErase + boxes + which + "2\r\n"},
      {"the code page 437 line", "COLOR", {"1"}, false, kQuestion + kErase + boxes + which + "1\r\n"},
      {"a line-mode client's line, the report it held back in front", "COLOR", {"\x1b[2;1R2\r\n"}, true,
       kQuestion + kErase + boxes + which + "2\r\n"},
      {"other keys ask again", "COLOR", {"x", "\r", "1"}, false,
       kQuestion + kErase + boxes + which + "x\r\n" + which + "\r\n" + which + "1\r\n"},
      {"monochrome is asked at once, with no sequence", "MONO", {"2"}, true, boxes + which + "2\r\n"},
  };
  for (const auto& c : cases) {
    FakeDoor door;
    Connect(door, CallerCharset::Ask, c.mode);
    // In colour the terminal is asked first, so the caller's keys are timed from the end of that
    // wait; earlier ones would arrive while the door still looks for a report. Monochrome skips
    // the terminal question, hence no offset.
    Millis at = door.clock.now + (c.mode == "COLOR" ? kCharsetAnswerWait : 0);
    for (const auto& burst : c.bursts) door.caller.input.emplace(at += 100, burst);
    ChooseCallerCharset(door.s);
    EXPECT_EQ(door.kit.Utf8(), c.utf8) << c.what;
    door.kit.PushOutput();
    EXPECT_EQ(door.caller.received, c.sent) << c.what;
    // Unlike the silent question to the terminal, this one is shown on the sysop's console too.
    EXPECT_NE(door.Screen().find("Which line shows a box? (1/2) "), std::string::npos) << c.what;
    EXPECT_EQ(door.s.HotKeyMode, "") << c.what;  // the screens' own input is left as it was
  }
  // A terminal that answers is not asked.
  FakeDoor door;
  Connect(door, CallerCharset::Ask);
  door.caller.input.emplace(door.clock.now + 5, "\x1b[2;1R");
  ChooseCallerCharset(door.s);
  door.kit.PushOutput();
  EXPECT_TRUE(door.kit.Utf8());
  EXPECT_EQ(door.caller.received, kQuestion + kErase);
}

TEST(CallerCharset, TheScreenSizeIsAskedInTheSameRoundTrip) {
  // ESC 7 saves the cursor, the move to 999;999 stops at the bottom right corner, the report then
  // gives the screen's size, and ESC 8 puts the cursor back. The literals are split because
  // "\x1b7" would be read as a single hexadecimal escape.
  const std::string sizeQuestion = "\x1b" "7\x1b[999;999H\x1b[6n\x1b" "8";
  struct Case {
    const char* what;
    CallerCharset charset;
    int pageLines;  // the setting: 0 is auto
    std::string mode;
    int dropLength;
    std::vector<std::string> answer;  // bursts from the caller, 5 ms apart
    bool utf8;
    std::string sent;
    Millis waited;
    int page;
  };
  // The page is the screen's length less 4, kept within 10 to 200: 50 rows give 46, 8 rows give 10
  // and 9999 give 200. A drop file's length is treated alike, 44 giving 40, and with no length at
  // all the page is 21. A page length from the settings is used as it stands. When both questions
  // are out, the first report answers the character set and the second the size.
  const std::vector<Case> cases = {
      {"a set page length asks nothing", CallerCharset::Cp437, 30, "COLOR", 0, {}, false, "", 0, 30},
      {"both questions, both answers", CallerCharset::Auto, 0, "COLOR", 0, {"\x1b[2;1R", "\x1b[50;80R"}, true,
       kQuestion + sizeQuestion + kErase, 10, 46},
      {"both answers in one burst", CallerCharset::Auto, 0, "COLOR", 0, {"\x1b[2;4R\x1b[60;132R"}, false,
       kQuestion + sizeQuestion + kErase, 5, 56},
      {"the size alone: nothing drawn, nothing erased", CallerCharset::Cp437, 0, "COLOR", 0, {"\x1b[25;80R"}, false,
       sizeQuestion, 5, 21},
      {"a huge screen gets the longest page", CallerCharset::Utf8, 0, "COLOR", 0, {"\x1b[9999;9999R"}, true,
       sizeQuestion, 5, 200},
      {"a tiny one the shortest", CallerCharset::Cp437, 0, "COLOR", 0, {"\x1b[8;40R"}, false, sizeQuestion, 5, 10},
      {"no answer: one wait for both, then the drop file's length", CallerCharset::Auto, 0, "COLOR", 44, {}, false,
       kQuestion + sizeQuestion + kErase, kCharsetAnswerWait, 40},
      {"the character set's answer only: the size from the drop file", CallerCharset::Auto, 0, "COLOR", 30,
       {"\x1b[2;1R"}, true, kQuestion + sizeQuestion + kErase, kCharsetAnswerWait, 26},
      {"no answer and no drop file's length: the standard page", CallerCharset::Cp437, 0, "COLOR", 0, {}, false,
       sizeQuestion, kCharsetAnswerWait, 21},
      {"monochrome asks nothing and takes the drop file's length", CallerCharset::Auto, 0, "MONO", 50, {}, false, "",
       0, 46},
  };
  for (const auto& c : cases) {
    FakeDoor door;
    Connect(door, c.charset, c.mode);
    // Set before the character set is chosen, because that step also sends the size question, and
    // does so only for the automatic page length.
    door.s.Settings.pageLines = c.pageLines;
    door.s.DropScreenLength = c.dropLength;
    Millis at = door.clock.now;
    for (const auto& burst : c.answer) door.caller.input.emplace(at += 5, burst);
    const Millis started = door.clock.now;
    ChooseCallerCharset(door.s);
    // Must come second: it turns the size collected during the character set's wait into a page
    // length.
    ChoosePageLines(door.s);
    EXPECT_EQ(door.kit.Utf8(), c.utf8) << c.what;
    door.kit.PushOutput();
    EXPECT_EQ(door.caller.received, c.sent) << c.what;
    EXPECT_EQ(door.clock.now - started, c.waited) << c.what;
    EXPECT_EQ(door.s.PageLines, c.page) << c.what;
  }
}

TEST(CallerCharset, KeysDuringTheQuestionAreTypedBeforeTheFirstRead) {
  FakeDoor door;
  Connect(door, CallerCharset::Auto);
  door.caller.input.emplace(door.clock.now + 300, "9");
  // 0xC3 opens a two-byte UTF-8 character, so the decoder has to keep it until the next byte
  // comes. This is the state that must not survive into the first read.
  door.caller.input.emplace(door.clock.now + 500, "z\xC3");  // ends in a character cut short: held
  door.keyboard.Press(door.clock.now + 400, "1");
  ChooseCallerCharset(door.s);  // no answer: the door waits the whole time
  // Had the held bytes stayed, the rest of the character would finish them as "z\x82k".
  door.caller.input.emplace(door.clock.now + 10, "\xA9k");
  // These times are taken after the long wait has moved the clock, so both bursts arrive once
  // GetLine is reading and are not dropped as typed ahead.
  door.caller.input.emplace(door.clock.now + 20, "\r");
  GetLine(door.s);
  // The sysop's key stays; the caller's before the read are gone, and 0xA9 alone is a character.
  EXPECT_EQ(door.s.InputLine, "1\xA9k");
}

TEST(CallerCharset, EndingsWhileTheDoorWaitsForTheAnswer) {
  struct Case {
    const char* what;
    bool f10;
    bool hangUp;
    std::int16_t reason;
  };
  const std::vector<Case> cases = {
      {"the sysop's F10", true, false, ExitSysop},
      {"the caller hangs up", false, true, ExitNoCarrier},
  };
  for (const auto& c : cases) {
    FakeDoor door;
    Connect(door, CallerCharset::Auto);
    if (c.f10) door.keyboard.PressF10(door.clock.now + 700);
    if (c.hangUp) door.caller.hangUpAt = door.clock.now + 700;
    const Millis started = door.clock.now;
    EXPECT_THROW(ChooseCallerCharset(door.s), SessionEnded) << c.what;
    EXPECT_EQ(door.s.ExitReason, c.reason) << c.what;
    // The ending takes effect at the moment it happens, 700 ms in, and not when the wait for the
    // terminal runs out.
    EXPECT_EQ(door.clock.now - started, 700) << c.what;
    EXPECT_EQ(door.caller.closed, 1) << c.what;
  }
}

TEST(CallerCharset, TypedUtf8ReadsAsCodePage437) {
  struct Case {
    const char* what;
    bool utf8;
    std::string hotKey;
    std::vector<std::string> bursts;  // 10 ms apart
    std::string line;
    std::string echo;
  };
  // Typed UTF-8 is stored as one code page 437 byte per character: C3 AB becomes 0x89, and E2 95
  // 90 becomes 0xCD. A lone 0xE9 could open a three-byte character, but the Enter after it cannot
  // continue one, so 0xE9 is kept as a character of its own and the Enter still ends the line.
  const std::vector<Case> cases = {
      {"a name in one burst", true, "", {"Zo\xC3\xAB", "\r"}, "Zo\x89", "Zoë\r\n"},
      {"the same name cut inside its last letter", true, "", {"Zo\xC3", "\xAB", "\r"}, "Zo\x89", "Zoë\r\n"},
      {"echoed in code page 437 to a code page 437 line", false, "", {"Zo\xC3", "\xAB", "\r"}, "Zo\x89",
       "Zo\x89\r\n"},
      {"one character of three bytes a byte at a time", true, "", {"x\xE2", "\x95", "\x90", "\r"}, "x\xCD",
       "x═\r\n"},
      {"a letter is a character, in one read or cut between two", true, "", {"\xC3\xA9", "\xC3", "\xA9", "\r"},
       "\x82\x82", "éé\r\n"},
      {"Latin-1 text reads as code page 437, the Enter after it as Enter", true, "", {"caf\xE9", "\r"},
       "caf\xE9", "caf\u0398\r\n"},
      {"a hot key: the first key of the read answers", true, "ON", {"q\xC3", "\xA9", "x"}, "q", "q\r\n"},
      {"a hot key: a letter of three bytes is one key", true, "ON", {"\xE2\x95", "\x90", "k"}, "\xCD",
       "═\r\n"},
  };
  for (const auto& c : cases) {
    FakeDoor door;
    // Monochrome keeps the terminal questions out of the stream whatever the page length setting,
    // so the received bytes are the echo alone.
    Connect(door, c.utf8 ? CallerCharset::Utf8 : CallerCharset::Cp437, "MONO");
    ChooseCallerCharset(door.s);
    door.s.HotKeyMode = c.hotKey;
    const Millis started = door.clock.now;
    Millis at = started;
    for (const auto& burst : c.bursts) door.caller.input.emplace(at += 10, burst);
    GetLine(door.s);
    door.kit.PushOutput();
    EXPECT_EQ(door.s.InputLine, c.line) << c.what;
    // Here at is the time of the last burst. A hot key may finish earlier, at the first complete
    // character, so this is an upper limit and not an equality.
    EXPECT_LE(door.clock.now, at) << c.what;  // read as the bursts came, with no wait for anything else
    EXPECT_EQ(door.caller.received, c.echo) << c.what;
  }
}

}  // namespace
}  // namespace nd
