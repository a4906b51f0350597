// The status rows: their layout, and that nothing a drop file holds can make them move.
#include <gtest/gtest.h>

#include <string>

#include "door/screens/RunSession.h"
#include "door/session/Startup.h"
#include "door/session/StatusLine.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

// Only the name varies between the cases. The other fields are fixed, so a changed row can come
// only from the name's length.
TEST(StatusLine, ANameRunningIntoTheTitleIsCutAndTheRowsStayPut) {
  struct Case {
    std::string name;
    std::string row24;
  };
  // The name has 23 columns after one leading blank: 11 letters and 12 blanks, or 23 letters.
  // These fields therefore start in column 25 even for the 5,000-letter name.
  const std::string fields = "NEWSDAWN READER Version # 1.0      {Current}        28";
  for (const Case& c : {Case{"JOHN CALLER", " JOHN CALLER" + std::string(12, ' ') + fields},
                        Case{std::string(23, 'N'), " " + std::string(23, 'N') + fields},
                        Case{std::string(5'000, 'L'), " " + std::string(23, 'L') + fields}}) {
    test::FakeDoor door;
    SetConstants(door.s);
    door.s.UserName = c.name;
    door.s.StatusSpeed = "Current";
    door.s.BBSType = "GAP";
    door.s.TimeLeft = 28;
    door.s.LocalMode = 1;
    DrawStatusLine(door.s);
    EXPECT_EQ(door.Row(24), c.row24) << c.name.size();
    EXPECT_EQ(door.Row(25), std::string(55, ' ') + "[F10]=Return to BBS") << c.name.size();
    // The row's text ends at column 74, so this checks that its colour still reaches column 80.
    EXPECT_EQ(door.console.CellColor(25, 80), 15 + 16) << c.name.size();
  }
}

}  // namespace
}  // namespace nd
