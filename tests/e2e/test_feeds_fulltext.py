"""newsdawn-feeds with full text on, end to end: a feed on a loopback HTTP server whose items link to
saved article pages on the same server; what the news file holds, the cache, and every page that
cannot be read leaving its story's summary."""

import collections
import os
import re
import shutil
import subprocess
import time
import unittest

from feed_server import FEEDS, SOURCE, FeedServer, check_news_file
from test_feeds import make_folder, read, run_tool

RULES = os.path.join(SOURCE, "tests", "fixtures", "article_rules")
CORPUS = os.path.join(SOURCE, "tests", "fixtures", "articles")
WORD = re.compile(r"\w+")


class PageServer(FeedServer):
    """The feed server, and pages: /page/NAME from the extraction tests' pages, /corpus/NAME from the
    benchmark's, /bigpage a page of 3 MB sent without a length."""

    def route(self, h):
        if h.path.startswith("/page/") or h.path.startswith("/corpus/"):
            folder, name = (RULES, os.path.basename(h.path)) if h.path.startswith("/page/") else \
                (os.path.join(CORPUS, os.path.basename(h.path)), "source.html")
            with open(os.path.join(folder, name), "rb") as f:
                return self.send(h, 200, f.read(), "text/html")
        if h.path.startswith("/drip/"):
            # A page that never ends: a byte every fifth of a second until the tool hangs up.
            h.send_response(200)
            h.send_header("Content-Type", "text/html")
            h.send_header("Connection", "close")
            h.end_headers()
            h.close_connection = True
            for _ in range(600):
                h.wfile.write(b" ")
                h.wfile.flush()
                time.sleep(0.2)
            return
        if h.path.startswith("/late/"):
            time.sleep(float(h.path[6:]))
            with open(os.path.join(RULES, "article-element.html"), "rb") as f:
                return self.send(h, 200, f.read(), "text/html")
        if h.path == "/slow-to-read":
            return self.send(h, 200, SLOW_TO_READ, "text/html")
        if h.path == "/bigpage":
            h.send_response(200)
            h.send_header("Content-Type", "text/html; charset=utf-8")
            h.send_header("Connection", "close")
            h.end_headers()
            h.wfile.write(b"<html><body><article>")
            for _ in range(3 * 16):
                h.wfile.write(b"<p>" + b"Words of a very long story, again. " * 1800 + b"</p>")
            h.close_connection = True
            return
        return super().route(h)


# A page whose article takes the extraction seconds to find: a long title and many headings.
SLOW_TO_READ = ('<html><head><meta property="og:title" content="%s"><title>%s</title></head><body><article>%s'
                '</article></body></html>' % ("x" * 100000, "x" * 100000,
                                             "".join("<h2>%s %d</h2><p>text</p>" % ("x" * 50, n) for n in range(3000)))).encode()

SUMMARY = "A short summary of the story, from the feed [...]"
SUMMARY_SHOWN = "A short summary of the story, from the feed..."  # its teaser cut
LONG = " ".join("This feed gives the whole story itself, sentence after sentence, word %d." % n for n in range(12))


def feed(server, items=None):
    items = items or [
        ("Cafe owners protest", "/page/article-element.html", SUMMARY),
        ("Night trains return", "/page/comments-related.html", SUMMARY),
        ("Ars story", "/corpus/ars-1", "Short."),
        ("Gone page", "/status/404", "Summary of the gone page."),
        ("Slow page", "/slow/4", "Summary of the slow page."),
        ("Huge page", "/bigpage", "Summary of the huge page."),
        ("Sneaky page", "/redirect-file", "Summary of the sneaky page."),
        ("Index page", "/page/no-article.html", "Summary of the index page."),
        ("Whole story", "/page/structured.html", LONG),
    ]
    out = ['<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Pages</title>']
    for n, (title, path, text) in enumerate(items):
        out.append("<item><title>%s</title><link>%s</link><guid>g%d</guid><pubDate>Thu, %02d Dec 2026 10:00:00 GMT"
                   "</pubDate><description>%s</description></item>" % (title, server.url(path), n, 24 - n, text))
    out.append("</channel></rss>")
    return "".join(out).encode()


def story_texts(data, test):
    """Each story's lines after the headline, its rule and byline, joined into one line of words."""
    return {s[0]: " ".join(line.strip() for line in s[3:]) for s in check_news_file(test, data)}


class FullText(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer()
        cls.server.alternates["pages"] = feed(cls.server)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def page_requests(self):
        with self.server.lock:
            return [p for p, _ in self.server.requests if not p.startswith("/alternate/")]

    def test_articles_replace_summaries_once_and_failures_keep_them(self):
        feed_url = self.server.url("/alternate/pages")
        # Two connections: the slow page's host is given up only once the pages beside it are in.
        folder = make_folder(self, "[feeds]\ntimeout = 2\nhost_connections = 2\nheadline = %s\nnews = %s\n"
                                   "headline.fulltext = on\n" % (feed_url, feed_url))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        stories = story_texts(read(folder, "headline.nws"), self)

        cafe = stories["Cafe owners protest"]
        self.assertIn("Owners of twelve cafés on the old square closed their doors on Tuesday morning", cafe)
        self.assertIn("- Rents up 40 per cent", cafe)
        self.assertIn("2025  EUR1,200 a month 2026  EUR1,680 a month", cafe)  # cells apart
        self.assertNotIn("Share on Facebook", cafe)
        self.assertNotIn("Ann Writer", cafe)
        self.assertTrue(cafe.endswith(self.server.url("/page/article-element.html")), cafe)
        trains = stories["Night trains return"]
        self.assertIn("Passengers will board at nine", trains)
        self.assertNotIn("3 comments", trains)
        self.assertNotIn("Sign up", trains)
        # A real site's page: the words of its known text are there.
        with open(os.path.join(CORPUS, "ars-1", "expected.html"), encoding="utf-8") as f:
            want = collections.Counter(w.lower() for w in WORD.findall(re.sub(r"<[^>]*>", " ", f.read())) if w.isascii())
        got = collections.Counter(w.lower() for w in WORD.findall(stories["Ars story"]))
        self.assertGreater(sum((want & got).values()) / sum(want.values()), 0.9)

        # Whatever goes wrong leaves the feed's text, and says why with -v.
        for title, reason in (("Gone page", "HTTP 404"), ("Slow page", "timed out"), ("Huge page", "larger than 2 MB"),
                              ("Sneaky page", "redirected to an address that is not http or https"),
                              ("Index page", "no article found")):
            self.assertTrue(stories[title].startswith("Summary of the"), (title, stories[title]))
            self.assertTrue(any(reason in line and "the feed's text stays" in line for line in out.splitlines()), (reason, out))
        # A feed that gives the whole story is not fetched; nor are the stories of a category without full text.
        self.assertTrue(stories["Whole story"].startswith("This feed gives the whole story"))
        self.assertNotIn("/page/structured.html", self.page_requests())
        news = story_texts(read(folder, "news.nws"), self)
        # With no article in its place, the summary loses its "[...]".
        self.assertEqual(news["Cafe owners protest"], "A short summary of the story, from the feed... " +
                         self.server.url("/page/article-element.html"))
        self.assertIn("articles: 3 fetched, 0 from the cache, 5 failed", out)
        self.assertNotIn(b"root:", read(folder, "newsdawn-feeds.articles"))

        # The second run fetches no page but the one that timed out: the rest are known.
        before = len(self.page_requests())
        again = run_tool(folder, "-v")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.page_requests()[before:], ["/slow/4"])
        self.assertEqual(story_texts(read(folder, "headline.nws"), self), stories)
        # Pages known to fail count as failed again, not as nothing.
        self.assertIn("articles: 0 fetched, 3 from the cache, 5 failed", again.stdout.decode())

        # A long article is cut at a paragraph's end to the lines the sysop allows, then the link.
        short = make_folder(self, "[feeds]\ntimeout = 2\nheadline = %s\nfulltext = on\nfulltext_lines = 12\n" % feed_url)
        shutil.copy(os.path.join(folder, "newsdawn-feeds.articles"), short)
        self.assertEqual(run_tool(short).returncode, 0)
        for lines in check_news_file(self, read(short, "headline.nws")):
            if lines[0] == "Ars story":
                self.assertLessEqual(len(lines), 3 + 12 + 1, lines)
                self.assertEqual(lines[-2], "  (The article goes on at the link below.)")
                self.assertEqual(lines[-1], self.server.url("/corpus/ars-1"))
                break
        else:
            self.fail("no Ars story")

    def test_at_most_fulltext_max_pages_of_a_category_are_fetched(self):
        pages = ["/page/%d/article-element.html" % n for n in range(4)]
        items = "".join("<item><title>Story %d</title><link>%s</link><guid>m%d</guid><pubDate>Thu, %02d Dec 2026 10:00:00 GMT"
                        "</pubDate><description>%s</description></item>" % (n, self.server.url(p), n, 20 - n, SUMMARY)
                        for n, p in enumerate(pages))
        self.server.alternates["four"] = ('<?xml version="1.0"?><rss version="2.0"><channel><title>Four</title>%s'
                                          '</channel></rss>' % items).encode()
        for most in (0, 2):
            with self.subTest(fulltext_max=most):
                before = len(self.page_requests())
                folder = make_folder(self, "[feeds]\nheadline = %s\nfulltext = on\nfulltext_max = %d\n"
                                     % (self.server.url("/alternate/four"), most))
                self.assertEqual(run_tool(folder).returncode, 0)
                self.assertEqual(sorted(self.page_requests()[before:]), pages[:most])
                stories = story_texts(read(folder, "headline.nws"), self)
                for n in range(4):
                    self.assertEqual(stories["Story %d" % n].startswith(SUMMARY_SHOWN), n >= most, stories["Story %d" % n])


    def test_a_wall_before_the_article_leaves_the_summary(self):
        walls = [("Consent page", "/page/consent-wall.html", "Summary of the consent page.", "a consent wall"),
                 ("Paid page", "/page/subscription-wall.html", "Summary of the paid page.", "a subscription wall"),
                 ("Script page", "/page/javascript-wall.html", "Summary of the script page.", "a page that needs JavaScript")]
        self.server.alternates["walls"] = feed(self.server, [w[:3] for w in walls])
        folder = make_folder(self, "[feeds]\nheadline = %s\nfulltext = on\n" % self.server.url("/alternate/walls"))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        stories = story_texts(read(folder, "headline.nws"), self)
        for title, path, summary, wall in walls:
            self.assertEqual(stories[title], summary + " " + self.server.url(path))
            self.assertIn("%s bytes, no article found (%s); the feed's text stays" % (
                os.path.getsize(os.path.join(RULES, os.path.basename(path))), wall), out)


def summaries_feed(server, title, paths):
    items = "".join("<item><title>%s %d</title><link>%s</link><guid>%s</guid><pubDate>Thu, %02d Dec 2026 10:00:00 GMT"
                    "</pubDate><description>%s</description></item>" % (title, n, server.url(p), server.url(p), 20 - n, SUMMARY)
                    for n, p in enumerate(paths))
    return ('<?xml version="1.0"?><rss version="2.0"><channel><title>%s</title>%s</channel></rss>' % (title, items)).encode()


class SlowHosts(unittest.TestCase):
    """One host whose pages drip a byte at a time, another that answers at once."""

    @classmethod
    def setUpClass(cls):
        cls.fast = PageServer()
        cls.slow = PageServer()
        cls.fast.alternates["fast"] = summaries_feed(cls.fast, "Fast", ["/page/article-element.html"])
        cls.slow.alternates["slow"] = summaries_feed(cls.slow, "Slow", ["/drip/%d" % n for n in range(6)])

    @classmethod
    def tearDownClass(cls):
        cls.fast.close()
        cls.slow.close()

    def drips(self):
        with self.slow.lock:
            return [p for p, _ in self.slow.requests if p.startswith("/drip/")]

    def run_folder(self, limits):
        folder = make_folder(self, "[feeds]\n%s\nheadline = %s\nnews = %s\nfulltext = on\n"
                             % (limits, self.fast.url("/alternate/fast"), self.slow.url("/alternate/slow")))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode().splitlines()
        # The category whose pages are in is written before the slow host's pages are given up.
        wrote = [n for n, line in enumerate(out) if line.startswith("wrote headline.nws")]
        first_drip = [n for n, line in enumerate(out) if "/drip/" in line]
        self.assertTrue(wrote and first_drip and wrote[0] < first_drip[0], out)
        self.assertIn("Owners of twelve caf", story_texts(read(folder, "headline.nws"), self)["Fast 0"])
        news = story_texts(read(folder, "news.nws"), self)
        for n in range(6):
            self.assertTrue(news["Slow %d" % n].startswith(SUMMARY_SHOWN), news["Slow %d" % n])
        return out

    def test_a_host_that_timed_out_is_not_waited_for_page_after_page(self):
        before = len(self.drips())
        out = self.run_folder("timeout = 1\nhost_connections = 2")
        # The two pages asked at once time out; the other four are not asked this run.
        self.assertEqual(len(self.drips()) - before, 2)
        self.assertEqual(sum("/drip/" in line and ": timed out (" in line for line in out), 2, out)
        self.assertEqual(sum("not asked: %s timed out on an earlier one" % self.slow.url("") in line for line in out), 4, out)
        self.assertIn("articles: 1 fetched, 0 from the cache, 6 failed", "\n".join(out))

    def test_the_round_ends_at_its_deadline_and_the_pages_are_asked_again_next_run(self):
        for run in range(2):
            before = len(self.drips())
            out = self.run_folder("timeout = 30\nhost_connections = 6\nfulltext_deadline = 1.5")
            self.assertEqual(len(self.drips()) - before, 6, run)
            self.assertEqual(sum("not in by the deadline; the feed's text stays" in line for line in out), 6, out)

    def test_a_page_slow_to_read_does_not_hold_back_the_others(self):
        # The slow page is in first; the other arrives while its article is looked for, well within
        # its timeout.
        self.slow.alternates["late"] = summaries_feed(self.slow, "Late", ["/late/1"])
        self.fast.alternates["hard"] = summaries_feed(self.fast, "Hard", ["/slow-to-read"])
        folder = make_folder(self, "[feeds]\ntimeout = 2.5\nheadline = %s\nnews = %s\nfulltext = on\n"
                             % (self.fast.url("/alternate/hard"), self.slow.url("/alternate/late")))
        result = run_tool(folder, "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Owners of twelve caf", story_texts(read(folder, "news.nws"), self)["Late 0"], result.stdout.decode())


class ArticleCommand(unittest.TestCase):
    def article(self, *args, stdin=None):
        done = subprocess.run([FEEDS, *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_prints_the_article_from_a_file_or_standard_input(self):
        page = os.path.join(RULES, "article-element.html")
        status, out, err = self.article("--article", page, "--base", "https://example.org/cafe")
        self.assertEqual((status, err), (0, ""))
        paragraphs = out.split("\n\n")
        self.assertTrue(out.endswith("spring.\n"), out[-40:])
        self.assertEqual(paragraphs[1], "A long dispute")
        self.assertEqual(paragraphs[4:6], ["- Twelve caf\u00e9s closed", "- Rents up 40 per cent"])
        with open(page, "rb") as f:
            self.assertEqual(self.article("--article", "-", stdin=f.read()), (0, out, ""))

    def test_no_article_and_usage_errors(self):
        status, out, err = self.article("--article", os.path.join(RULES, "no-article.html"))
        self.assertEqual((status, out), (1, ""))
        self.assertIn("no article found", err)
        # A page in front of the article says which, as a run's -v does.
        for page, wall in (("consent-wall.html", "a consent wall"), ("javascript-wall.html", "a page that needs JavaScript")):
            self.assertEqual(self.article("--article", os.path.join(RULES, page)),
                             (1, "", "newsdawn-feeds: %s: no article found (%s)\n" % (os.path.join(RULES, page), wall)))
        self.assertEqual(self.article("--article", "/nonexistent/page.html")[0], 1)
        self.assertEqual(self.article("--article", "-", stdin=b"<html>" + b"x" * (17 << 20))[0], 1)
        self.assertEqual(self.article("--base", "https://example.org/")[0], 2)
        self.assertEqual(self.article("--article")[0], 2)


if __name__ == "__main__":
    unittest.main()
