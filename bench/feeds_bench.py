#!/usr/bin/python3
"""Benchmarks of newsdawn-feeds; each prints figures, none asserts a time.

  bench/feeds_bench.py feedparse [items]   a generated RSS 2.0 file feed of 6,000 items (about 6 MB)
                                           with HTML descriptions: the tool's whole run (fetch,
                                           parse, HTML to text, transliteration, wrapping, writing)
                                           against sfeed (parsing only) in 11 alternating pairs
                                           (the median of the per-pair ratios and their spread, the
                                           CPU of each) and against python3-feedparser; the tool's
                                           peak resident size
  bench/feeds_bench.py twentyfeeds         twenty feeds on 127.0.0.2 to 127.0.0.21, each answering
                                           after 1 s: the run's total time
  bench/feeds_bench.py worstcases [MB]     for every text step (character references, HTML to text,
                                           transliteration, wrapping, merging) feeds of texts made to
                                           be its worst case, each next to a plain feed of the same
                                           size and stories: the CPU time of the tool's whole run, as
                                           a ratio to the plain feed's (goal <= 2x), at the size given
                                           (default 4 MB) and a quarter of it (a step that is not
                                           linear shows as a ratio that grows with the size)
  bench/feeds_bench.py statefile [feeds]   500 file feeds of 20 stories of about 2.5 KB each, read
                                           twice (the second run reads and writes the state the
                                           first left, about 25 MB): the state's size, each run's
                                           time and peak resident size
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FEEDS = os.environ.get("NEWSDAWN_FEEDS", os.path.join(ROOT, "build", "bin", "newsdawn-feeds"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pairs import alternate, cpu_per, ratios, run_command, spread

WORDS = ("harbour council bridge weather market energy river school budget station festival "
         "railway museum garden hospital library").split()


def generated_feed(path, items):
    def item(n):
        words = " ".join(WORDS[(n * 7 + k) % len(WORDS)] for k in range(24))
        description = ("<p>Story %d: the %s. Caf\u00e9 \u201cquoted\u201d \u2013 \u20ac%d &amp; more.</p>"
                       "<ul><li>%s</li><li>%s</li></ul><p>%s <b>%s</b> %s.</p>"
                       % (n, words, n % 100, words[:60], words[60:120], words, words[:40], words))
        return "Story %d about the %s" % (n, WORDS[n % len(WORDS)]), description, "bench-%d" % n
    write_feed(path, (item(n) for n in range(items)))


def feedparse(items=6000, rounds=11):
    work = tempfile.mkdtemp(prefix="newsdawn-feeds-bench-")
    try:
        path = os.path.join(work, "feed.xml")
        generated_feed(path, items)
        size = os.path.getsize(path)
        folder = os.path.join(work, "door")
        os.mkdir(folder)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nheadline = file://%s\n" % path)
        state = os.path.join(folder, "newsdawn-feeds.state")

        def tool():
            if os.path.exists(state):
                os.unlink(state)
            return run_command([FEEDS, "-C", folder], stdout=subprocess.DEVNULL)

        def sfeed():
            with open(path, "rb") as feed:
                return run_command(["sfeed"], stdin=feed, stdout=subprocess.DEVNULL)
        tool_runs, sfeed_runs = alternate(tool, sfeed, rounds)
        script = ("import sys, time, feedparser\nstart = time.monotonic()\nd = feedparser.parse(sys.argv[1])\n"
                  "print(time.monotonic() - start, len(d.entries))\n")
        out = subprocess.run(["/usr/bin/python3", "-W", "ignore", "-c", script, path], capture_output=True, text=True,
                             check=True).stdout.split()
        feedparser_time, entries = float(out[0]), int(out[1])
        tool_time, sfeed_time = (statistics.median(r.seconds for r in runs) for runs in (tool_runs, sfeed_runs))
        tool_cpu, sfeed_cpu = cpu_per(tool_runs, 1, 1e3), cpu_per(sfeed_runs, 1, 1e3)
        print("feedparse: %d items, %.1f MB file feed, %d alternating pairs; newsdawn-feeds whole run %.3f s, sfeed "
              "(parsing only) %.3f s (medians), feedparser %.2f s (%d entries)"
              % (items, size / 1e6, rounds, tool_time, sfeed_time, feedparser_time, entries))
        print("feedparse: speed against sfeed per pair %s (goal >= 1.3x); CPU user + system: newsdawn-feeds %.1f + "
              "%.1f ms, sfeed %.1f + %.1f ms; against feedparser %.0fx (goal >= 20x); peak resident size %.1f MB "
              "(goal < 32 MB)" % (spread(ratios([r.seconds for r in sfeed_runs], [r.seconds for r in tool_runs])),
                                  tool_cpu[0], tool_cpu[1], sfeed_cpu[0], sfeed_cpu[1], feedparser_time / tool_time,
                                  max(r.peak for r in tool_runs) / 1024.0))
        # The same kind of feed five times larger, with the size cap raised for it: memory stays put.
        generated_feed(path, items * 5)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nmax_size = 64M\nheadline = file://%s\n" % path)
        run = run_command([FEEDS, "-C", folder], stdout=subprocess.DEVNULL)
        print("feedparse: %d items, %.1f MB: %.3f s, peak resident size %.1f MB"
              % (items * 5, os.path.getsize(path) / 1e6, run.seconds, run.peak / 1024.0))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def twentyfeeds():
    from feed_server import FeedServer
    servers = [FeedServer(host="127.0.0.%d" % n, delay=1.0) for n in range(2, 22)]
    work = tempfile.mkdtemp(prefix="newsdawn-feeds-bench-")
    try:
        categories = ["headline", "advertis", "banking", "bonus", "energy", "health", "insure", "interntl", "issues",
                      "legal", "news", "personal", "realtors", "sports", "technol", "telecom", "travel", "trends",
                      "weather"]
        with open(os.path.join(work, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\n")
            for n, server in enumerate(servers):
                f.write("%s = %s\n" % (categories[n % len(categories)], server.url("/f/rss2.xml")))
        run = run_command([FEEDS, "-C", work], stdout=subprocess.DEVNULL)
        print("twentyfeeds: 20 feeds on 127.0.0.2 to 127.0.0.21, each answering after 1 s: %.2f s in all "
              "(goal < 2 s); peak resident size %.1f MB" % (run.seconds, run.peak / 1024.0))
    finally:
        for server in servers:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


# Texts built to be the worst case of one text step each, as (step, name, unit): the unit is repeated
# to the size of a story. The same texts, short, are the fuzz seeds fuzz/corpus/html_text/worst-*.
WORST_TEXTS = [
    ("references", "named references", "&amp;&eacute;&lt;"),
    ("references", "names that are none", "&" + "x" * 38 + " "),
    ("references", "numbers too long", "&#" + "9" * 30 + ";"),
    ("HTML", "escaped twice, no end", "&lt;a"),
    ("HTML", "escaped twice, closing", "&lt;/b&amp;"),
    ("HTML", "comments never closed", "<!-- a <!- "),
    ("HTML", "tags never closed", "<a b='1' <i "),
    ("HTML", "script never closed", "<script></x </scrip "),
    ("HTML", "nested lists", "<ol><li>a"),
    ("HTML", "breaks and paragraphs", "<br><p>a</p><br/>"),
    ("HTML", "preformatted", "<pre>a</pre>"),
    ("HTML", "table cells", "<td>a</td>"),
    ("HTML", "small tables", "<table><tr><td>a</td><td>bb</td></tr></table>"),
    ("HTML", "tables in cells", "<table><tr><td>a"),
    ("HTML", "headings", "<h2>a b</h2>"),
    ("transliteration", "one Cyrillic word", "\u043f\u0440\u0438\u0432\u0435\u0442"),
    ("transliteration", "one Chinese word", "\u4e2d\u6587\u65b0\u95fb"),
    ("transliteration", "Greek and Latin in turn", "a\u03b6"),
    ("transliteration", "combining marks on one letter", "\u0301\u0316\u0361"),
    ("transliteration", "emoji", "\U0001f600\U0001f44d\U0001f3fd \u2600\ufe0f"),
    ("transliteration", "letters with no Latin form", "\U00013000\U00010000"),
    ("transliteration", "a Greek letter on every line", "\u03b6<br>"),
    ("wrapping", "one long word", "x"),
    ("wrapping", "one-letter words", "a "),
    ("wrapping", "preformatted tabs", "<pre>\t\t\tx\t"),
    ("wrapping", "line breaks", "a<br>"),
    ("wrapping", "an accent on every line", "\u00e9<br>"),
]


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def cdata(text):
    return "<![CDATA[%s]]>" % text if "]]>" not in text else xml_text(text)


def write_feed(path, items):
    """items: (title, description HTML, guid) each."""
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel><title>Bench Daily</title>'
                '<link>http://bench.example/</link><description>generated</description>\n')
        for n, (title, description, guid) in enumerate(items):
            f.write("<item><title>%s</title><link>http://bench.example/story/%d</link><guid>%s</guid>"
                    "<pubDate>Mon, %02d Dec 2026 %02d:%02d:00 GMT</pubDate><description>%s</description></item>\n"
                    % (xml_text(title), n, xml_text(guid), 1 + n % 28, n % 24, n % 60, cdata(description)))
        f.write("</channel></rss>\n")


def plain_text(size):
    paragraph = ("<p>The %s, said the council on Tuesday. Caf\u00e9 owners \u201cwelcomed\u201d it \u2013 "
                 "<b>at last</b> &amp; the <a href=\"http://bench.example/x\">plans</a> go on.</p>\n")
    out, n = [], 0
    while n < size:
        words = " ".join(WORDS[(len(out) * 5 + k) % len(WORDS)] for k in range(30))
        out.append(paragraph % words)
        n += len(out[-1])
    return "".join(out)


def prose(size, letters, word_lengths, blank, stop, seed=12345):
    """News prose in another script: words of varied letters (few repeat, as in a real text), so that
    it costs the transliteration what a feed in that script costs it in any case."""
    out, n = [], 0
    while n < size:
        words = []
        for _ in range(12):
            seed = (seed * 1103515245 + 12345) % 2147483648
            length = word_lengths[0] + seed % (word_lengths[1] - word_lengths[0] + 1)
            word = ""
            for _ in range(length):
                seed = (seed * 1103515245 + 12345) % 2147483648
                word += letters[(seed >> 8) % len(letters)]
            words.append(word)
        out.append("<p>" + blank.join(words) + stop + "</p>\n")
        n += len(out[-1].encode("utf-8"))
    return "".join(out)


SCRIPTS = {  # the plain prose a case of that script is measured against
    "Cyrillic": ("".join(chr(c) for c in range(0x430, 0x450)), (2, 9), " ", "."),
    "Chinese": ("".join(chr(c) for c in range(0x4E00, 0x4E00 + 3000, 3)), (3, 9), "\uff0c", "\u3002"),
}


def repeated(unit, size):
    return unit * max(1, size // len(unit.encode("utf-8")))


def cpu_time(command, **kwargs):
    """User and system CPU time of one run: unlike the wall time, it does not grow with other work on
    the machine, which is what a ratio of two runs needs."""
    run = run_command(command, **kwargs)
    return run.user + run.system


def timed_run(path, stories, rounds=3):
    """The least CPU time of a few whole runs of the tool on one file feed."""
    work = tempfile.mkdtemp(prefix="newsdawn-feeds-bench-")
    try:
        with open(os.path.join(work, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nmax_size = 64M\nstories = %d\nheadline = file://%s\n" % (stories, path))
        times = []
        for _ in range(rounds):
            state = os.path.join(work, "newsdawn-feeds.state")
            if os.path.exists(state):
                os.unlink(state)
            times.append(cpu_time([FEEDS, "-C", work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return min(times)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def worstcases(megabytes=4.0):
    work = tempfile.mkdtemp(prefix="newsdawn-feeds-bench-")
    path = os.path.join(work, "feed.xml")
    worst_ratio = 0.0
    try:
        for size in (megabytes * 1e6 / 4, megabytes * 1e6):
            story = int(size / 20)
            write_feed(path, [("Story %d" % n, plain_text(story), "g%d" % n) for n in range(20)])
            plain = timed_run(path, 20)
            print("worstcases: %.1f MB, 20 stories of %d KB: plain feed %.3f s" % (size / 1e6, story // 1000, plain))
            script_plain = {}
            for script, (letters, lengths, blank, stop) in SCRIPTS.items():
                write_feed(path, [("Story %d" % n, prose(story, letters, lengths, blank, stop, n + 1), "g%d" % n)
                                  for n in range(20)])
                script_plain[script] = timed_run(path, 20)
                print("worstcases:   plain %s prose of that size: %.3f s, %.2fx the plain feed's"
                      % (script, script_plain[script], script_plain[script] / plain))
            for step, name, unit in WORST_TEXTS:
                write_feed(path, [("Story %d" % n, repeated(unit, story), "g%d" % n) for n in range(20)])
                elapsed = timed_run(path, 20)
                # A word of one script is measured against prose of that script as well: what the
                # script costs any feed in it is no worst case.
                script = next((k for k in SCRIPTS if k in name), None)
                base = script_plain[script] if script else plain
                worst_ratio = max(worst_ratio, elapsed / base)
                print("worstcases:   %-15s %-32s %.3f s, %.2fx%s" % (
                    step, name, elapsed, elapsed / base,
                    " the %s prose's (%.1fx the plain feed's)" % (script, elapsed / plain) if script else ""))
            # Merging: a category of 500 stories from a feed of many small items, as plain ones, then with
            # every guid, link and title the same but for its last bytes, then all one story.
            count = int(size / 400)
            write_feed(path, [("Story %d" % n, "<p>Text %d.</p>" % n, "g%d" % n) for n in range(count)])
            plain = timed_run(path, 500)
            print("worstcases: %.1f MB, %d small items, 500 kept: plain feed %.3f s" % (size / 1e6, count, plain))
            long_prefix = "x" * 300
            merging = [
                ("guids alike but their ends", [("T", "", long_prefix + str(n)) for n in range(count)]),
                ("every item the same story", [("T", "", "same") for n in range(count)]),
                ("no guids, titles alike", [(long_prefix + str(n), "", "") for n in range(count)]),
            ]
            for name, items in merging:
                write_feed(path, items)
                elapsed = timed_run(path, 500)
                worst_ratio = max(worst_ratio, elapsed / plain)
                print("worstcases:   %-15s %-32s %.3f s, %.2fx" % ("merging", name, elapsed, elapsed / plain))
        print("worstcases: the slowest worst case %.2fx its plain feed's time (goal <= 2x)" % worst_ratio)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def statefile(feeds=500, stories=20):
    work = tempfile.mkdtemp(prefix="newsdawn-feeds-bench-")
    try:
        folder = os.path.join(work, "door")
        os.mkdir(folder)
        lines = ["[feeds]", "stories = %d" % stories]
        categories = ("headline", "technol", "sports", "weather", "news")
        for f in range(feeds):
            path = os.path.join(work, "feed%d.xml" % f)

            def item(n, f=f):
                words = " ".join(WORDS[(n * 7 + f + k) % len(WORDS)] for k in range(40))
                description = "".join("<p>Feed %d, story %d: the %s.</p>" % (f, n, words) for _ in range(7))
                return "Feed %d story %d about the %s" % (f, n, WORDS[n % len(WORDS)]), description, "s-%d-%d" % (f, n)
            write_feed(path, (item(n) for n in range(stories)))
            lines.append("%s = file://%s" % (categories[f % len(categories)], path))
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")
        first = run_command([FEEDS, "-C", folder], stdout=subprocess.DEVNULL)
        size = os.path.getsize(os.path.join(folder, "newsdawn-feeds.state"))
        second = run_command([FEEDS, "-C", folder], stdout=subprocess.DEVNULL)
        print("statefile: %d feeds of %d stories, state %.1f MB; first run (no state) %.2f s, peak resident size "
              "%.1f MB; second run (reads and writes the state) %.2f s, peak resident size %.1f MB"
              % (feeds, stories, size / 1e6, first.seconds, first.peak / 1024.0, second.seconds, second.peak / 1024.0))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(what="all", arg=None):
    if what in ("feedparse", "feeds", "all"):
        feedparse(int(arg or 6000))
    if what in ("twentyfeeds", "feeds", "all"):
        twentyfeeds()
    if what in ("worstcases", "feeds", "all"):
        worstcases(arg or 4.0)
    if what in ("statefile", "feeds", "all"):
        statefile(int(arg or 500))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "all", float(sys.argv[2]) if len(sys.argv) > 2 else None)
