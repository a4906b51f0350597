#include "door/screens/StoryViewer.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "door/base/DosPath.h"
#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/Pieces.h"
#include "door/screens/StoryFile.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "shared/AsciiCase.h"

namespace nd {

namespace {

// The widest row written: one column short of the screen (80 columns unless the terminal said more),
// so that no terminal wraps a full row onto an empty one of its own.
int RowWidth(const Session& s) { return (s.ScreenColumns >= 40 ? s.ScreenColumns : 80) - 1; }

void ClearPage(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
}

void ShowRow(Session& s, std::string text, ColorRoutine show) {
  s.OutText = std::move(text);
  show(s);
  SendLine(s);
}

// A prompt after an empty line, in the page prompt's yellow. Type-ahead goes before it does: an answer
// sent the moment it arrives is the answer.
void Prompt(Session& s, std::string_view text) {
  SendLine(s);
  s.kit.FlushInput();
  s.OutText = text;
  ShowYellow(s);
}

// One key of keys (upper case; Enter gives the empty answer), the first key of a read answering.
std::string AnswerKey(Session& s, std::string_view keys) {
  s.HotKeyNewLine = "N";
  s.HotKeyMode = "ON";
  GetLineFlushed(s, keys);
  s.HotKeyNewLine = "Y";
  s.HotKeyMode = "OFF";
  return UpperCased(s.InputLine);
}

// Where the story viewer is in a file: the pages of each story found so far.
class Reading {
 public:
  Reading(Session& s, StoryFile& file, SeenStories& seen) : s_(s), file_(file), seen_(seen) {}

  // The list from the page that holds story on; the story chosen, or nothing for the menu.
  std::optional<std::size_t> List(std::size_t story);
  // The stories from story on, until the caller asks for the list (the story to list at) or the
  // menu (nothing).
  std::optional<std::size_t> Read(std::size_t story);

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  // What is known of a story's pages: where each page met so far begins, and which is the last.
  struct Pages {
    std::vector<std::int64_t> starts;
    std::size_t last = kUnknown;
  };
  Pages& PagesOf(std::size_t story);
  std::size_t PageLines() const { return static_cast<std::size_t>(s_.PageLines); }
  std::size_t Count() const { return file_.Stories().size(); }
  void ShowListPage(std::size_t page);
  std::size_t FirstUnseen() const;
  // Shows a page of a story; whether another page of it follows.
  bool ShowPage(std::size_t story, std::size_t page);
  // Lines of a page read from its start; the next page's start when the story goes on.
  std::optional<std::int64_t> PassPage(TextReader& reader, std::size_t page, bool show);
  std::size_t LastPage(std::size_t story);

  Session& s_;
  StoryFile& file_;
  SeenStories& seen_;
  std::unordered_map<std::size_t, Pages> pages_;  // of the stories opened only
};

Reading::Pages& Reading::PagesOf(std::size_t story) {
  Pages& pages = pages_[story];
  if (pages.starts.empty()) pages.starts.push_back(file_.Stories()[story].offset);
  return pages;
}

void Reading::ShowListPage(std::size_t page) {
  ClearPage(s_);
  const std::size_t first = page * PageLines();
  const std::size_t end = std::min(Count(), first + PageLines());
  for (std::size_t story = first; story < end; ++story) {
    std::string number = std::to_string(story + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    const std::size_t room = static_cast<std::size_t>(std::max(0, RowWidth(s_) - static_cast<int>(number.size()) - 3));
    s_.OutText = std::move(number);
    ShowCyan(s_);
    s_.OutText = seen_.Seen(file_.Stories()[story].id) ? "   " : " * ";
    ShowYellow(s_);
    ShowRow(s_, std::string(file_.Headline(story).substr(0, room)), ShowWhite);
  }
  Prompt(s_, StoryViewer::kListPrompt);
}

std::size_t Reading::FirstUnseen() const {
  for (std::size_t story = 0; story < Count(); ++story) {
    if (!seen_.Seen(file_.Stories()[story].id)) return story;
  }
  return 0;
}

std::optional<std::size_t> Reading::List(std::size_t story) {
  const std::size_t pages = (Count() + PageLines() - 1) / PageLines();
  std::size_t page = story / PageLines();
  for (;;) {
    ShowListPage(page);
    GetLineFlushed(s_, "NPQ");
    const std::string answer = UpperCased(s_.InputLine);
    if (answer == "Q") return std::nullopt;
    if (answer == "N") {
      if (page + 1 < pages) ++page;
    } else if (answer == "P") {
      if (page > 0) --page;
    } else if (answer.empty()) {
      return FirstUnseen();
    } else if (answer.size() <= 9 && answer.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t number = std::stoul(answer);
      if (number >= 1 && number <= Count()) return number - 1;
    }
  }
}

std::optional<std::int64_t> Reading::PassPage(TextReader& reader, std::size_t page, bool show) {
  std::string line;
  for (std::size_t n = 0; n < PageLines(); ++n) {
    if (reader.AtEnd()) return std::nullopt;
    reader.ReadLine(line);
    if (IsStoryBreak(line)) return std::nullopt;
    if (show) ShowRow(s_, std::move(line), page == 0 && n == 0 ? ShowCyan : ShowWhite);
  }
  // The story goes on when a line of text follows.
  const std::int64_t next = reader.Offset();
  if (reader.AtEnd()) return std::nullopt;
  reader.ReadLine(line);
  if (IsStoryBreak(line)) return std::nullopt;
  return next;
}

bool Reading::ShowPage(std::size_t story, std::size_t page) {
  ClearPage(s_);
  Pages& pages = PagesOf(story);
  TextReader reader = file_.ReadFrom(pages.starts[page]);
  const std::optional<std::int64_t> next = PassPage(reader, page, true);
  if (!next) {
    pages.last = page;
    return false;
  }
  if (pages.starts.size() == page + 1) pages.starts.push_back(*next);
  return true;
}

std::size_t Reading::LastPage(std::size_t story) {
  Pages& pages = PagesOf(story);
  while (pages.last == kUnknown) {
    const std::size_t page = pages.starts.size() - 1;
    TextReader reader = file_.ReadFrom(pages.starts[page]);
    if (const auto next = PassPage(reader, page, false)) {
      pages.starts.push_back(*next);
    } else {
      pages.last = page;
    }
  }
  return pages.last;
}

std::optional<std::size_t> Reading::Read(std::size_t story) {
  std::size_t page = 0;
  for (;;) {
    const bool more = ShowPage(story, page);
    Prompt(s_, StoryViewer::kPagePrompt);
    // The caller reads the page while the caller's file is written.
    s_.kit.PushOutput();
    seen_.Add(file_.Stories()[story].id);
    for (bool answered = false; !answered;) {
      const std::string key = AnswerKey(s_, " NPLQ");
      answered = true;
      if (key.empty() || key == " ") {
        if (more) {
          ++page;
        } else if (story + 1 < Count()) {
          ++story;
          page = 0;
        } else {
          return story;
        }
      } else if (key == "N") {
        if (story + 1 == Count()) return story;
        ++story;
        page = 0;
      } else if (key == "P") {
        if (page > 0) {
          --page;
        } else if (story > 0) {
          --story;
          page = LastPage(story);
        } else {
          // Nothing before the first page: the key is taken back, as if it had been ignored.
          s_.console.WriteText(s_.ConsoleRubout);
          if (s_.LocalMode != 1) s_.kit.SendString(s_.CallerRubout);
          answered = false;
        }
      } else if (key == "L") {
        return story;
      } else {
        return std::nullopt;  // Q
      }
    }
  }
}

}  // namespace

StoryViewer::StoryViewer(Session& s) : s_(s) {
  if (!s.Settings.remember) return;
  seen_ = SeenStories(kCallersFolder, s.UserName,
                      [&s](int number, const std::string& detail) { Complain(s, number, detail); });
}

void StoryViewer::Show() {
  std::optional<StoryFile> file;
  try {
    file.emplace(s_.NewsFile);
  } catch (const DoorFailure& failure) {
    Complain(s_, failure.number, failure.detail);
  }
  if (!file || file->Stories().empty()) {
    // The message stands where the list would, with the list's prompt: whatever the answer, the menu.
    ClearPage(s_);
    ShowRow(s_, std::string(kNoStories), ShowWhite);
    Prompt(s_, kListPrompt);
    GetLineFlushed(s_, "NPQ");
    return;
  }
  Reading reading(s_, *file, seen_);
  for (std::size_t story = 0;;) {
    const std::optional<std::size_t> chosen = reading.List(story);
    if (!chosen) return;
    const std::optional<std::size_t> listAt = reading.Read(*chosen);
    if (!listAt) return;
    story = *listAt;
  }
}

bool StoryViewer::HoldsUnseen(std::string_view newsFile) {
  struct stat info {};
  std::string path;
  try {
    path = ResolveDosPath(newsFile);
  } catch (const DoorFailure&) {
    return false;
  }
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const std::uint64_t identity[4] = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                     static_cast<std::uint64_t>(info.st_size),
                                     static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1'000'000'000u +
                                         static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
  auto it = known_.find(newsFile);
  if (it == known_.end()) it = known_.emplace(std::string(newsFile), Known{}).first;
  Known& known = it->second;
  if (!std::equal(std::begin(identity), std::end(identity), std::begin(known.identity))) {
    std::copy(std::begin(identity), std::end(identity), std::begin(known.identity));
    known.ids = StoryIds(newsFile);
  }
  return std::any_of(known.ids.begin(), known.ids.end(), [this](std::uint64_t id) { return !seen_.Seen(id); });
}

std::string StoryViewer::MarkNew(std::string_view row) {
  std::string marked(row);
  // A category's number stands after a blank and before " - ".
  for (std::size_t at = 1; at < marked.size(); ++at) {
    if (marked[at - 1] != ' ' || marked[at] < '0' || marked[at] > '9') continue;
    std::size_t end = at;
    while (end < marked.size() && marked[end] >= '0' && marked[end] <= '9') ++end;
    if (marked.compare(end, 3, " - ") == 0) {
      const std::string_view number = std::string_view(marked).substr(at, end - at);
      for (const Category& category : kCategories) {
        if (category.answer == number && HoldsUnseen(category.newsFile)) marked[at - 1] = '*';
      }
    }
    at = end;
  }
  return marked;
}

}  // namespace nd
