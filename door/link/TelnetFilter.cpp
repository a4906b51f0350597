#include "door/link/TelnetFilter.h"

#include <cstring>

namespace nd {

namespace {
constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
constexpr char kCr = '\r';
}  // namespace

void TelnetFilter::FromLine(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Command;
        } else if (afterCr_ && (c == '\n' || c == '\0')) {
          afterCr_ = false;
        } else {
          out.push_back(c);
          afterCr_ = c == kCr;
        }
        break;
      case State::Command:
        if (byte == kIac) {
          out.push_back(c);
          afterCr_ = false;
          state_ = State::Data;
        } else if (byte >= kWill && byte <= kDont) {
          state_ = State::Option;
        } else if (byte == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command (NOP, AYT, GA, a stray SE...)
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == kIac) state_ = State::SubCommand;
        break;
      case State::SubCommand:
        // IAC SE ends it; IAC IAC is a data byte of the subnegotiation, and anything else after an IAC
        // inside one is taken as its data too, so that a broken client's stream still ends at IAC SE.
        state_ = byte == kSe ? State::Data : State::Sub;
        break;
    }
  }
}

std::string_view TelnetFilter::ToLine(std::string_view bytes, std::string& scratch) {
  if (!doubleIac_ || bytes.empty() || std::memchr(bytes.data(), kIac, bytes.size()) == nullptr) return bytes;
  scratch.clear();
  scratch.reserve(bytes.size() + bytes.size() / 16 + 1);
  for (const char c : bytes) {
    scratch.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) scratch.push_back(c);
  }
  return scratch;
}

}  // namespace nd
