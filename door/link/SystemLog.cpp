#include "door/link/SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "shared/UniqueFd.h"

namespace nd {

namespace {

// A message longer than this is cut: every syslog daemon takes a datagram of this size.
constexpr std::size_t kMostMessage = 2048;

// "<11>Jan  2 04:53:10 newsdawn[812]: " and the message, as syslog(3) formats it.
std::string Formatted(std::string_view message) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr || std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local) == 0) {
    stamp[0] = '\0';
  }
  std::string text = "<" + std::to_string(LOG_USER | LOG_ERR) + ">" + stamp + " newsdawn[" +
                     std::to_string(getpid()) + "]: ";
  const std::string_view cut = message.substr(0, kMostMessage);
  const auto at = [&cut](std::size_t i) { return static_cast<unsigned char>(cut[i]); };
  for (std::size_t i = 0; i < cut.size();) {
    const unsigned char byte = at(i);
    // A character of several bytes stays whole, but for the C1 controls in UTF-8 (U+0080 to U+009F).
    const std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
    bool whole = length > 1 && i + length <= cut.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (at(i + k) & 0xC0) == 0x80;
    if (whole) {
      if (byte == 0xC2 && at(i + 1) < 0xA0) {
        text += '?';
      } else {
        text.append(cut.substr(i, length));
      }
      i += length;
      continue;
    }
    // C0, DEL and the C1 controls as bytes of their own, which a terminal showing the log obeys.
    text += byte < 32 || byte == 127 || (byte >= 0x80 && byte < 0xA0) ? '?' : cut[i];
    ++i;
  }
  return text;
}

}  // namespace

bool SendToSystemLog(std::string_view message, const char* socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(socketPath) >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, socketPath);
  std::string text = Formatted(message);
  // Most logs listen on a datagram socket; some on a stream one, where a NUL ends each message.
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const UniqueFd fd(socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) return false;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (errno == EPROTOTYPE) continue;
      return false;
    }
    if (type == SOCK_STREAM) text.push_back('\0');
    ssize_t sent;
    do {
      sent = send(fd.Get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(text.size());
  }
  return false;
}

}  // namespace nd
