"""newsdawn-feeds keeps a feed from sending it to internal pages: a feed on one loopback address whose
items link to pages on others (directly, by a redirect, by a number, by [::1], by localhost) gets
none of them fetched, and its stories keep their summaries; pages on the feed's own server, and
those the sysop allows, are still fetched."""

import os
import unittest

from feed_server import FeedServer
from test_feeds import make_folder, read, run_tool
from test_feeds_curl import STAND_IN, stand_in
from test_feeds_fulltext import RULES, story_texts


class PageServer(FeedServer):
    def route(self, h):
        if h.path.startswith("/page/"):
            with open(os.path.join(RULES, os.path.basename(h.path)), "rb") as f:
                return self.send(h, 200, f.read(), "text/html")
        return super().route(h)


SUMMARY = "Summary of the story [...]"


def feed(items, first_day=24):
    out = ['<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Inside</title>']
    for n, (title, link) in enumerate(items):
        out.append("<item><title>%s</title><link>%s</link><guid>%s</guid><pubDate>Thu, %02d Dec 2026 10:00:00 GMT"
                   "</pubDate><description>%s</description></item>" % (title, link, link, first_day - n, SUMMARY))
    out.append("</channel></rss>")
    return "".join(out).encode()


class InternalPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.feed_server = PageServer("127.0.0.77")
        # The internal servers, each counting what reaches it.
        cls.other = PageServer("127.0.0.88")
        cls.local = PageServer("127.0.0.1")
        cls.local6 = PageServer("::1")
        page = "/page/article-element.html"
        cls.items = [
            ("Own page", cls.feed_server.url(page)),
            ("Other address", cls.other.url(page)),
            ("By redirect", cls.feed_server.url("/goto/" + cls.other.url(page))),
            ("As a number", "http://2130706433:%d%s" % (cls.local.port, page)),
            ("As IPv6", cls.local6.url(page)),
            ("As localhost", "http://localhost:%d%s" % (cls.local.port, page)),
            ("Mapped", "http://[::ffff:127.0.0.88]:%d%s" % (cls.other.port, page)),
        ]
        cls.feed_server.alternates["inside"] = feed(cls.items)
        cls.feed_server.alternates["own"] = feed([("Own page", cls.feed_server.url(page))])
        cls.neighbour = PageServer("127.0.0.99")
        cls.neighbour.alternates["borrowed"] = feed([("Borrowed", cls.feed_server.url("/page/comments-related.html"))], 20)

    @classmethod
    def tearDownClass(cls):
        for server in (cls.feed_server, cls.other, cls.local, cls.local6, cls.neighbour):
            server.close()

    def requests(self, server):
        with server.lock:
            return [p for p, _ in server.requests]

    def run_folder(self, extra=""):
        folder = make_folder(self, "[feeds]\ntimeout = 5\nheadline = %s\nfulltext = on\n%s"
                             % (self.feed_server.url("/alternate/inside"), extra))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode(), story_texts(read(folder, "headline.nws"), self)

    def test_no_page_on_another_internal_address_is_fetched(self):
        before = [len(self.requests(s)) for s in (self.other, self.local, self.local6)]
        out, stories = self.run_folder()
        self.assertEqual([len(self.requests(s)) for s in (self.other, self.local, self.local6)], before)
        self.assertIn("Owners of twelve caf", stories["Own page"])
        for title, address in (("Other address", "127.0.0.88"), ("By redirect", "127.0.0.88"), ("As a number", "127.0.0.1"),
                               ("As IPv6", "::1"), ("As localhost", ""), ("Mapped", "127.0.0.88")):
            self.assertTrue(stories[title].startswith("Summary of the story"), (title, stories[title]))
            link = dict(self.items)[title]
            line = [l for l in out.splitlines() if l.startswith("article " + link + ": ")]
            self.assertEqual(len(line), 1, (title, out))
            self.assertIn("refused: " + address, line[0])
            self.assertIn("loopback, not a public address; the feed's text stays", line[0])
        self.assertIn("articles: 1 fetched, 0 from the cache, 6 failed (", out)
        self.assertIn("refused: 127.0.0.88 (loopback), ", out)
        self.assertIn("/goto/" + self.other.url("/page/article-element.html"), self.requests(self.feed_server))

    def test_the_sysop_may_allow_a_host_or_range(self):
        before = len(self.requests(self.other))
        out, stories = self.run_folder("allow_private = 127.0.0.88/32 localhost\n")
        self.assertEqual(len(self.requests(self.other)), before + 3)  # direct, redirected, mapped
        for title in ("Other address", "By redirect", "Mapped", "As localhost"):
            self.assertIn("Owners of twelve caf", stories[title])
        for title in ("As a number", "As IPv6"):
            self.assertTrue(stories[title].startswith("Summary of the story"), (title, stories[title]))

    def test_a_feed_on_an_internal_address_may_redirect_to_another(self):
        before = len(self.requests(self.other))
        folder = make_folder(self, "[feeds]\nheadline = %s\n" % self.feed_server.url("/goto/" + self.other.url("/f/rss2.xml")))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.requests(self.other)[before:], ["/f/rss2.xml"])

    def test_a_connection_kept_open_for_one_feeds_page_is_not_lent_to_anothers(self):
        # One connection per host: the second page waits for the first's connection, kept open. A
        # libcurl without a check before each request (the stand-in's "prereq") keeps no connection.
        for env in (None, stand_in("prereq")) if os.path.exists(STAND_IN) else (None,):
            with self.subTest(env=env):
                folder = make_folder(self, "[feeds]\nhost_connections = 1\nheadline = %s\nheadline = %s\nfulltext = on\n"
                                     % (self.feed_server.url("/alternate/own"), self.neighbour.url("/alternate/borrowed")))
                result = run_tool(folder, "-v", env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                stories = story_texts(read(folder, "headline.nws"), self)
                self.assertIn("Owners of twelve caf", stories["Own page"])
                self.assertTrue(stories["Borrowed"].startswith("Summary of the story"), stories["Borrowed"])
                self.assertNotIn("/page/comments-related.html", self.requests(self.feed_server))
                self.assertIn("refused: 127.0.0.77 is loopback", result.stdout.decode())

if __name__ == "__main__":
    unittest.main()
