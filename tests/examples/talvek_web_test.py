"""docs/examples/talvek-web on the demo's tree: the page it writes, the names
it takes from the BBS's files, its failures, and a kill at each of its
file-changing calls.

    talvek_web_test.py BUILD FAULT_INJECTOR"""

import os
import re
import shutil
import sys
import unittest

from demo_tree import DemoTree, DemoTreeTest, external, read_page, skip_unless_installed

FAULT_INJECTOR = None


def files_in(directory):
    """Name -> bytes of every file in DIRECTORY; '/' after a directory's name."""
    found = {}
    for entry in sorted(os.listdir(directory)):
        path = os.path.join(directory, entry)
        if os.path.isdir(path):
            found[entry + "/"] = None
        else:
            with open(path, "rb") as stream:
                found[entry] = stream.read()
    return found


def pictures_of(reader):
    return [attributes["src"] for tag, attributes in reader.elements if tag == "img"]


class TalvekWebTest(DemoTreeTest):
    def setUp(self):
        self.out = os.path.join(self.demo.scratch, f"out-{self._testMethodName}")

    def make_page(self, *options):
        done = self.demo.web(self.out, *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return read_page(os.path.join(self.out, "index.html"))

    def test_the_page_is_whole_self_contained_and_shows_the_log(self):
        page = self.make_page()
        self.assertEqual(page.faults, [])
        tags = {tag for tag, _ in page.elements}
        self.assertNotIn("script", tags)
        self.assertFalse({"link", "iframe", "object", "embed", "base"} & tags)
        self.assertEqual([r for r in page.references if external(r)], [])
        pictures = pictures_of(page)
        self.assertEqual(len(pictures), 2)
        for name in pictures:
            with open(os.path.join(self.out, name), "rb") as stream:
                self.assertEqual(stream.read(8), b"\x89PNG\r\n\x1a\n", name)
        # Exactly the page: no temporary directory or other file stays.
        self.assertEqual(sorted(os.listdir(self.out)), sorted(pictures + ["index.html"]))
        # The demo's whole history (talvekvw --summary) in the table, and 90
        # of its 121 days in the chart.
        self.assertEqual(page.texts["board"], "The Lighthouse BBS")
        self.assertIn("121 days, 09-18-95 to 01-16-96", page.texts["statistics"])
        rows = page.tables["statistics"]
        self.assertEqual(rows[1], ["Calls", "57", "6921", "91", "12-30-95"])
        self.assertEqual(rows[-1], ["New callers", "2", "354", "10", "12-26-95"])
        self.assertEqual(len(rows), 7)
        self.assertIn("on 90 days", [a.get("alt", "") for t, a in page.elements if t == "img"][1])
        with open(os.path.join(self.out, "index.html"), encoding="utf-8") as stream:
            self.assertRegex(stream.read(), r"Made <time datetime=\S+>\d{4}-\d\d-\d\d \d\d:\d\d")

    def test_names_from_the_files_show_as_text(self):
        hostile_board = "<b>&\"' Board"
        hostile_sysop = "<img src=x onerror=alert(1)>"
        with self.demo.names(hostile_board, hostile_sysop):
            page = self.make_page()
        self.assertEqual(page.faults, [])
        self.assertEqual(page.texts["board"], hostile_board)
        self.assertEqual(page.texts["sysop"], hostile_sysop)
        self.assertNotIn("b", [tag for tag, _ in page.elements])
        self.assertEqual(len(pictures_of(page)), 2)
        self.assertTrue(all(a.get("alt", "").endswith(hostile_board) or "chart" in a.get("alt", "")
                            for t, a in page.elements if t == "img"))

    def test_a_failure_says_why_and_leaves_the_previous_page(self):
        self.make_page()
        before = files_in(self.out)
        log = os.path.join(self.demo.home, "TALVEK.LOG")
        cases = [
            ("no TALVEK.LOG", lambda: os.rename(log, log + ".away"), lambda: os.rename(log + ".away", log),
             (), "talvekvw"),
            ("no ANSI display file", lambda: None, lambda: None,
             ("--ansi", os.path.join(self.demo.home, "DISPLAY", "NONE.CLR")), "NONE.CLR"),
        ]
        for name, break_it, mend_it, options, reason in cases:
            with self.subTest(name):
                break_it()
                try:
                    done = self.demo.web(self.out, *options)
                finally:
                    mend_it()
                self.assertEqual(done.returncode, 1)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith("talvek-web: ") and reason in lines[0], lines[0])
                self.assertEqual(files_in(self.out), before)

    def test_a_kill_at_any_call_leaves_a_whole_page(self):
        """The page before a kill is in place and whole, or the new one is;
        the next unbroken run leaves exactly its own page."""
        demo = DemoTree(self.BUILD)  # a tree of its own: it moves on a day
        self.addCleanup(demo.remove)
        self.out = os.path.join(demo.scratch, "out")
        old = os.path.join(demo.scratch, "old-page")
        demo.web(old)
        old_files = files_in(old)
        # A new day: new figures, a new bulletin and chart, so every file changes.
        demo.next_day("01-18-96", 7)
        env = dict(demo.env, LD_PRELOAD=FAULT_INJECTOR)
        for kill_at in range(1, 200):
            shutil.rmtree(self.out, ignore_errors=True)
            shutil.copytree(old, self.out)
            done = demo.web(self.out, env=dict(env, TALVEK_FAULT_KILL_AT=str(kill_at)))
            now = files_in(self.out)
            page = read_page(os.path.join(self.out, "index.html"))
            with self.subTest(kill_at=kill_at):
                self.assertEqual(page.faults, [])
                for name in pictures_of(page):
                    self.assertTrue(now.get(name, b"").startswith(b"\x89PNG"), name)
                if now["index.html"] == old_files["index.html"]:
                    for name in pictures_of(page):
                        self.assertEqual(now[name], old_files[name])
            if done.returncode == 0:
                break
            self.assertEqual(done.returncode, -9, done.stderr)
            if kill_at % 5 == 0:
                with self.subTest("the run after a kill", kill_at=kill_at):
                    self.assertEqual(demo.web(self.out).returncode, 0)
                    page = read_page(os.path.join(self.out, "index.html"))
                    self.assertEqual(sorted(os.listdir(self.out)), sorted(pictures_of(page) + ["index.html"]))
        self.assertGreater(kill_at, 10, "fewer kill points than the page's files need")
        self.assertNotEqual(files_in(self.out)["index.html"], old_files["index.html"])

    def test_a_log_without_a_dated_day_has_no_chart_and_no_months(self):
        log = os.path.join(self.demo.home, "TALVEK.LOG")
        with open(log, "rb") as stream:
            kept = stream.read()
        undated = bytearray(kept)
        for at in range(0, len(undated) - 19, 20):
            undated[at:at + 9] = b"??-??-??\0"
        try:
            with open(log, "wb") as stream:
                stream.write(undated)
            page = self.make_page()
        finally:
            with open(log, "wb") as stream:
                stream.write(kept)
        self.assertEqual(page.faults, [])
        self.assertEqual(len(pictures_of(page)), 1)  # the bulletin, no chart
        self.assertNotIn("months", page.tables)
        self.assertIn("121 days", page.texts["statistics"])

    def test_the_months_table_adds_up_to_the_whole_history(self):
        page = self.make_page()
        header, *months = page.tables["months"]
        self.assertEqual(len(months), 5, months)  # 09-95 to 01-96
        self.assertEqual(header[:3], ["Month", "Days", "Calls"])
        self.assertEqual(sum(int(row[1]) for row in months), 121)
        self.assertEqual(sum(int(row[2]) for row in months), 6921)

if __name__ == "__main__":
    DemoTreeTest.BUILD, FAULT_INJECTOR = sys.argv[1], sys.argv[2]
    skip_unless_installed("ansilove", "gnuplot")
    unittest.main(argv=sys.argv[:1], verbosity=2)
