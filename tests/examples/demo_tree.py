"""The demo's BBS tree for the examples' tests, and runs of the examples on it.

The tree is the one tools/demo leaves (tools/sample-history, then the
morning run that logs the last day), made with the build under test, whose
talvek and talvekvw come first in PATH."""

import contextlib
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(SOURCE, "docs", "examples")
TALVEK_WEB = os.path.join(EXAMPLES, "talvek-web")
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests


def skip_unless_installed(*tools):
    """Ends the test as skipped, saying why, when a tool it needs is missing."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (Debian's packages; .ci/run installs them)")
        sys.exit(SKIPPED)


class DemoTree:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.scratch = tempfile.mkdtemp(prefix="talvek-examples-")
        self.tree = os.path.join(self.scratch, "bbs")
        self.home = os.path.join(self.tree, "SF")
        self.env = dict(os.environ)
        self.env["PATH"] = os.pathsep.join([os.path.join(self.build, "generator"),
                                            os.path.join(self.build, "viewer"), self.env.get("PATH", "")])
        self.env["LC_ALL"] = "C.UTF-8"
        # Sanitizer builds' programs under a preloaded library (the kill tests).
        self.env["ASAN_OPTIONS"] = (self.env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
        subprocess.run([os.path.join(SOURCE, "tools", "sample-history"), self.build, self.tree],
                       check=True, env=self.env)
        self.talvek("C:\\SF")

    def remove(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def talvek(self, *arguments):
        subprocess.run(["talvek", *arguments], cwd=self.home, env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def next_day(self, date, calls):
        """The host's clock moves to DATE with CALLS calls, and talvek runs:
        the day before is logged and the display files change."""
        subprocess.run([os.path.join(self.build, "sample_bbs", "make_sample_bbs"), self.tree,
                        "--date", date, "--calls", str(calls)], check=True, env=self.env,
                       stdout=subprocess.DEVNULL)
        self.talvek("C:\\SF")

    @contextlib.contextmanager
    def names(self, board, sysop=None):
        """For the with block: BOARD as TALVEK.CFG's fourth line and SYSOP
        (when given) as SFSYSTEM.DAT's sysop name (a length byte at offset
        92, then the text), both in CP437; the files as they were after."""
        config = os.path.join(self.home, "TALVEK.CFG")
        system = os.path.join(self.home, "DATA", "SFSYSTEM.DAT")
        saved = {}
        for path in (config, system):
            with open(path, "rb") as stream:
                saved[path] = stream.read()
        try:
            lines = saved[config].split(b"\r\n")
            lines[3] = board.encode("cp437")
            with open(config, "wb") as stream:
                stream.write(b"\r\n".join(lines))
            if sysop is not None:
                encoded = sysop.encode("cp437")
                with open(system, "r+b") as stream:
                    stream.seek(92)
                    stream.write(bytes([len(encoded)]) + encoded)
            yield
        finally:
            for path, data in saved.items():
                with open(path, "wb") as stream:
                    stream.write(data)

    def web(self, out, *options, env=None):
        """talvek-web on the tree; the finished process (output kept)."""
        return subprocess.run([TALVEK_WEB, *options, self.home, out], env=env or self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)


class DemoTreeTest(unittest.TestCase):
    """Tests that share one demo tree, made with the build in BUILD, which
    the test's script sets before unittest runs."""

    BUILD = None

    @classmethod
    def setUpClass(cls):
        cls.demo = DemoTree(cls.BUILD)

    @classmethod
    def tearDownClass(cls):
        cls.demo.remove()


VOID_ELEMENTS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                 "source", "track", "wbr"}


class PageReader(html.parser.HTMLParser):
    """Reads a page as a browser's parser would and notes what these tests
    look at: unbalanced tags, the elements and their attributes, the text of
    each element by id, the cells of each table by the id of its section,
    and every reference the page makes."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []
        self.elements = []  # (tag, attributes as a dict)
        self.texts = {}  # id -> text inside the element
        self.text_of = []  # ids of the open elements with an id
        self.references = []
        self.tables = {}  # section id -> rows of cell texts
        self.section = None
        self.cell = None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        self.elements.append((tag, attributes))
        if tag == "section":
            self.section = attributes.get("id")
        elif tag == "tr":
            self.tables.setdefault(self.section, []).append([])
        elif tag in ("td", "th") and self.section in self.tables:
            self.tables[self.section][-1].append("")
            self.cell = self.tables[self.section][-1]
        for name, value in attributes.items():
            if name in ("src", "href", "srcset", "action", "poster", "data") and value is not None:
                self.references.append(value)
            if name.startswith("on"):
                self.faults.append(f"event handler {name} on <{tag}>")
        if tag in VOID_ELEMENTS:
            return
        self.open.append(tag)
        self.text_of.append(attributes.get("id"))
        if attributes.get("id"):
            self.texts[attributes["id"]] = ""

    def handle_startendtag(self, tag, attributes):
        self.handle_starttag(tag, attributes)

    def handle_endtag(self, tag):
        if tag in VOID_ELEMENTS:
            return
        if not self.open or self.open[-1] != tag:
            self.faults.append(f"</{tag}> closes <{self.open[-1] if self.open else 'nothing'}>")
            return
        self.open.pop()
        self.text_of.pop()
        if tag in ("td", "th"):
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[-1] += data
        for element_id in self.text_of:
            if element_id:
                self.texts[element_id] += data
        if self.open and self.open[-1] == "style" and ("url(" in data or "@import" in data):
            self.faults.append("the style loads something")

    def close(self):
        super().close()
        if self.open:
            self.faults.append(f"never closed: {self.open}")


def read_page(path):
    reader = PageReader()
    with open(path, encoding="utf-8") as stream:
        reader.feed(stream.read())
    reader.close()
    return reader


def png_chunks(data):
    """(kind, body) of each chunk of the PNG file DATA, in order."""
    position = 8  # after the signature
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def external(reference):
    """True when a reference leaves the page's own directory."""
    return ":" in reference.split("/", 1)[0] or reference.startswith(("/", "\\")) or ".." in reference
