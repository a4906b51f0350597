// DOOR32.SYS as today's hosts write it (one fixture per host, each with its own deviation), the drop
// file named on the command line, and the caller's line chosen from what the descriptors really are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "door/link/InheritedLine.h"
#include "door/session/BoardFiles.h"
#include "door/session/DropFile.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/ThrownNumber.h"
#include "support/FakePlatform.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

using test::FakeDoor;
using test::ScratchFolder;
using test::ThrownNumber;

// The session fields these tests compare, in the order the braced expectations and ReadDoor32's
// return list them. Moving a field means moving its value in both places.
struct Door32Facts {
  std::int16_t CommType;
  std::int16_t CommHandle;
  std::string DropName;
  std::int16_t TimeLeft;
  std::string SpeedLabel;
  std::string GraphicsMode;
  std::int16_t LocalMode;
  bool operator==(const Door32Facts&) const = default;
};

// GoogleTest prints a failed comparison through this operator. Without it the message would show
// raw bytes instead of the fields.
std::ostream& operator<<(std::ostream& out, const Door32Facts& f) {
  return out << "{" << f.CommType << ", " << f.CommHandle << ", \"" << f.DropName << "\", " << f.TimeLeft
             << ", \"" << f.SpeedLabel << "\", \"" << f.GraphicsMode << "\", " << f.LocalMode << "}";
}

// Sets the family by hand, so neither a configuration file nor the file's name plays a part. Each
// call has its own FakeDoor, so no field can carry over from an earlier read, and a DoorFailure
// goes straight through to the caller.
Door32Facts ReadDoor32(const std::string& path) {
  FakeDoor door;
  door.s.BBSType = "DOOR32";
  door.s.DropFilePath = path;
  ReadDropFile(door.s);
  const Session& s = door.s;
  return {s.CommType, s.CommHandle, s.DropName, s.TimeLeft, s.SpeedLabel, s.GraphicsMode, s.LocalMode};
}

// Writes the name in lower case and asks for it in upper case, so each text also passes through
// the case-blind lookup. The bare name resolves because the scratch folder is the current
// directory while it lives.
Door32Facts ReadDoor32Text(const std::string& bytes) {
  ScratchFolder folder;
  folder.Write("door32.sys", bytes);
  return ReadDoor32("DOOR32.SYS");
}

std::string Fixture(const std::string& name) {
  return std::string(NEWSDAWN_SOURCE_DIR) + "/tests/fixtures/door32/" + name;
}

TEST(Door32Sys, EachHostsFileAsItWritesIt) {
  struct Host {
    const char* fixture;
    const char* deviation;
    Door32Facts expected;
  };
  const Host hosts[] = {
      // Seconds on line 9: read as minutes like every other host's, as the README tells the sysop.
      {"wwiv-normal.sys", "comm type 0 with a live socket, seconds on line 9",
       {0, 5, "Jane Doe", 2698, "Current", "COLOR", 0}},
      {"synchronet-socket.sys", "LF line ends", {2, 7, "Jane Doe", 43, "Current", "COLOR", 0}},
      {"synchronet-stdio.sys", "comm type 0 with handle -1", {0, -1, "Jane Doe", 43, "Current", "COLOR", 0}},
      {"enigma-stdio.sys", "telnet with handle -1, no real name, speed 0", {2, -1, "Jane", 88, "Local", "COLOR", 0}},
      {"mystic-stdout.sys", "handle 1, its standard output", {2, 1, "Jane Doe", 28, "Current", "COLOR", 0}},
      {"maximus-word.sys", "a word on line 10", {2, 4, "Jane Doe", 58, "Current", "COLOR", 0}},
      {"local-call.sys", "the sysop's own call", {0, -1, "Sam Sysop", 997, "Local", "MONO", 0}},
  };
  for (const Host& host : hosts) {
    EXPECT_EQ(ReadDoor32(Fixture(host.fixture)), host.expected) << host.fixture << ": " << host.deviation;
  }
}

TEST(Door32Sys, EmulationLineAndShortOrOddFiles) {
  const auto emulation = [](const std::string& line) {
    return ReadDoor32Text("2\r\n5\r\n9600\r\n\r\n\r\nAnn\r\n\r\n\r\n30\r\n" + line + "\r\n").GraphicsMode;
  };
  // Blanks around the value and the case of a word are ignored.
  for (const char* colour : {"1", "2", "3", "4", " 1 ", "ANSI", "ansi", "Avatar", " AVATAR "}) {
    EXPECT_EQ(emulation(colour), "COLOR") << '"' << colour << '"';
  }
  for (const char* plain : {"0", "ASCII", "ascii", " 0 "}) {
    EXPECT_EQ(emulation(plain), "MONO") << '"' << plain << '"';
  }
  // None of the values hosts write: the call ends rather than guess.
  for (const char* odd : {"5", "-1", "", "RIP", "1.0", "ANSI-BBS", "01"}) {
    // The figures are matched as text, not as numbers: 01 and 1.0 are refused although both equal
    // 1.
    EXPECT_EQ(ThrownNumber([&] { emulation(odd); }), 13) << '"' << odd << '"';
  }
  EXPECT_EQ(ReadDoor32Text("2\r\n6\n1\r\n\n\n  Ann Lee \r\n\r\n\r\n30\n1\r\n"),
            (Door32Facts{2, 6, "Ann Lee", 28, "Current", "COLOR", 0}))
      << "mixed line ends";
  // Shorter than the ten lines the door reads: input past end of file.
  for (const char* shortFile : {"", "x", "2\n6\n0", "2\r\n6\n1\r\n\n\n  Ann Lee \r\n\r\n\r\n30\x1a" "1\r\n"}) {
    EXPECT_EQ(ThrownNumber([&] { ReadDoor32Text(shortFile); }), 62) << testing::PrintToString(shortFile);
  }
  EXPECT_EQ(ReadDoor32Text("2\n\r6\n\r0\n\r\n\r\n\rAnn\n\r\n\r\n\r30\n\r1\n\r"),
            (Door32Facts{2, 6, "Ann", 28, "Local", "COLOR", 0}))
      << "LF CR line ends";
  // A new, empty folder becomes the current directory, so the name matches nothing and the read
  // fails with 53, file not found.
  ScratchFolder folder;
  EXPECT_EQ(ThrownNumber([] { ReadDoor32("DOOR32.SYS"); }), 53);
}

// Only the last component counts, after a slash or a backslash and in any case, and it must match
// whole. DORINFO takes exactly one letter or digit before .DEF: 1 and A pass, while nothing, 12
// and a hyphen do not.
TEST(DropFileArgument, TheNameAloneGivesTheFamily) {
  struct Name {
    const char* argument;
    const char* family;  // null: a configuration file
  };
  for (const Name& n : {Name{"/BBS/NODE1/DOOR32.SYS", "DOOR32"}, Name{"door32.sys", "DOOR32"},
                        Name{"C:\\BBS\\DOOR.SYS", "GAP"}, Name{"/X/SFDOORS.DAT", "SPITFIRE"},
                        Name{"/X/CALLINFO.BBS", "WILDCAT"}, Name{"/X/PCBOARD.SYS", "PCB"},
                        Name{"/X/DORINFO1.DEF", "QBBS"}, Name{"/X/DORINFOA.DEF", "QBBS"},
                        Name{"/X/NEWSDAWN.CFG", nullptr}, Name{"/X/DORINFO.DEF", nullptr},
                        Name{"/X/DORINFO12.DEF", nullptr}, Name{"/X/DOOR32.SYS.BAK", nullptr},
                        Name{"/DOOR32.SYS/NEWSDAWN.CFG", nullptr}, Name{"XDOOR.SYS", nullptr},
                        Name{"/X/DORINFO-.DEF", nullptr}}) {
    const auto family = DropFileFamilyOf(n.argument);
    if (n.family == nullptr) {
      EXPECT_FALSE(family) << n.argument;
    } else {
      // value_or lets a missing family fail as a readable mismatch with "none" instead of reading
      // an empty optional.
      EXPECT_EQ(family.value_or("none"), n.family) << n.argument;
    }
  }
}

// The three calls share one session on purpose: each must replace the name left by the one before.
// The configuration file is found in the current directory, not in the drop file's /BBS/NODE3.
TEST(DropFileArgument, TheBbsNameComesFromTheFoldersConfigurationFile) {
  ScratchFolder folder;
  FakeDoor door;
  TakeDropFileArgument(door.s, "/BBS/NODE3/DOOR32.SYS", "DOOR32");
  EXPECT_EQ(door.s.BBSName, "the BBS");
  EXPECT_EQ(door.s.DropFilePath, "/BBS/NODE3/DOOR32.SYS");
  EXPECT_EQ(door.s.BBSType, "DOOR32");

  folder.Write("NewsDawn.Cfg", "  Night Owl BBS \r\nC:\\OLD\\DOOR.SYS\r\n");
  TakeDropFileArgument(door.s, "/BBS/NODE3/DOOR32.SYS", "DOOR32");
  // The name keeps its blanks; it is not trimmed as a caller's name is.
  EXPECT_EQ(door.s.BBSName, "  Night Owl BBS ");
  EXPECT_EQ(door.s.DropFilePath, "/BBS/NODE3/DOOR32.SYS") << "the argument, not the file's line 2";

  folder.Write("NewsDawn.Cfg", "");
  TakeDropFileArgument(door.s, "/BBS/NODE3/DOOR32.SYS", "DOOR32");
  EXPECT_EQ(door.s.BBSName, "the BBS") << "an empty configuration file";
}

// Runs work with standard input and output replaced by in and out, giving the real ones back after.
template <typename Work>
void WithStandardStreams(int in, int out, Work&& work) {
  // The duplicates keep the real streams open, since dup2 closes whatever its target number held.
  // The work must catch its own exceptions, as Chosen does, because the streams are put back only
  // after it returns.
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  work();
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
}

// The kind of line chosen, or the failure number when there is none.
std::string Chosen(int handle, int in, int out) {
  // The failure is caught inside the work, so the real streams are restored before a test compares
  // anything. The line itself is also gone by then, as its scope is the try block.
  std::string kind;
  WithStandardStreams(in, out, [&] {
    try {
      const InheritedLine line = OpenInheritedLine(handle);
      kind = line.kind == LineKind::Socket ? "socket" : line.kind == LineKind::Terminal ? "terminal" : "pipes";
    } catch (const DoorFailure& failure) {
      kind = std::to_string(failure.number);
    }
  });
  return kind;
}

TEST(InheritedLine, ChosenFromWhatTheDescriptorsAre) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int dgram[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
  int pipeIn[2], pipeOut[2];
  ASSERT_EQ(pipe(pipeIn), 0);
  ASSERT_EQ(pipe(pipeOut), 0);
  test::PtyPair pty;
  const UniqueFd slave = pty.OpenSlave();
  const int devNull = open("/dev/null", O_RDWR);
  ScratchFolder folder;
  folder.Write("plain", "x");
  const int file = open("plain", O_RDWR);

  // The handle first: a socket (its own descriptor from then on) or a terminal, whatever stdio is.
  EXPECT_EQ(Chosen(dup(pair[0]), devNull, devNull), "socket");
  // The same terminal descriptor serves as standard input and output in the next case, so it has
  // to stay open after this line is destroyed.
  EXPECT_EQ(Chosen(slave.Get(), devNull, devNull), "terminal");
  // A handle that is no line: standard input and output decide.
  EXPECT_EQ(Chosen(-1, slave.Get(), slave.Get()), "terminal");
  EXPECT_EQ(Chosen(-1, pair[1], pair[1]), "socket");
  EXPECT_EQ(Chosen(-1, pipeIn[0], pipeOut[1]), "pipes");
  // The handle is a socket, but only a stream socket can be a line, so the choice falls through to
  // the two pipes.
  EXPECT_EQ(Chosen(dgram[0], pipeIn[0], pipeOut[1]), "pipes") << "a datagram socket is no line";
  // Within the call, descriptor 1 is the pipe's write end. It is no line by itself, but together
  // with standard input it makes a pair of pipes.
  EXPECT_EQ(Chosen(1, pipeIn[0], pipeOut[1]), "pipes") << "handle 1, standard output, a pipe";
  EXPECT_EQ(Chosen(987, pipeIn[0], pipeOut[1]), "pipes") << "a closed handle";
  // Nobody behind any of them: the trap's 57, never a session talking to nobody.
  EXPECT_EQ(Chosen(-1, devNull, devNull), "57");
  EXPECT_EQ(Chosen(file, file, file), "57");
  EXPECT_EQ(Chosen(-1, pipeIn[0], devNull), "57") << "input from a pipe, output nowhere";
  EXPECT_EQ(Chosen(dgram[0], dgram[1], dgram[1]), "57");

  // The pty and its slave are left out because their own objects close them. The copy of pair[0]
  // is missing too, as the line it was given to owns it.
  for (int fd : {pair[0], pair[1], dgram[0], dgram[1], pipeIn[0], pipeIn[1], pipeOut[0], pipeOut[1], devNull, file}) {
    close(fd);
  }
}

}  // namespace
}  // namespace nd
