#include "setup/SetupDialog.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "setup/LineInput.h"
#include "setup/SetupFileWriter.h"
#include "setup/SetupScreen.h"
#include "shared/Cp437.h"
#include "shared/SetupFiles.h"

namespace nd::setup {

namespace {

namespace files = nd::setupfiles;

struct Row {
  PcColor color;
  std::string_view text;
};

constexpr PcColor kCyan = PcColor::Cyan;
constexpr PcColor kYellow = PcColor::Yellow;
constexpr PcColor kWhite = PcColor::White;

constexpr std::array<Row, 15> kFamilyRows{{
    {kYellow, " "},
    {kYellow, "                   NEWSDAWN SETUP PROGRAM"},
    {kWhite, "                ------------------------------"},
    {kWhite, " "},
    {kWhite, " "},
    {kWhite, "             Answer all Questions to setup the Door"},
    {kYellow, " "},
    {kYellow, " "},
    {kYellow, "                Choose BBS software type your running."},
    {kYellow, " "},
    {kYellow, "               1. Wildcat prior to V3.0 (or callinfo.bbs compatible)"},
    {kYellow, "               2. Spitfire (or SFDoors.dat compatible)"},
    {kYellow, "               3. GAP or WILDCAT 3.0+(or Door.sys compatible)"},
    {kYellow, "               4. PCBoard (or PCBoard.sys compatible)"},
    {kYellow, "               5. QuickBBS (or Dorinfox.def compatible)"},
}};
constexpr Row kFamilyPrompt{kWhite, "                 ==>"};

constexpr std::array<Row, 4> kConfigurationRows{{
    {kWhite, " "},
    {kYellow, "                   Configuration File Setup"},
    {kWhite, "                   ------------------------"},
    {kWhite, " "},
}};
constexpr Row kNamePrompt{kCyan, "Enter name of BBS : "};

constexpr std::array<Row, 7> kPathRows{{
    {kWhite, "Board Information File Path and Name "},
    {kWhite, "This is the path to the following depending on BBS Software"},
    {kWhite, "Wildcat prior to V3.0 --> Callinfo.bbs     Spitfire --> SFDoors.dat"},
    {kWhite, "GAP or Wildcat 3.0+ ----> Door.sys         PCBoard ---> PCBoard.sys"},
    {kWhite, "QuickBBS -> DorinfoX.def (the X is 1 or 2 for whichever node)"},
    {kWhite, " "},
    {kCyan, "A proper example would be: C:\\Wildcat\\Callinfo.bbs"},
}};
// The path is typed in cyan although the prompt is white.
constexpr Row kPathPrompt{kWhite, "File Path and Name =>"};
constexpr PcColor kPathAnswerColor = kCyan;

constexpr Row kClosingMessage{kCyan, "Your NewsDawn.Cfg File Was Created!"};

// An empty board type means the Wildcat family before 3.0, which the door assumes when there is
// no board-type file, so none is written and an existing one is left alone.
struct FamilyChoice {
  std::string_view answer;
  std::string_view boardType;
};

constexpr std::array<FamilyChoice, 5> kFamilies{{
    {"1", ""},
    {"2", files::kSpitfire},
    {"3", files::kGap},
    {"4", files::kPcBoard},
    {"5", files::kQuickBbs},
}};

void ShowRows(SetupScreen& screen, std::span<const Row> rows) {
  for (const Row& row : rows) {
    screen.SetColor(row.color);
    screen.WriteLine(row.text);
  }
}

void ShowPrompt(SetupScreen& screen, const Row& prompt) {
  screen.SetColor(prompt.color);
  screen.Write(prompt.text);
}

// The family answer is compared exactly: blanks around a digit make it unrecognised.
std::optional<FamilyChoice> FamilyFor(std::string_view answer) {
  for (const FamilyChoice& family : kFamilies) {
    if (family.answer == answer) return family;
  }
  return std::nullopt;
}

FamilyChoice AskFamily(SetupScreen& screen, LineInput& input) {
  for (;;) {
    screen.Clear();
    ShowRows(screen, kFamilyRows);
    ShowPrompt(screen, kFamilyPrompt);
    if (const std::optional<FamilyChoice> family = FamilyFor(input.ReadLine())) return *family;
  }
}

}  // namespace

void RunSetup(SetupScreen& screen, LineInput& input) {
  const FamilyChoice family = AskFamily(screen, input);

  screen.Clear();
  ShowRows(screen, kConfigurationRows);
  ShowPrompt(screen, kNamePrompt);
  const std::string bbsName = input.ReadLine();

  ShowRows(screen, kPathRows);
  ShowPrompt(screen, kPathPrompt);
  screen.SetColor(kPathAnswerColor);
  const std::string dropFilePath = input.ReadLine();

  // Nothing is written before every answer is in: a dialogue cut short (input ending, a signal) leaves
  // the folder as it was, never a board type without the configuration that goes with it.
  if (!family.boardType.empty()) {
    ReplaceSetupFile(".", files::kBoardFileName, files::BoardFileText(family.boardType));
  }
  // The door shows the name to callers in code page 437; what a UTF-8 terminal typed is stored so.
  ReplaceSetupFile(".", files::kConfigFileName,
                   files::ConfigFileText(Cp437FromUtf8(bbsName), Cp437FromUtf8(dropFilePath)));
  screen.SetColor(kClosingMessage.color);
  screen.WriteLine(kClosingMessage.text);
}

}  // namespace nd::setup
