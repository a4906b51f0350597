// How long one read of 4096 bytes of mixed keys takes to work through: text, Backspace and DEL,
// arrow keys, other control bytes and UTF-8 letters, one line ended by CR LF, read by GetLine on the
// real serial kit (echo to the caller and the console included), and by the kit's pieces alone.
// Prints the best of many rounds; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "door/session/Input.h"
#include "door/session/Startup.h"
#include "support/FakePlatform.h"

namespace {

constexpr std::size_t kReadSize = 4096;
constexpr int kRounds = 2000;

struct Mix {
  std::string bytes;
  int text = 0, erases = 0, sequences = 0, controls = 0, letters = 0;
};

// Keys as a caller types them, erasing now and then so that the line stays short, to one read's size.
Mix MixedRead() {
  Mix mix;
  std::string& b = mix.bytes;
  for (unsigned n = 0; b.size() < kReadSize - 2; ++n) {
    std::string key;
    switch (n % 8) {
      case 0: case 1: case 2: key = "news"; ++mix.text; break;
      case 3: key = "\x7f\x7f"; mix.erases += 2; break;
      case 4: key = n % 16 == 4 ? "\x1b[A" : "\x1bOB"; ++mix.sequences; break;
      case 5: key = "\xC3\xA9"; ++mix.letters; break;
      case 6: key = "\b\b\b\b\b\b\b\b\b\b\b"; mix.erases += 11; break;
      default: key = "\x01"; ++mix.controls; break;
    }
    if (b.size() + key.size() > kReadSize - 2) break;
    b += key;
  }
  b.resize(kReadSize - 2, 'x');
  b += "\r\n";
  return mix;
}

double Micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
  const Mix mix = MixedRead();
  nd::test::FakeDoor door;
  nd::SetConstants(door.s);
  door.ConnectCaller("COLOR");
  door.s.TimeLeft = 60;
  double best = 1e300;
  std::size_t lineLength = 0;
  for (int round = 0; round < kRounds; ++round) {
    door.caller.received.clear();
    // Due just after the read begins, as a caller's keys are: the read's flush leaves them.
    door.caller.input.emplace(door.clock.now + 1, mix.bytes);
    const auto start = std::chrono::steady_clock::now();
    nd::GetLine(door.s);
    best = std::min(best, Micros(std::chrono::steady_clock::now() - start));
    lineLength = door.s.InputLine.size();
  }

  // The pieces alone: the kit reading the same bytes and cutting them up, with nothing done with them.
  double piecesBest = 1e300;
  std::size_t pieces = 0;
  for (int round = 0; round < kRounds; ++round) {
    door.kit.FlushInput();
    door.kit.Watch();  // a wait comes before a read
    door.caller.input.emplace(door.clock.now, mix.bytes);
    const auto start = std::chrono::steady_clock::now();
    pieces = 0;
    while (door.kit.NextKey(4096).kind != nd::KeyPiece::Kind::None) ++pieces;
    piecesBest = std::min(piecesBest, Micros(std::chrono::steady_clock::now() - start));
  }
  std::printf("keys: one read of %zu bytes of mixed keys (%d words, %d erases, %d arrow keys, %d UTF-8 letters, "
              "%d other controls, one line of %zu characters left) worked through by GetLine with its echo: "
              "%.1f us (best of %d), %.0f MB/s; the kit's %zu pieces alone: %.1f us\n",
              mix.bytes.size(), mix.text, mix.erases, mix.sequences, mix.letters, mix.controls, lineLength, best,
              kRounds, static_cast<double>(mix.bytes.size()) / best, pieces, piecesBest);
  return 0;
}
