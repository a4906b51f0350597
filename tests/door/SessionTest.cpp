// Whole sessions on the sysop's console: start-up to the last message, with the clock and the keys
// scripted, in a folder holding just the news files a test needs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/NewsViewer.h"
#include "door/screens/RunSession.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Startup.h"
#include "door/session/StatusLine.h"
#include "shared/Cp437.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

namespace fs = std::filesystem;
using test::FakeDoor;

constexpr Millis kMinute = EventLoop::kMinute;
// The low four bits hold the foreground and the next bits the background, so 15 + 16 * 1 gives 31,
// the number CellColor is compared with.
constexpr int kStatusAttribute = 15 + 16 * 1;  // bright white on blue

// A fresh temporary folder with copies of some sample news files, the current directory for as long
// as the object lives; the previous directory comes back and the folder goes at the end.
class NewsFolder {
 public:
  // The old directory is taken in the initializer, before anything changes it. mkdtemp writes the
  // final name over the X's in place, so it needs the string's own writable buffer, and path_ can
  // be set only afterwards.
  explicit NewsFolder(std::initializer_list<std::string_view> sampleFiles) : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "newsdawn-session-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
    for (auto name : sampleFiles) fs::copy_file(fs::path(NEWSDAWN_SOURCE_DIR) / "news" / name, path_ / name);
    fs::current_path(path_);
  }
  // Going back comes first, so that the folder being removed is no longer the current directory.
  // The error_code overloads report failure without throwing, as a destructor must not throw while
  // a failed test unwinds.
  ~NewsFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time and switch the current directory back while
  // the other object still relies on it.
  NewsFolder(const NewsFolder&) = delete;
  NewsFolder& operator=(const NewsFolder&) = delete;

  // Binary mode keeps the CR LF pairs that the log tests compare. A file that cannot be opened
  // reads as an empty string.
  std::string Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path previous_;
  fs::path path_;
};

// The lines of a sample news file as the door reads them (CR LF line ends).
std::vector<std::string> SampleLines(std::string_view name) {
  std::ifstream in(fs::path(NEWSDAWN_SOURCE_DIR) / "news" / name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  // The condition keeps a final CR LF from adding an empty line: "a\r\nb\r\n" gives "a" and "b",
  // and an empty file gives no lines.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    // Without a further CR LF, end is npos and end - start is a huge count, which substr cuts to
    // what remains. The last line is thus kept before the break below.
    lines.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string TrimRight(std::string text) {
  // For "ab  " the last non-blank is at 1, so erasing starts at 2. In an all-blank or empty string
  // the search gives npos, and adding 1 wraps to 0, which erases everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What the sysop's screen showed each time it was drawn while the door waited, with the time.
struct Shot {
  Millis at;
  std::array<std::string, Console::kRows> rows;  // full 80 columns, code page 437

  // Rows are numbered from 1 as on the screen, while the array starts at 0. Trailing blanks go, so
  // expected texts need no padding to 80 columns.
  std::string Row(int r) const { return TrimRight(rows[static_cast<std::size_t>(r - 1)]); }
  // Each row is searched on its own, so a text that wraps onto the next row is not found.
  bool Shows(std::string_view text) const {
    for (const auto& row : rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Columns 76 to 80 of screen row 24, untrimmed, so the blanks that overwrite a longer earlier
  // number are checked too.
  std::string MinutesField() const { return rows[23].substr(75, 5); }
};

std::array<std::string, Console::kRows> RowsOf(const Console& console) {
  std::array<std::string, Console::kRows> rows;
  for (int r = 1; r <= Console::kRows; ++r) {
    for (int c = 1; c <= Console::kColumns; ++c) {
      // The glyph is stored as its raw code page 437 byte. Box characters must therefore be
      // converted with Cp before they are compared.
      rows[static_cast<std::size_t>(r - 1)].push_back(static_cast<char>(console.At(r, c).glyph));
    }
  }
  return rows;
}

class ScreenLog final : public View {
 public:
  explicit ScreenLog(Clock& clock) : clock_(clock) {}
  void Render(const Console& console) override {
    // An unchanged generation means an unchanged screen, which is not recorded again. The first
    // call is recorded whatever its number, since the console's generation could equal the initial
    // 0.
    if (!shots.empty() && console.Generation() == generation_) return;
    generation_ = console.Generation();
    shots.push_back(Shot{clock_.Now(), RowsOf(console)});
  }
  // Grows during the session, which can move the elements. Pointers into it are to be taken only
  // after the session has ended.
  std::vector<Shot> shots;

 private:
  Clock& clock_;
  std::uint64_t generation_ = 0;
};

// The fake door with a view that records every screen the sysop was shown.
struct WatchedDoor {
  // The order of these members matters: log, events and s hold on to parts of those declared above
  // them, and members are built in this order and destroyed in reverse.
  FakeDoor door;
  ScreenLog log{door.clock};
  EventLoop events{door.clock, door.waiter, &door.keyboard, &log, door.console};
  // Separate from the session inside FakeDoor. It runs on the event loop above, which has the log
  // as its view, so tests of a WatchedDoor must use w.s and not w.door.s.
  Session s{door.console, events, door.kit};

  Millis start() const { return door.start; }
  // Shots are in the order they were drawn, so the first match is the earliest. The result points
  // into log.shots, and is null when nothing matches.
  const Shot* FirstShot(const auto& matches) const {
    for (const auto& shot : log.shots) {
      if (matches(shot)) return &shot;
    }
    return nullptr;
  }
  const Shot* FirstShowing(std::string_view text) const {
    return FirstShot([&](const Shot& shot) { return shot.Shows(text); });
  }
  std::string Row(int r) const { return door.Row(r); }
  int Color(int r, int c) const { return door.console.CellColor(r, c); }
};

std::string Cp(std::string_view utf8) { return Cp437FromUtf8(utf8); }

// An 80-column row with texts placed at their columns.
std::string Placed(std::initializer_list<std::pair<int, std::string_view>> pieces) {
  std::string row(Console::kColumns, ' ');
  // Columns count from 1. As many characters are replaced as are put in, so the row stays 80 wide
  // as long as each piece fits: " 999 " at column 76 fills indexes 75 to 79.
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

void ExpectLocalStatusRows(const Shot& shot, std::string_view minutes) {
  // The whole row is compared untrimmed, so a stray character between the pieces fails as well.
  EXPECT_EQ(shot.rows[23], Placed({{2, "SYSOP"}, {25, "NEWSDAWN READER Version # 1.0"}, {60, "{Local}"},
                                   {76, minutes}}));
  EXPECT_EQ(shot.rows[24], Placed({{56, "[F10]=Return to LOCAL"}}));
}

// The non-empty console rows from the menu's prompt on.
std::vector<std::string> RowsFromPrompt(const FakeDoor& door) {
  std::vector<std::string> rows;
  bool from = false;
  // Stops at 23 to leave out the status rows, 24 and 25. The prompt's own row is the first one
  // kept.
  for (int r = 1; r <= 23; ++r) {
    const std::string row = door.Row(r);
    if (row.find("Your Choice =>") != std::string::npos) from = true;
    if (from && !row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(SessionLocal, TitleMenuNewsFileAndExitOnTheConsoleOnly) {
  NewsFolder folder({"sports.nws"});
  WatchedDoor w;
  const Millis t = w.start();
  // The whole script is laid down before the session runs: Enter leaves the title, 14 opens the
  // sports file, Q leaves its first page and X ends the session.
  test::TypeAt(w.door, t + 1'000, "\r");
  test::TypeAt(w.door, t + 2'000, "14\r");
  w.door.keyboard.Press(t + 3'000, "Q");
  test::TypeAt(w.door, t + 4'000, "X\r");

  RunSession(w.s, "LOCAL");

  const Shot* title = w.FirstShowing("Press [ENTER] to continue...");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Row(21), "Press [ENTER] to continue...");
  ExpectLocalStatusRows(*title, " 999 ");
  for (int r : {24, 25}) {
    for (int c = 1; c <= Console::kColumns; ++c) {
      // Colors are read from the console after the session because a Shot keeps only glyphs.
      ASSERT_EQ(w.Color(r, c), kStatusAttribute) << "row " << r << " column " << c;
    }
  }

  const Shot* menu = w.FirstShowing("Your Choice =>");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Row(1), Cp("         ╔════════════════════════════════════════════════════════════╗"));
  EXPECT_EQ(menu->Row(21), Cp("         ╚════════════════════════════════════════════════════════════╝▒"));
  EXPECT_EQ(menu->Row(23), "                       Your Choice =>");

  const Shot* page = w.FirstShowing("<Any Key> to Continue -- (Q)uit to Main Menu");
  ASSERT_NE(page, nullptr);
  const std::vector<std::string> sports = SampleLines("sports.nws");
  // A page holds 21 lines of the file, leaving row 22 blank and row 23 for the prompt. Screen row
  // r is therefore element r - 1.
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(page->Row(r), sports[static_cast<std::size_t>(r - 1)]) << "row " << r;
  EXPECT_EQ(page->Row(22), "");
  EXPECT_EQ(page->Row(23), "<Any Key> to Continue -- (Q)uit to Main Menu");
  ExpectLocalStatusRows(*page, " 999 ");

  // Q leads back to a freshly drawn menu, with nothing more of the file.
  const Shot* again = w.FirstShot([&](const Shot& shot) { return &shot > page && shot.Shows("Your Choice =>"); });
  // All shots lie in one vector, so a higher address means a later screen. That is how the search
  // above skips the menu shown before the page.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Row(1), menu->Row(1));
  // Element 21 is the file's 22nd line, the first that did not fit on the page.
  EXPECT_FALSE(again->Shows(sports[21]));

  EXPECT_EQ(w.Row(1), "");
  EXPECT_EQ(w.Row(2), "Returning You to DOS");
  EXPECT_EQ(w.Row(3), "");
  EXPECT_EQ(w.Row(4), "Thanks for using the Newsdawn Door...");
  EXPECT_EQ(w.Row(5), "");
  EXPECT_EQ(w.Color(2, 1), 9) << "Returning You to: light blue";
  // "Returning You to " takes 17 columns, so DOS starts at 18.
  EXPECT_EQ(w.Color(2, 18), 11) << "DOS: light cyan";
  EXPECT_EQ(w.Color(4, 1), 14) << "the farewell: yellow";
  EXPECT_EQ(w.s.ExitReason, ExitChoice);
  EXPECT_EQ(w.door.caller.opened, 0) << "a LOCAL session opens no port";
  EXPECT_EQ(w.door.caller.received, "");
}

TEST(SessionLocal, F10AtTheMenuNamesDosAndSaysNoFarewell) {
  NewsFolder folder({});
  WatchedDoor w;
  test::TypeAt(w.door, w.start() + 1'000, "\r");
  w.door.keyboard.PressF10(w.start() + 2'000);

  RunSession(w.s, "LOCAL");

  const std::vector<std::string> bottom = {
      "                       Your Choice =>",
      "",
      "Sysop has requested that you return to DOS",
      "",
      "",
      "Closing the Door and Returning to DOS",
      "Please Wait...",
      "",
      "",
  };
  // The menu's prompt was on row 23, and the eight rows written after it have scrolled it up to
  // 15. Element r - 15 is the text of row r.
  for (int r = 15; r <= 23; ++r) EXPECT_EQ(w.Row(r), bottom[static_cast<std::size_t>(r - 15)]) << "row " << r;
  EXPECT_EQ(w.Color(17, 1), 12) << "the request: light red";
  EXPECT_EQ(w.Color(17, 40), 14) << "DOS: yellow";
  EXPECT_EQ(w.Color(20, 1), 11) << "Closing the Door: light cyan";
  EXPECT_EQ(w.Color(20, 35), 15) << "DOS: white";
  EXPECT_EQ(w.Color(21, 1), 13) << "Please Wait: light magenta";
  EXPECT_EQ(w.door.Screen().find("Thanks for using"), std::string::npos);
  EXPECT_EQ(w.s.ExitReason, ExitSysop);
  // The scripted clock has not moved past the key press, so the ending waits for nothing.
  EXPECT_EQ(w.door.clock.now, w.start() + 2'000);
  EXPECT_EQ(w.door.caller.received, "");
}

TEST(SessionMinutes, ALocalSessionCountsDownFrom999ToTheTimeUpEnding) {
  NewsFolder folder({});
  WatchedDoor w;
  const Millis t = w.start();
  test::TypeAt(w.door, t + 1'000, "\r");
  // An unknown answer every two minutes redraws the menu and starts a new read, so the inactivity
  // limit never comes first.
  for (Millis at = t + 2 * kMinute + 30'000; at < t + 1'000 * kMinute; at += 2 * kMinute) {
    // The answers fall half a minute away from the minute events. The last comes at 998.5 minutes
    // and redraws the menu, which is why the final screen no longer has the one-minute warning.
    test::TypeAt(w.door, at, "0\r");
  }

  RunSession(w.s, "LOCAL");

  EXPECT_EQ(w.s.ExitReason, ExitTimeUp);
  EXPECT_EQ(w.s.TimeLeft, 0);
  EXPECT_EQ(w.door.clock.now, t + 999 * kMinute);
  EXPECT_EQ(w.door.caller.received, "");

  // Every screen from the status area's drawing on shows the minutes left when it was drawn.
  for (const Shot& shot : w.log.shots) {
    // Screens drawn before the status area exists have no minutes to compare.
    if (!shot.Shows("[F10]=Return to LOCAL")) continue;
    // Whole minutes only: 90 seconds in, the division gives 1 and the field must show 998. A
    // screen drawn exactly on a minute must already show the lower number.
    const int left = 999 - static_cast<int>((shot.at - t) / kMinute);
    ASSERT_EQ(shot.MinutesField(), MinutesField(left)) << "at " << (shot.at - t) << " ms";
  }
  EXPECT_EQ(w.Row(24).substr(75), " 0");

  const Shot* anyWarning = w.FirstShowing("minutes remaining!");
  ASSERT_NE(anyWarning, nullptr);
  // After 996 events 999 - 996 = 3 minutes are left, the first number that brings a warning.
  EXPECT_EQ(anyWarning->at, t + 996 * kMinute) << "no warning before the 996th minute event";
  for (int minutes : {3, 2, 1}) {
    const std::string warning = "** You have " + std::to_string(minutes) + " minutes remaining! **";
    const Shot* shot = w.FirstShowing(warning);
    ASSERT_NE(shot, nullptr) << warning;
    EXPECT_EQ(shot->at, t + (999 - minutes) * kMinute) << warning;
    EXPECT_EQ(shot->MinutesField(), MinutesField(minutes));
  }

  // The last read began after the 998th event; the 999th ends it at its prompt.
  EXPECT_EQ(RowsFromPrompt(w.door), (std::vector<std::string>{
                                        "                       Your Choice => Time Limit has been Exceeded!",
                                        "Thanks for using the Newsdawn Door...",
                                    }));
}

// Start-up's local values, the events and the status rows, for sessions started at the menu.
void StartLocalAtMenu(Session& s, std::int16_t timeLeft) {
  // Comes first so that the values set below have the last word. The status line is drawn last, as
  // it shows them.
  SetConstants(s);
  s.LocalMode = 1;
  s.UserName = "SYSOP";
  s.StatusSpeed = "Local";
  s.ComPort = "0";
  s.BBSType = "LOCAL";
  s.GraphicsMode = "COLOR";
  s.TimeLeft = timeLeft;
  s.BBSName = "DOS";
  s.events.ArmF10();
  // RunSession is not used here, so the minute event has to be armed by hand for the time to run
  // down.
  s.events.ArmMinute();
  DrawStatusLine(s);
}

TEST(SessionMinutes, FewMinutesLeftGiveOnlyTheLastWarnings) {
  struct Case {
    std::int16_t timeLeft;
    int events;  // minute events until the end
    std::vector<std::string> shown;
    std::string field;
  };
  const std::string prompt = "                       Your Choice =>";
  const std::string farewell = "Thanks for using the Newsdawn Door...";
  // The time-up text is written where the cursor stands: after a warning that is a fresh line, at
  // a prompt it is the prompt's own line.
  const std::vector<Case> cases = {
      {2, 2, {prompt, "** You have 1 minutes remaining! **", "Time Limit has been Exceeded!", farewell}, " 0   "},
      {1, 1, {prompt + " Time Limit has been Exceeded!", farewell}, " 0   "},
      {0, 1, {prompt + " Time Limit has been Exceeded!", farewell}, "-1   "},
  };
  // Starting with 2, the first event leaves 1 and warns, and the second leaves 0 and ends.
  // Starting with 0, one event still passes and the field reaches -1, so the limit is tested after
  // counting down, not before.
  for (const Case& c : cases) {
    FakeDoor door;
    StartLocalAtMenu(door.s, c.timeLeft);
    try {
      // Called without RunSession around it, so the exception that ends a session arrives here and
      // has to be caught before the screen can be checked.
      MainMenu(door.s);
    } catch (const SessionEnded&) {
    }
    EXPECT_EQ(RowsFromPrompt(door), c.shown) << "starting with " << c.timeLeft;
    EXPECT_EQ(door.clock.now, door.start + c.events * kMinute) << "starting with " << c.timeLeft;
    EXPECT_EQ(door.s.ExitReason, ExitTimeUp);
    // Row has already dropped trailing blanks, so the expected field is trimmed to match: " 0   "
    // becomes " 0".
    EXPECT_EQ(door.Row(24).substr(75, 5), TrimRight(c.field));
    for (int r = 1; r <= 23; ++r) {
      const auto column = door.Row(r).find("Time Limit has been Exceeded!");
      if (column != std::string::npos) {
        // find counts from 0 and CellColor from 1. The row and column are searched for because the
        // text stands on different rows, after the prompt in some cases and at the left edge in
        // another.
        EXPECT_EQ(door.console.CellColor(r, static_cast<int>(column) + 1), 12) << "time-up in light red";
      }
    }
  }
}

TEST(SessionIdle, ThreeMinuteEventsWithoutAnAnswerEndTheSession) {
  struct Case {
    const char* where;
    // Times are offsets from the door's start, and the keys are fed in as they stand. In the last
    // case the "1" has no Enter after it, so the line is never finished.
    std::vector<std::pair<Millis, std::string>> keys;
  };
  const std::vector<Case> cases = {
      {"at the title page", {}},
      {"at the menu", {{1'000, "\r"}}},
      {"at a page prompt", {{1'000, "\r"}, {2'000, "14\r"}}},
      {"at the menu while a line is being typed", {{1'000, "\r"}, {2 * kMinute + 30'000, "1"}}},
  };
  const std::vector<std::string> ending = {
      "", "", "No input in 3 minutes!", "", "Exiting the game...", "", "Thanks for using the Newsdawn Door...",
  };
  for (const Case& c : cases) {
    NewsFolder folder({"sports.nws"});
    FakeDoor door;
    for (const auto& [at, text] : c.keys) test::TypeAt(door, door.start + at, text);

    RunSession(door.s, "LOCAL");

    for (int r = 1; r <= 23; ++r) {
      // Rows 8 to 23 must be blank, which shows that the ending starts on a cleared screen
      // wherever the caller was.
      const std::string expected = r <= 7 ? ending[static_cast<std::size_t>(r - 1)] : "";
      EXPECT_EQ(door.Row(r), expected) << c.where << ", row " << r;
    }
    EXPECT_EQ(door.console.CellColor(3, 1), 14) << c.where << ": yellow";
    EXPECT_EQ(door.console.CellColor(5, 1), 15) << c.where << ": white";
    EXPECT_EQ(door.console.CellColor(7, 1), 14) << c.where << ": yellow farewell";
    EXPECT_EQ(door.s.ExitReason, ExitIdle) << c.where;
    // Exactly three minutes from the start, even where the last read began two seconds in or a key
    // came at 2.5 minutes: minute events are counted, not the time since a key.
    EXPECT_EQ(door.clock.now, door.start + 3 * kMinute) << c.where;
    // The same three events have also been taken off the time left: 999 - 3 = 996.
    EXPECT_EQ(door.Row(24).substr(75), " 996") << c.where;
  }
}

TEST(SessionErrorTrap, AMissingNewsFileIsReportedAndLoggedOncePerSession) {
  NewsFolder folder({"sports.nws"});  // no headline.nws
  const std::string detail = ": headline.nws: No such file or directory\r\n";
  // The time stamp is the fake door's initial wall clock, with the month before the day.
  const std::string firstLine = "NEWSDAWN READER ERROR 53 on 03-05-1994 at 14:07:09" + detail;
  {
    FakeDoor door;
    test::TypeAt(door, door.start + 1'000, "\r");
    test::TypeAt(door, door.start + 2'000, "1\r");

    RunSession(door.s, "LOCAL");

    EXPECT_EQ(door.Row(1), "File not found");
    EXPECT_EQ(door.Row(2), "Please notify SYSOP, Program failure in NEWSDAWN READER");
    EXPECT_EQ(door.Row(3), "Error  53");
    for (int r = 4; r <= 23; ++r) EXPECT_EQ(door.Row(r), "") << "row " << r;
    EXPECT_EQ(door.s.ExitReason, ExitError);
    EXPECT_EQ(door.caller.opened, 0);
    EXPECT_EQ(folder.Read(kErrorLogName), firstLine);
  }
  {
    FakeDoor door;
    // A different wall time tells the second session's log line from the first's. Both sessions
    // share the folder, so the log is already there.
    door.clock.wall = WallTime{1994, 12, 31, 23, 59, 58};
    test::TypeAt(door, door.start + 1'000, "\r");
    test::TypeAt(door, door.start + 2'000, "1\r");

    RunSession(door.s, "LOCAL");

    // The earlier line must still stand in front, with exactly one line added.
    EXPECT_EQ(folder.Read(kErrorLogName), firstLine + "NEWSDAWN READER ERROR 53 on 12-31-1994 at 23:59:58" + detail);
  }
}

TEST(SessionErrorTrap, ARemoteCallerGetsEachLineWithCrLfAndThePortIsClosed) {
  for (const std::string mode : {"COLOR", "MONO"}) {
    // Made anew for each mode, so the log holds only that mode's line.
    NewsFolder folder({});
    FakeDoor door;
    SetConstants(door.s);
    door.ConnectCaller(mode);
    door.s.NewsFile = "headline.nws";
    try {
      try {
        NewsViewer(door.s);
      } catch (const DoorFailure& failure) {
        // ErrorTrap may end the session by throwing. An exception thrown inside a handler passes
        // by the other handlers of the same try, so the outer try is needed to catch it.
        ErrorTrap(door.s, failure.number, failure.detail);
      }
    } catch (const SessionEnded&) {
    }
    // ESC[2J erases the screen and ESC[H moves the cursor to the top left. In MONO no escape
    // sequence may reach the caller.
    const std::string clear = mode == "COLOR" ? "\x1b[2J\x1b[H" : "";
    // All received bytes are compared, so a bare LF or anything extra sent down the line fails.
    EXPECT_EQ(door.caller.received, clear +
                                        "File not found\r\n"
                                        "Please notify SYSOP, Program failure in NEWSDAWN READER\r\n"
                                        "Error  53\r\n")
        << mode;
    EXPECT_EQ(door.caller.closed, 1) << mode;
    EXPECT_EQ(door.s.ExitReason, ExitError) << mode;
    EXPECT_EQ(folder.Read(kErrorLogName),
              "NEWSDAWN READER ERROR 53 on 03-05-1994 at 14:07:09: headline.nws: No such file or directory\r\n")
        << mode;
  }
}

}  // namespace
}  // namespace nd
