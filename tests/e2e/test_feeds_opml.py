"""newsdawn-feeds with a reader's feeds: OPML files under [feeds], --export-opml read back, a site's
address whose page announces its feed, and --status; every address on a loopback server."""

import os
import re
import time
import unittest

from feed_server import FIXTURES, FeedServer, fixture
from test_feeds import make_folder, read, run_tool

os.environ["TZ"] = "UTC"


def page(*links):
    heads = "".join('<link rel="alternate" type="%s" href="%s">\n' % link for link in links)
    return ("<!DOCTYPE html>\n<html><head><title>A site</title>\n%s</head><body>%s</body></html>"
            % (heads, "<p>Welcome.</p>" * 2000)).encode()


class SiteServer(FeedServer):
    """The feed server, and sites: /site/NAME a page announcing the feeds of self.sites[NAME];
    /switch/NAME a feed while self.switched is False, then gone."""

    sites = {}
    switched = False

    def route(self, h):
        if h.path.startswith("/site/"):
            return self.send(h, 200, page(*self.sites[h.path[6:]]), "text/html; charset=utf-8")
        if h.path.startswith("/switch/"):
            if self.switched:
                return self.send(h, 404, b"gone", "text/plain")
            return self.send(h, 200, fixture(os.path.basename(h.path[8:])))
        return super().route(h)


class ReadersFeeds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = SiteServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def url(self, path):
        return self.server.url(path)

    def paths(self):
        with self.server.lock:
            return [p for p, _ in self.server.requests]

    def test_export_reads_back_as_the_same_feeds_and_files(self):
        first = make_folder(self, "[feeds]\ntechnol = %s\nnews = %s\n3 = %s\nnews = %s\n" % (
            self.url("/f/rss2.xml"), self.url("/f/atom.xml"), self.url("/f/rdf.xml?a=1&b=2"), self.url("/f/rss2.xml")))
        self.assertEqual(run_tool(first).returncode, 0)
        exported = run_tool(first, "--export-opml")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        text = exported.stdout.decode()
        self.assertIn('<opml version="2.0">', text)
        self.assertIn('<outline text="Banking &amp; Economy"', text)
        self.assertIn('text="City Herald"', text)  # the feed's own title, from the last run
        self.assertIn("rdf.xml?a=1&amp;b=2", text)
        second = make_folder(self, "[feeds]\nopml = from-the-first.opml\n")
        with open(os.path.join(second, "from-the-first.opml"), "wb") as f:
            f.write(exported.stdout)
        result = run_tool(second, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"3 feeds: 3 read, 0 failed; 3 files written\n", result.stdout)
        for name in ("technol.nws", "news.nws", "banking.nws"):
            self.assertEqual(read(second, name), read(first, name), name)
        undated = lambda out: re.sub(r"<dateCreated>.*</dateCreated>", "", out.decode())
        self.assertEqual(undated(run_tool(second, "--export-opml").stdout), undated(exported.stdout))

    def test_an_outline_of_no_known_category_is_listed_not_dropped(self):
        folder = make_folder(self, "[feeds]\nopml = mine.opml\n")
        with open(os.path.join(folder, "mine.opml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<opml version="1.0"><head><title>Mine</title></head><body>\n'
                    '<outline text="Technology"><outline text="Herald" type="rss" xmlUrl="%s"/></outline>\n'
                    '<outline text="Science"><outline text="Stars" type="rss" xmlUrl="%s"/></outline>\n'
                    '</body></opml>\n' % (self.url("/f/rss2.xml"), self.url("/f/atom.xml?science")))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertIn('mine.opml: unplaced: "Stars" %s: names no category: "Science"\n' % self.url("/f/atom.xml?science"), out)
        self.assertIn("1 feed: 1 read, 0 failed; 1 file written; 1 unplaced in OPML\n", out)
        self.assertNotIn("/f/atom.xml?science", self.paths())
        self.assertTrue(os.path.exists(os.path.join(folder, "technol.nws")))
        # A reader's own export, as --status sees it: nothing is fetched.
        before = len(self.paths())
        reader = make_folder(self, "[feeds]\nopml = %s\n" % os.path.join(FIXTURES, "reader-export.opml"))
        status = run_tool(reader, "--status")
        self.assertEqual(status.returncode, 0, status.stderr)
        lines = status.stdout.decode().splitlines()
        self.assertEqual([re.split(r" {2,}", line)[:2] for line in lines[:5]],
                         [["new", "technol"], ["new", "technol"], ["new", "sports"], ["new", "travel"], ["new", "weather"]])
        self.assertIn("https://kernel.example/feed.xml?lang=en&full=1", lines[0])
        self.assertTrue(lines[5].startswith('unplaced  %s: "Stars tonight" https://stars.example/feed: names no category'
                                            % os.path.join(FIXTURES, "reader-export.opml")), lines[5])
        self.assertIn("not an http or https address", lines[6])
        self.assertEqual(lines[7], "articles: none cached")
        self.assertEqual(len(self.paths()), before)

    def test_a_sites_address_gives_the_feed_its_page_announces(self):
        self.server.sites["blog"] = [("application/feed+json", "/feed.json"), ("application/rss+xml", "/switch/rss2.xml"),
                                     ("application/atom+xml", "/f/atom.xml")]
        self.server.switched = False
        folder = make_folder(self, "[feeds]\nheadline = %s\n" % self.url("/site/blog"))
        direct = make_folder(self, "[feeds]\nheadline = %s\n" % self.url("/f/rss2.xml"))
        self.assertEqual(run_tool(direct).returncode, 0)
        before = len(self.paths())
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("%s: a web page; it announces the feed %s, asked for instead\n" % (
            self.url("/site/blog"), self.url("/switch/rss2.xml")), result.stdout.decode())
        self.assertEqual(self.paths()[before:], ["/site/blog", "/switch/rss2.xml"])
        self.assertEqual(read(folder, "headline.nws"), read(direct, "headline.nws"))
        # Later runs go straight to it, and --status says which it is.
        before = len(self.paths())
        again = run_tool(folder, "-v")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.paths()[before:], ["/switch/rss2.xml"])
        self.assertIn("%s (its feed %s): " % (self.url("/site/blog"), self.url("/switch/rss2.xml")), again.stdout.decode())
        status = run_tool(folder, "--status").stdout.decode()
        self.assertIn("ok       headline  %s -> %s  last read " % (self.url("/site/blog"), self.url("/switch/rss2.xml")), status)
        # Until it fails: then the page is looked into again, the next run the failure's back-off
        # (15 minutes after one failure) lets ask.
        self.server.switched = True
        self.server.sites["blog"] = [("application/atom+xml", "/f/atom.xml")]
        failed = run_tool(folder)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("%s: the feed its page announced, %s: HTTP 404" % (self.url("/site/blog"), self.url("/switch/rss2.xml")),
                      failed.stderr.decode())
        self.assertIn("its last good stories are kept", failed.stderr.decode())
        before = len(self.paths())
        self.assertEqual(run_tool(folder, env={"NEWSDAWN_FEEDS_NOW": str(int(time.time()) + 16 * 60)}).returncode, 0)
        self.assertEqual(self.paths()[before:], ["/site/blog", "/f/atom.xml"])
        self.assertIn("Atom & Eve Daily", read(folder, "headline.nws").decode("cp437"))

    def test_a_page_without_a_feed_it_reads_is_a_failure_that_says_so(self):
        self.server.sites["nothing"] = []
        self.server.sites["json"] = [("application/feed+json", "/feed.json")]
        self.server.sites["pages"] = [("application/rss+xml", "/site/nothing")]
        self.server.sites["elsewhere"] = [("application/rss+xml", "file:///etc/passwd")]
        cases = [("nothing", "a web page that announces no feed"),
                 ("json", "a web page that announces only a JSON Feed, which this tool does not read"),
                 ("pages", "the feed its page announced, %s: a web page, not a feed" % self.url("/site/nothing")),
                 ("elsewhere", "a web page whose announced feeds are not http or https addresses")]
        folder = make_folder(self, "[feeds]\n" + "".join("%d = %s\n" % (n + 1, self.url("/site/" + name))
                                                         for n, (name, _) in enumerate(cases)))
        result = run_tool(folder)
        self.assertEqual(result.returncode, 1)
        err = result.stderr.decode()
        for name, reason in cases:
            self.assertIn("%s: %s\n" % (self.url("/site/" + name), reason), err)
        self.assertNotIn("/feed.json", self.paths())
        status = run_tool(folder, "--status")
        self.assertEqual(status.returncode, 1)
        self.assertIn("failing  headline  %s  last read never  last failed " % self.url("/site/nothing"), status.stdout.decode())


if __name__ == "__main__":
    unittest.main()
