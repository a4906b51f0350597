/*
 * Shows the title page in one of two forms, waits for Enter, and ends the line before the menu
 * takes over. In colour the page is built row by row from coloured pieces, whose widths must add
 * up for the two panels to line up; otherwise a fixed list of plain lines is sent. Both forms draw
 * on the same credits, and GraphicsMode must be settled beforehand.
 */
#include "door/screens/TitleScreen.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "door/screens/Pieces.h"
#include "door/session/Input.h"
#include "door/session/Output.h"

namespace nd {

namespace {

// Keep each credit to ASCII and at most 36 characters: PanelText and Centred count bytes, and the
// panel has no room for more.
constexpr std::array<std::string_view, 3> kCredits = {
    "A News Reader Door for BBS Systems",
    "Nineteen Categories of Daily News",
    "Fresh Stories Every Time You Call",
};

// The product name in block letters, "NEW" high on the left and "SDAWN" low on the right.
constexpr std::array<std::string_view, 7> kLogo = {
    "  █▄   █ █▀▀▀▀▀ █    █",
    "  █ ▀▄ █ █▄▄▄   █    █",
    "  █   ▀█ █      █ ██ █",
    "  █    █ █▄▄▄▄▄ ▀█▀▀█▀       ▄█▀▀▀▀▀ █▀▀▀▀▄   ▄▀▀▀▄  █       █  █▄    █",
    "                             ▀█▄▄▄▄  █    ▀▄ █     █ █   ▄   █  █ ▀▄  █",
    "                                  ▀█ █    ▄▀ █▀▀▀▀▀█ █ ▄▀ ▀▄ █  █   ▀▄█",
    "                             ▀▀▀▀▀▀  █▄▄▄▄▀  ▀     ▀ ▀▀     ▀▀  ▀     ▀",
};

// Split in two because the whole sentence, indented by 34, would run past column 80.
constexpr std::string_view kTrademark1 = "(NEWSDAWN is a registered trademark";
constexpr std::string_view kTrademark2 = "of its holder.)";

// One blank, the credit, and blanks to 37 characters: the inside of the credits panel.
std::string PanelText(std::string_view credit) {
  std::string text = " " + std::string(credit);
  // Cuts as well as pads: a credit of 33 characters gets three blanks after it, while one over 36
  // loses its end instead of pushing the border out.
  text.resize(37, ' ');
  return text;
}

// Finishes a row whose first 31 columns the caller has already drawn, so that the left panel's
// edge falls in column 33 and the red border in column 38, under the corners of the top line.
void PanelRow(Session& s, std::string_view credit, ColorRoutine creditColor) {
  Piece(s, " │  ", ShowWhite);
  Piece(s, "  ║ ", ShowRed);
  Piece(s, PanelText(credit), creditColor);
  Piece(s, "║", ShowRed);
  SendLine(s);
}

void EmptyPanelRow(Session& s) {
  Piece(s, "   │                            │  ", ShowWhite);
  Piece(s, "  ║                                      ║", ShowRed);
  SendLine(s);
}

void ColorPage(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
  SendLine(s);
  for (auto row : kLogo) {
    Piece(s, row, ShowWhite);
    SendLine(s);
  }
  SendLine(s);
  Piece(s, std::string(34, ' ') + std::string(kTrademark1), ShowWhite);
  SendLine(s);
  Piece(s, std::string(36, ' ') + std::string(kTrademark2), ShowWhite);
  SendLine(s);
  SendLine(s);
  Piece(s, "   ┌────────────────────────────┐    ", ShowWhite);
  Piece(s, "╔══════════════════════════════════════╗", ShowRed);
  SendLine(s);

  Piece(s, "   │", ShowWhite);
  Piece(s, " ▀▀▀▀▀▀▀▀ ", ShowRed);
  Piece(s, " NEWS ", ShowWhite);
  Piece(s, "   ▀▀▀▀▀▀▀▀", ShowRed);
  PanelRow(s, kCredits[0], ShowWhite);

  Piece(s, "   │", ShowWhite);
  Piece(s, " ▀▀▀▀▀▀▀▀ ", ShowYellow);
  Piece(s, " READER ", ShowWhite);
  Piece(s, " ▀▀▀▀▀▀▀▀", ShowYellow);
  PanelRow(s, kCredits[1], ShowCyan);

  Piece(s, "   │", ShowWhite);
  Piece(s, " ▀▀▀▀▀▀▀▀ ", ShowBlue);
  Piece(s, "         ▀▀▀▀▀▀▀▀", ShowBlue);
  PanelRow(s, kCredits[2], ShowWhite);

  for (int i = 0; i < 3; ++i) EmptyPanelRow(s);
  Piece(s, "                                     ╚══════════════════════════════════════╝", ShowRed);
  SendLine(s);
}

// A credit centred under the asterisk frame, which spans columns 27 to 44.
std::string Centred(std::string_view credit) {
  // Kept as a signed int because 18 - width is negative for a long credit. With 34 characters the
  // indent is 26 - 8 = 18, so the text spans columns 19 to 52, evenly about the frame. From 72
  // characters on the sum would fall below zero, hence the max.
  const int width = static_cast<int>(credit.size());
  const int indent = std::max(0, 26 + (18 - width) / 2);
  return std::string(static_cast<std::size_t>(indent), ' ') + std::string(credit);
}

void PlainPage(Session& s) {
  const std::string frame = std::string(26, ' ') + std::string(18, '*');
  std::string name = std::string(26, ' ') + "*    NEWSDAWN!";
  // Pads to 43 so that the closing asterisk lands in column 44, under the end of the frame.
  name.resize(43, ' ');
  name += "* ";
  const std::array<std::string, 22> lines = {
      "", "", "", "", frame, name, frame, "", "", "", Centred(kCredits[0]), "", Centred(kCredits[1]), "",
      Centred(kCredits[2]), "", "", "", "", "", "", ""};
  for (const auto& line : lines) {
    s.OutText = line;
    ShowWhite(s);
    SendLine(s);
  }
}

}  // namespace

void TitleScreen(Session& s) {
  if (s.GraphicsMode == "COLOR") {
    ColorPage(s);
  } else {
    PlainPage(s);
  }
  WaitForEnter(s);
  SendLine(s);
}

}  // namespace nd
