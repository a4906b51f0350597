"""The article benchmark's corpus: its manifest names every page once, each page has both of its
files, a language, a kind and an origin the benchmark knows, and every source folder its licence."""

import os
import re
import sys
import unittest

SOURCE = os.environ.get("NEWSDAWN_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
import article_bench  # noqa: E402

FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
KINDS = {"news", "blog", "shop", "landing", "forum", "reference"}
ORIGINS = {"source", "made here"}


def page_folders(root):
    return {os.path.relpath(folder, FIXTURES) for folder, _, names in os.walk(os.path.join(FIXTURES, root))
            if "source.html" in names}


class ManifestTest(unittest.TestCase):
    def test_every_page_listed_once_with_its_files_and_fields(self):
        listed = article_bench.pages()
        folders = [p.folder for p in listed]
        self.assertEqual(len(folders), len(set(folders)), "a page listed twice")
        self.assertEqual(set(folders), page_folders("articles") | page_folders("pages"))
        for page in listed:
            with self.subTest(page=page.folder):
                self.assertTrue(os.path.isfile(os.path.join(FIXTURES, page.folder, "expected.html")))
                self.assertRegex(page.language, r"^[a-z]{2}$")
                self.assertIn(page.kind, KINDS)
                self.assertIn(page.origin, ORIGINS)

    def test_every_source_has_its_licence(self):
        pages = os.path.join(FIXTURES, "pages")
        for source in sorted(d for d in os.listdir(pages) if os.path.isdir(os.path.join(pages, d))):
            with self.subTest(source=source):
                names = os.listdir(os.path.join(pages, source))
                self.assertTrue(any(re.match(r"(LICEN[CS]E|COPYING)", n) for n in names), names)


if __name__ == "__main__":
    unittest.main()
