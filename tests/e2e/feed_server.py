"""A small HTTP server for the feed tool's tests, on a loopback address: the fixture feeds, conditional
answers, errors, slow and oversized answers, a gzip bomb and hostile redirects."""

import gzip
import http.server
import os
import socket
import threading
import time
import zlib

SOURCE = os.environ.get("NEWSDAWN_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "feeds")
BIN = os.environ.get("NEWSDAWN_BIN", os.path.join(SOURCE, "build", "bin"))
FEEDS = os.path.join(BIN, "newsdawn-feeds")

ETAG = '"v1-etag"'
LAST_MODIFIED = "Tue, 22 Dec 2026 12:00:00 GMT"


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def gzip_bomb(decoded_megabytes):
    """A small gzip body that inflates to many megabytes of blanks inside an RSS description."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    parts = [compressor.compress(b'<?xml version="1.0"?><rss version="2.0"><channel><title>Bomb</title>'
                                 b'<item><title>Boom</title><description>')]
    block = b" " * (1 << 20)
    for _ in range(decoded_megabytes):
        parts.append(compressor.compress(block))
    parts.append(compressor.compress(b"</description></item></channel></rss>"))
    parts.append(compressor.flush())
    return b"".join(parts)


class FeedServer:
    """Serves on host:port in a thread. `routes` maps a path to a function(handler) or to bytes."""

    def __init__(self, host="127.0.0.1", delay=0.0):
        self.requests = []  # (path, headers) of every request, in order
        self.lock = threading.Lock()
        self.counters = {}
        self.delay = delay
        self.bomb = None
        self.active = 0       # requests being answered now
        self.most_active = 0  # the most answered at once
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle(self):
                try:
                    super().handle()
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the tool hung up on purpose: a timeout or a size cap

            def do_GET(self):
                with server.lock:
                    server.requests.append((self.path, dict(self.headers)))
                    server.active += 1
                    server.most_active = max(server.most_active, server.active)
                try:
                    if server.delay:
                        time.sleep(server.delay)
                    server.route(self)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                finally:
                    with server.lock:
                        server.active -= 1

        class Server(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

        self.httpd = Server((host, 0), Handler)
        self.httpd.daemon_threads = True
        self.host = host
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://%s:%d%s" % ("[%s]" % self.host if ":" in self.host else self.host, self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def requests_for(self, path):
        with self.lock:
            return [headers for p, headers in self.requests if p == path]

    def count(self, name):
        with self.lock:
            self.counters[name] = self.counters.get(name, 0) + 1
            return self.counters[name]

    @staticmethod
    def send(handler, status, body=b"", content_type="application/rss+xml", headers=()):
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        for name, value in headers:
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)

    def route(self, h):
        path = h.path
        if path.startswith("/f/"):
            name = os.path.basename(path[3:].split("?")[0])
            ctype = "text/html" if name.endswith(".html") else "text/xml" if name.startswith(("latin1", "cp1252")) \
                else "application/rss+xml"
            return self.send(h, 200, fixture(name), ctype)
        if path.startswith("/cond/"):
            # Answers 304 to a request that names the current ETag or Last-Modified.
            name = os.path.basename(path[6:])
            if h.headers.get("If-None-Match") == ETAG or h.headers.get("If-Modified-Since") == LAST_MODIFIED:
                h.send_response(304)
                h.send_header("ETag", ETAG)
                h.end_headers()
                return
            return self.send(h, 200, fixture(name), headers=(("ETag", ETAG), ("Last-Modified", LAST_MODIFIED)))
        if path.startswith("/retry/"):
            # /retry/STATUS/VALUE: the status with Retry-After: VALUE (%20 for a blank); no VALUE, none.
            status, _, value = path[7:].partition("/")
            headers = (("Retry-After", value.replace("%20", " ")),) if value else ()
            return self.send(h, int(status), b"<html>later</html>", "text/html", headers)
        if path.startswith("/moved/"):
            # /moved/STATUS/WHERE: a redirect with that status to WHERE (a path, or http://... whole).
            status, _, where = path[7:].partition("/")
            return self.send(h, int(status), b"", "text/plain", (("Location", where if where.startswith("http") else "/" + where),))
        if path.startswith("/status/"):
            return self.send(h, int(path[8:]), b"<html>no</html>", "text/html")
        if path.startswith("/slow/"):
            time.sleep(float(path[6:]))
            return self.send(h, 200, fixture("rss2.xml"))
        if path.startswith("/big/"):
            # A feed of the given size in kilobytes, sent without a length so that only the count stops it.
            size = int(path[5:]) * 1024
            h.send_response(200)
            h.send_header("Content-Type", "application/rss+xml")
            h.send_header("Connection", "close")
            h.end_headers()
            h.wfile.write(b'<?xml version="1.0"?><rss version="2.0"><channel><title>Big</title><item><title>Huge</title><description>')
            chunk = b"x" * 65536
            sent = 0
            while sent < size:
                h.wfile.write(chunk)
                sent += len(chunk)
            h.wfile.write(b"</description></item></channel></rss>")
            h.close_connection = True
            return
        if path == "/bomb":
            if self.bomb is None:
                self.bomb = gzip_bomb(64)
            return self.send(h, 200, self.bomb, headers=(("Content-Encoding", "gzip"),))
        if path.startswith("/gzip/"):
            return self.send(h, 200, gzip.compress(fixture(os.path.basename(path[6:]))), headers=(("Content-Encoding", "gzip"),))
        if path == "/redirect-file":
            return self.send(h, 302, b"", "text/plain", (("Location", "file:///etc/passwd"),))
        if path == "/redirect-loop":
            return self.send(h, 302, b"", "text/plain", (("Location", "/redirect-loop?%d" % self.count("loop")),))
        if path.startswith("/redirect-loop?"):
            return self.send(h, 302, b"", "text/plain", (("Location", "/redirect-loop?%d" % self.count("loop")),))
        if path.startswith("/goto/"):
            return self.send(h, 302, b"", "text/plain", (("Location", path[6:]),))
        if path.startswith("/redirect/"):
            return self.send(h, 301, b"", "text/plain", (("Location", "/f/" + path[10:]),))
        if path.startswith("/charset/"):
            # The HTTP charset wins over the XML declaration.
            name, charset = path[9:].split("/")
            return self.send(h, 200, fixture(name), "text/xml; charset=" + charset)
        if path.startswith("/alternate/"):
            # Each request answers the next of the versions given, in turn.
            versions = path[11:].split(",")
            n = self.count(path) - 1
            return self.send(h, 200, self.alternates[versions[n % len(versions)]])
        return self.send(h, 404, b"not here", "text/plain")

    alternates = {}


def check_news_file(test, data):
    """The rules every news file the tool writes keeps; returns its stories as lists of lines."""
    test.assertTrue(data.endswith(b"\r\n"), data[-20:])
    for byte in data:
        test.assertFalse(byte < 0x20 and byte not in (0x0D, 0x0A), "control byte %#x" % byte)
        test.assertNotIn(byte, (0x7F, 0xFF))
    test.assertEqual(data.count(b"\r"), data.count(b"\n"))
    test.assertEqual(data.count(b"\r\n"), data.count(b"\n"))
    lines = data[:-2].split(b"\r\n")
    stories = [[]]
    for line in lines:
        test.assertLessEqual(len(line), 79, line)
        if line == b"":
            test.assertTrue(stories[-1], "an empty line that separates nothing")
            stories.append([])
            continue
        test.assertNotEqual(line.strip(b" "), b"", "a line of blanks inside a story")
        test.assertFalse(line.endswith(b" "), line)
        stories[-1].append(line.decode("cp437"))
    test.assertTrue(stories[-1], "an empty line at the end")
    for story in stories:
        # The headline's lines, then a rule as long as the longest of them.
        rule = next((i for i, line in enumerate(story) if line and set(line) == {"\u2550"}), None)
        if rule is None:
            test.assertEqual(story, ["No stories at present."])
            continue
        test.assertGreater(rule, 0, story)
        test.assertEqual(len(story[rule]), max(len(line) for line in story[:rule]), story)
    return stories
