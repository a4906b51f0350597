// The serial kit's output queue: small strings gather into chunks, a long one handed over goes to the
// line as it stands, a held line keeps everything queued in order, and the order of the bytes never
// changes.
#include "door/link/SerialKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nd {
namespace {

// Each write the kit makes, with where its bytes were when it made it. While held the line takes
// nothing; a limit makes it take at most that many bytes per write.
struct Writes {
  std::vector<std::string> bytes;
  std::vector<const char*> at;
  bool held = false;
  std::size_t limit = SIZE_MAX;
  std::string All() const {
    std::string all;
    for (const auto& b : bytes) all += b;
    return all;
  }
};

class RecordingLine final : public Line {
 public:
  explicit RecordingLine(Writes& writes) : writes_(writes) {}
  int InputFd() const override { return 7; }
  std::size_t ReadSome(std::span<std::uint8_t>) override { return 0; }
  void DiscardInput() override {}
  bool CarrierLost() override { return false; }
  std::size_t WriteSome(std::string_view bytes) override {
    if (writes_.held) return 0;
    bytes = bytes.substr(0, writes_.limit);
    writes_.bytes.emplace_back(bytes);
    writes_.at.push_back(bytes.data());
    return bytes.size();
  }

 private:
  Writes& writes_;
};

SerialKit KitOn(Writes& writes, std::size_t chunk) {
  return SerialKit([&writes](int, int, int) { return std::make_unique<RecordingLine>(writes); }, chunk);
}

TEST(SerialKit, ALongTextHandedOverGoesToTheLineUncopiedAfterWhatWasWaiting) {
  Writes writes;
  SerialKit kit = KitOn(writes, 8);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  kit.SendString("ab");
  std::string news(100, 'n');
  const char* newsBytes = news.data();
  kit.SendMoved(std::move(news));
  kit.SendString("cd");
  ASSERT_EQ(writes.bytes, (std::vector<std::string>{"ab", std::string(100, 'n')}));
  EXPECT_EQ(writes.at[1], newsBytes);  // no second copy of a huge news line
  kit.SendString("efghij");
  EXPECT_EQ(writes.bytes.back(), "cdefghij");  // small strings still gather into a chunk
  kit.SendString("k");
  EXPECT_EQ(kit.OutputBacklog(), 1u);
  kit.PushOutput();
  EXPECT_EQ(writes.bytes.back(), "k");
}

TEST(SerialKit, HeldOutputStaysQueuedInOrderAndTheWaitWatchesForRoom) {
  Writes writes;
  SerialKit kit = KitOn(writes, 4);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  EXPECT_FALSE(kit.Watch().wantsOutput);
  writes.held = true;
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string piece = "piece " + std::to_string(i) + "\r\n";
    if (i % 7 == 3) {
      kit.SendMoved(std::string(piece) + std::string(20, 'x'));
      expected += piece + std::string(20, 'x');
    } else {
      kit.SendString(piece);
      expected += piece;
    }
  }
  EXPECT_TRUE(writes.bytes.empty());
  EXPECT_EQ(kit.OutputBacklog(), expected.size());
  const LineWatch watch = kit.Watch();
  EXPECT_TRUE(watch.wantsOutput);
  EXPECT_EQ(watch.outputFd, 7);

  writes.held = false;
  writes.limit = 5;  // a slow line that takes a few bytes at a time
  while (kit.OutputBacklog() > 0) ASSERT_GT(kit.PushOutput(), 0u);
  EXPECT_EQ(writes.All(), expected);
  EXPECT_FALSE(kit.Watch().wantsOutput);
}

TEST(SerialKit, DroppedOutputIsOnlyWhatWasHeld) {
  Writes writes;
  SerialKit kit = KitOn(writes, 0);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  writes.held = true;
  kit.SendString("held and given up");
  kit.DropOutput();
  EXPECT_EQ(kit.OutputBacklog(), 0u);
  writes.held = false;
  kit.SendString("after");
  EXPECT_EQ(writes.All(), "after");
}

// A caller who answers every prompt: the moment a write reaches it while it answers at once, or only
// later (after the door's wait has begun, here: never before the door looks).
struct Answering {
  bool atOnce = true;
  std::string waiting;  // its answers on the line, not yet read
  int reads = 0;
};

class AnsweringLine final : public Line {
 public:
  explicit AnsweringLine(Answering& caller) : caller_(caller) {}
  int InputFd() const override { return 7; }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
    ++caller_.reads;
    const std::size_t n = std::min(buffer.size(), caller_.waiting.size());
    std::copy_n(caller_.waiting.begin(), n, buffer.begin());
    caller_.waiting.erase(0, n);
    return n;
  }
  void DiscardInput() override { caller_.waiting.clear(); }
  bool CarrierLost() override { return false; }
  std::size_t WriteSome(std::string_view bytes) override {
    if (caller_.atOnce) caller_.waiting += "a";
    return bytes.size();
  }

 private:
  Answering& caller_;
};

// The page prompt's way: the prompt queued, type-ahead dropped, the prompt pushed, then the answer.
// Answered at once, the answer is read before any wait; a caller who answers later is read first ever
// more rarely, and at once again once it answers at once again.
TEST(SerialKit, AnAnswerAlreadyOnTheLineIsReadBeforeTheWait) {
  Answering caller;
  SerialKit kit([&caller](int, int, int) { return std::make_unique<AnsweringLine>(caller); });
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  // How many of the prompts were answered by a read before the wait.
  const auto prompts = [&](int count) {
    int readFirst = 0;
    for (int i = 0; i < count; ++i) {
      kit.SendString("prompt");
      kit.FlushInput();
      kit.PushOutput();
      EXPECT_EQ(kit.NextKey(1).kind, KeyPiece::Kind::None) << "type-ahead was dropped before the prompt";
      if (kit.ReadBeforeWaiting()) {
        ++readFirst;
        EXPECT_EQ(kit.NextKey(1).text, "a");
      } else {
        kit.Watch();  // the wait
        if (!caller.atOnce) caller.waiting += "a";
        EXPECT_EQ(kit.NextKey(1).text, "a");
      }
      EXPECT_FALSE(kit.ReadBeforeWaiting()) << "nothing went out since the last read";
    }
    return readFirst;
  };
  EXPECT_EQ(prompts(100), 100);
  caller.atOnce = false;
  caller.reads = 0;
  EXPECT_EQ(prompts(1000), 0);
  // A read after every wait, and one before it every 64th wait at most, once the back-off is at its
  // longest (a few more while it grows).
  EXPECT_LE(caller.reads, 1000 + 1000 / 64 + 8);
  caller.atOnce = true;
  const int again = prompts(200);
  EXPECT_GE(again, 200 - 65) << "reads first again once answers come at once";
}

}  // namespace
}  // namespace nd
