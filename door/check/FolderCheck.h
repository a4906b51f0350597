// newsdawn --check: a sysop's look at a door folder as the door and the feed tool will read it, without
// starting a session and without writing anything. It reads through the door's own readers (the
// settings, configuration and board-type files, names matched as the door matches them), so it sees
// exactly what a session would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nd::check {

// The command line of a check: "--check" as the first argument, exactly, then an optional folder and
// an optional "--user NAME", in either order. A BBS never passes that first word, and a configuration
// file really named "--check" still opens as "./--check" or "--CHECK".
struct CheckRequest {
  std::string folder = ".";
  std::optional<std::string> user;  // the BBS's user, whose access is looked at as well
  bool usageError = false;
};

// Nothing when the command line is not a check.
std::optional<CheckRequest> CheckArguments(int argc, const char* const* argv);

enum class Verdict { Ok, Look, Stop };  // fine; the door runs but something wants doing; it does not run

struct Finding {
  Verdict verdict;
  std::string text;  // what was found, and for Look and Stop what to do
};

// Looks at the folder; changes the current directory to it for that.
std::vector<Finding> CheckFolder(const CheckRequest& request);

// The findings a line each, then the count and whether the door would run.
std::string Report(const std::vector<Finding>& findings);

// Exit status: 0 when the door would run, 1 when it would not.
int ExitStatus(const std::vector<Finding>& findings);

// The whole check: the report on standard output, the usage on standard error for a wrong command
// line (status 2).
int RunCheck(const CheckRequest& request);

}  // namespace nd::check
