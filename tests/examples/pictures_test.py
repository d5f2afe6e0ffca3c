"""The README's pictures are the demo's: the chart (docs/pictures/calls-chart.png)
and the ANSI display file's picture (docs/pictures/display-ansi.png) carry the
SHA-256 of what docs/make-pictures drew them from (the PNG text chunk
talvek-input), which must be what the demo's tree gives now: `talvekvw --csv`
and the ANSI display file without the BBS's control bytes.

    pictures_test.py BUILD"""

import hashlib
import os
import subprocess
import sys
import unittest

from demo_tree import SOURCE, DemoTreeTest, png_chunks

PICTURES = os.path.join(SOURCE, "docs", "pictures")


def drawn_from(picture):
    """The talvek-input text chunk of the PNG PICTURE, or None."""
    with open(picture, "rb") as stream:
        for kind, body in png_chunks(stream.read()):
            if kind == b"tEXt" and body.startswith(b"talvek-input\0"):
                return body.split(b"\0", 1)[1].decode()
    return None


class PicturesTest(DemoTreeTest):
    def test_the_pictures_are_drawn_from_the_demo(self):
        csv = subprocess.run(["talvekvw", "--csv"], cwd=self.demo.home, env=self.demo.env,
                             capture_output=True, check=True).stdout
        with open(os.path.join(self.demo.home, "DISPLAY", "TALVEK.CLR"), "rb") as stream:
            ansi = stream.read().translate(None, b"\f\x02\x03\x10")
        self.assertEqual(csv.count(b"\n"), 122)  # the header and the demo's 121 days
        for picture, source in (("calls-chart.png", csv), ("display-ansi.png", ansi)):
            with self.subTest(picture):
                self.assertEqual(drawn_from(os.path.join(PICTURES, picture)), hashlib.sha256(source).hexdigest(),
                                 f"docs/pictures/{picture} is not drawn from the demo's tree: run docs/make-pictures")


if __name__ == "__main__":
    DemoTreeTest.BUILD = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
