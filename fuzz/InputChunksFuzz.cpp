// Typed input on arbitrary timings: caller bursts, console keys, F10 and a hang-up at fuzzed moments,
// read by GetLine again and again until the session ends (inactivity, time up, F10 or carrier loss).
//
// Input: byte 0 holds the flags (bit 0 hot-key mode, bit 1 no line end after a hot key, bit 2 a local
// session, bit 3 F10 armed, bit 4 a carrier that is only looked at every 250 ms), byte 1 the minutes
// left (signed). Then records: a header byte whose low two bits say what comes (0 a caller burst with a
// length byte and that many bytes, 1 a console key of one byte or 0 and a scan code, 2 F10, 3 the caller
// hanging up) and whose upper six bits say how long after the previous record: 0 to 31 ms, or up to
// five minutes in steps of ten seconds.
//
// Besides faults, checks four rules: the session ends with the carrier-loss ending if and only if a
// hang-up was scripted and came before any other ending (within the 250 ms a modem's carrier may go
// unnoticed); no line is taken from the input after the hang-up; on a remote line, the echo of each line
// read equals what it accepted (a Backspace or DEL sending "\b \b" for each character it takes back);
// and the same script with the caller's bursts cut into smaller reads, due at the same moments, reads
// the same lines, sends the same bytes and ends the same way. The cuts leave alone what comes after the
// key that ends a read (an Enter, or in hot-key mode the first key), unless only the Enter's own LF or NUL
// does: what stands behind it in the same read is type-ahead, dropped when the next read begins, and
// the same bytes in a later read are keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/Failure.h"
#include "door/link/CharsetFilter.h"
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

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "typed input: %s\n", what);
  std::abort();
}

// Where a burst may be cut without changing what the door reads: anywhere before the first byte that
// can end a read (CR or LF; in hot-key mode also any character), and anywhere at all when nothing but
// that Enter's LF or NUL stands behind it.
std::size_t CutLimit(const std::string& burst, bool hotKey) {
  const auto ends = [hotKey](unsigned char c) { return c == '\r' || c == '\n' || (hotKey && c >= 32 && c != 127); };
  std::size_t i = 0;
  while (i < burst.size() && !ends(static_cast<unsigned char>(burst[i]))) ++i;
  const std::string_view rest = std::string_view(burst).substr(i);
  if (rest.empty() || rest == "\r" || rest == "\n" || rest == "\r\n" || rest == std::string_view("\r\0", 2)) {
    return burst.size();
  }
  return i;
}

// Lengths for cut reads, 1 to 4 bytes, drawn from the input itself so that a run repeats.
class CutLengths {
 public:
  explicit CutLengths(std::uint32_t seed) : state_(seed | 1) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % 4 + 1;
  }

 private:
  std::uint32_t state_;
};

// Schedules the script; recut cuts every burst into reads due at its moment. f10At gets the times of
// the F10 presses.
void Script(nd::test::FakeDoor& door, Bytes& in, bool local, bool hotKey, CutLengths* recut,
            std::set<nd::Millis>& f10At) {
  nd::Millis at = door.clock.now;
  // The character set holds a character cut short until the next burst: that burst's first bytes then
  // join the read of the held ones, and it is left whole.
  nd::CharsetFilter charset;
  std::string decoded;
  while (!in.Empty()) {
    const std::uint8_t header = in.Next();
    at += Delay(header);
    switch (header & 3) {
      case 0: {
        std::string burst = in.Take(in.Next());
        // A local session has no line: scripted, its bytes and hang-up would stay due for ever.
        if (local || burst.empty()) break;
        const bool joinsHeld = charset.Holding();
        decoded.clear();
        charset.Decode(burst, decoded);
        if (!recut || joinsHeld) {
          door.caller.input.emplace(at, std::move(burst));
          break;
        }
        const std::size_t limit = CutLimit(burst, hotKey);
        std::size_t from = 0;
        while (from < burst.size()) {
          std::size_t length = std::min(recut->Next(), burst.size() - from);
          if (from + length > limit) length = burst.size() - from;
          door.caller.input.emplace(at, burst.substr(from, length));
          from += length;
        }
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
        f10At.insert(at);
        break;
      default:
        if (!local) door.caller.hangUpAt = std::min(door.caller.hangUpAt, at);
        break;
    }
  }
}

// The echo of one line read in full, against the line: accepted text as it came, "\b \b" for each
// character taken back, and the ending (CR LF after Enter, after a hot key unless told not to).
void CheckEcho(const nd::Session& s, std::string_view echo) {
  const std::string& line = s.InputLine;
  if (s.HotKeyMode == "ON" && !line.empty()) {
    if (echo != line + (s.HotKeyNewLine != "N" ? "\r\n" : "")) Fault("a hot key's echo differs from the key");
    return;
  }
  if (!echo.ends_with("\r\n")) Fault("a line read without its line end");
  echo.remove_suffix(2);
  std::string shown;
  for (std::size_t at = 0; at < echo.size();) {
    if (echo.substr(at, 3) == "\b \b") {
      if (shown.empty()) Fault("a rubout with nothing to take back");
      shown.pop_back();
      at += 3;
    } else if (static_cast<unsigned char>(echo[at]) >= 32 && echo[at] != 127) {
      shown.push_back(echo[at++]);
    } else {
      Fault("a byte in the echo that no key gave");
    }
  }
  if (shown != line) Fault("the echo differs from the line read");
}

// What a run of the script came to.
struct Outcome {
  std::vector<std::string> lines;
  std::string sent;
  std::int16_t exitReason = -1;
  nd::Millis endedAt = 0;
  bool operator==(const Outcome&) const = default;
};

// Runs the script until the session ends; the rules of a single run are checked on the run as
// scripted, not on the recut one.
Outcome Run(const std::uint8_t* data, std::size_t size, CutLengths* recut) {
  Bytes in(data, size);
  const std::uint8_t flags = in.Next();
  const bool local = (flags & 4) != 0;
  const bool check = recut == nullptr;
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
  std::set<nd::Millis> f10At;
  Script(door, in, local, (flags & 1) != 0, recut, f10At);
  const nd::Millis start = door.clock.now;
  if ((flags & 8) != 0) door.events.ArmF10();
  door.events.ArmMinute();
  const nd::Millis hangUpAt = door.caller.hangUpAt;
  const bool hangUp = hangUpAt != nd::EventLoop::kNever;
  // A modem's carrier may go unnoticed until the next look; a pseudo-terminal's hang-up wakes the door.
  const nd::Millis unnoticed = door.caller.hangUpWakes ? 0 : door.caller.carrierCheckInterval;
  Outcome outcome;
  try {
    for (;;) {
      const std::size_t sent = door.caller.received.size();
      const std::int16_t minutes = door.s.TimeLeft;
      nd::GetLine(door.s);
      outcome.lines.push_back(door.s.InputLine);
      if (!check) continue;
      if (hangUp && door.clock.now > hangUpAt + unnoticed) Fault("a line was read after the hang-up");
      // A minute's warnings may fall into the read; then the echo is not alone. After the hang-up the line
      // takes nothing more, so the echo of a key read at that moment never reaches the caller.
      if (!local && door.s.TimeLeft == minutes && door.clock.now < hangUpAt) {
        door.kit.PushOutput();  // the echo may still wait in the kit's queue
        CheckEcho(door.s, std::string_view(door.caller.received).substr(sent));
      }
    }
  } catch (const nd::SessionEnded&) {
  }
  door.kit.PushOutput();
  outcome.sent = door.caller.received;
  outcome.exitReason = door.s.ExitReason;
  outcome.endedAt = door.clock.now;
  if (!check) return outcome;
  const bool noCarrier = door.s.ExitReason == nd::ExitNoCarrier;
  if (noCarrier && !hangUp) Fault("a carrier-loss ending without a hang-up");
  if (noCarrier && (door.clock.now < hangUpAt || door.clock.now > hangUpAt + unnoticed))
    Fault("the carrier-loss ending came at another time than the hang-up");
  if (!noCarrier && hangUp && door.clock.now > hangUpAt + unnoticed) Fault("the session outlived the hang-up");
  // Any other ending comes from a minute's event (time up, three idle minutes) or from F10; once the
  // call has dropped, only such an event due at that very moment may still end the session its own way.
  const bool otherEndingDue = (door.clock.now - start) % nd::EventLoop::kMinute == 0 ||
                              ((flags & 8) != 0 && f10At.contains(door.clock.now));
  if (!noCarrier && hangUp && door.clock.now >= hangUpAt && !otherEndingDue)
    Fault("a dropped call ended another way");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome scripted = Run(data, size, nullptr);
  std::uint32_t seed = static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < size; ++i) seed = seed * 31u + data[i];
  CutLengths lengths(seed);
  if (!(Run(data, size, &lengths) == scripted)) Fault("the bursts cut into smaller reads read otherwise");
  return 0;
}
