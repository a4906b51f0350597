/*
 * Checks the folder a BBS door runs in and reports what is in order, what deserves a look and what
 * would stop a call. The command line becomes a CheckRequest, a Checker walks the folder once and
 * collects findings, and these are printed and turned into an exit status. The walk's order
 * matters: it first makes the folder the working directory, since later steps look names up
 * relative to it, and what the settings and configuration steps learn decides the wording and
 * verdict of later ones. Files are opened as the user running the check; access for the --user
 * name is worked out from permission bits.
 */
#include "door/check/FolderCheck.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "door/base/DosPath.h"
#include "door/base/Failure.h"
#include "door/base/TextFile.h"
#include "door/check/NewsScan.h"
#include "door/screens/MainMenu.h"
#include "door/screens/SeenStories.h"
#include "door/screens/StoryViewer.h"
#include "door/session/BoardFiles.h"
#include "door/session/DoorSettings.h"
#include "door/session/ErrorTrap.h"
#include "shared/AsciiCase.h"
#include "shared/FeedFiles.h"
#include "shared/Settings.h"
#include "shared/SetupFiles.h"
#include "shared/UniqueFd.h"

namespace nd::check {

namespace {

// The feed tool's own files in the folder (named in feeds/board/FeedState.h and
// feeds/article/FullText.h), and the lock file its earlier versions left there.
constexpr std::string_view kFeedState = feedfiles::kStateFileName;
constexpr std::string_view kArticleCache = feedfiles::kArticleCacheName;
constexpr std::string_view kOldFeedLock = feedfiles::kOldLockFileName;

constexpr const char* kUsage = "Usage: newsdawn --check [FOLDER] [--user NAME]\n";

// What a file, the settings or the BBS wrote may hold, shown without any control reaching the terminal.
std::string Shown(std::string_view text) {
  // Each control byte (0 to 31, and 127) becomes one '?', so the length stays the same. Bytes from
  // 128 up pass unchanged, which keeps code page 437 and UTF-8 names as they were.
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + Shown(text) + "\""; }

// The number with thousands separators and its noun, singular for exactly 1. Commas go in from the
// right, so positions still to be visited do not shift: 1234567 has 7 digits, a comma at 4 gives
// 1234,567, then one at 1 gives 1,234,567, and the loop ends because 1 is not above 3. Zero takes
// the plural.
std::string Count(std::uint64_t n, const char* one, const char* many) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + " " + (n == 1 ? one : many);
}

// An id without an entry in the user database is shown as its number, so a file left by a deleted
// account still gets a readable finding.
std::string UserName(uid_t uid) {
  if (const passwd* p = getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// The permission bits in the style of ls. The loop shifts 0400 (owner read) right once per letter
// down to 0001 (others execute) and blanks the letters whose bit is clear.
std::string Mode(const struct stat& st) {
  std::string m = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) {
    if (!(st.st_mode & (0400 >> i))) m[static_cast<std::size_t>(i)] = '-';
  }
  // The set-group-ID and sticky bits share a column with an execute bit, so the letter's case
  // tells whether that bit is set too: mode 2775 reads rwxrwsr-x, while 2765 reads rwxrwSr-x.
  if (st.st_mode & S_ISGID) m[5] = (st.st_mode & S_IXGRP) ? 's' : 'S';
  if (st.st_mode & S_ISVTX) m[8] = (st.st_mode & S_IXOTH) ? 't' : 'T';
  return m;
}

std::string Owners(const struct stat& st) {
  return "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) + ", " + Mode(st);
}

// Local time to the minute, or "?" when the time cannot be converted, so an odd time stamp does
// not cost the rest of the finding.
std::string When(std::time_t t) {
  std::tm local{};
  char text[64];
  if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return "?";
  return text;
}

// Follows symbolic links, so the result describes the target. A missing file, a dangling link and
// a folder that may not be searched all come back as nothing; a caller that must tell a dangling
// link from a missing name uses lstat itself.
std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// A user as the permission bits see one: the user, the primary group and the others it belongs to.
struct User {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;  // the primary group first
};

// A user by name, with the groups /etc/group gives it now (a process started earlier keeps the groups
// it started with).
std::optional<User> NamedUser(const std::string& name) {
  const passwd* p = getpwnam(name.c_str());
  if (!p) return std::nullopt;
  User u{p->pw_name, p->pw_uid, {}};
  const gid_t primary = p->pw_gid;
  // n is both the room offered and the answer. When 64 places are too few, getgrouplist fails and
  // leaves the number needed in n, so the vector grows to that and the call is made once more. If
  // that fails as well, n = 0 leaves the user with the primary group alone.
  int n = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (getgrouplist(u.name.c_str(), primary, groups.data(), &n) < 0) {
    groups.resize(static_cast<std::size_t>(n));
    if (getgrouplist(u.name.c_str(), primary, groups.data(), &n) < 0) n = 0;
  }
  groups.resize(static_cast<std::size_t>(n));
  // getgrouplist includes the group it was passed, so the primary group normally appears twice.
  // May looks for one match, so a duplicate changes nothing.
  u.groups.push_back(primary);
  u.groups.insert(u.groups.end(), groups.begin(), groups.end());
  return u;
}

// The values are those of one octal digit of a file mode, so they can be combined with | and
// compared directly with three bits taken from st_mode.
enum Access { kRead = 4, kWrite = 2, kSearch = 1 };

// By the permission bits, as the system grants them (access control lists are not looked at).
bool May(const User& u, const struct stat& st, int want) {
  // Root is let through before the bits are looked at.
  if (u.uid == 0) return true;
  // One class of bits decides and the classes are not added up: the owner's if the user owns the
  // file, else the group's if the user is in its group, else the others'. With mode 0604 a member
  // of the file's group gets 0 and is refused, although a stranger may read.
  unsigned bits = st.st_mode & 7;
  if (st.st_uid == u.uid) {
    bits = (st.st_mode >> 6) & 7;
  } else {
    for (gid_t g : u.groups) {
      if (g == st.st_gid) {
        bits = (st.st_mode >> 3) & 7;
        break;
      }
    }
  }
  // All the wanted bits must be there. Wanting read, write and search (7) with r-x (5) leaves 5,
  // which is not 7, so the answer is no.
  return (bits & static_cast<unsigned>(want)) == static_cast<unsigned>(want);
}

// "its owner bbs and group bbs", or "nobody but root": who may write (create in) a file or folder.
std::string Writers(const struct stat& st) {
  std::vector<std::string> who;
  if (st.st_mode & S_IWUSR) who.push_back("its owner " + UserName(st.st_uid));
  if (st.st_mode & S_IWGRP) who.push_back("group " + GroupName(st.st_gid));
  if (st.st_mode & S_IWOTH) who.push_back("every user");
  if (who.empty()) return "nobody but root";
  std::string out;
  // The last entry is joined with "and", the ones between with commas: "its owner bbs, group news
  // and every user". The test for the first entry comes first, so a single entry gets no joiner.
  for (std::size_t i = 0; i < who.size(); ++i) out += (i == 0 ? "" : i + 1 == who.size() ? " and " : ", ") + who[i];
  return out;
}

// The switch has no default label, so a compiler can warn when a new CallerCharset value is not
// handled here; the "?" after it covers a value outside the enumeration.
const char* CharsetName(CallerCharset c) {
  switch (c) {
    case CallerCharset::Cp437:
      return "cp437";
    case CallerCharset::Utf8:
      return "utf-8";
    case CallerCharset::Auto:
      return "auto";
    case CallerCharset::Ask:
      return "ask";
  }
  return "?";
}

// The drop file the door reads for a board type, as the drop-file reader picks its family.
std::string DropFileOf(const std::string& boardType) {
  if (boardType == setupfiles::kDoor32) return "DOOR32.SYS";
  if (boardType == setupfiles::kGap) return "DOOR.SYS";
  if (boardType == setupfiles::kSpitfire) return "SFDOORS.DAT";
  if (boardType == setupfiles::kPcBoard) return "PCBOARD.SYS";
  if (boardType == setupfiles::kQuickBbs) return "DORINFOn.DEF";
  // Everything not matched above ends here, the Wildcat type as well as a word that is no board
  // type at all. BoardFile relies on this when it reports an unknown type and still passes it on.
  return "CALLINFO.BBS";
}

// The process holding a flock on the file (a feed run on its folder), from the kernel's table; 0 for none.
long FlockHolder(const struct stat& st) {
  // When the table cannot be opened the first getline fails and the answer is 0, the same as for
  // no holder.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the holder
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> id)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The id holds the device's major and minor numbers in hexadecimal and the inode in decimal.
    // From "1: FLOCK ADVISORY WRITE 812 08:01:131074 0 EOF" come device 8:1, inode 131074 and
    // process 812. Device and inode must both match, since inode numbers repeat from one file
    // system to another.
    if (std::sscanf(id.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == st.st_ino && makedev(major, minor) == st.st_dev) return std::strtol(pid.c_str(), nullptr, 10);
  }
  return 0;
}

// Collects the findings for one folder. It keeps a reference to the request, which must outlive
// it, and changes the working directory of the whole process, so it is meant for a process that
// does nothing else meanwhile.
class Checker {
 public:
  explicit Checker(const CheckRequest& request) : request_(request) {}

  std::vector<Finding> Run() {
    // Without --user, or with a name that is not found, bbs_ stays empty and the questions about
    // that user's access are skipped. An unknown name adds a Stop finding, but the folder is still
    // examined.
    if (request_.user) {
      bbs_ = NamedUser(*request_.user);
      if (!bbs_) {
        Stop("--user " + Quoted(*request_.user) + ": no such user here; name the user the BBS runs the door as");
      }
    }
    // A folder that cannot be resolved or entered ends the run with the finding it made, because
    // the later steps look names up in the working directory. The findings are moved out, so a
    // Checker serves for one Run.
    if (!Folder()) return std::move(out_);
    // The order below carries state. Settings fills feedLines_ and stories_, which NewsFiles and
    // FeedFiles use for their advice; ConfigFile sets configMissing_, which BoardFile uses to
    // choose its verdict; and DropFile needs both the path from ConfigFile and the type from
    // BoardFile.
    Settings();
    const auto drop = ConfigFile();
    const std::string boardType = BoardFile();
    if (drop) DropFile(*drop, boardType);
    NewsFiles();
    ErrorLog();
    FeedFiles();
    Callers();
    return std::move(out_);
  }

 private:
  void Ok(std::string text) { out_.push_back({Verdict::Ok, std::move(text)}); }
  void Look(std::string text) { out_.push_back({Verdict::Look, std::move(text)}); }
  void Stop(std::string text) { out_.push_back({Verdict::Stop, std::move(text)}); }

  // What the BBS's user may not do with a file, as a finding; true when it may.
  bool BbsMay(const std::string& path, const struct stat& st, int want, Verdict verdict, const std::string& then) {
    // With no user to ask about, the answer is yes and nothing is reported. Otherwise `then` is
    // the consequence, set between the file's owners and the advice, so it has to read as a
    // clause: "bbs cannot read X (owner ..., rw-------): the door ends in error 70; give it read
    // access ...".
    if (!bbs_ || May(*bbs_, st, want)) return true;
    const char* verb = want & kWrite ? "write" : "read";
    out_.push_back({verdict, bbs_->name + " cannot " + verb + " " + Shown(path) + " (" + Owners(st) + "): " + then +
                                 "; give it " + verb + " access (chgrp a group of " + bbs_->name + " and chmod g+" +
                                 (want & kWrite ? "w" : "r") + ")"});
    return false;
  }

  // Resolves, enters and records the folder. False means that the rest of the run is pointless; a
  // folder the BBS's user cannot reach still returns true, so that its files are reported on as
  // well.
  bool Folder() {
    char real[PATH_MAX];
    // realpath gives an absolute path without links or a trailing slash. The walk below depends on
    // that form: it compares the path built so far with folder_ to recognise the last step.
    if (!realpath(request_.folder.c_str(), real)) {
      Stop("folder " + Quoted(request_.folder) + ": " + std::strerror(errno) + "; name the door's folder");
      return false;
    }
    folder_ = real;
    const auto st = StatOf(folder_);
    if (!st || !S_ISDIR(st->st_mode)) {
      Stop(Shown(folder_) + " is not a folder; name the door's folder");
      return false;
    }
    // From here on "." and bare file names mean the door's folder, in this class and in the
    // functions it calls.
    if (chdir(folder_.c_str()) != 0) {
      Stop("folder " + Shown(folder_) + ": " + std::strerror(errno) + "; run the check as a user who may enter it");
      return false;
    }
    // Kept for the later steps, which judge from it who may create files here, whose feed run
    // would lose its state and whether a lock is held on the folder.
    folderStat_ = *st;
    Ok("folder " + Shown(folder_) + ": " + Owners(*st));
    if (!bbs_) return true;
    // Every folder on the way must let the BBS's user through, and the door's folder be listed too,
    // since names are matched against its entries.
    std::filesystem::path on;
    // For /srv/bbs the steps are /, /srv and /srv/bbs. The first two need search permission alone,
    // the last one read and search.
    for (const auto& part : std::filesystem::path(folder_)) {
      on /= part;
      const std::string path = on.string();
      const auto step = StatOf(path);
      if (!step) continue;
      const int want = path == folder_ ? kRead | kSearch : kSearch;
      if (!May(*bbs_, *step, want)) {
        Stop(bbs_->name + " cannot " + (want & kRead ? "list " : "pass through ") + Shown(path) + " (" + Owners(*step) +
             "): the door cannot open its files as that user; give it " + (want & kRead ? "read and search" : "search") +
             " access (chmod o+" + (want & kRead ? "rx" : "x") + ", or g+" + (want & kRead ? "rx" : "x") +
             " with the user in the group)");
        // The first obstacle is reported and the walk stops, since what lies beneath it cannot be
        // reached by that user anyway.
        return true;
      }
    }
    return true;
  }

  void Settings() {
    const settings::File file = settings::Read(".");
    std::vector<std::string> complaints;
    const DoorSettings door = ReadDoorSettings(".", complaints);
    // Leaving here keeps feedLines_ at 0 and stories_ false, which are the values that fit a
    // folder without a settings file.
    if (!file.path) {
      Ok("no " + std::string(settings::kFileName) + ": the door's defaults (charset = cp437, telnet = on), no feeds");
      return;
    }
    feedLines_ = file.Section("feeds").size();
    const std::string name = file.path->filename().string();
    stories_ = door.viewer == Viewer::Stories;
    std::string readers;
    if (stories_) readers += ", viewer = stories";
    // The line count is shown when it differs from the standard, and 0 is spelled "auto". The
    // remember setting is shown with the story viewer alone.
    if (door.pageLines != kStandardPageLines) {
      readers += ", page_lines = " + (door.pageLines == 0 ? std::string("auto") : std::to_string(door.pageLines));
    }
    if (stories_) readers += std::string(", remember = ") + (door.remember ? "on" : "off");
    Ok(Shown(name) + ": [door] charset = " + CharsetName(door.charset) + ", telnet = " + (door.telnet ? "on" : "off") +
       readers + "; [feeds] " + Count(feedLines_, "line", "lines") + " (newsdawn-feeds -n shows what they fetch)");
    for (const auto& complaint : complaints) {
      Look(Shown(complaint) + "; correct it: every call logs it (error 2) and goes on with the default");
    }
    // The settings were read above as the user running the check; this asks the same question for
    // the BBS's user.
    if (const auto st = StatOf(file.path->string())) {
      BbsMay(name, *st, kRead, Verdict::Look, "every call goes on with the defaults and logs error 2");
    }
  }

  // The shape of a file's bytes, opened as the door opens it; nothing when it cannot be read.
  static TextShape ShapeOf(std::string_view dosName) {
    TextScan scan;
    try {
      UniqueFd fd = OpenFileForReading(dosName);
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        scan.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
      }
    } catch (const DoorFailure&) {
    }
    return scan.Finish();
  }

  static std::string FailureText(const DoorFailure& f) {
    return "error " + std::to_string(f.number) + (f.detail.empty() ? "" : ", " + Shown(f.detail));
  }

  // The drop-file path of NEWSDAWN.cfg when it has one.
  std::optional<std::string> ConfigFile() {
    const std::string name(setupfiles::kConfigFileName);
    if (!IsOrdinaryFile(name)) {
      configMissing_ = true;
      Look("no " + name + ": a BBS must then name the drop file itself on the door's command line (the BBS is then "
           "called \"the BBS\"); run newsdawn-setup here to write it");
      return std::nullopt;
    }
    // Outside the try because IsOrdinaryFile has just found the file, and it counts a name that
    // cannot be resolved as absent.
    const std::string path = ResolveDosPath(name);
    ConfigLines lines;
    try {
      lines = ReadConfigLines(name);
    } catch (const DoorFailure& f) {
      // Reading past the end means the file could be opened but is too short, so the finding adds
      // its line ends as a clue and advises writing it again. Other failures are treated as a
      // matter of access.
      if (f.number == failure::InputPastEnd) {
        Stop(Shown(path) + " has fewer than two lines as the door reads them (" + FailureText(f) + "; line ends " +
             ShapeOf(name).LineEnds() + "): a door started with it ends in error 62; run newsdawn-setup again");
      } else {
        Stop(Shown(path) + " cannot be read (" + FailureText(f) + "): a door started with it ends there; let the BBS's "
             "user read it");
      }
      return std::nullopt;
    }
    Ok(Shown(path) + ": the BBS " + Quoted(lines.bbsName) + ", the drop file " + Quoted(lines.dropFilePath) +
       " (line ends " + ShapeOf(name).LineEnds() + ")");
    if (const auto st = StatOf(path)) BbsMay(path, *st, kRead, Verdict::Stop, "a door started with it ends in error 70");
    return lines.dropFilePath;
  }

  // BBSType as a configuration-file argument gives it. Only such an argument reads board.txt, so its
  // faults stop the door only when there is a configuration file.
  std::string BoardFile() {
    const std::string name(setupfiles::kBoardLookupName);
    const Verdict fault = configMissing_ ? Verdict::Look : Verdict::Stop;
    const std::string wildcat(setupfiles::kWildcatDefault);
    std::optional<std::string> type;
    try {
      type = ReadBoardTypeLine();
    } catch (const DoorFailure& f) {
      const std::string path = ResolveDosPath(name);
      out_.push_back({fault, Shown(path) + (f.number == failure::InputPastEnd ? " is empty (" : " cannot be read (") +
                                 FailureText(f) + "): a door started with NEWSDAWN.cfg ends in error " +
                                 std::to_string(f.number) + "; run newsdawn-setup again"});
      // The Wildcat default lets DropFile go on and check the path even though the type could not
      // be read.
      return wildcat;
    }
    if (!type) {
      if (!configMissing_) Ok("no board.txt: the drop file is read as a Wildcat CALLINFO.BBS");
      return wildcat;
    }
    const std::string path = ResolveDosPath(name);
    // The comparison is exact, byte for byte, on what ReadBoardTypeLine returned.
    const bool known = *type == setupfiles::kDoor32 || *type == setupfiles::kGap || *type == setupfiles::kSpitfire ||
                       *type == setupfiles::kPcBoard || *type == setupfiles::kQuickBbs || *type == wildcat;
    if (known) {
      Ok(Shown(path) + ": " + *type + ", the drop file read as " + DropFileOf(*type));
    } else {
      Look(Shown(path) + " says " + Quoted(*type) + ", which is no board type: the drop file is read as CALLINFO.BBS; "
           "write one of SPITFIRE, GAP, PCB, QBBS or DOOR32 (newsdawn-setup does)");
    }
    if (const auto st = StatOf(path)) BbsMay(path, *st, kRead, fault, "a door started with NEWSDAWN.cfg ends in error 70");
    // An unknown word is returned as it stands; DropFileOf turns it into CALLINFO.BBS, just as the
    // finding above says.
    return *type;
  }

  void DropFile(const std::string& drop, const std::string& boardType) {
    std::string path;
    try {
      // A path that resolves goes on to the checks below even if the file itself is absent. A
      // failure here is sorted into three cases: a drive letter, a missing folder that the BBS may
      // yet create, and a path that cannot work.
      path = ResolveDosPath(drop);
    } catch (const DoorFailure& f) {
      const bool drive = drop.size() >= 2 && drop[1] == ':' && UpperAtoZ(drop[0]) >= 'A' && UpperAtoZ(drop[0]) <= 'Z';
      const std::string fix = "correct line 2 of NEWSDAWN.cfg (newsdawn-setup writes it)";
      if (drive) {
        Stop("the drop file " + Quoted(drop) + " starts with a drive letter, which this system has not: a door started "
             "with NEWSDAWN.cfg ends in error 76; " + fix);
      } else if (f.number == failure::PathNotFound && !f.detail.ends_with(std::strerror(ENOTDIR))) {
        // A folder on the way is missing; a host may make a node's folder only for the call.
        Look("a folder on the way to the drop file " + Quoted(drop) + " is not there now (" + FailureText(f) +
             "): unless the BBS makes it for each call, a door started with NEWSDAWN.cfg ends in error 76; " + fix);
      } else {
        Stop("the drop file " + Quoted(drop) + " cannot be a path here (" + FailureText(f) +
             "): a door started with NEWSDAWN.cfg ends there; " + fix);
      }
      return;
    }
    const std::string family = DropFileOf(boardType);
    if (const auto named = DropFileFamilyOf(drop); named && DropFileOf(*named) != family) {
      // newsdawn-setup writes the older families' board types only.
      const std::string fix = *named == setupfiles::kDoor32
                                  ? "write " + std::string(setupfiles::kDoor32) + " into board.txt (newsdawn-setup has no answer for it)"
                                  : std::string("run newsdawn-setup again");
      Look("line 2 of NEWSDAWN.cfg names a " + DropFileOf(*named) + " but board.txt makes the door read it as " + family +
           ": " + fix + ", or name the drop file itself on the BBS's command line");
    }
    const auto st = StatOf(path);
    if (!st) {
      Ok("the drop file " + Shown(path) + " is not there now: its folder is, and the BBS writes it for each call");
      return;
    }
    if (!S_ISREG(st->st_mode)) {
      Stop("the drop file " + Shown(path) + " is not an ordinary file: the door ends in error 75; correct line 2 of NEWSDAWN.cfg");
      return;
    }
    Ok("the drop file " + Shown(path) + " is there (written " + When(st->st_mtime) + "), read as " + family);
    BbsMay(path, *st, kRead, Verdict::Stop, "the door ends in error 70");
  }

  static std::string NoStories() { return "\"" + std::string(StoryViewer::kNoStories) + "\""; }

  // What choosing a category whose news file cannot be shown does: the page viewer ends the call in
  // the error trap, the story viewer says it has no stories and logs the failure.
  std::string Fails(int number) const {
    if (stories_) return "shows " + NoStories() + " and logs error " + std::to_string(number);
    return "ends the call with error " + std::to_string(number);
  }

  // Looks at each category's news file in turn. Files that are merely absent are gathered first,
  // so that a folder with no news at all gives one finding instead of one for each category.
  void NewsFiles() {
    std::vector<const Category*> missing;
    for (const Category& c : kCategories) {
      const std::string name(c.newsFile);
      const std::string choice = "choosing " + std::string(c.answer) + " (" + std::string(c.label) + ")";
      std::string path;
      try {
        path = ResolveDosPath(name);
      } catch (const DoorFailure& f) {
        Look(name + " cannot be opened (" + FailureText(f) + "): " + choice + " " + Fails(f.number));
        continue;
      }
      struct stat st {};
      // lstat sees the name itself, so a dangling link does not count as missing. The stat after
      // it follows the link and fails, which makes it "not an ordinary file"; from there on st
      // describes the target.
      if (lstat(path.c_str(), &st) != 0) {
        missing.push_back(&c);
        continue;
      }
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Look(Shown(path) + " is not an ordinary file: " + choice + " " + Fails(75) + "; put the news file there");
        continue;
      }
      try {
        // Opens the file to learn whether it can be read, and closes it at the end of the block.
        // ShapeOf swallows failures, so without this probe an unreadable file would look like one
        // without lines.
        const UniqueFd probe = OpenFileForReading(name);
      } catch (const DoorFailure& f) {
        Look(Shown(path) + " cannot be read (" + FailureText(f) + "): " + choice + " " + Fails(f.number) +
             "; let the BBS's user read it");
        continue;
      }
      const TextShape shape = ShapeOf(name);
      const bool utf8 = shape.LooksUtf8();
      if (st.st_size == 0) {
        Ok(Shown(path) + ": empty, " + choice + " shows " + (stories_ ? NoStories() : std::string("an empty page")));
      } else {
        // The longest line is counted in characters for UTF-8 and in columns for code page 437,
        // and the finding names the unit that was used.
        Ok(Shown(path) + ": " + Count(static_cast<std::uint64_t>(st.st_size), "byte", "bytes") + ", " +
           Count(shape.lines, "line", "lines") + ", line ends " + shape.LineEnds() + ", longest line " +
           (utf8 ? Count(shape.longest, "character", "characters") + ", UTF-8"
                 : Count(shape.longest, "column", "columns") + ", code page 437"));
      }
      const std::string at = Shown(path) + ": ";
      if (utf8) {
        Look(at + "written in UTF-8 (" + Count(shape.utf8, "character", "characters") +
             " of several bytes): a code page 437 caller sees odd letters for each; convert it (iconv -f UTF-8 -t CP437//TRANSLIT)");
      }
      if (shape.wide > 0) {
        Look(at + Count(shape.wide, "line is", "lines are") + " longer than " + std::to_string(kWidestLine) +
             " columns (line " + std::to_string(shape.longestLine) + " has " + std::to_string(shape.longest) +
             "): they wrap on the caller's screen and the pages run long; wrap them (fold -s -w 79)");
      }
      if (shape.controls > 0) {
        Look(at + Count(shape.controls, "control byte", "control bytes") + " (the first on line " +
             std::to_string(shape.firstControlLine) + ") go to the caller's terminal as they are; remove them");
      }
      if (shape.escapes > 0) {
        Look(at + Count(shape.escapes, "escape byte", "escape bytes") +
             ": colour sequences work for ANSI callers, a monochrome caller sees them as text; remove them unless meant");
      }
      if (shape.nul > 0) Look(at + Count(shape.nul, "NUL byte", "NUL bytes") + ", which the door leaves out; remove them");
      // Based on the bytes after the Ctrl-Z, so a file that merely ends with one gives no finding.
      if (shape.hidden > 0) {
        Look(at + "a Ctrl-Z after byte " + std::to_string(shape.bytes) + " ends the file for the door: the " +
             Count(shape.hidden, "byte", "bytes") + " after it are never shown; remove it");
      }
      BbsMay(path, st, kRead, Verdict::Look, choice + " " + Fails(70));
    }
    // The advice depends on whether the settings list any feeds, since running the feed tool
    // without them would fetch nothing.
    const std::string feeds = feedLines_ > 0 ? "run newsdawn-feeds" : "list feeds under [feeds] and run newsdawn-feeds";
    if (missing.size() == kCategories.size()) {
      Look("no news file here (headline.nws ... weather.nws): every menu choice " + Fails(53) + "; "
           "copy the sample news (/usr/share/newsdawn/news/*.nws), or " + feeds);
      return;
    }
    for (const Category* c : missing) {
      Look(std::string(c->newsFile) + " is missing: choosing " + std::string(c->answer) + " (" + std::string(c->label) +
           ") " + Fails(53) + "; put the file there, or " + feeds);
    }
  }

  void ErrorLog() {
    const std::string name(kErrorLogName);
    std::string path;
    try {
      path = ResolveDosPath(name);
    } catch (const DoorFailure& f) {
      Look(name + " cannot be opened (" + FailureText(f) + "): failures cannot be recorded");
      return;
    }
    const std::string bbsHint = bbs_ ? "" : " (--user NAME tells whether the BBS's user can)";
    // An existing log and one still to be made need different rights. Appending takes write
    // permission on the file; making it takes write and search permission on the folder, which is
    // why the second half looks at folderStat_.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Look(Shown(path) + " is not an ordinary file: failures cannot be appended to it; remove it, the door makes the file");
        return;
      }
      Ok(Shown(path) + ": " + Count(static_cast<std::uint64_t>(st.st_size), "byte", "bytes") + ", last written " +
         When(st.st_mtime) + "; " + Owners(st) + ": appended to by " + Writers(st) + bbsHint);
      BbsMay(path, st, kWrite, Verdict::Look,
             "the failures of its calls go unrecorded; restart the BBS or listener after changing its groups, since a "
             "running one keeps the groups it started with");
      return;
    }
    Ok("no " + name + " yet: the first failure makes it; the folder lets " + Writers(folderStat_) + " do that" + bbsHint);
    // The leading 2 in the advised mode 2775 is the set-group-ID bit: files made in such a folder
    // take the folder's group, so a log begun by one user belongs to the group the others share.
    if (bbs_ && !May(*bbs_, folderStat_, kWrite | kSearch)) {
      Look(bbs_->name + " cannot make " + name + " in the folder (" + Owners(folderStat_) +
           "): the failures of its calls go unrecorded; chgrp a group of " + bbs_->name +
           " and chmod 2775 the folder, then restart the BBS or listener (a running one keeps the groups it started with)");
    }
  }

  // The feed tool's state or article cache: there, whose, readable by the folder's owner.
  void FeedFile(std::string_view name, const char* what) {
    const auto found = settings::Find(".", name);
    if (!found) {
      // Absence is worth a finding for the state file alone, and only when feeds are listed; a
      // missing article cache passes in silence.
      if (feedLines_ > 0 && name == kFeedState) {
        Look("no " + std::string(name) + ": newsdawn-feeds has not run here yet; run it, or enable its timer");
      }
      return;
    }
    const std::string shown = Shown(found->filename().string());
    const auto st = StatOf(found->string());
    if (!st || !S_ISREG(st->st_mode)) {
      Look(shown + " is not an ordinary file: newsdawn-feeds cannot keep " + what + " in it; remove it");
      return;
    }
    Ok(shown + ": " + what + ", last written " + When(st->st_mtime) + "; " + Owners(*st));
    // Goes through the owner's name to get the groups as well as the id. If the owner has no
    // account, no user comes back and the question is skipped.
    const auto owner = NamedUser(UserName(folderStat_.st_uid));
    if (owner && !May(*owner, *st, kRead)) {
      Look(shown + ": the folder's owner " + owner->name + " cannot read it, so a run as " + owner->name +
           " loses " + what + "; chown " + owner->name + " " + shown);
    }
    // A folder its group may write is one the group's users (the package's timer) run the tool in.
    const bool groupReads = (st->st_gid == folderStat_.st_gid && (st->st_mode & S_IRGRP)) || (st->st_mode & S_IROTH);
    // In a folder of mode 2775 and group news, a state file rw-r----- of group root passes neither
    // test above: its group is a different one and others may not read. The finding then advises
    // giving the file to news.
    if ((folderStat_.st_mode & S_IWGRP) && !groupReads) {
      const std::string group = GroupName(folderStat_.st_gid);
      Look(shown + ": the folder's group " + group + " cannot read it, so a run of its timer loses " + what + "; chgrp " +
           group + " " + shown + " and chmod g+r " + shown);
    }
  }

  void FeedFiles() {
    // The feed tool's lock is looked for on the folder itself, not on a file in it, so folderStat_
    // is what gets matched.
    if (const auto holder = FlockHolder(folderStat_); holder > 0) {
      Ok("a newsdawn-feeds run is at work in the folder now (process " + std::to_string(holder) + ")");
    }
    if (const auto old = settings::Find(".", kOldFeedLock)) {
      std::string whose;
      if (const auto st = StatOf(old->string())) whose = " (" + Owners(*st) + ")";
      Look(std::string(kOldFeedLock) + whose + ": the lock file of an earlier newsdawn-feeds, which stopped other users' runs; "
           "the next run removes it, or remove it now");
    }
    FeedFile(kFeedState, "each feed's last answer and stories");
    FeedFile(kArticleCache, "the articles of full-text stories");
  }

  void Callers() {
    const auto found = settings::Find(".", kCallersFolder);
    // No folder for callers is no fault and gives no finding.
    if (!found) return;
    const std::string shown = Shown(found->filename().string()) + "/";
    const auto st = StatOf(found->string());
    if (!st || !S_ISDIR(st->st_mode)) {
      Look(shown + " is not a folder: the door cannot keep what callers have read in it; remove it");
      return;
    }
    std::error_code ec;
    std::uint64_t files = 0;
    // The error_code forms are used so that a folder the checking user cannot list does not throw.
    // An error ends the loop, and the count is then what was reached so far, 0 if the folder could
    // not be opened. Subfolders count as entries too.
    for (auto it = std::filesystem::directory_iterator(*found, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++files;
    Ok(shown + ": " + Count(files, "entry", "entries") + "; " + Owners(*st));
    // Keeping a caller's file takes all three rights on the folder: listing it, creating in it and
    // passing through it.
    if (bbs_ && !May(*bbs_, *st, kRead | kWrite | kSearch)) {
      Look(bbs_->name + " cannot write " + shown + " (" + Owners(*st) +
           "): what its callers read is not kept; chgrp a group of " + bbs_->name + " and chmod 2775 it");
    }
  }

  const CheckRequest& request_;
  std::optional<User> bbs_;
  std::vector<Finding> out_;
  std::string folder_;
  // Taken once in Folder and not refreshed, so the later findings all judge the same state of the
  // folder.
  struct stat folderStat_ {};
  std::size_t feedLines_ = 0;
  bool stories_ = false;  // viewer = stories: a news file that cannot be shown is no failed call
  bool configMissing_ = false;
};

}  // namespace

// Nothing means that the command line is not a check at all, which differs from a check with bad
// arguments: that one comes back with usageError set. "--check /bbs --user bbs" gives the folder
// /bbs and the user bbs, in either order.
std::optional<CheckRequest> CheckArguments(int argc, const char* const* argv) {
  if (argc < 2 || std::string_view(argv[1]) != "--check") return std::nullopt;
  CheckRequest request;
  bool folder = false;
  for (int i = 2; i < argc && !request.usageError; ++i) {
    const std::string_view word = argv[i];
    // Takes the next word as the name and steps past it. A --user at the end of the line or a
    // second one fails this test and the next, so it ends as a usage error, as do a second folder
    // and an empty word.
    if (word == "--user" && i + 1 < argc && !request.user) {
      request.user = argv[++i];
    } else if (word != "--user" && !folder && !word.empty()) {
      request.folder = std::string(word);
      folder = true;
    } else {
      request.usageError = true;
    }
  }
  return request;
}

// One line for each finding, with verdict words padded to six columns so that the texts line up,
// then a summary. Twelve findings with two to look at and no Stop end in "12 findings: 10 ok, 2 to
// look at, 0 that stop the door; the door would run".
std::string Report(const std::vector<Finding>& findings) {
  std::string out;
  std::size_t look = 0, stop = 0;
  for (const auto& f : findings) {
    out += f.verdict == Verdict::Ok ? "ok    " : f.verdict == Verdict::Look ? "look  " : "STOP  ";
    out += f.text;
    out += '\n';
    // Each comparison adds 0 or 1; the number of ok findings is what remains of the total.
    look += f.verdict == Verdict::Look;
    stop += f.verdict == Verdict::Stop;
  }
  out += Count(findings.size(), "finding", "findings") + ": " + std::to_string(findings.size() - look - stop) + " ok, " +
         std::to_string(look) + " to look at, " + std::to_string(stop) + " that stop the door; the door " +
         (stop == 0 ? "would run" : "would not run") + "\n";
  return out;
}

// A single Stop makes the status 1. Findings to look at leave it 0, so a script sees failure only
// when the door would not run.
int ExitStatus(const std::vector<Finding>& findings) {
  for (const auto& f : findings) {
    if (f.verdict == Verdict::Stop) return 1;
  }
  return 0;
}

// Returns 2 for a usage error, 1 when a finding stops the door or the report could not be written
// in full, and 0 otherwise.
int RunCheck(const CheckRequest& request) {
  if (request.usageError) {
    [[maybe_unused]] auto ignored = write(STDERR_FILENO, kUsage, std::strlen(kUsage));
    return 2;
  }
  const std::vector<Finding> findings = Checker(request).Run();
  const std::string text = Report(findings);
  std::size_t done = 0;
  // write may take part of the text, for instance into a pipe, so the loop goes on from where it
  // stopped and tries again after an interrupting signal.
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return ExitStatus(findings);
}

}  // namespace nd::check
