// The system log as a syslog daemon sees it, on real sockets standing in for /dev/log: the message as
// syslog(3) would send it, a stream socket as well as a datagram one, and never a wait.
#include "door/link/SystemLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>

#include "fixtures/bbs/ScratchFolder.h"
#include "shared/UniqueFd.h"

namespace nd {
namespace {

UniqueFd Listening(const std::string& path, int type) {
  UniqueFd fd(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  if (type == SOCK_STREAM) {
    EXPECT_EQ(listen(fd.Get(), 1), 0);
  }
  return fd;
}

std::string Received(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 1000) != 1) return "<nothing>";
  std::array<char, 8192> buffer{};
  const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : "<nothing>";
}

TEST(SystemLog, TheLineAsSyslogSendsIt) {
  test::ScratchFolder folder;
  const std::string path = (folder.Path() / "log").string();
  const UniqueFd log = Listening(path, SOCK_DGRAM);
  ASSERT_TRUE(SendToSystemLog("/srv/bbs/NEWSDAWN.Err could not take this line: ERROR 2\r\n\x1b[2J", path.c_str()));
  const std::regex form(R"(<11>[A-Z][a-z]{2} [ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} newsdawn\[([0-9]+)\]: (.*))");
  std::smatch parts;
  const std::string got = Received(log.Get());
  ASSERT_TRUE(std::regex_match(got, parts, form)) << got;
  EXPECT_EQ(parts[1], std::to_string(getpid()));
  EXPECT_EQ(parts[2], "/srv/bbs/NEWSDAWN.Err could not take this line: ERROR 2???[2J");  // nothing starts a line
}

TEST(SystemLog, NoControlOfAPathReachesTheLogNeitherC0NorC1) {
  test::ScratchFolder folder;
  const std::string path = (folder.Path() / "log").string();
  const UniqueFd log = Listening(path, SOCK_DGRAM);
  // A node's path as the BBS gave it: a CSI as a byte and in UTF-8, beside letters of several bytes.
  ASSERT_TRUE(SendToSystemLog("(node /TMP/X\x9B" "2J/\xC2\x9B" "2J/Z\xC3\xBCrich/\xE2\x95\x90/\xC2\xA0)", path.c_str()));
  const std::string got = Received(log.Get());
  EXPECT_EQ(got.substr(got.find("]: ") + 3), "(node /TMP/X?2J/?2J/Z\xC3\xBCrich/\xE2\x95\x90/\xC2\xA0)") << got;
}

TEST(SystemLog, AStreamSocketGetsTheMessageEndedByNul) {
  test::ScratchFolder folder;
  const std::string path = (folder.Path() / "log").string();
  const UniqueFd log = Listening(path, SOCK_STREAM);
  ASSERT_TRUE(SendToSystemLog("hello", path.c_str()));
  const UniqueFd peer(accept4(log.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  const std::string got = Received(peer.Get());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\0');
  EXPECT_NE(got.find("newsdawn["), std::string::npos) << got;
  EXPECT_NE(got.find("]: hello"), std::string::npos) << got;
}

TEST(SystemLog, NoLogOrAFullOneLosesTheLineAtOnce) {
  test::ScratchFolder folder;
  const std::string path = (folder.Path() / "log").string();
  EXPECT_FALSE(SendToSystemLog("nobody listens", path.c_str()));
  folder.Write("plain", "");
  EXPECT_FALSE(SendToSystemLog("no socket", (folder.Path() / "plain").string().c_str()));
  EXPECT_FALSE(SendToSystemLog("too long a name", std::string(200, 'x').c_str()));

  // A daemon that reads nothing: its queue fills, and from then on every line is refused, not waited on
  // (a wait here would hang the test).
  const UniqueFd log = Listening(path, SOCK_DGRAM);
  int taken = 0;
  while (taken < 100000 && SendToSystemLog(std::string(1000, 'x'), path.c_str())) ++taken;
  EXPECT_LT(taken, 100000);
  EXPECT_FALSE(SendToSystemLog("one more", path.c_str()));
}

}  // namespace
}  // namespace nd
