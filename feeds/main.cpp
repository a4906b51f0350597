// newsdawn-feeds: fetches the feeds listed in the [feeds] section of newsdawn.ini and writes the
// door's news files from them. Run it in the door's folder (or with -C), from cron or a timer.
#include <getopt.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>

#include "feeds/FeedsRun.h"
#include "shared/Version.h"

namespace {

constexpr const char* kUsage =
    "Usage: newsdawn-feeds [-C DIR] [-n] [-v]\n"
    "Fetches the RSS and Atom feeds listed under [feeds] in the door folder's newsdawn.ini and writes\n"
    "the news file (headline.nws ... weather.nws) of every category that has feeds; categories without\n"
    "feeds are left alone.\n"
    "\n"
    "  -C DIR         work in DIR, the door's folder, instead of the current directory\n"
    "  -n             fetch and show what would be written, but write nothing\n"
    "  -v             tell about every feed and file\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "[feeds] keys: CATEGORY = URL, one line per feed, repeatable (a category by its file name without\n"
    ".nws or by its menu number 1 to 19; an http://, https:// or file:/// address), stories = N\n"
    "(default 20), CATEGORY.stories = N, connect_timeout = SECONDS (default 10), timeout = SECONDS\n"
    "(default 30), max_size = BYTES (K or M suffix, default 8M), host_connections = N (default 2),\n"
    "time_zone = ZONE (the dates' zone, such as Europe/Paris; default TZ's, else the system's).\n"
    "Each feed's ETag, Last-Modified and last good stories are kept in newsdawn-feeds.state there.\n"
    "On a terminal it shows its progress; otherwise it prints only failures, one line each.\n"
    "\n"
    "Exit status: 0 every feed was read, 1 some failed (the rest are still written),\n"
    "2 a usage or settings error.\n";

}  // namespace

int main(int argc, char** argv) {
  nd::feeds::RunOptions options;
  static const option longOptions[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "+C:nvhV", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'C':
        options.folder = optarg;
        break;
      case 'n':
        options.dryRun = true;
        break;
      case 'v':
        options.verbose = true;
        break;
      case 'h':
        std::cout << kUsage;
        return 0;
      case 'V':
        std::cout << "newsdawn-feeds " << nd::kReleaseVersion << '\n';
        return 0;
      default:
        if (optopt == 'C') {
          std::cerr << "newsdawn-feeds: -C needs a folder\n";
        } else {
          std::cerr << "newsdawn-feeds: unknown option " << (optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1])) << '\n';
        }
        std::cerr << "Try newsdawn-feeds --help\n";
        return nd::feeds::kUsageError;
    }
  }
  if (optind < argc) {
    std::cerr << "newsdawn-feeds: unexpected argument \"" << argv[optind] << "\"\nTry newsdawn-feeds --help\n";
    return nd::feeds::kUsageError;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.folder, ec)) {
    std::cerr << "newsdawn-feeds: " << options.folder.string() << " is not a folder\n";
    return nd::feeds::kUsageError;
  }
  options.progress = isatty(STDERR_FILENO) == 1;
  // Only the character set of the sysop's locale is taken, and the C locale put back: the text steps
  // sort bytes into letters and digits as ASCII does, whatever the terminal.
  if (std::setlocale(LC_CTYPE, "")) options.charset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  // A reader that went away (a closed pipe on standard output, a TLS peer) is an error to see, not a
  // signal that ends the run between writing a file and renaming it.
  signal(SIGPIPE, SIG_IGN);
  return nd::feeds::RunFeeds(options, std::cout, std::cerr);
}
