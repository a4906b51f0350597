// The serial kit's output buffering: small strings gather into chunks, a long one goes to the line as
// it stands, and the order of the bytes never changes.
#include "door/link/SerialKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nd {
namespace {

// Each Write the kit makes, with where its bytes were when it made it.
struct Writes {
  std::vector<std::string> bytes;
  std::vector<const char*> at;
};

class RecordingLine final : public Line {
 public:
  explicit RecordingLine(Writes& writes) : writes_(writes) {}
  int Fd() const override { return -1; }
  std::size_t ReadSome(std::span<std::uint8_t>) override { return 0; }
  void DiscardInput() override {}
  bool CarrierLost() override { return false; }
  void Write(std::string_view bytes) override {
    writes_.bytes.emplace_back(bytes);
    writes_.at.push_back(bytes.data());
  }

 private:
  Writes& writes_;
};

TEST(SerialKit, ALongTextGoesToTheLineUncopiedAfterWhatWasWaiting) {
  Writes writes;
  SerialKit kit([&writes](int, int, int) { return std::make_unique<RecordingLine>(writes); }, 8);
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  kit.SendString("ab");
  const std::string news(100, 'n');
  kit.SendString(news);
  kit.SendString("cd");
  ASSERT_EQ(writes.bytes, (std::vector<std::string>{"ab", news}));
  EXPECT_EQ(writes.at[1], news.data());  // no second copy of a huge news line
  kit.SendString("efghij");
  EXPECT_EQ(writes.bytes.back(), "cdefghij");  // small strings still gather into a chunk
  kit.SendString("k");
  kit.FlushOutput();
  EXPECT_EQ(writes.bytes.back(), "k");
}

}  // namespace
}  // namespace nd
