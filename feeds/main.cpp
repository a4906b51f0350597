// newsdawn-feeds: fetches the feeds listed in the [feeds] section of newsdawn.ini and writes the
// door's news files from them. Run it in the door's folder (or with -C), from cron or a timer.
#include <getopt.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <clocale>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "feeds/article/ArticleExtract.h"
#include "feeds/FeedStatus.h"
#include "feeds/FeedSettings.h"
#include "feeds/FeedsRun.h"
#include "shared/Version.h"

namespace {

// One literal joined from its lines, printed as it stands by -h. The defaults, limits and exit
// statuses in it are plain text, not taken from the constants the code uses, so a change to a key,
// a default or an option has to be made here as well.
constexpr const char* kUsage =
    "Usage: newsdawn-feeds [-C DIR] [-n] [-v] [--min-interval MINUTES]\n"
    "       newsdawn-feeds [-C DIR] --status | --export-opml\n"
    "       newsdawn-feeds --article FILE [--base URL]\n"
    "Fetches the RSS and Atom feeds listed under [feeds] in the door folder's newsdawn.ini and writes\n"
    "the news file (headline.nws ... weather.nws) of every category that has feeds; categories without\n"
    "feeds are left alone.\n"
    "\n"
    "  -C DIR         work in DIR, the door's folder, instead of the current directory\n"
    "  -n             fetch and show what would be written, but write nothing\n"
    "  -v             tell about every feed and file\n"
    "  --status       show how each feed has fared and when it is asked next, and the article\n"
    "                 cache; fetches nothing\n"
    "  --export-opml  print every feed as OPML 2.0, grouped by category, for another reader\n"
    "  --min-interval MINUTES\n"
    "                 ask no feed again sooner than this after it was last asked (at least; the\n"
    "                 settings' min_interval may ask for more)\n"
    "  --article FILE print the article a saved web page holds (FILE - for standard input) as the\n"
    "                 news file would take it, and end; --base URL gives the page's address\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "[feeds] keys: CATEGORY = URL, one line per feed, repeatable (a category by its file name without\n"
    ".nws or by its menu number 1 to 19; an http://, https:// or file:/// address, or a site's page,\n"
    "whose announced feed is read), stories = N (default 20), CATEGORY.stories = N,\n"
    "connect_timeout = SECONDS (default 10), timeout = SECONDS (default 30),\n"
    "max_size = BYTES (K or M suffix, default 8M), host_connections = N (requests at once to one\n"
    "host, feeds and pages; default 1), min_interval = MINUTES (default 0),\n"
    "CATEGORY.min_interval = MINUTES, contact = ADDRESS OR URL (named in the User-Agent),\n"
    "time_zone = ZONE (the dates' zone, such as Europe/Paris; default TZ's, else the system's),\n"
    "fulltext = on|off (default off: fetch the page of each short story for its whole text),\n"
    "CATEGORY.fulltext = on|off, fulltext_lines = N (default 200), fulltext_max = N (default 30),\n"
    "fulltext_deadline = SECONDS (default 120: all of a run's pages),\n"
    "allow_private = HOSTS AND RANGES (non-public ones pages may come from; default none),\n"
    "max_age = DAYS and CATEGORY.max_age = DAYS (older stories left out; default 0, no limit),\n"
    "opml = FILE (a reader's exported feeds, repeatable: each goes to the category its category\n"
    "attribute or its folder names, by key or menu name).\n"
    "Each feed's ETag, Last-Modified and last good stories are kept in newsdawn-feeds.state there,\n"
    "with when it may be asked again (a server's Retry-After, the back-off after failures, 410 Gone)\n"
    "and where a permanent redirect moved it; the articles of full-text stories in\n"
    "newsdawn-feeds.articles.\n"
    "On a terminal it shows its progress; otherwise it prints only failures, one line each.\n"
    "\n"
    "Exit status: 0 every feed was read, 1 some failed (the rest are still written),\n"
    "2 a usage or settings error. With --article: 0 an article was found, 1 none (or the page\n"
    "cannot be read), 2 a usage error. With --status: 1 when some feed's last reading failed.\n";

// The stream's bytes, up to one past `limit`: enough to tell that it is too large.
std::string ReadUpTo(std::istream& in, std::size_t limit) {
  // Size is tested before each read, so the result may run past `limit` by up to a whole buffer of
  // 65536 bytes. Callers compare the size with the limit and must not take the result as cut to
  // it.
  std::string out;
  std::array<char, 65536> buffer;
  // A last, short piece makes read() fail although bytes came in, so gcount() is asked too;
  // without it the tail of every input that is no multiple of 65536 bytes would be lost. With
  // 70000 bytes the first pass appends 65536, the second 4464, and the third gets nothing and ends
  // the loop.
  while (out.size() <= limit && (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)) {
    out.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return out;
}

// --article: the page's bytes in, the article's paragraphs out, one empty line between two.
int PrintArticle(const std::string& file, const std::string& base) {
  // Both sources end in the same `bytes`, so the size limit and the extraction below are the same
  // for a file and for standard input. Each failure returns 1, which the help promises for a page
  // that cannot be read.
  std::string bytes;
  if (file == "-") {
    bytes = ReadUpTo(std::cin, nd::feeds::kMaxPageBytes);
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "newsdawn-feeds: " << file << ": cannot be read\n";
      return 1;
    }
    bytes = ReadUpTo(in, nd::feeds::kMaxPageBytes);
    // The end of the file sets eofbit and failbit, which is normal here; badbit tells a real read
    // error, which would otherwise pass for a shorter page.
    if (in.bad()) {
      std::cerr << "newsdawn-feeds: " << file << ": cannot be read\n";
      return 1;
    }
  }
  // A page of exactly kMaxPageBytes is still taken. One that is larger is refused whole rather
  // than cut, since ReadUpTo may have left the rest of it unread.
  if (bytes.size() > nd::feeds::kMaxPageBytes) {
    std::cerr << "newsdawn-feeds: " << file << ": larger than " << nd::feeds::kMaxPageBytes / (1024 * 1024) << " MB\n";
    return 1;
  }
  const nd::feeds::Article article = nd::feeds::ExtractArticle(nd::feeds::PageToUtf8(bytes, {}), base);
  // No paragraphs means no article was found. When the extraction gives a `wall` text, it is added
  // in parentheses to the message.
  if (article.paragraphs.empty()) {
    std::cerr << "newsdawn-feeds: " << (file == "-" ? std::string("standard input") : file) << ": no article found"
              << (article.wall.empty() ? std::string() : " (" + article.wall + ")") << '\n';
    return 1;
  }
  // The separator goes before each paragraph but the first, so two paragraphs "A" and "B" become
  // "A\n\nB\n", with no empty line at the end.
  std::string text;
  for (const auto& p : article.paragraphs) {
    if (!text.empty()) text.append("\n");
    text.append(p.text).append("\n");
  }
  std::cout << text;
  // Flushed before the stream is tested: a full disk or a closed pipe may show up only when the
  // buffer is written, and the status has to tell of it.
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Filled in by the option loop and the environment below, then handed to whichever of the three
  // library calls at the end is chosen.
  nd::feeds::RunOptions options;
  // Optional rather than an empty string, so that --article with an empty name is still an
  // --article and fails as a file, instead of starting a run.
  std::optional<std::string> article;
  std::string base;
  // Zero means neither report was asked for. The letters are the codes getopt_long returns for the
  // two options, so the switch can store them directly.
  char report = 0;  // 'S' --status, 'E' --export-opml
  // The capital codes other than V are absent from the short option string, so they serve as
  // return values for the long spellings. A new long option needs a code of its own here and a
  // case in the switch.
  static const option longOptions[] = {{"help", no_argument, nullptr, 'h'},
                                       {"version", no_argument, nullptr, 'V'},
                                       {"article", required_argument, nullptr, 'A'},
                                       {"base", required_argument, nullptr, 'B'},
                                       {"status", no_argument, nullptr, 'S'},
                                       {"export-opml", no_argument, nullptr, 'E'},
                                       {"min-interval", required_argument, nullptr, 'M'},
                                       {nullptr, 0, nullptr, 0}};
  // Silences getopt's own messages; the default case words them with the tool's name and the hint
  // at --help.
  opterr = 0;
  for (;;) {
    // The leading "+" stops the scan at the first word that is no option, even if options follow
    // it. That word then fails the check after the loop. An option given twice overwrites its
    // earlier value.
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
      case 'A':
        article = optarg;
        break;
      case 'B':
        base = optarg;
        break;
      case 'S':
      case 'E':
        // Giving the same report twice is harmless; asking for both is refused, as one run prints
        // one of them.
        if (report != 0 && report != c) {
          std::cerr << "newsdawn-feeds: --status and --export-opml go one at a time\nTry newsdawn-feeds --help\n";
          return nd::feeds::kUsageError;
        }
        report = static_cast<char>(c);
        break;
      case 'M': {
        const std::string_view text = optarg;
        int minutes = 0;
        // from_chars skips no blanks and takes no plus sign, and `end` must reach the end of the
        // text: "15" gives 15, while "15m" stops at the m and is refused. A number too large for
        // int comes back in `ec`.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), minutes);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || minutes < 0 ||
            minutes > nd::feeds::kMaxMinInterval) {
          std::cerr << "newsdawn-feeds: --min-interval takes minutes, 0 to " << nd::feeds::kMaxMinInterval
                    << "\nTry newsdawn-feeds --help\n";
          return nd::feeds::kUsageError;
        }
        options.minInterval = minutes;
        break;
      }
      // Help and version end at once, so what stands after them on the command line is not looked
      // at, nor are the combinations checked below.
      case 'h':
        std::cout << kUsage;
        return 0;
      case 'V':
        std::cout << "newsdawn-feeds " << nd::kReleaseVersion << '\n';
        return 0;
      default:
        // For a missing argument optopt holds the option's code from the table, which picks the
        // wording. For an unknown long option it is 0, and the word as typed is shown from
        // argv[optind - 1].
        if (optopt == 'C') {
          std::cerr << "newsdawn-feeds: -C needs a folder\n";
        } else if (optopt == 'M') {
          std::cerr << "newsdawn-feeds: --min-interval needs minutes\n";
        } else if (optopt == 'A' || optopt == 'B') {
          std::cerr << "newsdawn-feeds: " << argv[optind - 1] << " needs " << (optopt == 'A' ? "a file" : "an address") << '\n';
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
  // The combinations are checked after the loop because options may come in any order: --base
  // before --article is as good as after it. An empty --base counts as none.
  if (!base.empty() && !article) {
    std::cerr << "newsdawn-feeds: --base goes with --article\nTry newsdawn-feeds --help\n";
    return nd::feeds::kUsageError;
  }
  if (article && report != 0) {
    std::cerr << "newsdawn-feeds: --article goes alone\nTry newsdawn-feeds --help\n";
    return nd::feeds::kUsageError;
  }
  if (report != 0 && (options.dryRun || options.verbose)) {
    std::cerr << "newsdawn-feeds: -n and -v go with a run, not with " << (report == 'S' ? "--status" : "--export-opml")
              << "\nTry newsdawn-feeds --help\n";
    return nd::feeds::kUsageError;
  }
  // Branches off before the folder is looked at, so a saved page can be read anywhere; FILE is
  // taken relative to the current directory, whatever -C says. SIGPIPE is ignored here too because
  // this path returns before the later call, and PrintArticle reports a closed pipe by its status.
  if (article) {
    signal(SIGPIPE, SIG_IGN);
    return PrintArticle(*article, base);
  }
  // The overload with an error code is used so that a missing or unreachable folder gives false,
  // and with it the message below, instead of an exception.
  std::error_code ec;
  if (!std::filesystem::is_directory(options.folder, ec)) {
    std::cerr << "newsdawn-feeds: " << options.folder.string() << " is not a folder\n";
    return nd::feeds::kUsageError;
  }
  // Standard error is what counts here, so progress is still on when standard output goes to a
  // file or a pipe.
  options.progress = isatty(STDERR_FILENO) == 1;
  // The run's time, for trying days of timer runs in a moment: seconds since 1970.
  if (const char* now = std::getenv("NEWSDAWN_FEEDS_NOW"); now && *now) {
    // An unset or empty variable leaves options.now as it was. Anything else must be a whole
    // positive number: 0, a negative one or trailing characters end the run rather than letting it
    // go on at the real time.
    const std::string_view text = now;
    std::int64_t seconds = 0;
    const auto [end, bad] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (bad != std::errc() || end != text.data() + text.size() || seconds <= 0) {
      std::cerr << "newsdawn-feeds: NEWSDAWN_FEEDS_NOW is not seconds since 1970: " << text << '\n';
      return nd::feeds::kUsageError;
    }
    options.now = seconds;
  }
  // Only the character set of the sysop's locale is taken, and the C locale put back: the text steps
  // sort bytes into letters and digits as ASCII does, whatever the terminal.
  if (std::setlocale(LC_CTYPE, "")) options.charset = nl_langinfo(CODESET);
  // nl_langinfo answers for the locale in force, so it has to be asked before this line. When the
  // environment names a locale the system lacks, setlocale gives null and options.charset keeps
  // its default.
  std::setlocale(LC_CTYPE, "C");
  // A reader that went away (a closed pipe on standard output, a TLS peer) is an error to see, not a
  // signal that ends the run between writing a file and renaming it.
  signal(SIGPIPE, SIG_IGN);
  // Each call's return value is the exit status. The two reports return before RunFeeds, so no run
  // is started for them.
  if (report == 'S') return nd::feeds::ShowStatus(options, std::cout, std::cerr);
  if (report == 'E') return nd::feeds::ExportFeeds(options, std::cout, std::cerr);
  return nd::feeds::RunFeeds(options, std::cout, std::cerr);
}
