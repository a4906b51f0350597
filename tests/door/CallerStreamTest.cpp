// The exact bytes a remote caller receives: colour sequences just ahead of their text, code page 437
// text, CR LF at line ends, the clear-screen sequence where a screen starts, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/NewsViewer.h"
#include "door/screens/RunSession.h"
#include "door/screens/TitleScreen.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"
#include "door/session/Startup.h"
#include "door/session/StatusLine.h"
#include "shared/Cp437.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;

constexpr Millis kMinute = EventLoop::kMinute;
const std::string kCrLf = "\r\n";
const std::string kBbs = "Harbor Lights BBS";
const std::string kPagePrompt = "<Any Key> to Continue -- (Q)uit to Main Menu";
const std::string kMenuPrompt = "                       Your Choice => ";

// How a colour routine's piece reaches the caller: its sequence (none in monochrome), then the text.
// Fixed texts are written here in UTF-8 and sent as code page 437.
struct Palette {
  // Separate from the name because the name is the mode string given to the door. kOther has a
  // name that is not MONO and still gets no sequences.
  bool colour;
  const char* name;

  std::string Paint(std::string_view sequence, std::string_view utf8) const {
    // The callers pass the sequence without its ESC, so in a plain mode the whole sequence
    // disappears and not just part of it. Blue("x") is ESC [1;34;40m and x in colour, and a bare x
    // otherwise. An empty text leaves the sequence alone, which is how a colour change with no
    // text is written. Text that is already code page 437 must not go through here, since it would
    // be converted a second time.
    return (colour ? "\x1b" + std::string(sequence) : std::string()) + Cp437FromUtf8(utf8);
  }
  std::string Blue(std::string_view t) const { return Paint("[1;34;40m", t); }
  std::string Cyan(std::string_view t) const { return Paint("[1;36;40m", t); }
  std::string Red(std::string_view t) const { return Paint("[1;31;40m", t); }
  std::string Magenta(std::string_view t) const { return Paint("[1;35;40m", t); }
  std::string Yellow(std::string_view t) const { return Paint("[1;33;40m", t); }
  std::string White(std::string_view t) const { return Paint("[1;37;40m", t); }
  // The clear-screen sequence homes the cursor too: VT100-style terminals do not on ESC [2J alone.
  std::string Clear() const { return colour ? "\x1b[2J\x1b[H" : ""; }
  // A news line: bytes of the file, shown in white and ended.
  std::string NewsLine(std::string_view cp437) const { return White("") + std::string(cp437) + kCrLf; }
};
const Palette kColour{true, "COLOR"};
const Palette kMono{false, "MONO"};
// A graphics value a board may write that is neither of the two: plain text, as in monochrome.
const Palette kOther{false, " ansi "};

// A remote caller's session as start-up leaves it: constants, caller values, the line open with the
// colour table for the mode, both events armed and the status area drawn; the caller's stream is
// emptied of what start-up sent.
void ConnectRemote(FakeDoor& door, const std::string& mode, std::int16_t timeLeft = 60) {
  SetConstants(door.s);
  door.s.UserName = "Ada Lovelace";
  door.s.BBSName = kBbs;
  door.s.BBSType = "GAP";
  door.s.StatusSpeed = "Current";
  // The default of 60 minutes keeps the short tests clear of time warnings; the tests about time
  // pass a small number.
  door.s.TimeLeft = timeLeft;
  door.ConnectCaller(mode);
  door.events.ArmF10();
  door.events.ArmMinute();
  DrawStatusLine(door.s);
  // Has to be last, because drawing the status area itself sends a clear, the yellow sequence and
  // a line end.
  door.caller.received.clear();
}

// Caller bursts arriving one after another, 10 ms apart from now on.
void Answer(FakeDoor& door, const std::vector<std::string>& bursts) {
  // Times count from the clock as it is now, not from the last burst queued. A second call before
  // the clock moves would overlap the first one's bursts instead of following them.
  Millis at = door.clock.now;
  for (const auto& burst : bursts) door.caller.input.emplace(at += 10, burst);
}

void RunUntilEnded(FakeDoor& door, void (*routine)(Session&)) {
  // Endings such as F10, time-up and leaving with X arrive as SessionEnded, which is expected
  // here. Any other exception still gets out and fails the test. A routine that simply returns
  // looks the same to the caller of this helper, so tests that care about the difference catch the
  // exception themselves.
  try {
    routine(door.s);
  } catch (const SessionEnded&) {
  }
}

// The lines of a stream that ends in CR LF, without their line ends.
std::vector<std::string> Lines(std::string_view stream) {
  // Only CR LF splits; a lone CR or LF stays inside its line, so a wrong line end shows up as a
  // differing line. For example "a", CR LF, CR LF, "b" gives three lines: "a", an empty one and
  // "b".
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = stream.find(kCrLf); end != std::string_view::npos; end = stream.find(kCrLf, start)) {
    lines.emplace_back(stream.substr(start, end - start));
    start = end + 2;
  }
  // A rest without a line end is kept as a last line, but an empty rest is not. "a" and "a" with
  // CR LF therefore split alike.
  if (start != stream.size()) lines.emplace_back(stream.substr(start));
  return lines;
}

// Exact equality, reported as the first line that differs.
void ExpectStream(const std::string& got, const std::string& expected, const std::string& what) {
  if (got == expected) return;
  const auto g = Lines(got);
  const auto e = Lines(expected);
  for (std::size_t i = 0; i < std::max(g.size(), e.size()); ++i) {
    const std::string gl = i < g.size() ? g[i] : "<none>";
    const std::string el = i < e.size() ? e[i] : "<none>";
    if (gl != el) {
      // The failure is not fatal, so a loop over cases goes on to the next one. PrintToString
      // makes escape and high bytes readable in the message.
      ADD_FAILURE() << what << ": line " << i + 1 << " differs\n  got:      " << testing::PrintToString(gl)
                    << "\n  expected: " << testing::PrintToString(el);
      return;
    }
  }
  // Reached when the streams differ though they split into the same lines, which happens when just
  // one of them has a CR LF at its very end.
  ADD_FAILURE() << what << ": same lines, different line ends";
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps CR LF pairs and Ctrl-Z bytes as they are in the file on every platform. A
  // file that cannot be opened gives an empty string and no error, so tests check the number of
  // lines before they rely on the content.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SamplePath(std::string_view name) {
  // Built from the source tree's folder, so the tests do not depend on the folder they are started
  // in.
  return (std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "news" / name).string();
}
std::string FixturePath(std::string_view name) {
  return (std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "news" / name).string();
}

TEST(CallerStreamStatus, StartUpSendsAClearTheYellowSequenceAndALineEnd) {
  for (const Palette& p : {kColour, kMono}) {
    FakeDoor door;
    // Set up by hand and not with ConnectRemote, because that helper throws away the very bytes
    // this test compares.
    SetConstants(door.s);
    door.ConnectCaller(p.name);
    DrawStatusLine(door.s);
    // In monochrome the clear and the yellow sequence are both empty, so a single line end is all
    // that remains.
    EXPECT_EQ(door.caller.received, p.Clear() + p.Yellow("") + kCrLf) << p.name;
  }
}

// ---- Title page ----

const std::string kUpperBlock = "\xdf", kLowerBlock = "\xdc", kFullBlock = "\xdb";

void ExpectLogoGeometry(const std::vector<std::string>& logo) {
  // A fatal check is needed because the rows are indexed below. It leaves this helper only; the
  // calling test goes on.
  ASSERT_EQ(logo.size(), 7u);
  for (std::size_t i = 0; i < logo.size(); ++i) {
    const std::string& row = logo[i];
    // The first screen row of the page is blank, so index 0 of the logo is screen row 2 and index
    // 6 is row 8.
    const int screenRow = static_cast<int>(i) + 2;
    // Rows 2 to 4 hold just the first part of the logo, which ends in column 22. From row 5 on the
    // second part is there, and it ends in column 71.
    EXPECT_EQ(row.size(), screenRow <= 4 ? 22u : 71u) << "logo row " << screenRow;
    EXPECT_EQ(row.find_first_not_of(" " + kUpperBlock + kLowerBlock + kFullBlock), std::string::npos)
        << "logo row " << screenRow << " uses only blocks and blanks";
    EXPECT_NE(row.back(), ' ') << "logo row " << screenRow << " has no trailing blanks";
    EXPECT_EQ(row.substr(0, 2), "  ") << "logo row " << screenRow << " starts in column 3 or later";
    // Row 5 is the one row shared by both parts. From row 6 on everything left of index 29, which
    // is column 30, must be blank.
    if (screenRow >= 6) {
      EXPECT_GE(row.find_first_not_of(' '), 29u) << "logo row " << screenRow << " holds the second part only";
    }
  }
  // Index 3 is screen row 5. Its first part fills up to index 21, the gap is index 22 to 28, and
  // the second part begins at index 29.
  EXPECT_EQ(logo[3].substr(22, 7), std::string(7, ' ')) << "seven blank columns between the parts on row 5";
  EXPECT_NE(logo[3][29], ' ') << "the second part starts in column 30";
  bool column3 = false;
  // Not every row reaches the left edge, so one row among screen rows 2 to 5 with a block at index
  // 2 is enough.
  for (int i = 0; i <= 3; ++i) column3 = column3 || logo[static_cast<std::size_t>(i)][2] != ' ';
  EXPECT_TRUE(column3) << "the first part starts in column 3";
}

// The credit text of a panel row, after checking the row's pieces around it.
std::string CreditOf(const std::string& row, const std::string& before, const std::string& creditSequence,
                     const Palette& p) {
  // The row is expected to be the fixed pieces in front, the credit's colour sequence, the padded
  // credit and the red right border. The credit's wording is not written in the test; it is
  // returned so that the plain page can be checked against it.
  const std::string after = p.Red("║");
  EXPECT_TRUE(row.starts_with(before + creditSequence)) << testing::PrintToString(row);
  EXPECT_TRUE(row.ends_with(after)) << testing::PrintToString(row);
  // The sizes are unsigned, so on a row that is too short the subtraction below would wrap to a
  // huge length. The row has already failed a check above, and an empty credit goes back.
  if (row.size() < before.size() + creditSequence.size() + after.size()) return {};
  const std::string panel =
      row.substr(before.size() + creditSequence.size(), row.size() - before.size() - creditSequence.size() - after.size());
  EXPECT_EQ(panel.size(), 37u) << "one blank, the credit and blanks fill 37 columns";
  EXPECT_TRUE(panel.starts_with(" ") && panel.size() > 1 && panel[1] != ' ') << testing::PrintToString(panel);
  std::string credit = panel.substr(1);
  // Takes off the padding on the right. If the text were all blanks, find_last_not_of would give
  // npos, adding 1 would give 0, and the whole text would be erased; the next check reports that.
  credit.erase(credit.find_last_not_of(' ') + 1);
  EXPECT_FALSE(credit.empty());
  return credit;
}

// Runs the colour title page for a caller and returns the three credit texts it showed.
std::vector<std::string> CheckColourTitlePage() {
  const Palette& p = kColour;
  FakeDoor door;
  ConnectRemote(door, p.name);
  // The title page waits for Enter. Without this burst the session would run on until it ends for
  // lack of input.
  Answer(door, {"\r"});
  TitleScreen(door.s);

  const std::string& got = door.caller.received;
  EXPECT_TRUE(got.starts_with(p.Clear()));
  EXPECT_TRUE(got.ends_with(kCrLf));
  // The clear sequence has no line end of its own, so it is cut off first; otherwise it would be
  // part of the first line.
  const std::vector<std::string> lines = Lines(std::string_view(got).substr(p.Clear().size()));
  EXPECT_EQ(lines.size(), 22u) << "20 rows, the prompt and the line end after it";
  // The fatal checks of the test library work only in functions that return nothing, so an early
  // return takes their place. The empty result then stops the plain-page test at its check for
  // three credits.
  if (lines.size() != 22u) return {};

  EXPECT_EQ(lines[0], "");
  std::vector<std::string> logo;
  for (std::size_t i = 1; i <= 7; ++i) {
    EXPECT_TRUE(lines[i].starts_with(p.White(""))) << "logo row " << i + 1 << " in white";
    // The min keeps substr within the row when a row is shorter than the white sequence, so a
    // wrong row is reported as a failure instead of throwing.
    logo.push_back(lines[i].substr(std::min(lines[i].size(), p.White("").size())));
  }
  ExpectLogoGeometry(logo);
  EXPECT_EQ(lines[8], "");
  // Only the position and the brackets of the notice are pinned: the opening bracket in column 35,
  // the second line in column 37 or later, and the closing bracket at its end.
  EXPECT_TRUE(lines[9].starts_with(p.White(std::string(34, ' ') + "("))) << "trademark notice, first line";
  EXPECT_TRUE(lines[10].starts_with(p.White(std::string(36, ' ')))) << "trademark notice, second line";
  EXPECT_GT(lines[10].find_first_not_of(' ', p.White("").size()), p.White("").size() + 35);
  EXPECT_TRUE(lines[10].ends_with(")"));
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], p.White("   ┌────────────────────────────┐    ") + p.Red("╔══════════════════════════════════════╗"));
  std::vector<std::string> credits;
  // Every coloured piece carries its own sequence, even where the colour does not change from the
  // piece before. Joining two pieces of the same colour would look the same on screen and still
  // fail here. Index 13 is screen row 14.
  credits.push_back(CreditOf(lines[13],
                             p.White("   │") + p.Red(" ▀▀▀▀▀▀▀▀ ") + p.White(" NEWS ") + p.Red("   ▀▀▀▀▀▀▀▀") +
                                 p.White(" │  ") + p.Red("  ║ "),
                             p.White(""), p));
  // The middle credit is the cyan one; the other two are white.
  credits.push_back(CreditOf(lines[14],
                             p.White("   │") + p.Yellow(" ▀▀▀▀▀▀▀▀ ") + p.White(" READER ") + p.Yellow(" ▀▀▀▀▀▀▀▀") +
                                 p.White(" │  ") + p.Red("  ║ "),
                             p.Cyan(""), p));
  credits.push_back(CreditOf(lines[15],
                             p.White("   │") + p.Blue(" ▀▀▀▀▀▀▀▀ ") + p.Blue("         ▀▀▀▀▀▀▀▀") + p.White(" │  ") +
                                 p.Red("  ║ "),
                             p.White(""), p));
  for (std::size_t i = 16; i <= 18; ++i) {
    EXPECT_EQ(lines[i], p.White("   │                            │  ") + p.Red("  ║                                      ║"))
        << "row " << i + 1;
  }
  EXPECT_EQ(lines[19], p.Red("                                     ╚══════════════════════════════════════╝"));
  EXPECT_EQ(lines[20], p.Yellow("Press [") + p.Red("ENTER") + p.Yellow("] to continue..."));
  EXPECT_EQ(lines[21], "");

  // On the console the page with its prompt takes rows 1 to 21.
  EXPECT_EQ(door.Row(20), Cp437FromUtf8("                                     ╚══════════════════════════════════════╝"));
  EXPECT_EQ(door.Row(21), "Press [ENTER] to continue...");
  return credits;
}

TEST(CallerStreamTitle, TheColourPage) { CheckColourTitlePage(); }

TEST(CallerStreamTitle, ThePlainPageForAnyOtherModeHasNoSequenceAtAll) {
  const std::vector<std::string> credits = CheckColourTitlePage();
  // The credits from the colour page are the reference for this test, so nothing below makes sense
  // unless all three were read.
  ASSERT_EQ(credits.size(), 3u);
  const std::string frame = std::string(26, ' ') + std::string(18, '*');
  // An empty mode and "ANSI" stand beside MONO because the plain page is used for anything but
  // COLOR, not for a list of known plain modes.
  for (const std::string mode : {"MONO", "ANSI", ""}) {
    FakeDoor door;
    ConnectRemote(door, mode);
    Answer(door, {"\r"});
    TitleScreen(door.s);

    const std::string& got = door.caller.received;
    EXPECT_EQ(got.find('\x1b'), std::string::npos) << "mode '" << mode << "': no colour or clear sequence";
    ASSERT_TRUE(got.ends_with(kCrLf)) << mode;
    const std::vector<std::string> lines = Lines(got);
    // The count must be right before the rows are indexed: 22 page lines, the prompt at index 22
    // and an empty line at index 23.
    ASSERT_EQ(lines.size(), 24u) << "mode '" << mode << "': 22 lines, the prompt and the line end after it";
    for (std::size_t i = 0; i < 22; ++i) {
      const int line = static_cast<int>(i) + 1;
      if (line == 5 || line == 7) {
        EXPECT_EQ(lines[i], frame) << "line " << line;
      } else if (line == 6) {
        EXPECT_EQ(lines[i], std::string(26, ' ') + "*    NEWSDAWN!   * ") << "line 6";
      } else if (line == 11 || line == 13 || line == 15) {
        const std::string& credit = credits[static_cast<std::size_t>((line - 11) / 2)];
        const auto indent = lines[i].find_first_not_of(' ');
        ASSERT_NE(indent, std::string::npos) << "line " << line;
        EXPECT_EQ(lines[i].substr(indent), credit) << "line " << line;
        // Centred under the frame of columns 27 to 44: the room left and right differs by one at most.
        const long left = static_cast<long>(indent) - 26;
        // Signed numbers are needed, because a credit wider than the 18-column frame sticks out on
        // both sides. A credit of 15 characters after 27 blanks has 1 column left and 2 right,
        // which passes. One of 38 after 16 blanks has -10 on each side and passes too.
        const long right = 44 - static_cast<long>(indent + credit.size());
        EXPECT_LE(std::abs(left - right), 1) << "line " << line << ": " << credit;
      } else {
        EXPECT_EQ(lines[i], "") << "line " << line;
      }
    }
    EXPECT_EQ(lines[22], "Press [ENTER] to continue...");
    EXPECT_EQ(lines[23], "");
  }
}

// ---- Main menu and leaving with X ----

std::string Farewell(const Palette& p) {
  // The leading line end closes whatever line the cursor is on, so the endings that use this need
  // not finish their own last line first.
  return kCrLf + p.Yellow("Thanks for using the Newsdawn Door...") + kCrLf;
}

std::string LeavingWithX(const Palette& p) {
  // Starts with the echo of the typed X, since it is joined directly to the menu prompt. In
  // monochrome the clear is empty, which leaves two line ends between the X and the farewell
  // message.
  return "X" + kCrLf + p.Clear() + kCrLf + p.Blue("Returning You to ") + p.Cyan(kBbs) + kCrLf + Farewell(p);
}

TEST(CallerStreamMenu, TheBoxLayoutAndLeavingWithX) {
  const Palette& p = kColour;
  FakeDoor door;
  ConnectRemote(door, p.name);
  Answer(door, {"X", "\r"});
  RunUntilEnded(door, MainMenu);

  const std::string spacer = p.Blue("         ║                                                            ║▒") + kCrLf;
  // The entries are one white piece and the rest of the row, padding and border, one blue piece.
  // Where the blanks are divided between the two matters: moving one across would look the same on
  // screen but change the bytes. The row with X has a yellow piece as well and is therefore
  // written out.
  const auto row = [&](std::string_view entries, std::string_view right) {
    return p.Blue("         ║ ") + p.White(entries) + p.Blue(right) + kCrLf;
  };
  const std::string expected =
      p.Clear() +
      p.Blue("         ╔════════════════════════════════════════════════════════════╗") + kCrLf +
      p.Blue("         ║ ") + p.White("  1 - Headline News!") + p.Yellow("         X - Exit the Program") +
          p.Blue("          ║▒") + kCrLf +
      spacer + row("  2 - Advertising           11 - News ", "                     ║▒") +
      spacer + row("  3 - Banking & Economy     12 - Personal Investing  ", "      ║▒") +
      spacer + row("  4 - Bonus                 13 - Real Estate   ", "            ║▒") +
      spacer + row("  5 - Energy                14 - Sports ", "                   ║▒") +
      spacer + row("  6 - Health                15 - Technology  ", "              ║▒") +
      spacer + row("  7 - Insurance             16 - Telecommunications    ", "    ║▒") +
      spacer + row("  8 - International News    17 - Travel              ", "      ║▒") +
      spacer + row("  9 - Issues & Debate       18 - Trends & Marketing  ", "      ║▒") +
      spacer + row(" 10 - Business Law          19 - Weather         ", "          ║▒") +
      p.Blue("         ╚════════════════════════════════════════════════════════════╝▒") + kCrLf +
      p.Blue("         ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒") + kCrLf +
      p.White(kMenuPrompt) + LeavingWithX(p);
  // The whole stream is compared, so an extra sequence or blank anywhere between the first clear
  // and the farewell is a failure.
  ExpectStream(door.caller.received, expected, "box menu");
  EXPECT_EQ(door.s.ExitReason, ExitChoice);
  EXPECT_EQ(door.caller.closed, 1);
}

TEST(CallerStreamMenu, ThePlainLayoutAndLeavingWithXHaveNoSequenceAtAll) {
  const Palette& p = kMono;
  FakeDoor door;
  ConnectRemote(door, p.name);
  Answer(door, {"X", "\r"});
  RunUntilEnded(door, MainMenu);

  // The blank rows are really sent as blanks, not as bare line ends. The separator after entries 4
  // and 13 has 71 blanks and not 70, so it is written out below.
  const std::string blanks70 = std::string(70, ' ') + kCrLf;
  const std::string expected =
      kCrLf +
      "             1 - Headline News!        X - eXit the Program              " + kCrLf + blanks70 +
      "             2 - Advertising           11 - News                      " + kCrLf + blanks70 +
      "             3 - Banking & Economy     12 - Personal Investing        " + kCrLf + blanks70 +
      "             4 - Bonus                 13 - Real Estate               " + kCrLf +
      std::string(71, ' ') + kCrLf +
      "             5 - Energy                14 - Sports                    " + kCrLf + blanks70 +
      "             6 - Health                15 - Technology                " + kCrLf + blanks70 +
      "             7 - Insurance             16 - Telecommunications        " + kCrLf + blanks70 +
      "             8 - International News    17 - Travel                    " + kCrLf + blanks70 +
      "             9 - Issues & Debate       18 - Trends & Marketing        " + kCrLf + blanks70 +
      "            10 - Business Law          19 - Weather                   " + kCrLf +
      kCrLf +
      kMenuPrompt + LeavingWithX(p);
  ExpectStream(door.caller.received, expected, "plain menu");
  EXPECT_EQ(door.caller.received.find('\x1b'), std::string::npos);
  EXPECT_EQ(door.s.ExitReason, ExitChoice);
  EXPECT_EQ(door.caller.closed, 1);
}

// ---- The other endings, reached from the menu's prompt ----

std::string SysopMessages(const Palette& p) {
  // The two cyan pieces in a row are separate, each with its own sequence. The empty yellow piece
  // is a colour change followed by nothing but a line end; in monochrome just the line end is left
  // of it.
  return kCrLf + kCrLf + p.Red("Sysop has requested that you return to ") + p.Yellow(kBbs) + kCrLf + kCrLf + kCrLf +
         p.Cyan("Closing the ") + p.Cyan("Door and Returning to ") + p.White(kBbs) + kCrLf +
         p.Magenta("Please Wait...") + kCrLf + p.Yellow("") + kCrLf;
}

std::string TimeUpEnding(const Palette& p) {
  // The red sequence goes out ahead of the text, and the farewell then switches to yellow. In
  // monochrome only the texts and line ends remain.
  return p.Red("") + "Time Limit has been Exceeded!" + kCrLf + Farewell(p);
}

// A time warning reaches the caller without a colour sequence, between two line ends.
std::string Warning(int minutes) {
  // The number is what is left after the minute has been taken off, so a session that starts with
  // 4 minutes is first warned with 3.
  return kCrLf + "** You have " + std::to_string(minutes) + " minutes remaining! **" + kCrLf + kCrLf;
}

TEST(CallerStreamEndings, F10InactivityAndTimeUpAfterTheMenuPrompt) {
  struct Case {
    const char* what;
    std::int16_t timeLeft;
    bool f10;
    // How long the session runs on the fake clock from the start of the menu to its end.
    Millis lasts;
    std::int16_t reason;
    std::function<std::string(const Palette&)> tail;
  };
  // With 2 minutes, the first minute leaves 1 and sends a warning, and the second ends the
  // session. With 1 minute, the first one ends it and no warning of 0 is sent. In the idle case
  // the time falls from 60 to 57, which is too much left for a warning, so nothing comes between
  // the prompt and the inactivity message.
  const std::vector<Case> cases = {
      {"F10", 60, true, 10, ExitSysop, SysopMessages},
      {"three minutes without input", 60, false, 3 * kMinute, ExitIdle,
       [](const Palette& p) {
         return p.Clear() + kCrLf + kCrLf + p.Yellow("No input in 3 minutes!") + kCrLf + kCrLf +
                p.White("Exiting the game...") + kCrLf + Farewell(p);
       }},
      {"the time used up at the prompt", 1, false, kMinute, ExitTimeUp, TimeUpEnding},
      {"the last warning, then the time used up", 2, false, 2 * kMinute, ExitTimeUp,
       [](const Palette& p) { return Warning(1) + TimeUpEnding(p); }},
  };
  for (const Case& c : cases) {
    for (const Palette& p : {kColour, kMono}) {
      FakeDoor door;
      ConnectRemote(door, p.name, c.timeLeft);
      const Millis start = door.clock.now;
      // The other cases need no input at all: the session ends because the clock runs on while the
      // menu waits.
      if (c.f10) door.keyboard.PressF10(start + 10);
      RunUntilEnded(door, MainMenu);

      const std::string& got = door.caller.received;
      const std::string prompt = p.White(kMenuPrompt);
      // The menu itself is checked in full by the two menu tests. Here the comparison starts right
      // after the prompt, so a failure points at the ending.
      const auto at = got.find(prompt);
      ASSERT_NE(at, std::string::npos) << c.what << ", " << p.name;
      ExpectStream(got.substr(at + prompt.size()), c.tail(p), std::string(c.what) + ", " + p.name);
      EXPECT_EQ(door.s.ExitReason, c.reason) << c.what << ", " << p.name;
      EXPECT_EQ(door.clock.now - start, c.lasts) << c.what << ", " << p.name;
      EXPECT_EQ(door.caller.closed, 1) << c.what << ", " << p.name;
    }
  }
}

// ---- Handlers at a poll point between the flow's staging and its showing ----

TEST(CallerStreamHandlers, AnEventDueWhileTextIsStagedNeverCarriesThatText) {
  // OutText is the one place where the flow stages text for its next output call. That call gives
  // due events their turn first, and their handlers send text of their own. A handler must neither
  // send the staged text nor lose it: the warning goes out first, then "staged" exactly once. If
  // the handler ends the session, the text must not appear at all.
  struct Case {
    const char* what;
    std::int16_t timeLeft;
    bool f10;
    void (*show)(Session&);
    std::string expected;
  };
  const Palette& p = kColour;
  const std::vector<Case> cases = {
      {"warning, then the flow's ShowWhite", 4, false, ShowWhite, Warning(3) + p.White("staged")},
      {"warning, then the flow's SendText", 4, false, SendText, Warning(3) + "staged"},
      {"warning, then the flow's SendLine", 4, false, SendLine, Warning(3) + "staged" + kCrLf},
      {"F10 ends the session; the staged text is abandoned", 60, true, ShowWhite, SysopMessages(p)},
      {"time-up ends the session; the staged text is abandoned", 1, false, ShowWhite, TimeUpEnding(p)},
  };
  for (const Case& c : cases) {
    FakeDoor door;
    ConnectRemote(door, p.name, c.timeLeft);
    if (c.f10) {
      // The key is pressed now and the clock is then moved by hand without a poll, so the event is
      // already due when the output routine is called.
      door.keyboard.PressF10(door.clock.now);
      door.clock.now += 10;
    } else {
      // One full minute makes the minute event due: 4 minutes become 3, which warns, and 1 becomes
      // 0, which ends the session.
      door.clock.now += kMinute;
    }
    // Staged only after the event is due, so the output routine below is the first to notice the
    // event while text is waiting.
    door.s.OutText = "staged";
    try {
      c.show(door.s);
    } catch (const SessionEnded&) {
    }
    ExpectStream(door.caller.received, c.expected, c.what);

    // On the console the warning row holds the warning alone, and the staged text comes after it.
    if (c.timeLeft == 4) {
      // A time of 4 minutes marks the three warning cases. In the other two the session has ended
      // and the staged text was never shown.
      EXPECT_EQ(door.s.OutText, "") << c.what << ": the flow's routine showed its text";
      // Rows count from 1, so 0 means that the text was not found.
      int warningRow = 0, stagedRow = 0;
      for (int r = 1; r <= 23; ++r) {
        if (door.Row(r).find("minutes remaining") != std::string::npos) warningRow = r;
        if (door.Row(r).find("staged") != std::string::npos) stagedRow = r;
      }
      EXPECT_EQ(door.Row(warningRow), "** You have 3 minutes remaining! **") << c.what;
      // Fails if the two texts share a row or come in the wrong order, which the bytes sent to the
      // caller would not tell about the console.
      EXPECT_GT(stagedRow, warningRow) << c.what;
      EXPECT_EQ(door.Row(stagedRow), "staged") << c.what;
    }
  }
}

// ---- News viewer ----

struct Prompts {
  // Only a reference is kept, so the palette must outlive this object. The tests use the constants
  // at the top or the palette they are looping over.
  const Palette& p;
  // The page prompt with what the caller's answer echoed; a continuing answer adds a line end.
  std::string Answered(std::string_view echo) const { return kCrLf + p.Yellow(kPagePrompt) + std::string(echo); }
  // A line end follows the echo of any answer except a quitting one. The tests therefore use
  // Answered for q and Q and Continued for the rest.
  std::string Continued(std::string_view echo) const { return Answered(echo) + kCrLf; }
  // Both ends are included: Story(1, 21) is one full page of the numbered lines in the fixtures,
  // and Story(22, 22) a single line.
  std::string Story(int first, int last) const {
    std::string text;
    for (int i = first; i <= last; ++i) text += p.NewsLine("Story line " + std::to_string(i));
    return text;
  }
};

struct ViewResult {
  std::string stream;
  // Stays false if the viewer asked more often than there were answers, for then the session ends
  // for lack of input with an exception.
  bool returned = false;
  // The opposite case: the viewer asked less often than expected. Together with returned this pins
  // the number of prompts even before the streams are compared.
  bool answersLeft = false;
  std::string hotKeyMode, hotKeyNewLine;
};

ViewResult ShowNews(const std::string& path, const Palette& p, const std::vector<std::string>& answers) {
  FakeDoor door;
  ConnectRemote(door, p.name);
  door.s.NewsFile = path;
  Answer(door, answers);
  ViewResult result;
  try {
    NewsViewer(door.s);
    // Reached only if no SessionEnded came out of the viewer. The stream and the state are
    // collected either way, so a failed run can still be compared.
    result.returned = true;
  } catch (const SessionEnded&) {
  }
  result.stream = door.caller.received;
  result.answersLeft = !door.caller.input.empty();
  result.hotKeyMode = door.s.HotKeyMode;
  result.hotKeyNewLine = door.s.HotKeyNewLine;
  return result;
}

TEST(CallerStreamNewsViewer, TheFirstStoryOfTheSportsPageInColourAndInMonochrome) {
  const std::vector<std::string> sports = Lines(ReadFile(SamplePath("sports.nws")));
  ASSERT_GE(sports.size(), 43u);
  ASSERT_EQ(sports[32], "") << "the first story has 32 lines";
  const auto lines = [&](const Palette& p, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t i = first; i <= last; ++i) text += p.NewsLine(sports[i - 1]);
    return text;
  };
  {
    const Palette& p = kColour;
    const Prompts prompt{p};
    const ViewResult got = ShowNews(SamplePath("sports.nws"), p, {"a", "q"});
    // A full page, then the rest of the story up to the blank line that ends it.
    ExpectStream(got.stream, p.Clear() + lines(p, 1, 21) + prompt.Continued("a") + lines(p, 22, 32) + prompt.Answered("q"),
                 "colour");
  }
  {
    const Palette& p = kMono;
    const Prompts prompt{p};
    const ViewResult got = ShowNews(SamplePath("sports.nws"), p, {"a", "q"});
    // No story breaks in monochrome: two full pages, the blank line counted among them.
    ExpectStream(got.stream, lines(p, 1, 21) + prompt.Continued("a") + lines(p, 22, 42) + prompt.Answered("q"), "mono");
  }
}

// The lines of the LF fixture, first to last, as the caller gets them.
std::string LfLines(const Palette& p, int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += p.NewsLine("LF line " + std::to_string(i));
  return text;
}

// A news file saved by a Linux editor reaches the caller byte for byte as its CR LF twin does, pages
// and prompts included, whether all its lines end in LF or only some do.
TEST(CallerStreamNewsViewer, ANewsFileWithLfEndsIsPagedAsItsCrLfTwin) {
  const std::string dos = ReadFile(SamplePath("sports.nws"));
  std::string lfEnds;
  std::string mixed;
  // Rebuilds the sample line by line, changing nothing but the line ends. n counts the lines and
  // decides which ends the mixed copy gets.
  for (std::size_t at = 0, n = 0; at < dos.size(); ++n) {
    // find gives npos when the last line has no line end, and min turns that into the file's size.
    // The step of 2 then moves past the end and stops the loop.
    const std::size_t end = std::min(dos.find(kCrLf, at), dos.size());
    const std::string line = dos.substr(at, end - at);
    lfEnds += line + "\n";
    mixed += line + (n % 3 == 0 ? "\n" : kCrLf);
    at = end + 2;
  }
  ASSERT_GT(Lines(dos).size(), 42u);
  test::ScratchFolder folder;
  folder.Write("linux.nws", lfEnds);
  folder.Write("mixed.nws", mixed);
  // Enough continuing answers to reach the end of the file. Unused ones do no harm here, because
  // this test does not check for answers left over.
  const std::vector<std::string> answers(10, "a");
  for (const Palette* p : {&kColour, &kMono, &kOther}) {
    const ViewResult twin = ShowNews(SamplePath("sports.nws"), *p, answers);
    // Without a prompt in the reference, two equally empty streams would compare as equal and the
    // test would prove nothing.
    ASSERT_NE(twin.stream.find(kPagePrompt), std::string::npos);
    for (const char* name : {"linux.nws", "mixed.nws"}) {
      const ViewResult got = ShowNews(name, *p, answers);
      EXPECT_TRUE(got.returned) << name << " " << p->name;
      ExpectStream(got.stream, twin.stream, std::string(name) + " " + p->name);
    }
  }
}

TEST(CallerStreamNewsViewer, EdgeCasesOfFilesAndAnswers) {
  struct Case {
    const char* what;
    std::string path;
    // A reference to one of the palette constants, which outlive the table.
    const Palette& p;
    std::vector<std::string> answers;
    std::string expected;
  };
  // The small letters build prompts and the capitals single pieces, each for the same three modes:
  // colour, monochrome and the other value.
  const Prompts c{kColour};
  const Prompts m{kMono};
  const Prompts o{kOther};
  const Palette& C = kColour;
  const Palette& M = kMono;
  const Palette& O = kOther;
  const std::vector<Case> cases = {
      {"an empty file: the end prompt on a cleared screen", SamplePath("bonus.nws"), C, {"x"},
       C.Clear() + c.Continued("x")},
      {"a file that starts with Ctrl-Z is empty", FixturePath("ctrlz1st.nws"), C, {"x"}, C.Clear() + c.Continued("x")},
      {"exactly 21 lines: the page prompt, then at once the end prompt", FixturePath("lines21.nws"), C, {"a", "b"},
       C.Clear() + c.Story(1, 21) + c.Continued("a") + c.Continued("b")},
      {"22 lines in monochrome: line 22 below the page prompt", FixturePath("lines22.nws"), M, {"a", "b"},
       m.Story(1, 21) + m.Continued("a") + m.Story(22, 22) + m.Continued("b")},
      {"colour, a blank first line: a prompt at once, then the blank line on a cleared screen",
       FixturePath("blank1st.nws"), C, {"a", "b"},
       C.Clear() + c.Continued("a") + C.Clear() + C.NewsLine("") + C.NewsLine("The first story starts here.") +
           c.Continued("b")},
      {"monochrome, a blank first line is an ordinary line", FixturePath("blank1st.nws"), M, {"a"},
       M.NewsLine("") + M.NewsLine("The first story starts here.") + m.Continued("a")},
      {"colour, two blank lines: two prompts with the first blank line between them", FixturePath("blank2.nws"), C,
       {"a", "b", "c"},
       C.Clear() + C.NewsLine("One story.") + c.Continued("a") + C.Clear() + C.NewsLine("") + c.Continued("b") +
           C.Clear() + C.NewsLine("") + C.NewsLine("Another story.") + c.Continued("c")},
      {"colour, a story break starts the page count afresh: 21 lines of the next story fill its first page",
       FixturePath("story22.nws"), C, {"a", "b", "c"},
       C.Clear() + C.NewsLine("A short story.") + c.Continued("a") + C.Clear() + C.NewsLine("") + c.Story(1, 21) +
           c.Continued("b") + c.Story(22, 22) + c.Continued("c")},
      {"a mode neither COLOR nor MONO has no story breaks: the blank line is counted", FixturePath("story22.nws"), O,
       {"a", "b"},
       O.NewsLine("A short story.") + O.NewsLine("") + o.Story(1, 19) + o.Continued("a") + o.Story(20, 22) +
           o.Continued("b")},
      {"colour, a line of blanks only separates stories", FixturePath("blanks.nws"), C, {"a", "b"},
       C.Clear() + C.NewsLine("One story.") + c.Continued("a") + C.Clear() + C.NewsLine("    ") +
           C.NewsLine("Another story.") + c.Continued("b")},
      {"colour, blanks and a tab: an ordinary line", FixturePath("blanktab.nws"), C, {"a"},
       C.Clear() + C.NewsLine("One story.") + C.NewsLine("  \t ") + C.NewsLine("Still the same story.") +
           c.Continued("a")},
      {"Q at a mid-file prompt skips the rest, with no line end", FixturePath("lines22.nws"), C, {"Q"},
       C.Clear() + c.Story(1, 21) + c.Answered("Q")},
      {"q at a mid-file prompt as well", FixturePath("lines22.nws"), C, {"q"},
       C.Clear() + c.Story(1, 21) + c.Answered("q")},
      {"Q at the end prompt", FixturePath("lines21.nws"), C, {"a", "Q"},
       C.Clear() + c.Story(1, 21) + c.Continued("a") + c.Answered("Q")},
      {"qq in one read: the first q answers", FixturePath("lines22.nws"), C, {"qq"},
       C.Clear() + c.Story(1, 21) + c.Answered("q")},
      {"q with a line-mode client's CR LF quits as q alone does", FixturePath("lines22.nws"), C, {"q\r\n"},
       C.Clear() + c.Story(1, 21) + c.Answered("q")},
      {"Enter continues, with one more empty line", FixturePath("lines22.nws"), C, {"\r", "b"},
       C.Clear() + c.Story(1, 21) + c.Continued(kCrLf) + c.Story(22, 22) + c.Continued("b")},
      {"LF line ends: 25 lines, paged", FixturePath("lfonly.nws"), C, {"a", "b"},
       C.Clear() + LfLines(C, 1, 21) + c.Continued("a") + LfLines(C, 22, 25) + c.Continued("b")},
      {"nothing after a Ctrl-Z is shown", FixturePath("ctrlz.nws"), C, {"a"},
       C.Clear() + C.NewsLine("Shown.") + C.NewsLine("Shown up to here") + c.Continued("a")},
  };
  for (const Case& k : cases) {
    const ViewResult got = ShowNews(k.path, k.p, k.answers);
    EXPECT_TRUE(got.returned) << k.what << ": the viewer returns to the menu";
    EXPECT_FALSE(got.answersLeft) << k.what << ": fewer prompts than expected";
    ExpectStream(got.stream, k.expected, k.what);
    // The viewer switches hot keys on for its prompts, so it has to put the state back on each way
    // out, quitting in the middle of a file included. Otherwise the menu's next read would take a
    // single key.
    EXPECT_EQ(got.hotKeyMode, "OFF") << k.what;
    EXPECT_EQ(got.hotKeyNewLine, "Y") << k.what;
  }
}

// Type-ahead is dropped when the page prompt goes out: a key the caller sent before it, whether still
// on the line or already read with the menu choice ("1" and Enter and a q typed at once), answers
// nothing; the answer that comes after the prompt does.
TEST(CallerStreamNewsViewer, AKeyAlreadyWaitingWhenThePromptComesDoesNotAnswerIt) {
  for (const Palette* p : {&kColour, &kMono}) {
    const Prompts prompt{*p};
    const std::string expected = (p == &kColour ? p->Clear() : "") + prompt.Story(1, 21) + prompt.Continued("a") +
                                 prompt.Story(22, 22) + prompt.Continued("b");
    for (const bool readWithTheChoice : {false, true}) {
      const std::string what = std::string(p->name) + (readWithTheChoice ? ", read with the choice" : ", on the line");
      FakeDoor door;
      ConnectRemote(door, p->name);
      door.s.NewsFile = FixturePath("lines22.nws");
      if (readWithTheChoice) {
        // Sent 1 ms ahead of the clock because GetLine drops what is already waiting when it
        // begins. The burst comes in one read: "1" and Enter complete the menu choice, and the q
        // is left over inside the door, no longer on the line.
        door.caller.input.emplace(door.clock.now + 1, "1\rq");  // after the menu read has begun
        GetLine(door.s);
        ASSERT_EQ(door.s.InputLine, "1") << what;
      } else {
        // Here the q is due at once and has not been read by anything when the viewer starts.
        door.caller.input.emplace(door.clock.now, "q");
      }
      Answer(door, {"a", "b"});
      // The menu read has already echoed to the caller in one of the two variants, so the
      // comparison starts from this position.
      const std::size_t before = door.caller.received.size();
      RunUntilEnded(door, [](Session& s) { NewsViewer(s); });
      ExpectStream(door.caller.received.substr(before), expected, what);
      EXPECT_TRUE(door.caller.input.empty()) << what << ": both answers taken";
    }
  }
}

// A caller who answers each prompt the moment it arrives is answered without a wait, with the same
// bytes as one answering later; with nothing but the caller's line to wait for, that read comes first.
TEST(CallerStreamNewsViewer, AnAnswerThereBeforeTheWaitIsTakenWithoutOne) {
  for (const Palette* p : {&kColour, &kMono}) {
    FakeDoor later;
    ConnectRemote(later, p->name);
    later.s.NewsFile = FixturePath("story22.nws");
    // Enough for both modes: colour asks three times in this file because of the story break,
    // monochrome only twice.
    Answer(later, {" ", " ", " "});
    RunUntilEnded(later, [](Session& s) { NewsViewer(s); });

    FakeDoor fast;
    ConnectRemote(fast, p->name);
    fast.s.NewsFile = FixturePath("story22.nws");
    // The fake caller answers by itself as soon as it has received this text. The answer is
    // therefore on the line before the viewer could begin to wait.
    fast.caller.prompt = std::string(kPagePrompt);
    fast.caller.answer = " ";
    const int waitsBefore = fast.waiter.waits;
    // Not one wait in the whole run, at any of the prompts. A viewer that waited first and read
    // afterwards would send the same bytes and fail only here.
    RunUntilEnded(fast, [](Session& s) { NewsViewer(s); });
    ExpectStream(fast.caller.received, later.caller.received, p->name);
    EXPECT_EQ(fast.waiter.waits, waitsBefore) << p->name;
  }
}

// A caller's pages are made a page at a time; a LOCAL session's line by line through the general
// output routines. For the same file and answers both give the caller the same bytes and leave the
// console, the cursor and the answer state the same, whatever the file holds.
TEST(CallerStreamNewsViewer, PagesMadeWholeAndLineByLineAreTheSame) {
  test::ScratchFolder folder;
  std::string many;
  // After every seventh line comes a line of two blanks, which is a story break in colour and an
  // ordinary line in the other modes. The same text thus gives short pages in one mode and full
  // pages in the others.
  for (int i = 1; i <= 50; ++i) many += "Line " + std::to_string(i) + (i % 7 == 0 ? "\r\n  \r\n" : "\r\n");
  // One line of exactly 80 characters, one a single character longer and one of 200, to compare
  // what both ways do with the console's rows and cursor when a line reaches or passes the right
  // edge.
  const std::string wide = std::string(80, 'w') + "\r\n" + std::string(81, 'x') + "\r\n" + std::string(200, 'y') + "\r\n";
  // The first entry gives its length, 15, because a plain literal would stop at its first NUL
  // byte. Its three lines take 5, 4 and 6 bytes with their line ends.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"nul.nws", std::string("a\0b\r\n\0\0\r\nend\0\r\n", 15) + many},
      {"ctrlz.nws", many + "before\x1a" + many},
      {"lonecr.nws", "one\rtwo\r\rthree\r" + many},
      {"lonelf.nws", "one\ntwo\n\rthree\r\nfour\n" + many + "\n\n"},
      {"blanks.nws", "story\r\n   \r\n\r\n\r\n\tnext\r\n    " + many},
      {"wide.nws", wide + many + wide + std::string(20 * 1024, 'z') + "\r\n" + many},
      // A line longer than the room the output queue keeps for a caller who holds output.
      {"huge.nws", many + std::string(kOutputRoom + 1000, 'h') + "\r\n" + many},
  };
  const std::vector<std::string> continuing(60, " ");
  // Enter and a space continue and then q quits, so the two ways are also compared when the viewer
  // leaves before the end of the file.
  const std::vector<std::string> quitting = {"\r", " ", "q"};
  for (const auto& file : files) {
    folder.Write(file.name, file.bytes);
    // Seven files, three modes, two sets of answers and output held or not make 84 comparisons,
    // each with two fresh doors.
    for (const Palette* p : {&kColour, &kMono, &kOther}) {
      for (const auto* answers : {&continuing, &quitting}) {
        for (const bool held : {false, true}) {
          // Runs one way of making pages on the given door and tells whether the viewer returned.
          // Everything else is the same for both ways, so a difference can come only from the page
          // making.
          const auto show = [&](PageMaking making, FakeDoor& door) {
            ConnectRemote(door, p->name);
            door.s.NewsFile = file.name;
            // Held output: the caller sends XOFF at once, releases it 10 s later and answers from then on.
            if (held) door.caller.heldUntil = door.clock.now + 10'000;
            // The answers start after the later of the two times. With held output the first one
            // comes 10,010 ms after the start, when the caller can see the prompts again.
            Millis at = std::max(door.clock.now, door.caller.heldUntil);
            for (const auto& answer : *answers) door.caller.input.emplace(at += 10, answer);
            try {
              NewsViewer(door.s, making);
              return true;
            } catch (const SessionEnded&) {
              return false;
            }
          };
          // Two separate doors, each with its own clock, console and caller, so that the first run
          // leaves nothing behind for the second.
          FakeDoor whole;
          FakeDoor byLine;
          const bool wholeReturned = show(PageMaking::WholePages, whole);
          const bool byLineReturned = show(PageMaking::LineByLine, byLine);
          const std::string what = std::string(file.name) + " " + p->name + (answers == &quitting ? " quitting" : "") +
                                   (held ? " held" : "");
          // The line-by-line way must return by itself. Without this check two sessions that both
          // ran out of answers would count as equal.
          EXPECT_TRUE(byLineReturned) << what;
          EXPECT_EQ(wholeReturned, byLineReturned) << what;
          ExpectStream(whole.caller.received, byLine.caller.received, what);
          // The sysop's console is compared on its own, since it is written separately from the
          // caller's stream and could differ while the bytes agree.
          EXPECT_EQ(whole.Screen(), byLine.Screen()) << what;
          for (int r = 1; r <= Console::kRows; ++r) {
            for (int col = 1; col <= Console::kColumns; ++col) {
              // Colours are not part of the text compared above. The check is fatal because one
              // wrong colour usually covers many cells, and each would bring its own message.
              ASSERT_EQ(whole.console.CellColor(r, col), byLine.console.CellColor(r, col)) << what << " at " << r << "," << col;
            }
          }
          EXPECT_EQ(whole.console.CursorRow(), byLine.console.CursorRow()) << what;
          EXPECT_EQ(whole.console.CursorColumn(), byLine.console.CursorColumn()) << what;
          // Both runs began with the same answers, so equal numbers left over mean that both took
          // equally many.
          EXPECT_EQ(whole.caller.input.size(), byLine.caller.input.size()) << what << ": answers taken";
          EXPECT_EQ(whole.s.HotKeyMode, byLine.s.HotKeyMode) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nd
