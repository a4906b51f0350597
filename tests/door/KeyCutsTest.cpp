// The rule of a caller's keys: a session's screens and answers do not depend on how the caller's bytes
// were cut into reads. Whole sessions (title page, menu, news files, leaving) on the real serial kit,
// their answers sent in one read each and then cut at random, one byte a read among the cuts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "door/base/Failure.h"
#include "door/link/TelnetFilter.h"
#include "door/screens/MainMenu.h"
#include "door/screens/TitleScreen.h"
#include "door/session/Startup.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

namespace fs = std::filesystem;
using test::FakeDoor;

// What the caller types at one prompt. A hot key with a line end behind it (a line-mode client's "q"
// CR LF) is one key only with that line end in its read: no cut falls after keepFrom.
struct Answer {
  std::string bytes;
  std::size_t keepFrom = std::string::npos;
};

const std::vector<Answer> kSession = {
    {"\r\n"},                                        // the title page's Enter, CR LF
    {"7\x1b[Ax\xC3\xA9\x7f\x7f\x7f" "14\r" + std::string(1, '\0')},  // typed, erased (BS and DEL): Sports
    {"\r\n"},                                        // Enter continues the page
    {"\x1b[Bq\r\n", 3},                              // an arrow key, then q and a line end: quit
    {"99\n"},                                        // a wrong choice, an LF Enter
    {"\b\b4\x1bOB\r\n"},                             // Bonus, an application-mode arrow key in it
    {"\x1b[B" "z", 3},                               // any key ends the empty file
    {"19\r"},                                        // Weather, CR alone
    {"Q"},                                           // quit at its first prompt
    {"x\r\n"},                                       // leave
};

enum class Variant { Plain, Telnet, Utf8 };

struct Outcome {
  std::string stream;  // everything the caller received
  std::string screen;  // the sysop's console at the end
  std::int16_t exitReason = -1;
  bool operator==(const Outcome&) const = default;
};

// The door's current folder holds the sample news files for as long as the object lives.
class InNewsFolder {
 public:
  InNewsFolder() : previous_(fs::current_path()) { fs::current_path(fs::path(NEWSDAWN_SOURCE_DIR) / "news"); }
  ~InNewsFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  InNewsFolder(const InNewsFolder&) = delete;
  InNewsFolder& operator=(const InNewsFolder&) = delete;

 private:
  fs::path previous_;
};

// Runs the session with each answer's reads (cuts[k], from one answer's bytes) 1 ms apart, the answers
// a second apart: each arrives while the door waits at its prompt.
Outcome RunSessionCut(const std::string& mode, Variant variant, const std::vector<std::vector<std::string>>& cuts) {
  FakeDoor door;
  SetConstants(door.s);
  door.s.UserName = "Ada Lovelace";
  door.s.BBSName = "Harbor Lights BBS";
  door.s.TimeLeft = 60;
  door.ConnectCaller(mode);
  if (variant == Variant::Telnet) {
    std::vector<std::unique_ptr<LineFilter>> filters;
    filters.push_back(std::make_unique<TelnetFilter>(true));
    door.kit.SetFilters(std::move(filters));
  }
  door.kit.UseUtf8(variant == Variant::Utf8);
  door.events.ArmF10();
  door.events.ArmMinute();
  Millis at = door.clock.now;
  for (const auto& reads : cuts) {
    at += 1'000;
    Millis readAt = at;
    for (const auto& read : reads) door.caller.input.emplace(readAt++, read);
  }
  try {
    TitleScreen(door.s);
    MainMenu(door.s);
  } catch (const SessionEnded&) {
  }
  return {door.caller.received, door.Screen(), door.s.ExitReason};
}

// The answers as the variant's client sends them: a telnet client's stream carries commands too.
std::vector<Answer> Sent(Variant variant) {
  std::vector<Answer> answers = kSession;
  if (variant != Variant::Telnet) return answers;
  for (Answer& a : answers) {
    a.bytes = "\xFF\xF1" + a.bytes.substr(0, 1) + "\xFF\xFB\x01" + a.bytes.substr(1);  // IAC NOP, IAC WILL ECHO
    if (a.keepFrom != std::string::npos) a.keepFrom += 5;
  }
  return answers;
}

std::vector<std::vector<std::string>> Whole(const std::vector<Answer>& answers) {
  std::vector<std::vector<std::string>> cuts;
  for (const Answer& a : answers) cuts.push_back({a.bytes});
  return cuts;
}

// Cut at random places (each place a cut with the chance given) or, with chance 1, a byte a read.
std::vector<std::vector<std::string>> Cut(const std::vector<Answer>& answers, std::mt19937& random, double chance) {
  std::bernoulli_distribution cutHere(chance);
  std::vector<std::vector<std::string>> cuts;
  for (const Answer& a : answers) {
    std::vector<std::string> reads(1);
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
      if (i > 0 && i <= a.keepFrom && cutHere(random)) reads.emplace_back();
      reads.back().push_back(a.bytes[i]);
    }
    cuts.push_back(std::move(reads));
  }
  return cuts;
}

TEST(KeyCuts, ASessionDoesNotDependOnHowTheCallersBytesWereCutIntoReads) {
  const InNewsFolder folder;
  std::mt19937 random(20261225);
  std::uniform_real_distribution<double> chance(0.05, 1.0);
  for (const std::string mode : {"COLOR", "MONO"}) {
    for (const Variant variant : {Variant::Plain, Variant::Telnet, Variant::Utf8}) {
      const std::vector<Answer> answers = Sent(variant);
      const Outcome whole = RunSessionCut(mode, variant, Whole(answers));
      // The session went where its answers lead: Sports, Bonus and Weather seen, left with X.
      EXPECT_EQ(whole.exitReason, ExitChoice) << mode;
      const std::string echo = variant == Variant::Utf8 ? "7xé\b \b\b \b\b \b14\r\n" : "7x\x82\b \b\b \b\b \b14\r\n";
      EXPECT_NE(whole.stream.find("Your Choice => " + echo), std::string::npos) << mode;
      EXPECT_NE(whole.stream.find("Your Choice => 99\r\n"), std::string::npos) << mode;
      EXPECT_NE(whole.stream.find("Your Choice => 4\r\n"), std::string::npos) << mode;
      EXPECT_NE(whole.stream.find("Your Choice => 19\r\n"), std::string::npos) << mode;
      EXPECT_NE(whole.stream.find("Returning You to"), std::string::npos) << mode;
      for (int round = 0; round < 150; ++round) {
        const auto cuts = Cut(answers, random, round == 0 ? 1.0 : chance(random));
        const Outcome got = RunSessionCut(mode, variant, cuts);
        if (got == whole) continue;
        std::string shown;
        for (const auto& reads : cuts) {
          for (const auto& read : reads) shown += testing::PrintToString(read) + " ";
          shown += "| ";
        }
        ADD_FAILURE() << mode << " variant " << static_cast<int>(variant) << ": the session differs when cut as "
                      << shown << "\nwhole:\n" << testing::PrintToString(whole.stream) << "\ncut:\n"
                      << testing::PrintToString(got.stream);
        return;
      }
    }
  }
}

}  // namespace
}  // namespace nd
