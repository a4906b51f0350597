#!/usr/bin/python3
"""Article extraction: quality and speed of `newsdawn-feeds --article` on the pages that
tests/fixtures/pages/MANIFEST lists (real sites' pages in several languages, each with the text a
reader view is expected to give, and the page's language and kind).

  bench/article_bench.py [quality|speed|worst|pins|all] [-v]

quality: word-level precision, recall and F1 of each page's extracted text against its expected
text (words: runs of letters and digits, lower-cased, counted as a bag; in the scripts written
without spaces between words, Chinese, Japanese, Thai, Burmese and the like, every character
counts as a word), per language and per kind of page: the mean over pages and the figures over
all words; then the worst pages, and every page where nothing was extracted. -v prints every page.

speed: the same pages through the tool's extraction and through Debian's python3-readability (libxml2
too, by lxml) in the same run, each timed inside one process so that start-up is left out: the
tool's by bench/article_timing.cpp (newsdawn-article-timing, which the build puts beside
NEWSDAWN_FEEDS, or NEWSDAWN_ARTICLE_TIMING), the library's inside one interpreter; the best of 5
rounds per page. Also the tool's own start-up and its peak resident size on the largest page. Figures only: nothing here asserts a time.

pins: writes tests/fixtures/pages/PINS, each manifest page's F1 today less 0.002 (rounded down to
the third decimal), the floor that the unit test ArticleExtract.EachCorpusPageKeepsItsText holds
each page to with the same word measure. Run it (bench/run article pins) after a change of the
extraction that moved pages, and commit the file with the change.

worst: pages built to be the extraction's worst cases (nesting as deep as the parser takes, one box
with a great many children, boxes of one class again and again, headings, structured data, links),
each timed next to a plain article page of the same size, at two sizes: linear steps keep the
ratios flat as the size grows.
"""

import collections
import html.parser
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pairs import run_command

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FEEDS = os.environ.get("NEWSDAWN_FEEDS", os.path.join(ROOT, "build", "bin", "newsdawn-feeds"))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
MANIFEST = os.path.join(FIXTURES, "pages", "MANIFEST")

# Scripts with no spaces between words: each character is one token. Everything else: runs of \w.
UNSPACED = "\u0e00-\u0eff\u1000-\u109f\u1780-\u17ff\u3040-\u30ff\u31f0-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff"
WORD = re.compile(r"[%s]|[^\W%s]+" % (UNSPACED, UNSPACED), re.UNICODE)
WORST_SHOWN = 15


class TextOf(html.parser.HTMLParser):
    """The text of the expected HTML, blocks kept apart so that no two words run together."""

    BLOCKS = {"p", "div", "br", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre",
              "table", "tr", "td", "th", "section", "article", "figure", "figcaption", "dt", "dd", "hr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip:
            self.skip -= 1
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def html_text(markup):
    parser = TextOf()
    parser.feed(markup)
    parser.close()
    return "".join(parser.parts)


def words(text):
    return collections.Counter(w.lower() for w in WORD.findall(text))


def score(got, want):
    common = sum((got & want).values())
    p = common / sum(got.values()) if got else 0.0
    r = common / sum(want.values()) if want else 0.0
    f = 2 * p * r / (p + r) if p + r else 0.0
    return common, p, r, f


Page = collections.namedtuple("Page", "folder language kind origin")


def pages():
    """The manifest's pages: tab-separated folder (under tests/fixtures), language, kind, origin."""
    found = []
    with open(MANIFEST, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                raise SystemExit("%s:%d: want folder, language, kind and origin, tab-separated" % (MANIFEST, number))
            found.append(Page(*fields))
    return found


def source_of(page):
    return os.path.join(FIXTURES, page.folder, "source.html")


def extract(path):
    done = subprocess.run([FEEDS, "--article", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("utf-8")


def figures(rows):
    """Mean per page and over all words: (mean P, R, F1), (total P, R, F1)."""
    mean = tuple(statistics.mean(r[i] for r in rows) for i in (2, 3, 4))
    common = sum(r[5] for r in rows)
    got = sum(r[6] for r in rows)
    want = sum(r[7] for r in rows)
    tp = common / got if got else 0.0
    tr = common / want if want else 0.0
    tf = 2 * tp * tr / (tp + tr) if tp + tr else 0.0
    return mean, (tp, tr, tf)


def measured():
    """Each manifest page: (page, status, P, R, F1, common words, words extracted, words expected)."""
    rows = []
    for page in pages():
        status, text = extract(source_of(page))
        with open(os.path.join(FIXTURES, page.folder, "expected.html"), encoding="utf-8") as f:
            want = words(html_text(f.read()))
        got = words(text)
        common, p, r, f1 = score(got, want)
        rows.append((page, status, p, r, f1, common, sum(got.values()), sum(want.values())))
    return rows


PINS = os.path.join(FIXTURES, "pages", "PINS")


def write_pins():
    rows = measured()
    with open(PINS, "w", encoding="utf-8") as f:
        f.write("# Each manifest page's word F1 against its expected text when pinned, less 0.002: the floor that\n"
                "# ArticleExtract.EachCorpusPageKeepsItsText holds it to. Written by bench/run article pins.\n")
        for r in rows:
            f.write("%s\t%.3f\n" % (r[0].folder, max(0.0, math.floor((r[4] - 0.002) * 1000 + 1e-9) / 1000)))
    print("article pins: %d pages written to %s" % (len(rows), os.path.relpath(PINS, ROOT)))


def quality(verbose):
    rows = measured()
    for r in rows if verbose else ():
        page, status, p, r_, f1 = r[:5]
        print("  %-36s %-3s %-8s %s  P %.3f  R %.3f  F1 %.3f  (%d of %d words)"
              % (page.folder, page.language, page.kind, "ok   " if status == 0 else "EMPTY", p, r_, f1, r[6], r[7]))
    (mp, mr, mf), (tp, tr, tf) = figures(rows)
    print("article quality on %d pages: mean per page P %.3f R %.3f F1 %.3f; over all words P %.3f R %.3f F1 %.3f"
          % (len(rows), mp, mr, mf, tp, tr, tf))
    for title, key in (("language", lambda r: r[0].language), ("kind", lambda r: r[0].kind)):
        groups = collections.defaultdict(list)
        for r in rows:
            groups[key(r)].append(r)
        print("  by %s:%s per page: P     R     F1     over all words: P     R     F1" % (title, " " * (12 - len(title))))
        for name in sorted(groups, key=lambda g: (-len(groups[g]), g)):
            (mp, mr, mf), (tp, tr, tf) = figures(groups[name])
            print("    %-10s %3d pages     %.3f %.3f %.3f                 %.3f %.3f %.3f"
                  % (name, len(groups[name]), mp, mr, mf, tp, tr, tf))
    print("  worst pages by F1:")
    for r in sorted(rows, key=lambda r: r[4])[:WORST_SHOWN]:
        print("    %-36s %-3s %-8s F1 %.3f  P %.3f  R %.3f  (%d words extracted, %d expected)"
              % (r[0].folder, r[0].language, r[0].kind, r[4], r[2], r[3], r[6], r[7]))
    empty = [r[0].folder for r in rows if r[1] != 0]
    print("  pages with no article extracted: %s" % (", ".join(empty) or "none"))


READABILITY = r"""
import sys, time
from readability import Document
paths = sys.argv[2:]
rounds = int(sys.argv[1])
texts = [open(p, 'rb').read() for p in paths]
for p, t in zip(paths, texts):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        Document(t).summary()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(best)
"""


def timed(command):
    """One run's wall seconds and peak resident size (kB)."""
    run = run_command(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return run.seconds, run.peak


def timing_tool():
    """bench/article_timing.cpp as the build makes it (newsdawn-article-timing), beside NEWSDAWN_FEEDS."""
    binary = os.environ.get("NEWSDAWN_ARTICLE_TIMING") or \
        os.path.join(os.path.dirname(os.path.abspath(FEEDS)), "newsdawn-article-timing")
    if not os.access(binary, os.X_OK):
        raise SystemExit("%s is not built: cmake --build BUILD --target newsdawn-article-timing" % binary)
    return binary


def speed(rounds=5):
    names = [p.folder for p in pages()]
    paths = [source_of(p) for p in pages()]
    done = subprocess.run([timing_tool(), str(rounds)] + paths, stdout=subprocess.PIPE, check=True)
    ours = [float(line) for line in done.stdout.decode().split()]
    done = subprocess.run(["/usr/bin/python3", "-c", READABILITY, str(rounds)] + paths, stdout=subprocess.PIPE, check=True)
    theirs = [float(line) for line in done.stdout.decode().split()]
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as tiny:
        tiny.write("<html><body><article><p>" + "A sentence of a story, with a comma. " * 8 + "</p></article></body></html>")
    try:
        startup = statistics.median(timed([FEEDS, "--article", tiny.name])[0] for _ in range(20))
    finally:
        os.unlink(tiny.name)
    largest = max(paths, key=os.path.getsize)
    peak = max(timed([FEEDS, "--article", largest])[1] for _ in range(3))
    megabytes = sum(os.path.getsize(p) for p in paths) / 1e6
    ratios = [t / o for o, t in zip(ours, theirs)]
    print("article speed on %d pages (%.1f MB), best of %d each, inside one process (start-up left out):"
          % (len(paths), megabytes, rounds))
    print("  newsdawn-feeds' extraction: %.1f ms in all, %.1f MB/s" % (sum(ours) * 1000, megabytes / sum(ours)))
    print("  python3-readability:        %.1f ms in all, %.1f MB/s" % (sum(theirs) * 1000, megabytes / sum(theirs)))
    print("  ratio: %.1fx faster in all; per page median %.1fx, least %.1fx (%s)"
          % (sum(theirs) / sum(ours), statistics.median(ratios), min(ratios), names[ratios.index(min(ratios))]))
    print("  newsdawn-feeds --article start-up and a one-paragraph page, median of 20: %.1f ms" % (startup * 1000))
    print("  peak resident size of --article on the largest page (%s, %.1f MB): %.1f MB"
          % (os.path.relpath(os.path.dirname(largest), FIXTURES), os.path.getsize(largest) / 1e6, peak / 1024))


def plain_page(size):
    paragraph = "<p>A plain paragraph of a story, with a comma or two, and a <a href=/x>link</a> in it.</p>\n"
    return "<html><head><title>Plain</title></head><body><article>" + paragraph * (size // len(paragraph)) + \
        "</article></body></html>"


WORST = {
    "deep nesting": lambda n: "<html><body>" + ("<div class=content><p>words, words" * (n // 36)) + "</body></html>",
    "one box, many children": lambda n: "<html><body><div>" + "<span>w, </span>" * (n // 16) + "</div></body></html>",
    "like boxes": lambda n: "<html><body>" + "<div class=part><p>Some words of the story, and more.</p></div>" * (n // 62)
                            + "</body></html>",
    "headings": lambda n: "<html><head><title>A title of the page here</title></head><body><article>"
                          + "<h2>A title of the page here</h2><p>x, y</p>" * (n // 47) + "</article></body></html>",
    "structured data": lambda n: "<html><head><script type=application/ld+json>"
                                 + '{"articleBody": "\\u00e9\\n", "headline": "x", ' * (n // 48)
                                 + "</script></head><body></body></html>",
    "links and lists": lambda n: "<html><body><ul>" + "<li><a href=/a>a link, here</a></li>" * (n // 38) + "</ul></body></html>",
}


def worst(rounds=5):
    tool = timing_tool()
    work = tempfile.mkdtemp(prefix="newsdawn-article-worst-")
    try:
        for size in (256 * 1024, 2 * 1024 * 1024):
            def timed_page(text, name):
                path = os.path.join(work, name)
                with open(path, "w") as f:
                    f.write(text)
                done = subprocess.run([tool, str(rounds), path], stdout=subprocess.PIPE)
                return float(done.stdout.decode().split()[0])
            plain = timed_page(plain_page(size), "plain.html")
            print("article worst cases at %d KB: the plain page %.1f ms" % (size // 1024, plain * 1000))
            for name, make in WORST.items():
                seconds = timed_page(make(size), "worst.html")
                print("  %-24s %.1f ms, %.2fx the plain page" % (name, seconds * 1000, seconds / plain))
    finally:
        shutil.rmtree(work, True)


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    verbose = "-v" in sys.argv[1:]
    what = args[0] if args else "all"
    if what in ("quality", "all"):
        quality(verbose)
    if what in ("speed", "all"):
        speed()
    if what in ("worst", "all"):
        worst()
    if what == "pins":
        write_pins()


if __name__ == "__main__":
    main()
