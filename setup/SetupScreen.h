// The setup program's screen: the terminal on standard output, driven with ANSI sequences.
//
// It draws in the normal screen rather than an alternate one, so the closing message stays
// visible after the program ends. It keeps track of the cursor's column so that erasing a typed
// answer works the same on every terminal, also where the answer has wrapped onto the next row.
#pragma once

#include <string_view>

namespace nd::setup {

// The PC text colours the screens use, always on black.
enum class PcColor { Cyan = 3, Yellow = 14, White = 15 };

class SetupScreen {
 public:
  explicit SetupScreen(int fd);
  ~SetupScreen();  // leaves the terminal's colours as they were before
  SetupScreen(const SetupScreen&) = delete;
  SetupScreen& operator=(const SetupScreen&) = delete;

  // Blank black screen, cursor in the top-left corner.
  void Clear();
  void SetColor(PcColor color);
  // Text at the cursor in the current colour.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void EndLine();

  // Blanks the character before the cursor and moves the cursor onto it.
  void EraseCharacter();

 private:
  void Send(std::string_view bytes) const;
  void SendToLastColumn() const;

  int fd_;
  int width_;
  // Columns written since the last line end, wrapped to the width. It equals width_ while the
  // cursor waits at the last column for the next character to wrap it.
  int column_ = 0;
};

}  // namespace nd::setup
