"""The manual pages as a sysop reads them: every page renders clean under mandoc's lint and man's
warnings, and every example line (a .Dl line or a literal block) shows every one of its words, none
taken for a macro."""

import glob
import os
import re
import subprocess
import unittest

from door_harness import SOURCE

PAGES = sorted(glob.glob(os.path.join(SOURCE, "packaging", "man", "*.[1-8]")))
ESCAPES = [("\\e", "\\"), ("\\-", "-"), ("\\&", ""), ("\\(aq", "'"), ("\\(dq", '"'), ("\\ ", " "), ("\\%", "")]


def source_examples(text):
    """Each example line of a page's source, its roff escapes spelled out as the reader sees them."""
    examples = []
    literal = False
    for line in text.splitlines():
        if line.startswith(".Bd") and "-literal" in line:
            literal = True
        elif line.startswith(".Ed"):
            literal = False
        elif line.startswith(".Dl "):
            examples.append(line[4:])
        elif literal and not line.startswith("."):
            examples.append(line)
    spelled = []
    for example in examples:
        for escape, character in ESCAPES:
            example = example.replace(escape, character)
        if example.strip():
            spelled.append(" ".join(example.split()))
    return spelled


def rendered(page):
    shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="80"), timeout=60)
    return shown, re.sub(r".\x08", "", shown.stdout)  # the overstrikes of bold and underline


class ManualPages(unittest.TestCase):
    def test_every_page_renders_clean(self):
        self.assertGreaterEqual(len(PAGES), 4)
        for page in PAGES:
            with self.subTest(page=os.path.basename(page)):
                lint = subprocess.run(["mandoc", "-Tlint", page], capture_output=True, text=True, timeout=60)
                # Cross references to the package's own pages cannot be resolved before it is installed.
                messages = [m for m in (lint.stdout + lint.stderr).splitlines()
                            if not re.search(r"referenced manual not found: Xr newsdawn|mandoc\.db", m)]
                self.assertEqual(messages, [])
                shown, _ = rendered(page)
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))

    def test_every_example_shows_all_its_words(self):
        for page in PAGES:
            with open(page, encoding="utf-8") as f:
                examples = source_examples(f.read())
            _, text = rendered(page)
            # A long example line may be wrapped on the page: its words in order are what counts.
            words = " ".join(text.split())
            for example in examples:
                with self.subTest(page=os.path.basename(page), example=example):
                    self.assertIn(example, words)


if __name__ == "__main__":
    unittest.main()
