// The telnet stream between a host's socket and the door (RFC 854). The host has negotiated the
// options before the door starts, and the door never negotiates.
//
// From the caller: every command (IAC and a command byte, IAC and an option negotiation of three
// bytes) and every subnegotiation (IAC SB ... IAC SE) is removed, IAC IAC is one data byte 255, and
// CR NUL and CR LF become CR, so that Enter is one CR whatever the client sends. A sequence cut between
// two reads is finished in the next.
//
// To the caller: byte 255 is doubled when the host hands over the raw telnet stream (the door's
// `telnet` setting), and passed as it is otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/link/LineFilter.h"

namespace nd {

class TelnetFilter final : public LineFilter {
 public:
  explicit TelnetFilter(bool doubleIacOnOutput) : doubleIac_(doubleIacOnOutput) {}

  void FromLine(std::string_view bytes, std::string& out) override;
  std::string_view ToLine(std::string_view bytes, std::string& scratch) override;

 private:
  enum class State : std::uint8_t { Data, Command, Option, Sub, SubCommand };
  bool doubleIac_;
  State state_ = State::Data;
  // The last data byte was a CR: an LF or NUL next is its telnet line end, commands in between or not.
  bool afterCr_ = false;
};

}  // namespace nd
