"""The commands of the README's "Daily use" run as written on the demo's
tree, and the installed crontab's lines run as cron runs them.

Both use an install of the build under test in a temporary prefix (its
examples name that prefix's programs, as a /usr/local install's do). The
README's commands are taken from its "Daily use" section (the indented
lines), with that section's examples directory and web directory replaced
by the temporary install's and a temporary one; those that change the
system (cp into /etc, systemctl) are not run, but the files they name must
be installed.

    daily_use_test.py BUILD"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

from demo_tree import SOURCE, DemoTreeTest

README_EXAMPLES = "/usr/local/share/doc/talvek/examples"
README_WEB = "/var/www/html/bbs"
SYSTEM_CHANGES = ("cp", "systemctl")


def daily_use_commands():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as stream:
        readme = stream.read()
    section = re.search(r"^## Daily use\n(.*?)^## ", readme, re.S | re.M).group(1)
    return [line[4:] for line in section.splitlines() if line.startswith("    ")]


class DailyUseTest(DemoTreeTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = os.path.join(cls.demo.scratch, "prefix")
        # The component's install writes its own manifest, so the build's
        # install_manifest.txt (the README's uninstall list) stays as it was.
        subprocess.run(["cmake", f"-DCMAKE_INSTALL_PREFIX={cls.prefix}", "-DCMAKE_INSTALL_COMPONENT=Unspecified",
                        "-P", os.path.join(cls.BUILD, "cmake_install.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        cls.examples = os.path.join(cls.prefix, "share", "doc", "talvek", "examples")

    def run_shell(self, command, env, cwd):
        return subprocess.run(["/bin/sh", "-c", command], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=False)

    def test_the_readme_daily_use_commands_run_on_the_demo_tree(self):
        commands = daily_use_commands()
        self.assertEqual(commands[0], "SF=/home/bbs/.dosemu/drive_c/SF")
        work = os.path.join(self.demo.scratch, "daily-use")
        web = os.path.join(self.demo.scratch, "www")
        os.makedirs(work)
        env = dict(self.demo.env, SF=self.demo.home,
                   PATH=os.pathsep.join([os.path.join(self.prefix, "bin"), "/usr/bin", "/bin"]))
        for command in commands[1:]:
            command = command.replace(README_EXAMPLES, self.examples).replace(README_WEB, web)
            words = shlex.split(command)
            with self.subTest(command):
                if words[0] in SYSTEM_CHANGES:
                    for pattern in [w for w in words if w.startswith(self.examples)]:
                        self.assertTrue(glob.glob(pattern), pattern)
                    continue
                needs = {"talvek-web": ("ansilove", "gnuplot"), "gnuplot": ("gnuplot",)}.get(
                    os.path.basename(words[0]), ())
                if not all(shutil.which(tool) for tool in needs):
                    self.skipTest(f"{' or '.join(needs)} is not installed")
                done = self.run_shell(command, env, work)
                self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(work, "history.csv"), encoding="utf-8") as stream:
            self.assertEqual(len(stream.readlines()), 122)  # the header and 121 days

    def test_the_installed_crontab_runs_as_cron_runs_it(self):
        """Each schedule line (the optional one too), by /bin/sh -c in the
        crontab's own environment and nothing else, as cron starts it."""
        with open(os.path.join(self.examples, "crontab"), encoding="utf-8") as stream:
            lines = [line.strip() for line in stream]
        env = {"HOME": self.demo.scratch, "LOGNAME": "bbs", "SHELL": "/bin/sh",
               "ASAN_OPTIONS": self.demo.env["ASAN_OPTIONS"]}
        schedules = []
        for line in lines:
            line = re.sub(r"^#(?=[0-9*])", "", line)  # the optional lines, in use
            assignment = re.match(r"^([A-Z]+)=(.*)$", line)
            if assignment:
                env[assignment.group(1)] = assignment.group(2)
            elif line and not line.startswith("#"):
                schedules.append(line.split(None, 5)[5])
        self.assertEqual(env["PATH"], f"{self.prefix}/bin:/usr/bin:/bin")
        env["SF"] = self.demo.home
        web = os.path.join(self.demo.scratch, "cron-www")
        self.assertGreaterEqual(len(schedules), 5)
        for command in schedules:
            with self.subTest(command):
                if "talvek-web" in command and not (shutil.which("ansilove") and shutil.which("gnuplot")):
                    self.skipTest("ansilove or gnuplot is not installed")
                done = self.run_shell(command.replace(README_WEB, web), env, self.demo.scratch)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(os.path.isfile(os.path.join(web, "index.html")) or not shutil.which("ansilove"))


if __name__ == "__main__":
    DemoTreeTest.BUILD = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
