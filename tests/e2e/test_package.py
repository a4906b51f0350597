"""The Debian package as a sysop gets it: built by tools/package, clean under lintian, holding the
programs, pages, sample news, settings, documents and units, and working when unpacked."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from door_harness import BIN, SOURCE, Tmux, read_text, wait_until

BUILD = os.path.dirname(os.path.abspath(BIN))
VERSION = re.search(r'kReleaseVersion = "([^"]+)"', read_text(os.path.join(SOURCE, "shared", "Version.h"))).group(1)
ARCH = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()

PROGRAMS = ["newsdawn", "newsdawn-setup", "newsdawn-feeds"]
NEWS = sorted(name for name in os.listdir(os.path.join(SOURCE, "news")) if name.endswith(".nws"))
PAGES = ["usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS] + ["usr/share/man/man5/newsdawn.5.gz"]
UNITS = ["lib/systemd/system/newsdawn-feeds@.service", "lib/systemd/system/newsdawn-feeds@.timer"]
EXPECTED = sorted(
    ["usr/bin/%s" % p for p in PROGRAMS] + PAGES
    + ["usr/share/newsdawn/newsdawn.ini"] + ["usr/share/newsdawn/news/%s" % n for n in NEWS]
    + ["usr/share/doc/newsdawn/%s" % d for d in ("copyright", "changelog.gz", "hosts.md.gz")]
    + ["usr/share/doc/newsdawn/examples/%s" % e for e in ("newsdawn-wrapper", "door32.sys")]
    + UNITS)


def run(*command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 120)
    return subprocess.run(list(command), **kwargs)


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="newsdawn-package-")
        made = run(os.path.join(SOURCE, "tools", "package"), BUILD, cls.scratch, timeout=600)
        if made.returncode != 0:
            raise AssertionError("tools/package failed:\n" + made.stdout + made.stderr)
        cls.deb = made.stdout.strip().split("\n")[-1]
        cls.root = os.path.join(cls.scratch, "unpacked")
        run("dpkg-deb", "-x", cls.deb, cls.root, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def folder(self):
        folder = tempfile.mkdtemp(prefix="newsdawn-door-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    # --- What the package is -------------------------------------------------------------------

    def test_named_by_version_and_architecture_and_printed_last(self):
        self.assertEqual(self.deb, os.path.join(self.scratch, "newsdawn_%s_%s.deb" % (VERSION, ARCH)))
        fields = run("dpkg-deb", "-f", self.deb, "Package", "Version", "Architecture", check=True).stdout
        self.assertEqual(fields, "Package: newsdawn\nVersion: %s\nArchitecture: %s\n" % (VERSION, ARCH))

    def test_holds_exactly_the_installed_tree_with_root_ownership_and_modes(self):
        listing = run("dpkg-deb", "-c", self.deb, check=True).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, owner, _, _, _, name = line.split(None, 5)
            entries[name.removeprefix("./").rstrip("/")] = (mode, owner)
        files = sorted(name for name, (mode, _) in entries.items() if not mode.startswith("d"))
        self.assertEqual(files, EXPECTED)
        for name, (mode, owner) in entries.items():
            self.assertEqual(owner, "root/root", name)
            want = "drwxr-xr-x" if mode.startswith("d") else (
                "-rwxr-xr-x" if name.startswith("usr/bin/") or name.endswith("/newsdawn-wrapper") else "-rw-r--r--")
            self.assertEqual(mode, want, name)

    def test_cmake_install_with_a_prefix_gives_the_same_tree(self):
        prefix = self.folder()
        run("cmake", "--install", BUILD, "--prefix", prefix, check=True)
        package_tree = [n.removeprefix("usr/") for n in EXPECTED]
        self.assertEqual(files_under(prefix), sorted(package_tree))
        service = read_text(os.path.join(prefix, UNITS[0]))
        self.assertIn("ExecStart=%s/bin/newsdawn-feeds -C %%f --min-interval 50\n" % prefix, service)

    def test_dependencies_come_from_the_libraries_the_programs_use(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends", check=True).stdout
        names = {d.strip().split()[0] for d in depends.split(",")}
        # The door draws the console with ncursesw; the feed tool fetches with curl and parses with
        # libxml2; every program needs the C and C++ libraries.
        for library in ("libc6", "libstdc++6", "libncursesw6", "libcurl4", "libxml2", "adduser"):
            self.assertIn(library, names, depends)

    def test_lintian_reports_no_error_or_warning(self):
        result = run("lintian", "--fail-on", "error,warning", self.deb, timeout=300)
        reported = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(reported, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_manual_pages_pass_mandoc_lint_and_man_warnings(self):
        for page in PAGES:
            with self.subTest(page=page):
                lint = run("mandoc", "-Tlint", self.path(page))
                # Cross references to the package's own pages cannot be resolved before it is installed.
                messages = [m for m in (lint.stdout + lint.stderr).splitlines()
                            if not re.search(r"referenced manual not found: Xr newsdawn|mandoc\.db", m)]
                self.assertEqual(messages, [])
                shown = run("man", "--warnings", "-E", "UTF-8", "-l", self.path(page),
                            env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual(shown.returncode, 0)
                self.assertEqual(shown.stderr, "")
                text = re.sub(r".\x08", "", shown.stdout)  # the overstrikes of bold and underline
                self.assertIn("SYNOPSIS" if "/man1/" in page else "DESCRIPTION", text)

    def test_example_settings_show_every_key_and_both_programs_accept_them(self):
        ini = read_text(self.path("usr/share/newsdawn/newsdawn.ini"))
        self.assertNotRegex(ini, r"(?m)^[^#;\s\[]", "every setting is commented out")
        # Every key the feed tool's usage names, so that a new key cannot be left out of the example.
        usage = run(self.path("usr/bin/newsdawn-feeds"), "--help", check=True).stdout
        feed_keys = set(re.findall(r"([a-z_]+) = ", usage)) | {"technol.stories"}
        self.assertTrue({"stories", "connect_timeout", "timeout", "max_size", "host_connections"} <= feed_keys)
        for key in feed_keys | {"telnet", "charset", "viewer", "page_lines", "remember"}:
            self.assertRegex(ini, r"(?m)^;%s = " % re.escape(key))
        # Uncommented (the example addresses aside, as there is no network here) the settings are
        # taken without a complaint by the door and by the feed tool.
        folder = self.folder()
        feed = os.path.join(folder, "feed.xml")
        with open(feed, "w") as f:
            f.write('<rss version="2.0"><channel><title>T</title><item><title>One</title></item></channel></rss>')
        settings = re.sub(r"(?m)^;(?!\S+ = \S+://)", "", ini) + "technol = file://%s\n" % feed
        with open(os.path.join(folder, "subscriptions.opml"), "w") as f:  # the OPML file the example names
            f.write('<opml version="2.0"><body><outline text="Technology"/></body></opml>')
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write(settings)
        feeds = run(self.path("usr/bin/newsdawn-feeds"), "-C", folder, stdin=subprocess.DEVNULL)
        self.assertEqual((feeds.returncode, feeds.stderr), (0, ""))
        # The door reads its settings first; the missing configuration file then ends it, and that is the
        # one complaint on its standard error (a pipe, which might be the caller's: without the path).
        door = run(self.path("usr/bin/newsdawn"), "missing.cfg", cwd=folder, stdin=subprocess.DEVNULL)
        self.assertEqual(door.returncode, 0)
        self.assertEqual(door.stderr, "newsdawn: File not found; Please notify SYSOP, Program failure in NEWSDAWN "
                                      "READER; Error  53; the details are in NEWSDAWN.Err\n")
        self.assertRegex(read_text(os.path.join(folder, "NEWSDAWN.Err")),
                         r"\ANEWSDAWN READER ERROR 53 on [^\n]*: MISSING\.CFG: No such file or directory\n\Z")

    def test_changelog_is_compressed_and_names_this_version(self):
        changelog = os.path.join(self.folder(), "changelog")
        with gzip.open(self.path("usr/share/doc/newsdawn/changelog.gz"), "rb") as f, open(changelog, "wb") as out:
            out.write(f.read())
        parsed = run("dpkg-parsechangelog", "-l", changelog, "-S", "Version")
        self.assertEqual((parsed.returncode, parsed.stdout, parsed.stderr), (0, VERSION + "\n", ""))
        with gzip.open(self.path("usr/share/doc/newsdawn/hosts.md.gz"), "rt") as f:
            guide = f.read()
        self.assertIn("DOOR32.SYS", guide)

    # --- The units -------------------------------------------------------------------------------

    def test_units_run_the_feed_tool_sandboxed_every_hour(self):
        service = read_text(self.path(UNITS[0]))
        # A feed is asked at most once in 50 minutes, however soon the next run comes.
        for line in ("ExecStart=/usr/bin/newsdawn-feeds -C %f --min-interval 50", "User=newsdawn", "ProtectSystem=strict",
                     "ReadWritePaths=%f", "NoNewPrivileges=yes", "PrivateTmp=yes",
                     "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"):
            self.assertIn(line + "\n", service)
        timer = read_text(self.path(UNITS[1]))
        for line in ("OnCalendar=hourly", "RandomizedDelaySec=20min", "FixedRandomDelay=true", "WantedBy=timers.target"):
            self.assertIn(line + "\n", timer)

    def test_systemd_analyze_verifies_the_units(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed here: the units are not verified")
        # An instance of each template, with the service pointing at the unpacked feed tool (the package
        # is not installed, so /usr/bin/newsdawn-feeds is not there) and the unpacked pages for
        # Documentation=.
        units = self.folder()
        instance = run("systemd-escape", "-p", "/srv/bbs/doors/newsdawn", check=True).stdout.strip()
        service = read_text(self.path(UNITS[0])).replace("/usr/bin/", self.path("usr/bin/"))
        names = []
        for name, text in (("service", service), ("timer", read_text(self.path(UNITS[1])))):
            names.append(os.path.join(units, "newsdawn-feeds@%s.%s" % (instance, name)))
            with open(os.path.join(units, "newsdawn-feeds@.%s" % name), "w") as f:
                f.write(text)
        result = run("systemd-analyze", "verify", *names,
                     env=dict(os.environ, MANPATH=self.path("usr/share/man")))
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    # --- The unpacked programs -------------------------------------------------------------------

    def test_versions_and_the_door_argument_beside_them(self):
        self.assertEqual(run(self.path("usr/bin/newsdawn"), "--version").stdout, "newsdawn %s\n" % VERSION)
        self.assertEqual(run(self.path("usr/bin/newsdawn-setup"), "--version").stdout, "newsdawn-setup %s\n" % VERSION)
        feeds = run(self.path("usr/bin/newsdawn-feeds"), "--version")
        self.assertEqual(feeds.returncode, 0)
        self.assertIn(VERSION, feeds.stdout)
        usage = run(self.path("usr/bin/newsdawn-feeds"), "--help")
        self.assertEqual(usage.returncode, 0)
        self.assertIn("-C", usage.stdout)
        # Anything but exactly "--version" is the door's argument as ever: upper-cased, a path.
        for argv in (["--VERSION"], ["--version", "x"], [" --version"]):
            with self.subTest(argv=argv):
                folder = self.folder()
                door = run(self.path("usr/bin/newsdawn"), *argv, cwd=folder, stdin=subprocess.DEVNULL)
                self.assertEqual((door.returncode, door.stdout), (0, ""))
                self.assertRegex(read_text(os.path.join(folder, "NEWSDAWN.Err")), r"^NEWSDAWN READER ERROR 53 on ")

    def test_a_configuration_file_named_like_the_option_still_opens_by_its_path(self):
        folder = self.folder()
        with open(os.path.join(folder, "--version"), "wb") as f:
            f.write(b"Cedar BBS\r\n%s\r\n" % os.path.join(folder, "no-such-folder", "callinfo.bbs").encode())
        for argument in ("./--version", "--VERSION"):
            with self.subTest(argument=argument):
                door = run(self.path("usr/bin/newsdawn"), argument, cwd=folder, stdin=subprocess.DEVNULL)
                self.assertEqual((door.returncode, door.stdout), (0, ""))
                # The file was read: what fails is the drop file's folder it names (76), not the
                # configuration file (53).
                with open(os.path.join(folder, "NEWSDAWN.Err")) as f:
                    self.assertRegex(f.readlines()[-1], r"^NEWSDAWN READER ERROR 76 on ")

    def test_the_unpacked_door_runs_local_on_the_unpacked_sample_news(self):
        folder = self.folder()
        for name in NEWS:
            shutil.copy(self.path("usr/share/newsdawn/news/" + name), folder)
        tmux = Tmux(folder, width=80, height=25)
        self.addCleanup(tmux.close)
        tmux.type("%s LOCAL; echo \"status $?\"" % self.path("usr/bin/newsdawn"))
        tmux.send("Enter")
        tmux.wait_for("Press [ENTER] to continue...")
        self.assertIn("NEWSDAWN READER Version # 1.0", tmux.screen_lines()[23])
        tmux.send("Enter")
        tmux.wait_for("Your Choice =>")
        tmux.type("14")
        tmux.send("Enter")
        tmux.wait_for("<Any Key> to Continue -- (Q)uit to Main Menu")
        self.assertIn("HORNETS", tmux.screen())
        tmux.type("q")
        tmux.wait_for("Your Choice =>")
        tmux.type("x")
        tmux.send("Enter")
        tmux.wait_for("status 0")

    def test_the_unpacked_feed_tool_writes_a_category_from_a_file_feed(self):
        folder = self.folder()
        feed = os.path.join(folder, "feed.xml")
        with open(feed, "w") as f:
            f.write("""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>City Herald</title><link>http://example.org/</link>
<item><title>Bridge reopens after repairs</title><link>http://example.org/bridge</link>
<pubDate>Tue, 22 Dec 2026 14:05:00 GMT</pubDate><description>&lt;p&gt;Traffic flows again.&lt;/p&gt;</description></item>
<item><title>Library extends its hours</title><link>http://example.org/library</link>
<pubDate>Mon, 21 Dec 2026 09:00:00 GMT</pubDate><description>Open until nine.</description></item>
</channel></rss>
""")
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\ntechnol = file://%s\n" % feed)
        result = run(self.path("usr/bin/newsdawn-feeds"), "-C", folder, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(folder, "technol.nws"), "rb") as f:
            news = f.read()
        text = news.decode("cp437")
        self.assertLess(text.index("Bridge reopens after repairs"), text.index("Library extends its hours"))
        self.assertIn("City Herald", text)
        self.assertTrue(news.endswith(b"\r\n"))
        self.assertNotIn(b"\n", news.replace(b"\r\n", b""))
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.endswith(".nws")), ["technol.nws"])


if __name__ == "__main__":
    unittest.main()
