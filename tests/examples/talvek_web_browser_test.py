"""The page of docs/examples/talvek-web in a real browser: Debian's headless
Chromium opens the demo's page, which must ask for nothing outside its
directory and show the bulletin, the chart and the statistics table, each
drawn (not blank); a board name with markup in it shows as text. The
screenshot of the demo's page is the README's picture (docs/make-pictures
passes --screenshot).

    talvek_web_browser_test.py BUILD [--screenshot FILE]"""

import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from demo_tree import DemoTreeTest, png_chunks, skip_unless_installed

SCREENSHOT = None
WIDTH, HEIGHT = 1100, 1400
CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--remote-debugging-pipe"]


def decode_png(data):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, header = [], None
    for kind, body in png_chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                best = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                row[x] = (row[x] + best[2]) & 255
        rows.append([tuple(row[i:i + 3]) for i in range(0, stride, channels)])
        previous = row
    return width, height, rows


class Browser:
    """Chromium driven through its DevTools protocol on a pipe (descriptors 3
    and 4 in the browser), on a new empty profile."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="talvek-chromium-")
        flags = CHROMIUM_FLAGS + [f"--user-data-dir={self.profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root without it
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def give_pipes():  # copies first: either end may be descriptor 3 or 4 already
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen([shutil.which("chromium"), *flags, "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=give_pipes,
                                        pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, session=None, **parameters):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": parameters}
        if session:
            request["sessionId"] = session
        os.write(self.to_browser, json.dumps(request).encode() + b"\0")
        deadline = time.monotonic() + 60
        while True:
            message = self.message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.events.append(message)

    def page(self, method, **parameters):
        return self.call(method, session=self.session, **parameters)

    def open(self, path):
        """Loads the file PATH; the URLs of every request it made."""
        self.events = []
        self.page("Network.enable")
        self.page("Page.enable")
        self.page("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                  deviceScaleFactor=1, mobile=False)
        self.page("Page.navigate", url="file://" + path)
        deadline = time.monotonic() + 60
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            self.events.append(self.message(deadline))
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]

    def evaluate(self, expression):
        return self.page("Runtime.evaluate", expression=expression, returnByValue=True)["result"]["value"]

    def screenshot(self):
        return base64.b64decode(self.page("Page.captureScreenshot", format="png")["data"])


# What the test reads off the page, by the browser's own reckoning.
LOOK = """(() => {
  const box = (selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height,
            loaded: element.tagName !== "IMG" || (element.complete && element.naturalWidth > 0)};
  };
  return {bulletin: box("#bulletin img"), chart: box("#chart img"), table: box("#statistics table"),
          board: document.querySelector("#board").textContent,
          title: document.title,
          markup: document.querySelectorAll("#board *, title *").length,
          scripts: document.scripts.length,
          table_text: document.querySelector("#statistics table").innerText};
})()"""


def colours_in(rows, box):
    """The distinct colours in BOX of the screenshot's ROWS."""
    found = set()
    for y in range(int(box["y"]) + 2, min(int(box["y"] + box["height"]) - 2, len(rows))):
        found.update(rows[y][int(box["x"]) + 2:int(box["x"] + box["width"]) - 2])
    return found


class BrowserTest(DemoTreeTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        super().tearDownClass()

    def make_page(self, name):
        out = os.path.join(self.demo.scratch, name)
        done = self.demo.web(out)
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(out, "index.html")

    def test_the_page_shows_the_bulletin_the_chart_and_the_table(self):
        index = self.make_page("page")
        requests = self.browser.open(index)
        self.assertTrue(requests)
        self.assertEqual([url for url in requests if not url.startswith("file://" + os.path.dirname(index))], [])
        seen = self.browser.evaluate(LOOK)
        self.assertEqual(seen["scripts"], 0)
        self.assertIn("6921", seen["table_text"])
        png = self.browser.screenshot()
        if SCREENSHOT:
            with open(SCREENSHOT, "wb") as stream:
                stream.write(png)
        width, height, rows = decode_png(png)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        for part in ("bulletin", "chart", "table"):
            with self.subTest(part):
                box = seen[part]
                self.assertIsNotNone(box)
                self.assertTrue(box["loaded"])
                self.assertGreater(box["width"], 200)
                self.assertGreater(box["height"], 100)
                self.assertLessEqual(box["y"] + box["height"], HEIGHT, "below the screenshot")
                # Drawn: a blank box or a broken picture has a colour or two.
                self.assertGreater(len(colours_in(rows, box)), 8)

    def test_a_board_name_with_markup_shows_as_text(self):
        hostile = "<b>&\"' Board"
        with self.demo.names(hostile):
            index = self.make_page("hostile")
        self.browser.open(index)
        seen = self.browser.evaluate(LOOK)
        self.assertEqual(seen["board"], hostile)
        self.assertEqual(seen["title"], hostile + ": call statistics")
        self.assertEqual(seen["markup"], 0)


if __name__ == "__main__":
    DemoTreeTest.BUILD = sys.argv[1]
    if "--screenshot" in sys.argv:
        SCREENSHOT = os.path.abspath(sys.argv[sys.argv.index("--screenshot") + 1])
    skip_unless_installed("ansilove", "gnuplot", "chromium")
    unittest.main(argv=sys.argv[:1], verbosity=2)
