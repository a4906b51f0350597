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
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel><title>Bench Daily</title>'
                '<link>http://bench.example/</link><description>generated</description>\n')
        for n in range(items):
            words = " ".join(WORDS[(n * 7 + k) % len(WORDS)] for k in range(24))
            description = ("<p>Story %d: the %s. Caf\u00e9 \u201cquoted\u201d \u2013 \u20ac%d &amp; more.</p>"
                           "<ul><li>%s</li><li>%s</li></ul><p>%s <b>%s</b> %s.</p>"
                           % (n, words, n % 100, words[:60], words[60:120], words, words[:40], words))
            f.write("<item><title>Story %d about the %s</title><link>http://bench.example/story/%d</link>"
                    "<guid>bench-%d</guid><pubDate>%s, %02d Dec 2026 %02d:%02d:00 GMT</pubDate>"
                    "<description><![CDATA[%s]]></description></item>\n"
                    % (n, WORDS[n % len(WORDS)], n, n, "Mon", 1 + n % 28, n % 24, n % 60, description))
        f.write("</channel></rss>\n")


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


def main(what="all", arg=None):
    if what in ("feedparse", "feeds", "all"):
        feedparse(int(arg or 6000))
    if what in ("twentyfeeds", "feeds", "all"):
        twentyfeeds()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "all", float(sys.argv[2]) if len(sys.argv) > 2 else None)
