// The ways the setup program can end before its closing message. main() catches each one, after the
// unwinding has restored the terminal: input that ended ends the program with status 1, the others
// with 0.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nd::setup {

// Standard input ended before the answer being read was complete.
struct InputEnded {};

// SIGINT, SIGTERM or SIGHUP arrived.
struct Interrupted {};

// A set-up file could not be created, written or put in place.
class WriteFailure : public std::runtime_error {
 public:
  WriteFailure(std::string_view fileName, int errorNumber)
      : std::runtime_error(Describe(fileName, errorNumber)), errorNumber_(errorNumber) {}

  int ErrorNumber() const { return errorNumber_; }

 private:
  static std::string Describe(std::string_view fileName, int errorNumber) {
    std::string text = "Error writing ";
    text.append(fileName).append(": error ").append(std::to_string(errorNumber));
    text.append(" (").append(std::strerror(errorNumber)).append(")");
    return text;
  }

  int errorNumber_;
};

}  // namespace nd::setup
