"""newsdawn-feeds end to end: a local HTTP server with fixture feeds, the files written, what is kept
when feeds fail, settings errors, the terminal's progress and cron's quiet."""

import fcntl
import grp
import os
import pty
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

from door_harness import scratch_root
from feed_server import ETAG, FEEDS, FIXTURES, LAST_MODIFIED, FeedServer, check_news_file, fixture


# The fixtures' dates as they read in UTC: the tool writes them in the sysop's zone, TZ's by default.
os.environ["TZ"] = "UTC"


def make_folder(test, settings):
    folder = tempfile.mkdtemp(prefix="newsdawn-feeds-", dir=scratch_root())
    test.addCleanup(shutil.rmtree, folder, True)
    with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
        f.write(settings)
    return folder


def run_tool(folder, *args, stderr=subprocess.PIPE, timeout=60, env=None):
    return subprocess.run([FEEDS, "-C", folder, *args], stdout=subprocess.PIPE, stderr=stderr, timeout=timeout,
                          env=None if env is None else dict(os.environ, **env))


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


# feedparser's titles in the ASCII the tool writes for typographic punctuation.
TYPOGRAPHIC = str.maketrans({"\u201c": '"', "\u201d": '"', "\u201e": '"', "\u2018": "'", "\u2019": "'",
                             "\u2013": "-", "\u2014": "-", "\u2026": "...", "\u20ac": "EUR"})


class FeedTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FeedServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def url(self, path):
        return self.server.url(path)

    def test_rss_2_0_file_byte_for_byte(self):
        folder = make_folder(self, "[feeds]\nheadline = %s\n" % self.url("/f/rss2.xml"))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")  # not a terminal: nothing but failures
        expected = (
            'Café owner wins "best breakfast" - again...\r\n'
            "═══════════════════════════════════════════\r\n"
            "City Herald - Wed 23 Dec 2026 14:30 UTC\r\n"
            "  Crème brûlée, 5 EUR, and a smile.\r\n"
            "http://news.example/cafe\r\n"
            "\r\n"
            "Harbour bridge reopens after repairs\r\n"
            "════════════════════════════════════\r\n"
            "City Herald - Tue 22 Dec 2026 14:05 UTC\r\n"
            "  The bridge reopened on Tuesday morning, two weeks ahead of the schedule the\r\n"
            "city council had set in the autumn.\r\n"
            "  Traffic was light.\r\n"
            "http://news.example/bridge\r\n"
            "\r\n"
            "Storm warning\r\n"
            "═════════════\r\n"
            "City Herald - Mon 21 Dec 2026 17:00 UTC\r\n"
            "  Winds up to 120 km/h.\r\n"
            "http://news.example/storm/a-very-long-address-that-goes-on-and-on-well-past-the\r\n"
            "-end-of-any-line-of-seventy-nine\r\n"
            "\r\n"
            "An undated notice\r\n"
            "═════════════════\r\n"
            "City Herald\r\n"
            "  No date on this one.\r\n"
            "http://news.example/notice\r\n"
            "\r\n"
            "Council meets\r\n"
            "═════════════\r\n"
            "City Herald\r\n"
            "  Also undated: its date cannot be read.\r\n"
            "http://news.example/council\r\n").encode("cp437")
        data = read(folder, "headline.nws")
        self.assertEqual(data, expected)
        check_news_file(self, data)
        # Categories without feeds are left alone: nothing else but the tool's state appears.
        self.assertEqual(sorted(os.listdir(folder)), ["headline.nws", "newsdawn-feeds.state", "newsdawn.ini"])

    def test_formats_and_encodings_against_feedparser(self):
        import feedparser
        cases = [  # (fixture, category, words that must appear)
            ("rss2.xml", "1", ["Crème brûlée"]),
            ("rdf.xml", "2", ["RDF Weekly - Sun 20 Dec 2026 08:00 UTC", "  One & only."]),
            ("atom.xml", "3", ["Markup in a title", "Atom & Eve Daily - Tue 22 Dec 2026 07:00 UTC",
                               "  First paragraph & more.", "  Second", "line two", "  1. alpha", "  2. beta",
                               "Plain <title> stays", "  Plain text, kept as is: <b> is not markup here."]),
            ("latin1.xml", "4", ["Été à Zürich", 'Café crème £ 3, "quoted" - ok']),
            ("cp1252.xml", "5", ['"Straße" - EUR 10', "Grüße..."]),
            ("html.xml", "6", ['  Fish & chips - "fresh" EUR4 <not a tag>',  # the smiley left out "  - cod", "  - haddock",
                               "  1. batter", "  2. fry", "  x = 1", "        y = 2", "  Colour: [31mred",
                               "Lists & entities", "  Once more & again", "  Second"]),
            # xml:base on entries and links, nested; two entries sharing a link stay two stories.
            ("atom-base.xml", "7", ["Same home page", "Same home page again", "http://example.com/test/test.html"]),
        ]
        settings = "[feeds]\n" + "".join("%s = %s\n" % (cat, self.url("/f/" + name)) for name, cat, _ in cases)
        folder = make_folder(self, settings)
        result = run_tool(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        files = {"1": "headline.nws", "2": "advertis.nws", "3": "banking.nws", "4": "bonus.nws", "5": "energy.nws",
                 "6": "health.nws", "7": "insure.nws"}
        for name, cat, words in cases:
            with self.subTest(feed=name):
                stories = check_news_file(self, read(folder, files[cat]))
                lines = [line for story in stories for line in story]
                for words_line in words:
                    self.assertTrue(any(words_line in line for line in lines), (words_line, lines))
                # The oracle: every entry feedparser finds is a story with its title and link.
                parsed = feedparser.parse(os.path.join(FIXTURES, name))
                self.assertEqual(len(stories), len(parsed.entries))
                headlines = [story[0] for story in stories]
                for entry in parsed.entries:
                    title = entry.title.translate(TYPOGRAPHIC)
                    if entry.get("title_detail", {}).get("type") == "text/html":
                        import html, re
                        title = html.unescape(re.sub("<[^>]+>", "", title))
                    self.assertIn(title, headlines)
                    self.assertTrue(any(entry.link in "".join(story) for story in stories), entry.link)

    def test_a_malformed_feed_gives_the_stories_of_its_mended_copy(self):
        import feedparser
        import html
        import re
        import urllib.parse
        folder = make_folder(self, "[feeds]\nnews = %s\nsports = %s\n" % (self.url("/f/bozo.xml"), self.url("/f/bozo-mended.xml")))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")  # mended, not merely read past
        self.assertIn(b"faults of its XML mended", result.stdout)
        broken = read(folder, "news.nws")
        self.assertEqual(broken, read(folder, "sports.nws"))
        stories = check_news_file(self, broken)
        # The oracle reads the mended copy; a relative link is the channel's link's.
        parsed = feedparser.parse(os.path.join(FIXTURES, "bozo-mended.xml"))
        self.assertFalse(parsed.bozo)
        self.assertEqual(len(stories), len(parsed.entries))
        for story, entry in zip(stories, parsed.entries):
            self.assertEqual(story[0], html.unescape(re.sub("<[^>]+>", "", entry.title)))
            self.assertEqual(story[-1], urllib.parse.urljoin(parsed.feed.link, entry.link))
        self.assertEqual(stories[0][2], "Tom & Jerry Gazette - Tue 22 Dec 2026 10:00 UTC")
        self.assertEqual(stories[0][3:5], ["  Prices rose 5 < 6 & more.", "  Fish & chips, caf\u00e9 - 1 < 2."])
        self.assertEqual(stories[2][2], "Tom & Jerry Gazette - " + parsed.entries[2].author + " - Tue 22 Dec 2026 08:00 UTC")

    def test_a_feed_cut_off_is_a_failure_and_keeps_the_last_good_stories(self):
        whole = fixture("rss2.xml")
        self.server.alternates["whole"] = whole
        self.server.alternates["cut"] = whole[:whole.rindex(b"<item>") + 5]  # "<item": no channel title for a story
        folder = make_folder(self, "[feeds]\nweather = %s\n" % self.url("/alternate/whole,cut,cut"))
        self.assertEqual(run_tool(folder).returncode, 0)
        first = read(folder, "weather.nws")
        for _ in range(2):  # and again from the kept stories
            result = run_tool(folder)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"cut off: it ends before its closing </rss>; its last good stories are kept", result.stderr)
            self.assertEqual(read(folder, "weather.nws"), first)

    def test_file_feeds_a_fifo_or_device_is_refused_at_once(self):
        fifo = os.path.join(scratch_root(), "fifo-%d" % os.getpid())
        os.mkfifo(fifo)
        self.addCleanup(os.unlink, fifo)
        # A fault no mending makes well-formed: the recovering parse reads the file again.
        broken = os.path.join(scratch_root(), "broken %d.xml" % os.getpid())
        with open(broken, "wb") as f:
            f.write(fixture("rdf.xml").replace(b"<title>", b'<title a="1" a="2">', 1))
        self.addCleanup(os.unlink, broken)
        folder = make_folder(self, "[feeds]\ntechnol = file://%s\ntelecom = file:///dev/zero\ntravel = file://%s\n"
                             "trends = file://%s\n" % (fifo, os.path.join(FIXTURES, "rdf.xml"), broken.replace(" ", "%20")))
        result = run_tool(folder, timeout=20)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        self.assertIn("fifo-%d: not a regular file (a FIFO): refused" % os.getpid(), lines[0])
        self.assertIn("/dev/zero: not a regular file (a device): refused", lines[1])
        self.assertIn("not well-formed XML (line 4: Attribute a redefined); read what could be", lines[2])
        self.assertIn(b"First RDF story", read(folder, "travel.nws"))
        self.assertIn(b"First RDF story", read(folder, "trends.nws"))

    def test_two_feeds_in_one_category_share_a_story(self):
        folder = make_folder(self, "[feeds]\nnews = %s\n11 = %s\n" % (self.url("/f/shared-a.xml"), self.url("/f/shared-b.xml")))
        self.assertEqual(run_tool(folder).returncode, 0)
        stories = check_news_file(self, read(folder, "news.nws"))
        # The shared story by its link and title, once; B's reuse of A's guid takes nothing of A's.
        self.assertEqual([s[0] for s in stories], ["Under A's guid", "Shared story", "Only in B", "Only in A"])
        self.assertEqual([s[2] for s in stories], ["Wire B - Tue 22 Dec 2026 11:00 UTC", "Wire A - Tue 22 Dec 2026 10:00 UTC",
                                                   "Wire B - Tue 22 Dec 2026 09:00 UTC", "Wire A - Tue 22 Dec 2026 08:00 UTC"])

    def test_a_story_dated_in_the_future_does_not_stay_on_top(self):
        path = os.path.join(make_folder(self, ""), "feed.xml")

        def write(*items):
            with open(path, "w") as f:
                f.write('<rss version="2.0"><channel><title>Wire</title>%s</channel></rss>' % "".join(
                    "<item><title>%s</title><guid>%s</guid><pubDate>%s</pubDate></item>"
                    % (title, title, time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(when))) for title, when in items))
        folder = make_folder(self, "[feeds]\nnews = file://%s\n" % path)
        start = time.time()
        write(("Old", start - 86400), ("Far future", 4102444800))
        self.assertEqual(run_tool(folder).returncode, 0)
        first = check_news_file(self, read(folder, "news.nws"))
        self.assertEqual([s[0] for s in first], ["Far future", "Old"])
        # Shown as first seen: this run's time, not 2100.
        seen = [time.strftime("Wire - %a %-d %b %Y %H:%M UTC", time.gmtime(t)) for t in (start, time.time())]
        self.assertIn(first[0][2], seen)
        # A story after it comes on top, however often the feed says 2100.
        write(("Old", start - 86400), ("Far future", 4102444800), ("Later", time.time() + 120))
        self.assertEqual(run_tool(folder).returncode, 0)
        second = check_news_file(self, read(folder, "news.nws"))
        self.assertEqual([s[0] for s in second], ["Later", "Far future", "Old"])
        self.assertEqual(second[1][2], first[0][2])

    def test_max_age_leaves_older_stories_out(self):
        path = os.path.join(make_folder(self, ""), "feed.xml")
        now = time.time()
        with open(path, "w") as f:
            f.write('<rss version="2.0"><channel><title>Wire</title>%s<item><title>Undated</title></item></channel></rss>' % "".join(
                "<item><title>%s</title><pubDate>%s</pubDate></item>"
                % (title, time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(now - days * 86400))) for title, days in
                (("Today", 0), ("Last week", 6), ("Last month", 30))))
        folder = make_folder(self, "[feeds]\nmax_age = 10\nnews = file://%s\nsports = file://%s\nweather = file://%s\n"
                             "sports.max_age = 2\nweather.max_age = 0\n" % ((path,) * 3))
        self.assertEqual(run_tool(folder).returncode, 0)
        for name, titles in (("news.nws", ["Today", "Last week", "Undated"]), ("sports.nws", ["Today", "Undated"]),
                             ("weather.nws", ["Today", "Last week", "Last month", "Undated"])):
            self.assertEqual([s[0] for s in check_news_file(self, read(folder, name))], titles, name)

    def test_one_address_in_two_categories_is_fetched_once(self):
        path = "/f/rdf.xml?once"
        folder = make_folder(self, "[feeds]\ntravel = %s\ntrends = %s\ntravel = %s\n" % ((self.url(path),) * 3))
        self.assertEqual(run_tool(folder).returncode, 0)
        self.assertEqual(len(self.server.requests_for(path)), 1)
        self.assertEqual(read(folder, "travel.nws"), read(folder, "trends.nws"))

    def test_conditional_requests_and_304(self):
        a, b = "/cond/shared-a.xml", "/f/shared-b.xml"
        folder = make_folder(self, "[feeds]\nnews = %s\nnews = %s\n" % (self.url(a), self.url(b)))
        self.assertEqual(run_tool(folder).returncode, 0)
        first = read(folder, "news.nws")
        first_request = self.server.requests_for(a)[0]
        self.assertNotIn("If-None-Match", first_request)
        # A file that would get what it holds is left as it is: same inode, same time.
        news = os.path.join(folder, "news.nws")
        os.utime(news, (1600000000, 1600000000))
        before = os.stat(news)
        self.assertTrue(first_request["User-Agent"].startswith("newsdawn-feeds/1."), first_request["User-Agent"])
        self.assertEqual(first_request["Accept-Encoding"], "gzip, deflate")
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        again = self.server.requests_for(a)[-1]
        self.assertEqual(again["If-None-Match"], ETAG)
        self.assertEqual(again["If-Modified-Since"], LAST_MODIFIED)
        self.assertIn(b"not modified", result.stdout)
        # The 304 feed's last good stories merge with the other feed's fresh ones.
        self.assertEqual(read(folder, "news.nws"), first)
        after = os.stat(news)
        self.assertEqual((after.st_ino, after.st_mtime), (before.st_ino, 1600000000))
        self.assertIn(b"news.nws: unchanged", result.stdout)
        self.assertIn(b"0 files written, 1 unchanged", result.stdout)
        # A file whose text differs, however little, is written afresh.
        with open(news, "r+b") as f:
            f.write(b"X")
        self.assertEqual(run_tool(folder).returncode, 0)
        self.assertEqual(read(folder, "news.nws"), first)
        self.assertNotEqual(os.stat(news).st_ino, before.st_ino)
        self.assertIn(b"Shared story", first)
        self.assertIn(b"Only in A", first)
        # A category that now wants more stories than were kept asks afresh.
        with open(os.path.join(folder, "newsdawn.ini"), "a") as f:
            f.write("news.stories = 40\n")
        self.assertEqual(run_tool(folder).returncode, 0)
        self.assertNotIn("If-None-Match", self.server.requests_for(a)[-1])

    def test_failures_are_reported_one_line_each_and_nothing_is_lost(self):
        bad = {
            "/status/404": b"HTTP 404",
            "/status/500": b"HTTP 500",
            "/slow/3": b"timed out",
            "/big/2048": b"larger than 1 MB",
            "/bomb": b"larger than 1 MB",
            "/redirect-file": b"redirected to an address that is not http or https",
            "/redirect-loop": b"more than 5 redirects",
            "/f/malformed.xml": b"unparseable",
            "/f/page.html": b"a web page that announces no feed",
        }
        refused = "http://127.0.0.1:1/feed.xml"  # nothing listens there
        categories = ["advertis", "banking", "bonus", "energy", "health", "insure", "interntl", "issues", "legal"]
        settings = "[feeds]\ntimeout = 1\nmax_size = 1M\nheadline = %s\n" % self.url("/f/rss2.xml")
        settings += "".join("%s = %s\n" % (cat, self.url(path)) for cat, path in zip(categories, bad))
        # One category with a good feed and a failing one: the good one is still written.
        settings += "sports = %s\nsports = %s\n" % (self.url("/f/rdf.xml"), self.url("/status/503"))
        # A password in an address is never shown.
        secret = self.url("/status/403").replace("://", "://reader:hunter2@")
        settings += "travel = %s\ntelecom = %s\n" % (refused, secret)
        folder = make_folder(self, settings)
        for cat in categories:
            with open(os.path.join(folder, cat + ".nws"), "wb") as f:
                f.write(b"old " + cat.encode() + b"\r\n")
        result = run_tool(folder)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), len(bad) + 3, lines)
        self.assertTrue(any(refused in line and "cannot connect" in line for line in lines), lines)
        self.assertNotIn(b"hunter2", result.stderr)
        self.assertIn(b"reader:***@", result.stderr)
        for path, reason in bad.items():
            self.assertTrue(any(self.url(path) in line and reason.decode() in line for line in lines), (path, lines))
        for cat in categories:
            self.assertEqual(read(folder, cat + ".nws"), b"old " + cat.encode() + b"\r\n")
        self.assertIn(b"First RDF story", read(folder, "sports.nws"))
        self.assertIn(b"Harbour bridge", read(folder, "headline.nws"))
        self.assertNotIn(b"root:", read(folder, "newsdawn-feeds.state"))

    def test_a_failing_feed_keeps_its_last_good_stories(self):
        folder = make_folder(self, "[feeds]\nweather = %s\nweather = %s\n" % (self.url("/f/shared-a.xml"), self.url("/f/rdf.xml")))
        self.assertEqual(run_tool(folder).returncode, 0)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:  # the same feed, now failing
            f.write("[feeds]\nweather = %s\nweather = %s\n" % (self.url("/f/shared-a.xml"), self.url("/f/rdf.xml")))
        self.server.alternates["gone"] = b""
        state = read(folder, "newsdawn-feeds.state").replace(self.url("/f/rdf.xml").encode(), self.url("/status/404").encode())
        with open(os.path.join(folder, "newsdawn-feeds.state"), "wb") as f:
            f.write(state)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nweather = %s\nweather = %s\n" % (self.url("/f/shared-a.xml"), self.url("/status/404")))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"its last good stories are kept", result.stderr)
        data = read(folder, "weather.nws")
        self.assertIn(b"First RDF story", data)
        self.assertIn(b"Only in A", data)

    def test_feeds_waiting_for_a_busy_host_keep_their_whole_timeout(self):
        slow = FeedServer(delay=0.7)
        self.addCleanup(slow.close)
        folder = make_folder(self, "[feeds]\nhost_connections = 1\ntimeout = 1\n" + "".join(
            "%s = %s\n" % (cat, slow.url("/f/rdf.xml?%s" % cat)) for cat in ("news", "sports", "travel")))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        # One at a time: each answer takes 0.7 s of its feed's 1 s.
        self.assertEqual(len(slow.requests), 3)
        for cat in ("news", "sports", "travel"):
            self.assertIn(b"First RDF story", read(folder, cat + ".nws"))

    def test_hostile_documents(self):
        secret = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, dir=scratch_root())
        self.addCleanup(os.unlink, secret.name)
        secret.write("TOP-SECRET-LINE\n")
        secret.close()
        self.server.alternates["xxe"] = fixture("xxe.xml").replace(b"SECRET_PATH", secret.name.encode())
        folder = make_folder(self, "[feeds]\ntelecom = %s\ntravel = %s\n" % (self.url("/alternate/xxe"), self.url("/f/laughs.xml")))
        result = run_tool(folder, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Both are reported as not well-formed (their entities are never expanded) and read no further.
        self.assertEqual(result.stderr.count(b"not well-formed XML"), 2, result.stderr)
        telecom = read(folder, "telecom.nws")
        self.assertNotIn(b"TOP-SECRET", telecom)
        self.assertNotIn(b"TOP-SECRET", read(folder, "newsdawn-feeds.state"))
        travel = read(folder, "travel.nws")
        self.assertNotIn(b"lol", travel)
        self.assertLess(len(travel), 200)
        check_news_file(self, telecom)
        check_news_file(self, travel)

    def test_gzip_redirect_and_http_charset(self):
        folder = make_folder(self, "[feeds]\nissues = %s\nlegal = %s\npersonal = %s\n" % (
            self.url("/gzip/rdf.xml"), self.url("/redirect/atom.xml"), self.url("/charset/latin1.xml/utf-8")))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"First RDF story", read(folder, "issues.nws"))
        self.assertIn(b"Atom & Eve Daily", read(folder, "legal.nws"))
        # Latin-1 bytes read as UTF-8, as the HTTP charset says: replaced, and the feed still read.
        personal = check_news_file(self, read(folder, "personal.nws"))
        self.assertEqual(personal[0][0], "?t? ? Z?rich")

    def test_settings_errors_have_line_numbers(self):
        cases = [
            ("[feeds]\nnosuch = http://x.example/\n", ":2: unknown key \"nosuch\""),
            ("[feeds]\n\ntechnol = ftp://x.example/\n", ":3: bad value"),
            ("[feeds]\ntechnol = http://x.example/\nstories = 0\n", ":3: bad value \"0\" for stories"),
            ("[feeds]\n20 = http://x.example/\n", ":2: unknown key \"20\""),
            ("[feeds]\njust words\n", ":2: expected key = value"),
            ("[door]\ntelnet = on\n", "no feeds listed"),
            ("[feeds]\ntimeout = soon\ntechnol = http://x.example/\n", ":2: bad value \"soon\" for timeout"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                folder = make_folder(self, text)
                result = run_tool(folder)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(os.listdir(folder), ["newsdawn.ini"])
        # A bad line in another program's section is that program's business.
        folder = make_folder(self, "[door]\nbroken line\n[feeds]\nweather = %s\n" % self.url("/f/rdf.xml"))
        self.assertEqual(run_tool(folder).returncode, 0)

    def test_command_line(self):
        folder = make_folder(self, "[feeds]\ntechnol = %s\n" % self.url("/f/rdf.xml"))
        for args, status, text in [(["--help"], 0, b"Usage: newsdawn-feeds"), (["--version"], 0, b"newsdawn-feeds 1."),
                                   (["-x"], 2, b"unknown option -x"), (["extra"], 2, b"unexpected argument")]:
            result = subprocess.run([FEEDS, *args], capture_output=True)
            self.assertEqual(result.returncode, status)
            self.assertIn(text, result.stdout + result.stderr)
        self.assertEqual(subprocess.run([FEEDS, "-C", os.path.join(folder, "nope")], capture_output=True).returncode, 2)
        # -n fetches and tells, and writes nothing.
        result = run_tool(folder, "-n", "-v")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"would write technol.nws: 2 stories", result.stdout)
        self.assertIn(b"  First RDF story", result.stdout)
        self.assertEqual(os.listdir(folder), ["newsdawn.ini"])
        # In the folder itself, without -C; the settings file's name in any case.
        os.rename(os.path.join(folder, "newsdawn.ini"), os.path.join(folder, "NEWSDAWN.INI"))
        self.assertEqual(subprocess.run([FEEDS], cwd=folder, capture_output=True).returncode, 0)
        self.assertIn(b"First RDF story", read(folder, "technol.nws"))
        # After a run, -n tells that it would leave the file as it is.
        result = run_tool(folder, "-n", "-v")
        self.assertIn(b"technol.nws: unchanged, 2 stories", result.stdout)
        self.assertTrue(result.stdout.endswith(b"0 files would be written, 1 unchanged\n"), result.stdout)

    def test_dry_run_shows_the_news_text_on_the_terminal_and_counts_the_files(self):
        folder = make_folder(self, "[feeds]\nheadline = %s\nnews = %s\n" % (self.url("/f/rss2.xml"), self.url("/f/rss2.xml")))
        for charset_env, headline in [({"LC_ALL": "C.UTF-8"}, 'Caf\u00e9 owner wins "best breakfast" - again...'),
                                      ({"LC_ALL": "C"}, 'Caf? owner wins "best breakfast" - again...')]:
            result = run_tool(folder, "-n", "-v", env=charset_env)
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.decode("utf-8").splitlines()
            self.assertEqual(lines.count("  " + headline), 2, lines)
            self.assertEqual(lines[-1], "1 feed: 1 read, 0 failed; 2 files would be written")
        self.assertEqual(os.listdir(folder), ["newsdawn.ini"])

    def test_nothing_a_feed_sends_reaches_the_terminal_as_a_control(self):
        # An XML declaration's encoding name and a malformed document's text, both with controls that
        # would ring the bell, set the window title and clear the screen.
        path = os.path.join(make_folder(self, ""), "hostile.xml")
        with open(path, "wb") as f:
            f.write(b'<?xml version="1.0" encoding="windows-1252\x07\x1b\\"?>\n<rss version="2.0"><channel>'
                    b'<title>T</title><item><title>Caf\xe9 \x1b]0;owned\x07</title><link>http://x.example/a</link>'
                    b'</item><bad \x1b[2J></channel></rss>\n')
        folder = make_folder(self, "[feeds]\nheadline = file://%s\n" % path)
        for args in (["-n", "-v"], ["-v"]):
            result = run_tool(folder, *args, env={"LC_ALL": "C.UTF-8"})
            output = result.stdout + result.stderr
            self.assertIn(b"(windows-1252^G^[\\)", result.stdout)
            self.assertEqual([c for c in output if c < 0x20 and c != 0x0A], [], output)
            self.assertNotIn(b"\x7f", output)

    def test_dates_in_the_sysops_time_zone(self):
        feed = self.url("/f/rss2.xml")
        cases = [("", {"TZ": "America/New_York"}, "City Herald - Wed 23 Dec 2026 09:30 EST"),
                 ("", {"TZ": "Europe/Paris"}, "City Herald - Wed 23 Dec 2026 15:30 CET"),
                 ("time_zone = Europe/Paris\n", {"TZ": "America/New_York"}, "City Herald - Wed 23 Dec 2026 15:30 CET"),
                 ("time_zone = Asia/Tokyo\n", {}, "City Herald - Wed 23 Dec 2026 23:30 JST")]
        for settings, env, byline in cases:
            folder = make_folder(self, "[feeds]\n%sheadline = %s\n" % (settings, feed))
            result = run_tool(folder, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(folder, "headline.nws").split(b"\r\n")[2].decode("cp437"), byline, (settings, env))
        folder = make_folder(self, "[feeds]\ntime_zone = Mars/Olympus\nheadline = %s\n" % feed)
        result = run_tool(folder)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b'newsdawn.ini:2: bad value "Mars/Olympus" for time_zone', result.stderr)

    def test_existing_file_of_another_case_is_replaced_in_place(self):
        folder = make_folder(self, "[feeds]\ntechnol = %s\n" % self.url("/f/rdf.xml"))
        # What a killed run left behind goes; what is not the tool's stays.
        for name in (".technol.nws.Ab12Cd", ".newsdawn-feeds.state.x1Y2z3", ".other.nws.Ab12Cd", ".technol.nws.keep"):
            open(os.path.join(folder, name), "w").close()
        path = os.path.join(folder, "TECHNOL.NWS")
        with open(path, "wb") as f:
            f.write(b"old\r\n")
        os.chmod(path, 0o640)
        self.assertEqual(run_tool(folder).returncode, 0)
        self.assertNotIn("technol.nws", os.listdir(folder))
        self.assertIn(b"First RDF story", read(folder, "TECHNOL.NWS"))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith(".")),
                         [".other.nws.Ab12Cd", ".technol.nws.keep"])

    def test_a_run_meanwhile_stops_at_once(self):
        folder = make_folder(self, "[feeds]\ntechnol = %s\n" % self.url("/f/rdf.xml"))
        held = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = run_tool(folder)
        finally:
            os.close(held)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"another run is at work in " + folder.encode(), result.stderr)
        self.assertEqual(os.listdir(folder), ["newsdawn.ini"])
        self.assertEqual(run_tool(folder).returncode, 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as root and as another user")
    def test_a_run_as_root_leaves_the_folder_to_its_owner(self):
        owner, group = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
        folder = make_folder(self, "[feeds]\ntechnol = %s\ntravel = %s\n" % (self.url("/cond/rdf.xml"), self.url("/f/rss2.xml")))
        os.chown(folder, owner, group)
        os.chmod(folder, 0o755)
        # What an earlier version's run as root left: a lock file nobody else could open.
        old_lock = os.path.join(folder, ".newsdawn-feeds.lock")
        os.close(os.open(old_lock, os.O_CREAT | os.O_WRONLY, 0o644))
        old_umask = os.umask(0o077)  # root's own files would be its alone
        try:
            as_root = run_tool(folder)
        finally:
            os.umask(old_umask)
        self.assertEqual(as_root.returncode, 0, as_root.stderr)
        written = sorted(set(os.listdir(folder)) - {"newsdawn.ini"})
        self.assertIn("newsdawn-feeds.state", written)
        self.assertIn("technol.nws", written)
        for name in written:
            st = os.stat(os.path.join(folder, name))
            self.assertEqual((st.st_uid, st.st_gid), (owner, group), name)
        # A news file the owner's run must replace, not find as it would write it.
        with open(os.path.join(folder, "technol.nws"), "ab") as f:
            f.write(b"\r\n")
        as_owner = subprocess.run(["setpriv", "--reuid=%d" % owner, "--regid=%d" % group, "--clear-groups",
                                   FEEDS, "-C", folder, "-v"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=60)
        self.assertEqual(as_owner.returncode, 0, as_owner.stderr)
        self.assertIn(b"wrote technol.nws", as_owner.stdout)
        self.assertIn(b"not modified", as_owner.stdout)  # the state root's run wrote was read
        self.assertEqual(sorted(set(os.listdir(folder)) - {"newsdawn.ini"}), written)

    def test_progress_on_a_terminal_quiet_otherwise(self):
        folder = make_folder(self, "[feeds]\ntechnol = %s\ntravel = %s\n" % (self.url("/f/rdf.xml"), self.url("/status/404")))
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([FEEDS, "-C", folder], stdout=subprocess.DEVNULL, stderr=slave)
            os.close(slave)
            slave = None
            output = b""
            while True:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    break
                if not data:
                    break
                output += data
            self.assertEqual(process.wait(timeout=30), 1)
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertIn(b"feeds read: 2 of 2, 1 failed", output)
        self.assertIn(b"HTTP 404", output)
        self.assertIn(b"2 feeds: 1 read, 1 failed; 1 file written", output)
        # An hour on, the failed feed is due again.
        quiet = run_tool(folder, env={"NEWSDAWN_FEEDS_NOW": str(int(time.time()) + 3600)})
        self.assertEqual(quiet.returncode, 1)
        self.assertEqual(quiet.stderr.decode().count("\n"), 1)
        self.assertIn("HTTP 404", quiet.stderr.decode())


if __name__ == "__main__":
    unittest.main()
