// The serial kit's output queue: small strings gather into chunks, a long one handed over goes to the
// line as it stands, a held line keeps everything queued in order, and the order of the bytes never
// changes.
#include "door/link/SerialKit.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nd
