// The story viewer on a scripted caller's line: the list, a story's pages forward and back, the keys
// that are no answer, a category without stories, and the marks of what was opened.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "door/base/Failure.h"
#include "door/screens/StoryFile.h"
#include "door/screens/StoryViewer.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Exits.h"
#include "door/session/Startup.h"
#include "door/session/StatusLine.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;
using test::ScratchFolder;

// Erases the screen and moves the cursor home. Show splits the received bytes at this sequence, so
// it has to match what the door sends byte for byte.
const std::string kClear = "\x1b[2J\x1b[H";

// Three stories; the second runs over two pages of three lines and a bit.
const std::string kNews =
    "FIRST HEADLINE\r\nfirst text\r\n\r\n"
    "SECOND HEADLINE\r\ntwo a\r\ntwo b\r\ntwo c\r\ntwo d\r\ntwo e\r\ntwo f\r\n \r\n\r\n"
    "THIRD HEADLINE\r\nthird text\r\n";

// A remote colour caller in the story viewer, three lines a page, with the caller's bursts one
// second apart.
struct StoryDoor {
  // The bursts are keyed by time, the first due 1000 ms after the clock's present time, the second
  // after 2000 ms and so on. A burst such as "2\r" arrives in one piece, while "2" and "\r" as two
  // entries come a second apart.
  explicit StoryDoor(const std::vector<std::string>& keys, const std::string& mode = "COLOR") {
    SetConstants(door.s);
    door.s.UserName = "Ada Lovelace";
    door.s.Settings.viewer = Viewer::Stories;
    door.s.PageLines = 3;
    door.s.TimeLeft = 60;
    door.ConnectCaller(mode);
    Millis at = door.clock.now;
    for (const auto& burst : keys) door.caller.input.emplace(at += 1000, burst);
  }
  // Shows NewsFile; the screens the caller saw, one per clear, colour sequences left out.
  std::vector<std::string> Show(StoryViewer& viewer) {
    door.s.NewsFile = "cat.nws";
    viewer.Show();
    std::vector<std::string> screens;
    std::string text;
    const std::string& got = door.caller.received;
    for (std::size_t at = 0; at < got.size();) {
      // This test has to come before the one for a lone escape. The clear begins with an escape
      // too, but has no closing m, so the branch below would skip ahead to the m of some later
      // text.
      if (got.compare(at, kClear.size(), kClear) == 0) {
        // A clear at the very start opens the first screen and has nothing before it to store; any
        // later one closes the screen gathered so far.
        if (at != 0) screens.push_back(text);
        text.clear();
        at += kClear.size();
      } else if (got[at] == '\x1b') {
        // A colour sequence ends with its m, and reading goes on behind it.
        at = got.find('m', at) + 1;
      } else {
        text += got[at++];
      }
    }
    // No clear follows the last screen, so it is stored here, along with the echo of the key that
    // left the viewer.
    screens.push_back(text);
    door.caller.received.clear();
    return screens;
  }
  FakeDoor door;
};

// The lines passed in bring their own line ends; the CR LF added here is the empty line between
// the text and the prompt.
std::string Page(const std::string& lines, std::string_view prompt = StoryViewer::kPagePrompt) {
  return lines + "\r\n" + std::string(prompt);
}

// The star marks a story not yet opened, so this is the list as a caller without a record sees it.
const std::string kList =
    Page("  1 * FIRST HEADLINE\r\n  2 * SECOND HEADLINE\r\n  3 * THIRD HEADLINE\r\n", StoryViewer::kListPrompt);
const std::string kFirst = Page("FIRST HEADLINE\r\nfirst text\r\n");
// The second story has seven lines, headline included, and so falls into pages of three, three and
// one. The line with a single blank after "two f" ends the story and is not shown.
const std::string kSecond1 = Page("SECOND HEADLINE\r\ntwo a\r\ntwo b\r\n");
const std::string kSecond2 = Page("two c\r\ntwo d\r\ntwo e\r\n");
const std::string kSecond3 = Page("two f\r\n");
const std::string kThird = Page("THIRD HEADLINE\r\nthird text\r\n");

// Each expected screen ends with the echo of the key that left it: a letter or a blank as typed,
// Enter as CR LF. A key that is ignored leaves no trace and draws no new screen.
TEST(StoryViewer, KeysOfTheListAndThePages) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::string> screens;
  };
  // In these three lists the star of one opened story has become a blank. Seeing the first page is
  // enough: the last case leaves story 2 after page one and gets listSeen2.
  const std::string listSeen1 =
      Page("  1   FIRST HEADLINE\r\n  2 * SECOND HEADLINE\r\n  3 * THIRD HEADLINE\r\n", StoryViewer::kListPrompt);
  const std::string listSeen2 =
      Page("  1 * FIRST HEADLINE\r\n  2   SECOND HEADLINE\r\n  3 * THIRD HEADLINE\r\n", StoryViewer::kListPrompt);
  const std::string listSeen3 =
      Page("  1 * FIRST HEADLINE\r\n  2 * SECOND HEADLINE\r\n  3   THIRD HEADLINE\r\n", StoryViewer::kListPrompt);
  // Two cases are easily misread. N on the first page of story 2 skips its other two pages, while
  // P from story 3 goes to page three of story 2, not to its first. And in "2\r\n" the line feed
  // must be swallowed with the Enter, or it would count as a second Enter and turn the page.
  const std::vector<Case> cases = {
      {"Q at the list", {"q"}, {kList + "q"}},
      {"Enter opens the first story not seen, L lists",
       {"\r", "l", "Q"},
       {kList + "\r\n", kFirst + "l", listSeen1 + "Q"}},
      {"a number and Enter; Enter and Space page on, into the next story",
       {"2\r", "\r", " ", "\r", "q"},
       {kList + "2\r\n", kSecond1 + "\r\n", kSecond2 + " ", kSecond3 + "\r\n", kThird + "q"}},
      {"N the next story, P back to the last page of the one before",
       {"2", "\r", "n", "p", "p", "P", "p", "q"},
       {kList + "2\r\n", kSecond1 + "n", kThird + "p", kSecond3 + "p", kSecond2 + "P", kSecond1 + "p", kFirst + "q"}},
      {"P on the first story's first page has nothing before it: its echo is rubbed out",
       {"1\r", "p", "q"},
       {kList + "1\r\n", kFirst + "p\b \bq"}},
      {"keys that are no answer are ignored, unechoed",
       {"1\r", "x", "7", "\x1b[A", "q"},
       {kList + "1\r\n", kFirst + "q"}},
      {"numbers outside the list and words draw the list again",
       {"0\r", "4\r", "12x\r", "+1\r", "q"},
       {kList + "0\r\n", kList + "4\r\n", kList + "12x\r\n", kList + "+1\r\n", kList + "q"}},
      {"after the last story, its list",
       {"3\r", "\r", "N", "Q"},
       {kList + "3\r\n", kThird + "\r\n", listSeen3 + "N", listSeen3 + "Q"}},
      {"a line end behind a key goes with it",
       {"n\r\n", "2\r\n", "l\r\n", "q"},
       {kList + "n", kList + "2\r\n", kSecond1 + "l", listSeen2 + "q"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new folder, so stories opened in one case can't lose their stars in the
    // next.
    ScratchFolder folder;
    folder.Write("cat.nws", kNews);
    StoryDoor story(c.keys);
    // With remember off the marks still change within the call, as the listSeen screens show.
    story.door.s.Settings.remember = false;
    StoryViewer viewer(story.door.s);
    EXPECT_EQ(story.Show(viewer), c.screens) << c.what;
  }
}

TEST(StoryViewer, ACategoryWithoutStoriesSaysSoAndOnlyAMissingFileIsLogged) {
  // A null text stands for a file that is not written at all, which is different from the empty
  // one. The third file holds only breaks and the DOS end-of-file byte 0x1A.
  for (const auto& [what, news, logged] : std::vector<std::tuple<const char*, const char*, bool>>{
           {"missing", nullptr, true}, {"empty", "", false}, {"blank lines only", "\r\n  \r\n\x1a", false}}) {
    ScratchFolder folder;
    if (news != nullptr) folder.Write("cat.nws", news);
    StoryDoor story({"\r"});
    StoryViewer viewer(story.door.s);
    // There is one screen only: Enter at this prompt leaves the viewer, since there is no story to
    // open.
    EXPECT_EQ(story.Show(viewer), std::vector<std::string>{std::string(StoryViewer::kNoStories) + "\r\n\r\n" +
                                                           std::string(StoryViewer::kListPrompt) + "\r\n"})
        << what;
    EXPECT_EQ(folder.Exists(std::string(kErrorLogName)), logged) << what;
    if (logged) {
      EXPECT_NE(
          folder.Read(std::string(kErrorLogName)).find("ERROR 53 on 03-05-1994 at 14:07:09: cat.nws: No such file"),
          std::string::npos);
    }
  }
}

TEST(StoryViewer, MonochromeGetsTheSameTextWithoutASequence) {
  ScratchFolder folder;
  folder.Write("cat.nws", kNews);
  StoryDoor story({"1\r", "q"}, "MONO");
  story.door.s.Settings.remember = false;
  StoryViewer viewer(story.door.s);
  story.door.s.NewsFile = "cat.nws";
  // The viewer is called directly because the helper Show leaves colour sequences out, and a stray
  // one would go unnoticed. Comparing the raw bytes also shows that no clear is sent between the
  // list and the page.
  viewer.Show();
  EXPECT_EQ(story.door.caller.received, kList + "1\r\n" + kFirst + "q");
}

TEST(StoryViewer, TheSysopAloneReadsOnTheConsoleAndIsRememberedAsSysop) {
  ScratchFolder folder;
  folder.Write("cat.nws", kNews);
  FakeDoor door;
  SetConstants(door.s);
  // No caller is connected in this test; the keys come from the keyboard, and the screen is read
  // from the console's rows.
  door.s.LocalMode = 1;
  door.s.UserName = "SYSOP";
  door.s.GraphicsMode = "COLOR";
  door.s.PageLines = 3;
  door.s.NewsFile = "cat.nws";
  test::TypeAt(door, door.start + 1'000, "1\r");
  door.keyboard.Press(door.start + 2'000, "n");
  door.keyboard.Press(door.start + 3'000, "Q");
  StoryViewer viewer(door.s);
  viewer.Show();
  // N went from the only page of story 1 to the first page of story 2: three lines in rows 1 to 3,
  // an empty row 4, and the prompt with the echoed Q in row 5.
  EXPECT_EQ(door.Row(1), "SECOND HEADLINE");
  EXPECT_EQ(door.Row(3), "two b");
  EXPECT_EQ(door.Row(4), "");
  EXPECT_EQ(door.Row(5), std::string(StoryViewer::kPagePrompt) + "Q");
  EXPECT_EQ(door.caller.received, "");
  EXPECT_TRUE(folder.Exists(std::string(kCallersFolder) + "/" + SeenStories::FileNameFor("SYSOP")));
}

TEST(StoryViewer, APageTallerThanTheConsoleScrollsInItsWindow) {
  ScratchFolder folder;
  std::string news = "TALL\r\n";
  for (int n = 2; n <= 40; ++n) news += "line " + std::to_string(n) + "\r\n";
  folder.Write("cat.nws", news);
  StoryDoor story({"1\r", "q"});
  story.door.s.PageLines = 30;
  DrawStatusLine(story.door.s);
  const std::string status[] = {story.door.Row(24), story.door.Row(25)};
  // Were the status line empty, the comparison at the end would hold without proving that
  // scrolling left it alone.
  ASSERT_NE(status[0], "");
  StoryViewer viewer(story.door.s);
  story.Show(viewer);
  EXPECT_EQ(story.door.Row(1), "line 10");
  EXPECT_EQ(story.door.Row(21), "line 30");  // the page's first nine lines scrolled off the window
  EXPECT_EQ(story.door.Row(22), "");
  EXPECT_EQ(story.door.Row(23), std::string(StoryViewer::kPagePrompt) + "q");
  EXPECT_EQ(story.door.Row(24), status[0]);
  EXPECT_EQ(story.door.Row(25), status[1]);
}

TEST(StoryViewer, ThreeMinutesWithoutAKeyEndTheSessionAtEitherPrompt) {
  // Without any key the caller idles at the list prompt; with "1\r" at the page prompt. The key
  // count printed with a failure, 0 or 1, tells which.
  for (const std::vector<std::string>& keys : {std::vector<std::string>{}, std::vector<std::string>{"1\r"}}) {
    ScratchFolder folder;
    folder.Write("cat.nws", kNews);
    StoryDoor story(keys);
    story.door.events.ArmMinute();
    StoryViewer viewer(story.door.s);
    story.door.s.NewsFile = "cat.nws";
    // Show is left by the exception, so the reason for the exit and the message to the caller are
    // checked afterwards on the door's own state.
    EXPECT_THROW(viewer.Show(), SessionEnded) << keys.size();
    EXPECT_EQ(story.door.s.ExitReason, ExitIdle) << keys.size();
    EXPECT_NE(story.door.caller.received.find("No input in 3 minutes!"), std::string::npos) << keys.size();
  }
}

TEST(StoryViewer, TheSecondCallMarksWhatTheFirstOpenedInTheListAndOnTheMenu) {
  ScratchFolder folder;
  folder.Write("cat.nws", kNews);
  folder.Write("headline.nws", "ONLY\r\none\r\n");
  {
    StoryDoor first({"2\r", "q"});
    StoryViewer viewer(first.door.s);
    // The star takes the place of the blank before the number, so the menu line keeps its width
    // and its columns.
    EXPECT_EQ(viewer.MarkNew("  1 - Headline News!"), " *1 - Headline News!");
    first.Show(viewer);
    first.door.s.NewsFile = "headline.nws";
  }
  // The feed tool wrote the file anew meanwhile: the second story's body changed below its first line.
  folder.Write("cat.nws", "FIRST HEADLINE\r\nfirst text\r\n\r\nSECOND HEADLINE\r\ntwo a\r\nchanged\r\n");
  // The second story is still known because its id covers only the headline and the first line
  // below it, "SECOND HEADLINE" and "two a", and both are unchanged.
  StoryDoor second({"q", "\r", "1\r", "q"});
  StoryViewer viewer(second.door.s);
  const std::vector<std::string> list = second.Show(viewer);
  EXPECT_EQ(list, std::vector<std::string>{
                      Page("  1 * FIRST HEADLINE\r\n  2   SECOND HEADLINE\r\n", StoryViewer::kListPrompt) + "q"});
  // A category with nothing new has no mark; the one with the first story unseen has.
  second.door.s.NewsFile = "cat.nws";
  // One menu line can hold two entries, each judged by its own file. Once legal.nws exists, only
  // the 10 gets a star. The unseen story in cat.nws, which is still NewsFile, gives neither entry
  // a mark.
  EXPECT_EQ(viewer.MarkNew(" 10 - Business Law          19 - Weather "), " 10 - Business Law          19 - Weather ");
  folder.Write("legal.nws", "NEW\r\n");
  EXPECT_EQ(viewer.MarkNew(" 10 - Business Law          19 - Weather "), "*10 - Business Law          19 - Weather ");
  EXPECT_EQ(viewer.MarkNew("  2 - Advertising           11 - News "), "  2 - Advertising           11 - News ");
}

TEST(StoryFile, StoriesAreWhatBlankLinesSeparate) {
  ScratchFolder folder;
  // The literal is split after \x1a because the F of FOUR would otherwise be read as another hex
  // digit. The byte ends the text, so FOUR is no story, and the line that starts with a tab is no
  // break because text follows.
  folder.Write("a.nws",
               "\r\n  \r\nONE\r\n\tnot a break\r\n\r\n\r\nTWO\r\n\r\nTHREE\r\nx\x1a"
               "FOUR\r\n");
  StoryFile file("a.nws");
  ASSERT_EQ(file.Stories().size(), 3u);
  EXPECT_EQ(file.Headline(0), "ONE");
  EXPECT_EQ(file.Headline(1), "TWO");
  EXPECT_EQ(file.Headline(2), "THREE");
  EXPECT_EQ(file.Stories()[0].offset, 6);
  EXPECT_EQ(file.Stories()[1].offset, 29);
  // HashOf takes an earlier hash as its starting value, so the id is built up from the headline, a
  // line feed and the first text line.
  EXPECT_EQ(file.Stories()[2].id, HashOf("x", HashOf("THREE\n")));
  TextReader reader = file.ReadFrom(file.Stories()[1].offset);
  EXPECT_EQ(reader.ReadLine(), "TWO");
}

// The expected offsets and ids are worked out here by a plain line-by-line reader, so the test
// checks that StoryFile agrees with it on the same file.
TEST(StoryFile, TheFastPathFindsWhatLineByLineReadingFinds) {
  // Stories of every shape, across many buffers: breaks of blanks, tabs, lone LFs and NULs inside
  // lines, a line longer than a buffer, LF CR.
  std::string news;
  for (int n = 0; n < 3000; ++n) {
    news += "HEADLINE " + std::to_string(n) + "\r\n";
    if (n % 7 == 0) news += "text with a lone\nLF\r\n";
    if (n % 11 == 0) news += std::string("a NUL\0here\r\n", 13);
    if (n % 13 == 0) news += "\tindented by a tab\r\n";
    if (n % 17 == 0) news += "   indented by blanks\r\n";
    // No other condition adds a line to story 1500, so this long line is its first text line and
    // goes into its id. The hash must therefore come out right across buffer borders.
    if (n == 1500) news += std::string(100'000, 'x') + "\r\n";
    for (int k = 0; k < n % 5; ++k) news += "plain line " + std::to_string(k) + "\r\n";
    // Breaks come in three forms, by turns: a line of four blanks, two empty lines, and a single
    // empty line. Two breaks in a row must not count as an empty story.
    news += n % 3 == 0 ? "    \r\n" : n % 3 == 1 ? "\r\n\r\n" : "\r\n";
  }
  ScratchFolder folder;
  folder.Write("a.nws", news);
  StoryFile file("a.nws");
  TextReader reader = OpenTextFile("a.nws");
  std::vector<std::int64_t> offsets;
  std::vector<std::uint64_t> ids;
  std::string line;
  bool inStory = false;
  bool wantText = false;
  while (!reader.AtEnd()) {
    // The offset is taken before the line is read, as afterwards it would be that of the next
    // line.
    const std::int64_t at = reader.Offset();
    reader.ReadLine(line);
    if (IsStoryBreak(line)) {
      inStory = false;
    } else if (!inStory) {
      // A story with only a headline, such as number 5, leaves wantText set at its break. That
      // does no harm, because the next line with text is taken as a headline first and sets both
      // flags anew.
      inStory = wantText = true;
      offsets.push_back(at);
      // The id starts as the hash of the headline and a line feed, and stays so if no text
      // follows. Otherwise the first text line is hashed onto it below, and later lines don't
      // count.
      ids.push_back(HashOf("\n", HashOf(line)));
    } else if (wantText) {
      wantText = false;
      ids.back() = HashOf(line, ids.back());
    }
  }
  // Both counts have to be right before the loop, which uses the same index for the two lists.
  ASSERT_EQ(file.Stories().size(), 3000u);
  ASSERT_EQ(offsets.size(), 3000u);
  for (std::size_t n = 0; n < 3000; ++n) {
    EXPECT_EQ(file.Stories()[n].offset, offsets[n]) << n;
    EXPECT_EQ(file.Stories()[n].id, ids[n]) << n;
    EXPECT_EQ(file.Headline(n), "HEADLINE " + std::to_string(n));
  }
}

}  // namespace
}  // namespace nd
