// The caller's device failing in the middle of a session: the trap takes it, and when the device fails
// again while the trap speaks, the report goes on at the console and still reaches the error log.
#include <gtest/gtest.h>

#include <string>

#include "door/base/Failure.h"
#include "door/screens/RunSession.h"
#include "door/session/Startup.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

TEST(DeviceFailure, ADeviceThatFailsAgainInsideTheTrapIsStillLogged) {
  test::ScratchFolder folder;
  folder.Write("newsdawn.cfg", "Night Owl BBS\r\ndoor.sys\r\n");
  folder.Write("board.txt", "GAP\r\n");
  std::string doorSys;
  for (int line = 1; line <= 20; ++line) {
    doorSys += line == 1 ? "COM1:" : line == 10 ? "ANN CALLER" : line == 19 ? "30" : line == 20 ? "GR" : "";
    doorSys += "\r\n";
  }
  folder.Write("door.sys", doorSys);

  test::FakeDoor door;
  door.caller.writeFailsAt = door.clock.now;  // the device answers every write with an I/O error
  EXPECT_NO_THROW(RunSession(door.s, (folder.Path() / "newsdawn.cfg").string()));
  EXPECT_EQ(door.caller.opened, 1);
  EXPECT_EQ(door.caller.closed, 1);
  EXPECT_EQ(door.caller.received, "");
  EXPECT_EQ(door.s.ExitReason, ExitError);
  EXPECT_EQ(door.Row(1), "Comm Port I/O Error");
  EXPECT_EQ(door.Row(3), "Error  57");
  EXPECT_EQ(folder.Read("NEWSDAWN.Err"), "NEWSDAWN READER ERROR 57 on 03-05-1994 at 14:07:09\r\n");
}

}  // namespace
}  // namespace nd
