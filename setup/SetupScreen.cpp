#include "setup/SetupScreen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace nd::setup {

namespace {

constexpr int kDefaultWidth = 80;

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// UTF-8 continuation bytes share the column of the byte that began their character.
bool TakesColumn(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x80 || value > 0xBF;
}

// The bright colours are sent as 93 and 97 rather than bold 33 and 37, since many terminals show
// bold as a heavier font instead of the brighter colour the PC palette means.
std::string_view ColorSequence(PcColor color) {
  switch (color) {
    case PcColor::Cyan:
      return "\x1b[0;36;40m";
    case PcColor::Yellow:
      return "\x1b[0;93;40m";
    case PcColor::White:
      return "\x1b[0;97;40m";
  }
  return "";
}

}  // namespace

SetupScreen::SetupScreen(int fd) : fd_(fd), width_(TerminalWidth(fd)) {}

SetupScreen::~SetupScreen() { Send("\x1b[0m"); }

void SetupScreen::Clear() {
  // The background is set first because terminals erase with the current background colour.
  Send("\x1b[40m\x1b[2J\x1b[H");
  column_ = 0;
}

void SetupScreen::SetColor(PcColor color) { Send(ColorSequence(color)); }

void SetupScreen::Write(std::string_view text) {
  Send(text);
  for (char byte : text) {
    if (!TakesColumn(byte)) continue;
    if (column_ == width_) column_ = 0;
    ++column_;
  }
}

void SetupScreen::WriteLine(std::string_view text) {
  Write(text);
  EndLine();
}

void SetupScreen::EndLine() {
  Send("\r\n");
  column_ = 0;
}

void SetupScreen::EraseCharacter() {
  if (column_ > 0 && column_ < width_) {
    Send("\b \b");
    --column_;
    return;
  }
  // At the start of a row the character is the last one of the row above. At the last column
  // the cursor waits to wrap, and terminals disagree on where a backspace takes it from there.
  // Both are resolved by placing the cursor explicitly; writing the blank in the last column
  // leaves a wrap pending again, which the second placement clears.
  if (column_ == 0) Send("\x1b[A");
  SendToLastColumn();
  Send(" ");
  SendToLastColumn();
  column_ = width_ - 1;
}

void SetupScreen::SendToLastColumn() const { Send("\x1b[" + std::to_string(width_) + "G"); }

void SetupScreen::Send(std::string_view bytes) const {
  // The screen is for the sysop's eyes only: if standard output has gone away the answers are
  // still read and the files still written, so a failed write is dropped.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace nd::setup
