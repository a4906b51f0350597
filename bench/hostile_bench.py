#!/usr/bin/python3
"""Inputs crafted to make the feed tool's parsers take time that grows with the square of their size,
each next to a plain input of the same size; figures only, nothing here asserts a time.

  bench/hostile_bench.py [MB ...]      (default 1 2 4 8)

Feeds (a file feed, the CPU time of the tool's whole run, the least of 3, and its peak resident
size): start tags, then as many end tags that close nothing, after a fault that stops the strict
parse (the mender reads on to see whether the document is whole); start tags only, after that
fault (what the mender keeps of them); one element with a great many attributes. Pages (newsdawn-article-timing, inside one process, the best of 3): a long og:title
and a great many headings; one element with a great many attributes; a great many comments (which
the reading of start tags before the parser skips). A linear step keeps every
ratio small and flat as the size doubles.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import article_bench
import feeds_bench
from pairs import waited

MB = 1024 * 1024


def attributes(count, values=True):
    return "".join((" a%d=\"%d\"" % (n, n)) if values else " a%d" % n for n in range(count))


FEED_HEAD = '<?xml version="1.0"?>\n<rss version="2.0"><channel><title>Hostile</title><link>http://bench.example/</link>'


def unmatched_end_tags(size):
    pairs = max(1, (size - 200) // 7)
    return (FEED_HEAD + '<item><title a="1" a="2">Story</title><link>http://bench.example/1</link>'
            + "<a>" * pairs + "</b>" * pairs + "</item></channel></rss>\n")


def start_tags(size):
    return (FEED_HEAD + '<item><title a="1" a="2">Story</title><link>http://bench.example/1</link>'
            + "<a>" * max(1, (size - 200) // 3))


def feed_attributes(size):
    count = max(1, (size - 200) // 12)
    return FEED_HEAD + "<item><title" + attributes(count) + ">Story</title></item></channel></rss>\n"


FEEDS = {
    "start tags, unmatched end tags": unmatched_end_tags,
    "start tags only": start_tags,
    "one element, many attributes": feed_attributes,
}


def title_and_headings(size):
    title = "A long title of the page, word after word " * (size // 2 // 42)
    heading = "<h2>A heading of the story here</h2><p>Words, words and more words of the story, here.</p>"
    return ('<html><head><meta property="og:title" content="%s"><title>Page</title></head><body><article>' % title
            + heading * (size // 2 // len(heading)) + "</article></body></html>")


def page_attributes(size):
    count = max(1, (size - 300) // 7)
    return ("<html><body><article><p" + attributes(count, False) + ">"
            + "A paragraph of the story, with a comma, long enough to count as one. " * 4 + "</p></article></body></html>")


def comments(size):
    paragraph = "<!-- a comment - with a dash --><p>A paragraph of the story, with a comma, long enough to count.</p>"
    return "<html><body><article>" + paragraph * (size // len(paragraph)) + "</article></body></html>"


PAGES = {
    "long og:title, many headings": title_and_headings,
    "one element, many attributes": page_attributes,
    "many comments": comments,
}


def feed_run(path):
    """The least CPU time of 3 whole runs on one file feed, and the greatest peak size (kB)."""
    work = tempfile.mkdtemp(prefix="newsdawn-hostile-")
    try:
        with open(os.path.join(work, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nmax_size = 64M\nstories = 20\nheadline = file://%s\n" % path)
        cpu, peak = [], 0
        for _ in range(3):
            state = os.path.join(work, "newsdawn-feeds.state")
            if os.path.exists(state):
                os.unlink(state)
            # A hostile feed is a failed feed: the run's status says so, and is not the figure here.
            process = subprocess.Popen([feeds_bench.FEEDS, "-C", work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, user, system, size = waited(process)
            cpu.append(user + system)
            peak = max(peak, size)
        return min(cpu), peak
    finally:
        shutil.rmtree(work, ignore_errors=True)


def page_time(tool, path):
    done = subprocess.run([tool, "3", path], stdout=subprocess.PIPE)
    return float(done.stdout.decode().split()[0])


def main(sizes):
    work = tempfile.mkdtemp(prefix="newsdawn-hostile-")
    tool = article_bench.timing_tool()
    path = os.path.join(work, "input")
    worst = 0.0
    try:
        for megabytes in sizes:
            size = int(megabytes * MB)
            story = size // 20
            feeds_bench.write_feed(path, [("Story %d" % n, feeds_bench.plain_text(story), "g%d" % n) for n in range(20)])
            plain, plain_peak = feed_run(path)
            print("hostile: %g MB feed: the plain feed %.3f s CPU, peak %.1f MB" % (megabytes, plain, plain_peak / 1024))
            for name, make in FEEDS.items():
                with open(path, "w") as f:
                    f.write(make(size))
                seconds, peak = feed_run(path)
                worst = max(worst, seconds / plain)
                print("hostile:   feed %-32s %.3f s, %.2fx; peak %.1f MB, %.2fx"
                      % (name, seconds, seconds / plain, peak / 1024, peak / plain_peak))
            with open(path, "w") as f:
                f.write(article_bench.plain_page(size))
            plain = page_time(tool, path)
            print("hostile: %g MB page: the plain page %.3f s" % (megabytes, plain))
            for name, make in PAGES.items():
                with open(path, "w") as f:
                    f.write(make(size))
                seconds = page_time(tool, path)
                worst = max(worst, seconds / plain)
                print("hostile:   page %-32s %.3f s, %.2fx" % (name, seconds, seconds / plain))
        print("hostile: the slowest %.2fx its plain input's time" % worst)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main([float(a) for a in sys.argv[1:]] or [1, 2, 4, 8])
