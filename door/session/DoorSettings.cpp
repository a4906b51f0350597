#include "door/session/DoorSettings.h"

#include <algorithm>
#include <optional>
#include <string>

#include "shared/AsciiCase.h"
#include "shared/Settings.h"

namespace nd {

namespace {

// A complaint and the line it is about, so that all of them can be told in the file's order.
struct Complaint {
  int line;
  std::string text;
};

// A problem of the file as a whole (line 0) names the file itself.
void Report(std::vector<Complaint>& complaints, const settings::File& file, int line, const std::string& message) {
  complaints.push_back(
      {line, line > 0 ? file.path->string() + ':' + std::to_string(line) + ": " + message : message});
}

// "auto" (0) or a whole number of lines within the bounds, written plainly.
std::optional<int> PageLinesOf(const std::string& value) {
  if (LowerCased(value) == "auto") return 0;
  if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int lines = std::stoi(value);
  if (lines < kFewestPageLines || lines > kMostPageLines) return std::nullopt;
  return lines;
}

}  // namespace

DoorSettings ReadDoorSettings(const std::filesystem::path& folder, std::vector<std::string>& told) {
  DoorSettings out;
  const settings::File file = settings::Read(folder);
  if (!file.path) return out;
  // Lines that are no setting at all and values the door cannot use come in the file's order, as the
  // sysop reads the file; one about the whole file first.
  std::vector<Complaint> complaints;
  for (const auto& problem : file.problems) Report(complaints, file, problem.line, problem.message);
  for (const auto& entry : file.Section("door")) {
    auto bad = [&] { Report(complaints, file, entry.line, "bad value \"" + entry.value + "\" for " + entry.key + ", default used"); };
    if (entry.key == "telnet") {
      if (const auto on = settings::ParseSwitch(entry.value)) {
        out.telnet = *on;
      } else {
        bad();
      }
    } else if (entry.key == "charset") {
      const std::string value = LowerCased(entry.value);
      if (value == "cp437") {
        out.charset = CallerCharset::Cp437;
      } else if (value == "utf-8" || value == "utf8") {
        out.charset = CallerCharset::Utf8;
      } else if (value == "auto") {
        out.charset = CallerCharset::Auto;
      } else if (value == "ask") {
        out.charset = CallerCharset::Ask;
      } else {
        bad();
      }
    } else if (entry.key == "viewer") {
      const std::string value = LowerCased(entry.value);
      if (value == "pages") {
        out.viewer = Viewer::Pages;
      } else if (value == "stories") {
        out.viewer = Viewer::Stories;
      } else {
        bad();
      }
    } else if (entry.key == "page_lines") {
      if (const auto lines = PageLinesOf(entry.value)) {
        out.pageLines = *lines;
      } else {
        bad();
      }
    } else if (entry.key == "remember") {
      if (const auto on = settings::ParseSwitch(entry.value)) {
        out.remember = *on;
      } else {
        bad();
      }
    } else {
      Report(complaints, file, entry.line,
             "unknown key \"" + entry.key + "\" in [door], ignored (its keys: telnet, charset, viewer, page_lines, remember)");
    }
  }
  std::stable_sort(complaints.begin(), complaints.end(),
                   [](const Complaint& a, const Complaint& b) { return a.line < b.line; });
  for (auto& complaint : complaints) told.push_back(std::move(complaint.text));
  return out;
}

}  // namespace nd
