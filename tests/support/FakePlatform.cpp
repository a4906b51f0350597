/*
 * Plays a scripted caller and sysop to the door on one shared fake clock. WaitUntil jumps the
 * clock to the earliest event it watches, and the line and keyboard then hand out whatever is due
 * by that time. The line and the waiter share one CallerScript, so what the door writes can bring
 * on the caller's next input.
 */
#include "support/FakePlatform.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "door/base/Failure.h"
#include "door/session/Output.h"

namespace nd::test {

std::size_t ScriptedLine::ReadSome(std::span<std::uint8_t> buffer) {
  if (CarrierLost()) return 0;
  // Clearing the flag as it is read delivers the answer once for each time the prompt is seen.
  if (std::exchange(script_.answerOnItsWay, false)) script_.input.emplace(clock_.now, script_.answer);
  auto it = script_.input.begin();
  if (it == script_.input.end() || it->first > clock_.now) return 0;
  // One scripted entry arrives as one burst.
  std::string bytes = std::move(it->second);
  script_.input.erase(it);
  const std::size_t n = std::min(bytes.size(), buffer.size());
  std::memcpy(buffer.data(), bytes.data(), n);
  // With 10 bytes due and a buffer of 4, the other 6 go back under the current time, so the next
  // read can take them.
  if (n < bytes.size()) script_.input.emplace(clock_.now, bytes.substr(n));
  return n;
}

std::size_t ScriptedLine::WriteSome(std::string_view bytes) {
  // The device error comes first, so it is thrown even after a hang-up. With the carrier lost,
  // bytes count as written but are not recorded; during a hold, 0 tells the door to try again.
  if (clock_.now >= script_.writeFailsAt) throw DoorFailure{failure::DeviceIo};
  if (CarrierLost()) return bytes.size();
  if (clock_.now < script_.heldUntil) return 0;
  script_.received.append(bytes);
  // The test looks at everything received so far, so a prompt split over several writes is still
  // recognised.
  if (!script_.prompt.empty() && script_.received.ends_with(script_.prompt)) script_.answerOnItsWay = true;
  return bytes.size();
}

// Bytes due later stay in the script, as does an answer that is flagged but not yet in the input.
void ScriptedLine::DiscardInput() {
  for (auto it = script_.input.begin(); it != script_.input.end() && it->first <= clock_.now;) {
    it = script_.input.erase(it);
  }
}

std::vector<KeyPress> ScriptedKeyboard::TakeKeys() {
  std::vector<KeyPress> due;
  while (!keys_.empty() && keys_.begin()->first <= clock_.now) {
    due.push_back(std::move(keys_.begin()->second));
    keys_.erase(keys_.begin());
  }
  return due;
}

void FakeWaiter::WaitUntil(std::span<pollfd> fds, Millis deadline) {
  ++waits;
  Millis next = std::min(deadline, keyboard_.NextAt());
  for (const pollfd& entry : fds) {
    if (entry.fd != ScriptedLine::kFd) continue;
    // Caller input wakes a wait that asks for it; room for output comes when the caller's hold ends;
    // a hang-up that wakes poll() wakes any wait on the line.
    if ((entry.events & POLLIN) != 0 && !caller_.input.empty()) next = std::min(next, caller_.input.begin()->first);
    // A hold already over gives the current time, so the wait ends without moving the clock.
    if ((entry.events & POLLOUT) != 0) next = std::min(next, std::max(clock_.now, caller_.heldUntil));
    if (caller_.hangUpWakes) next = std::min(next, caller_.hangUpAt);
  }
  // A wait that nothing can end becomes a test failure instead of a hang.
  if (next >= EventLoop::kNever) throw std::logic_error("the door waits for ever: nothing is scripted");
  // An overdue event must not turn time back, so the clock keeps its value if that is later.
  clock_.now = std::max(clock_.now, next);
}

FakeDoor::FakeDoor()
    : kit([this](int, int, int) -> std::unique_ptr<Line> { return std::make_unique<ScriptedLine>(clock, caller); },
          0) {}

void FakeDoor::ConnectCaller(const std::string& graphicsMode) {
  s.LocalMode = 0;
  s.GraphicsMode = graphicsMode;
  if (graphicsMode == "COLOR") SetColorCodes(s);
  if (graphicsMode == "MONO") SetMonoCodes(s);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
}

std::string FakeDoor::Row(int r) const {
  std::string text;
  for (int c = 1; c <= Console::kColumns; ++c) text.push_back(static_cast<char>(console.At(r, c).glyph));
  // For a blank row the search returns npos, and adding 1 wraps it to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string FakeDoor::Screen() const {
  std::string all;
  for (int r = 1; r <= Console::kRows; ++r) all += Row(r) + "\n";
  return all;
}

// This only queues the keys; they are taken once the clock reaches their times.
void TypeAt(FakeDoor& door, Millis at, const std::string& text) {
  for (char c : text) door.keyboard.Press(at++, std::string(1, c));
}

}  // namespace nd::test
