// Typed input on arbitrary timings: caller bursts, console keys, F10 and a hang-up at fuzzed moments,
// read by GetLine again and again until the session ends (inactivity, time up, F10 or carrier loss).
//
// Input: byte 0 holds the flags (bit 0 hot-key mode, bit 1 no line end after a hot key, bit 2 a local
// session, bit 3 F10 armed, bit 4 a carrier that is only looked at every 250 ms), byte 1 the minutes
// left (signed). Then records: a header byte whose low two bits say what comes (0 a caller burst with a
// length byte and that many bytes, 1 a console key of one byte or 0 and a scan code, 2 F10, 3 the caller
// hanging up) and whose upper six bits say how long after the previous record: 0 to 31 ms, or up to
// five minutes in steps of ten seconds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/base/Failure.h"
#include "door/screens/RunSession.h"
#include "door/session/Input.h"
#include "door/session/Startup.h"
#include "support/FakePlatform.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ == size_; }
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::string taken(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

nd::Millis Delay(std::uint8_t header) {
  const int code = header >> 2;
  return code < 32 ? code : (code - 31) * nd::Millis{10'000};
}

void Script(nd::test::FakeDoor& door, Bytes& in, bool local) {
  nd::Millis at = door.clock.now;
  while (!in.Empty()) {
    const std::uint8_t header = in.Next();
    at += Delay(header);
    switch (header & 3) {
      case 0: {
        std::string burst = in.Take(in.Next());
        // A local session has no line: scripted, its bytes and hang-up would stay due for ever.
        if (!local && !burst.empty()) door.caller.input.emplace(at, std::move(burst));
        break;
      }
      case 1: {
        std::string key(1, static_cast<char>(in.Next()));
        if (key[0] == '\0') key.push_back(static_cast<char>(in.Next()));
        door.keyboard.Press(at, std::move(key));
        break;
      }
      case 2:
        door.keyboard.PressF10(at);
        break;
      default:
        if (!local) door.caller.hangUpAt = std::min(door.caller.hangUpAt, at);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.Next();
  const bool local = (flags & 4) != 0;
  nd::test::FakeDoor door;
  nd::SetConstants(door.s);
  door.s.BBSName = "Fuzz BBS";
  if ((flags & 16) != 0) {
    door.caller.hangUpWakes = false;
    door.caller.carrierCheckInterval = 250;
  }
  if (local) {
    door.s.LocalMode = 1;
  } else {
    door.ConnectCaller("COLOR");
  }
  door.s.HotKeyMode = (flags & 1) != 0 ? "ON" : "OFF";
  door.s.HotKeyNewLine = (flags & 2) != 0 ? "N" : "Y";
  door.s.TimeLeft = static_cast<std::int8_t>(in.Next());
  Script(door, in, local);
  if ((flags & 8) != 0) door.events.ArmF10();
  door.events.ArmMinute();
  try {
    for (;;) nd::GetLine(door.s);
  } catch (const nd::SessionEnded&) {
  }
  return 0;
}
