"""newsdawn-feeds with a libcurl that lacks options newer ones have: a stand-in library found first on
LD_LIBRARY_PATH under the name the tool loads (libcurl.so.4) refuses them, as an older one does.
The tool keeps to http and https by the older options, or fetches nothing when it cannot."""

import os
import socket
import threading
import unittest

from feed_server import BIN, FeedServer
from test_feeds import make_folder, run_tool

STAND_IN = os.path.join(BIN, "..", "curl-stand-in")


class CountingListener:
    """Accepts connections on a loopback port and counts them; says nothing."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.accepted = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted += 1
            conn.close()

    def close(self):
        self.sock.close()


def stand_in(refuse):
    return {"LD_LIBRARY_PATH": os.path.abspath(STAND_IN), "NEWSDAWN_CURL_REFUSE": refuse}


@unittest.skipUnless(os.path.exists(os.path.join(STAND_IN, "libcurl.so.4")), "no libcurl stand-in built")
class OlderLibcurl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FeedServer()
        cls.ftp = CountingListener()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.ftp.close()

    def test_protocols_are_limited_by_the_older_option_or_nothing_is_fetched(self):
        to_ftp = "/goto/ftp://127.0.0.1:%d/feed.xml" % self.ftp.port
        cases = (
            # refused options, feed path, what the failure says
            ("protocols_str", to_ftp, "redirected to an address that is not http or https"),
            ("protocols", "/f/rss2.xml", "this libcurl cannot keep fetching to http and https: not fetched"),
        )
        for refuse, path, reason in cases:
            with self.subTest(refuse=refuse):
                before = len(self.server.requests_for(path))
                folder = make_folder(self, "[feeds]\ntimeout = 5\nheadline = %s\n" % self.server.url(path))
                result = run_tool(folder, env=stand_in(refuse))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(reason, result.stderr.decode())
                self.assertEqual(self.ftp.accepted, 0)
                self.assertFalse(os.path.exists(os.path.join(folder, "headline.nws")))
                self.assertEqual(len(self.server.requests_for(path)), before + (refuse == "protocols_str"))


if __name__ == "__main__":
    unittest.main()
