#include "door/link/TtyLine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "door/base/ErrorNumbers.h"

namespace nd {

namespace {

constexpr cc_t kXon = 17;
constexpr cc_t kXoff = 19;

// Reading DCD can cost a USB round trip; between output pieces a recent answer is good enough.
constexpr auto kCarrierReadInterval = std::chrono::milliseconds(20);

constexpr int kOurModemLines = TIOCM_DTR | TIOCM_RTS;

// Errors that mean the device or its other side has gone away: the caller is lost, not the door.
bool MeansHangUp(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE; }

// The found state with everything but speed and character format made raw, and the asked-for flow.
termios RawMode(const termios& found, int handshake) {
  termios raw = found;
  const bool xonXoff = handshake != 0 && handshake != 2;
  const bool cts = handshake != 0 && handshake != 1;

  // No translation, stripping or marking of received bytes; a break is line noise, not a character.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON |
                                        IXOFF | IXANY | IMAXBEL);
  raw.c_iflag |= IGNBRK;
  if (xonXoff) raw.c_iflag |= IXON | IXOFF;

  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);

  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                                        ECHOPRT | ECHOKE | XCASE | TOSTOP | FLUSHO | PENDIN);

  // CLOCAL: the door reads DCD itself, the kernel must not hang the line up when it drops.
  // No HUPCL: the last close must never lower DTR.
  raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
  raw.c_cflag |= CREAD | CLOCAL;
  if (cts) raw.c_cflag |= CRTSCTS;

  // One byte is enough for a read; with the descriptor non-blocking an empty line then reads as
  // EAGAIN, and a read of 0 can only mean the other side hung up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSTART] = kXon;
  raw.c_cc[VSTOP] = kXoff;
  return raw;
}

}  // namespace

bool ReadModemLines(int fd, int& lines) { return ioctl(fd, TIOCMGET, &lines) == 0; }

void ChangeModemLines(int fd, unsigned long request, int lines) { ioctl(fd, request, &lines); }

TtyLine::TtyLine(UniqueFd fd, int handshake, ModemLinesReader readModemLines, ModemLinesChanger changeModemLines)
    : fd_(std::move(fd)), readModemLines_(std::move(readModemLines)), changeModemLines_(std::move(changeModemLines)) {
  if (tcgetattr(fd_.Get(), &found_) != 0) {
    if (errno != EIO) FailOnDevice(errno, "reading the terminal modes of", fd_.Get());
    hungUp_ = true;  // a terminal whose other side is already gone answers EIO to everything
    return;
  }
  int lines = 0;
  hasModemLines_ = readModemLines_(fd_.Get(), lines);
  foundModemLines_ = lines & kOurModemLines;

  const termios raw = RawMode(found_, handshake);
  restoreOnClose_ = true;
  if (tcsetattr(fd_.Get(), TCSANOW, &raw) != 0) {
    if (!MeansHangUp(errno)) FailOnDevice(errno, "setting the terminal modes of", fd_.Get());
    hungUp_ = true;
    return;
  }
  if (hasModemLines_) changeModemLines_(fd_.Get(), TIOCMBIS, kOurModemLines);
}

TtyLine::~TtyLine() {
  if (!restoreOnClose_) return;
  // Output nobody will receive must not hold up the close (the kernel waits for it to drain). Output
  // the door gave up on has been thrown away already (DiscardOutput).
  if (CarrierLost()) tcflush(fd_.Get(), TCOFLUSH);
  tcsetattr(fd_.Get(), TCSANOW, &found_);
  // A caller's last XOFF would leave output stopped for the host, whose next write then gets EAGAIN or
  // blocks. TCOON alone restarts only output stopped by TCOOFF: stopped that way first, output stopped
  // by a received XOFF starts again too.
  tcflow(fd_.Get(), TCOOFF);
  tcflow(fd_.Get(), TCOON);
  if (hasModemLines_) {
    const int lower = kOurModemLines & ~foundModemLines_;
    if (lower != 0) changeModemLines_(fd_.Get(), TIOCMBIC, lower);
  }
}

std::size_t TtyLine::ReadSome(std::span<std::uint8_t> buffer) {
  if (hungUp_ || buffer.empty()) return 0;
  for (;;) {
    const ssize_t got = read(fd_.Get(), buffer.data(), buffer.size());
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) {
      hungUp_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    if (MeansHangUp(errno)) {
      hungUp_ = true;
      return 0;
    }
    FailOnDevice(errno, "reading from", fd_.Get());
  }
}

void TtyLine::DiscardInput() {
  if (!hungUp_) tcflush(fd_.Get(), TCIFLUSH);
}

bool TtyLine::CarrierLost() {
  if (hungUp_) return true;
  // The door asks between every two pieces of output; one poll() per piece would cost more than the
  // output itself. A hang-up is still seen within the interval, and at once by any read or write.
  const auto now = std::chrono::steady_clock::now();
  if (now >= nextHangUpPoll_) {
    nextHangUpPoll_ = now + kCarrierReadInterval;
    pollfd state{fd_.Get(), 0, 0};
    if (poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0) {
      hungUp_ = true;
      return true;
    }
  }
  return hasModemLines_ && CarrierDetectLow();
}

void TtyLine::PollResult(short inputEvents, short /*outputEvents*/) {
  if ((inputEvents & (POLLHUP | POLLERR)) != 0) hungUp_ = true;
}

bool TtyLine::CarrierDetectLow() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextCarrierRead_) return carrierLow_;
  int lines = 0;
  if (!readModemLines_(fd_.Get(), lines)) {
    if (MeansHangUp(errno)) hungUp_ = true;
    return hungUp_;
  }
  carrierLow_ = (lines & TIOCM_CAR) == 0;
  nextCarrierRead_ = now + kCarrierReadInterval;
  return carrierLow_;
}

std::size_t TtyLine::WriteSome(std::string_view bytes) {
  // Without carrier a modem is back in command mode: whatever reached it would be taken as commands.
  if (CarrierLost()) return bytes.size();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd_.Get(), bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && MeansHangUp(errno)) {
      hungUp_ = true;
      return bytes.size();
    }
    if (put < 0 && errno != EAGAIN) FailOnDevice(errno, "writing to", fd_.Get());
    break;  // held: XOFF, CTS down or a full driver buffer
  }
  return done;
}

void TtyLine::DiscardOutput() {
  if (!hungUp_) tcflush(fd_.Get(), TCOFLUSH);
}

}  // namespace nd
