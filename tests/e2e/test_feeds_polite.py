"""newsdawn-feeds as a polite client of the servers it reads: a loopback server counts every request
while it answers 429 and 503 (with and without Retry-After), 500, 410 Gone and permanent redirects, and
the tool runs at times set with NEWSDAWN_FEEDS_NOW, as a timer would over an afternoon."""

import email.utils
import os
import time
import unittest

from feed_server import FeedServer
from test_feeds import make_folder, read, run_tool

T0 = 1800000000  # Fri 15 Jan 2027 08:00 UTC


def shown(seconds):
    """A time as the tool's messages write it (TZ is UTC for these tests)."""
    t = time.gmtime(seconds)
    return time.strftime("%a ", t) + str(t.tm_mday) + time.strftime(" %b %Y %H:%M UTC", t)


def run_at(folder, seconds, *args):
    return run_tool(folder, "-v", *args, env={"NEWSDAWN_FEEDS_NOW": str(seconds)})


class Polite(unittest.TestCase):
    def setUp(self):
        self.server = FeedServer()
        self.addCleanup(self.server.close)

    def url(self, path):
        return self.server.url(path)

    def count(self, path):
        return len(self.server.requests_for(path))

    def test_waits_back_off_gone_and_moved_over_an_afternoon(self):
        http_date = email.utils.formatdate(T0 + 3600, usegmt=True).replace(" ", "%20")
        feeds = {  # path: category
            "/retry/429/120": "headline",
            "/retry/503/" + http_date: "banking",
            "/retry/500": "bonus",
            "/retry/429/soon": "energy",  # a Retry-After that cannot be read: the back-off
            "/status/410": "health",
            "/moved/301/f/rss2.xml": "news",
            "/moved/308/f/atom.xml": "sports",
            "/f/rdf.xml": "technol",
        }
        folder = make_folder(self, "[feeds]\ntechnol.min_interval = 20\n" +
                             "".join("%s = %s\n" % (c, self.url(p)) for p, c in feeds.items()))
        # Minutes after T0 of each run, and the requests each path has had after it.
        minutes = (0, 1, 3, 16, 45, 47, 61)
        expected = {
            "/retry/429/120": (1, 1, 2, 3, 4, 5, 6),  # 2 minutes each time
            "/retry/503/" + http_date: (1, 1, 1, 1, 1, 1, 2),  # until the date it gave
            "/retry/500": (1, 1, 1, 2, 2, 3, 3),  # 15 minutes, then 30, then 60
            "/retry/429/soon": (1, 1, 1, 2, 2, 3, 3),
            "/status/410": (1,) * 7,
            "/moved/301/f/rss2.xml": (1,) * 7,
            "/f/rss2.xml": (1, 2, 3, 4, 5, 6, 7),  # where it moved, every run
            "/moved/308/f/atom.xml": (1,) * 7,
            "/f/atom.xml": (1, 2, 3, 4, 5, 6, 7),
            "/f/rdf.xml": (1, 1, 1, 1, 2, 2, 2),  # min_interval 20
        }
        results = []
        for n, minute in enumerate(minutes):
            result = run_at(folder, T0 + 60 * minute)
            results.append(result)
            self.assertEqual(result.returncode, 1, result.stderr)  # the gone feed, every run
            counts = {path: self.count(path) for path in expected}
            self.assertEqual(counts, {path: want[n] for path, want in expected.items()}, "after the run at minute %d" % minute)
            gone = [line for line in result.stderr.decode().splitlines() if self.url("/status/410") + ": " in line]
            self.assertEqual(len(gone), 1)
            self.assertRegex(gone[0], r"gone.*no longer asked.*remove it from the settings")

        first, second = (r.stderr.decode() for r in results[:2])
        self.assertIn("/retry/429/120: HTTP 429; not asked again before " + shown(T0 + 120), first)
        self.assertIn("/retry/503/%s: HTTP 503; not asked again before %s" % (http_date, shown(T0 + 3600)), first)
        self.assertIn("/retry/500: HTTP 500; not asked again before " + shown(T0 + 900), first)
        self.assertIn("/status/410: HTTP 410 (gone): no longer asked, remove it from the settings", first)
        for path, target in (("/moved/301/f/rss2.xml", "/f/rss2.xml"), ("/moved/308/f/atom.xml", "/f/atom.xml")):
            self.assertIn("%s: moved permanently to %s; asked there from now on" % (self.url(path), self.url(target)), first)
            self.assertNotIn("moved permanently", second)
        out = results[1].stdout.decode()
        self.assertIn("/retry/503/%s: not due before %s (as its server asked)" % (http_date, shown(T0 + 3600)), out)
        self.assertIn("/retry/500: not due before %s (after a failure)" % shown(T0 + 900), out)
        self.assertIn("/f/rdf.xml: not due before %s (min_interval), 2 stories kept" % shown(T0 + 1200), out)
        self.assertIn("/moved/301/f/rss2.xml: asked at %s, where it moved permanently" % self.url("/f/rss2.xml"), out)
        self.assertIn("8 feeds: 2 read, 1 failed, 5 not due (the first at %s), 2 at the address they moved to;" % shown(T0 + 120), out)
        self.assertIn("after 3 failures in a row", results[6].stdout.decode())
        # A category whose feed waits keeps its file; the moved feeds' files are written.
        self.assertIn("technol.nws: no feed of it was read; the old file stays", out)
        for name in ("technol.nws", "news.nws", "sports.nws"):
            self.assertTrue(read(folder, name), name)

    def test_a_remembered_move_is_checked_as_the_redirect_was(self):
        elsewhere = FeedServer("127.0.0.2")
        self.addCleanup(elsewhere.close)
        moved = "/moved/301/" + elsewhere.url("/f/rss2.xml")
        folder = make_folder(self, "[feeds]\nnews = %s\n" % self.url(moved))
        state = os.path.join(folder, "newsdawn-feeds.state")
        # The feed's own address is not public: the redirect may go to another one, and so may the
        # remembered address.
        for n in (1, 2):
            self.assertEqual(run_at(folder, T0 + 3600 * n).returncode, 0)
            self.assertEqual((self.count(moved), len(elsewhere.requests_for("/f/rss2.xml"))), (1, n))
        with open(state) as f:
            text = f.read()
        self.assertIn("\nmovedprivate\t1\n", text)
        # Remembered from a feed on a public address, it is no more than a redirect from there: refused,
        # and the feed's own address is asked again next time.
        with open(state, "w") as f:
            f.write(text.replace("\nmovedprivate\t1\n", "\n"))
        refused = run_at(folder, T0 + 3 * 3600)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("refused: 127.0.0.2 is loopback, not a public address; its own address is asked next time",
                      refused.stderr.decode())
        self.assertEqual(len(elsewhere.requests_for("/f/rss2.xml")), 2)
        self.assertEqual(run_at(folder, T0 + 4 * 3600).returncode, 0)
        self.assertEqual((self.count(moved), len(elsewhere.requests_for("/f/rss2.xml"))), (2, 3))

    def test_one_request_at_a_time_to_a_host_feeds_and_pages(self):
        items = "".join('<item><title>Story %d</title><link>%s</link><description>Short [...]</description></item>'
                        % (n, self.url("/slow/0.3%d" % n)) for n in range(3))
        FeedServer.alternates["polite-pages"] = ('<?xml version="1.0"?><rss version="2.0"><channel><title>P</title>%s'
                                                 '</channel></rss>' % items).encode()
        settings = "[feeds]\nnews = %s\nnews = %s\nnews = %s\nfulltext = on\ncontact = mailto:sysop@bbs.example.org\n" % (
            self.url("/alternate/polite-pages"), self.url("/slow/0.3"), self.url("/slow/0.4"))
        for extra, most in (("", 1), ("host_connections = 3\n", 3)):
            with self.subTest(extra=extra):
                self.server.most_active = 0
                before = len(self.server.requests)
                folder = make_folder(self, settings + extra)
                self.assertEqual(run_at(folder, T0).returncode, 0)
                self.assertEqual(len(self.server.requests) - before, 6)  # three feeds, three pages
                if most == 1:
                    self.assertEqual(self.server.most_active, 1)
                else:
                    self.assertGreater(self.server.most_active, 1)
        agent = self.server.requests[0][1]["User-Agent"]
        self.assertRegex(agent, r"^newsdawn-feeds/\d+\.\d+\.\d+ \(.*; mailto:sysop@bbs\.example\.org\)$")

    def test_pages_wait_while_their_servers_feed_does(self):
        resting = FeedServer("127.0.0.3")
        self.addCleanup(resting.close)
        FeedServer.alternates["polite-resting"] = (
            '<?xml version="1.0"?><rss version="2.0"><channel><title>R</title><item><title>There</title><link>%s</link>'
            '<description>Short [...]</description></item></channel></rss>' % resting.url("/f/page.html")).encode()
        folder = make_folder(self, "[feeds]\nnews = %s\nnews = %s\nfulltext = on\nallow_private = 127.0.0.3\n" % (
            self.url("/alternate/polite-resting"), resting.url("/retry/429/600")))
        for minute in (0, 5):
            result = run_at(folder, T0 + 60 * minute)
            self.assertIn("articles: 0 fetched, 0 from the cache, 0 failed, 1 waiting on their servers", result.stdout.decode())
            self.assertEqual([path for path, _ in resting.requests], ["/retry/429/600"])

    def test_the_timers_min_interval_is_the_least(self):
        folder = make_folder(self, "[feeds]\nnews = %s\nmin_interval = 20\n" % self.url("/f/rss2.xml"))
        for minute, asked in ((0, 1), (49, 1), (50, 2), (70, 2), (100, 3)):
            result = run_at(folder, T0 + 60 * minute, "--min-interval", "50")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.count("/f/rss2.xml"), asked, minute)
        self.assertEqual(run_tool(folder, "--min-interval", "x").returncode, 2)


if __name__ == "__main__":
    unittest.main()
