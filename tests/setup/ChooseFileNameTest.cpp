/*
 * Checks how a wanted file name is matched against a folder's names, with one loop running a table
 * of listings and expected results. An exact match wins, then the case variant lowest in byte
 * order, and with no match the wanted name itself comes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/SetupFileWriter.h"

namespace nd::setup {
namespace {

struct NameCase {
  const char* what;
  std::vector<std::string> folder;
  std::string wanted;
  std::string chosen;
};

TEST(ChooseFileName, PrefersExactNameThenFirstCaseVariantInByteOrder) {
  // In the byte-order row "BOARD.TXT" is listed last yet wins: it and "Board.txt" first differ at
  // the second byte, where 'O' (0x4F) sorts before 'o' (0x6F).
  const NameCase cases[] = {
      {"empty folder", {}, "board.txt", "board.txt"},
      {"unrelated names", {"board.txt.bak", "oard.txt", "NEWSDAWN.cfg"}, "board.txt", "board.txt"},
      {"exact name", {"board.txt"}, "board.txt", "board.txt"},
      {"one variant", {"BOARD.TXT"}, "board.txt", "BOARD.TXT"},
      {"exact beats variants", {"BOARD.TXT", "board.txt", "Board.txt"}, "board.txt", "board.txt"},
      {"first variant in byte order", {"board.TXT", "Board.txt", "BOARD.TXT"}, "board.txt", "BOARD.TXT"},
      {"config variant", {"newsdawn.cfg", "NewsDawn.Cfg"}, "NEWSDAWN.cfg", "NewsDawn.Cfg"},
      // Only A to Z have a case: other bytes must match exactly.
      {"non-letters differ", {"board_txt", "BOARD,TXT"}, "board.txt", "board.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(ChooseFileName(c.folder, c.wanted), c.chosen) << c.what;
  }
}

}  // namespace
}  // namespace nd::setup
