"""Files shown in the file manager from a page of the app's own origin: every item goes to the
session's file manager (a stand-in on the test's own bus) to be selected; where none answers, each
folder that holds one is opened with its default handler instead; a missing item shows nothing."""

import json
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import E2ETestCase, wait_for
from test_links import Recorder

HERE = Path(__file__).resolve().parent
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GLib's bindings
REVEAL = "plugin:opener|reveal_item_in_dir"


class FileManager:
    """The stand-in file manager on the bus of `display`."""

    def __init__(self, display):
        self.root = Path(tempfile.mkdtemp(prefix="morva-files-"))
        self.record = self.root / "calls.jsonl"
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "file_manager_service.py"), str(self.record)],
            env={"DBUS_SESSION_BUS_ADDRESS": display.bus_address, "PATH": "/usr/bin:/bin"},
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the stand-in did not start: {line} {self.proc.stderr.read()}")

    def calls(self):
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines()]

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Reveal(E2ETestCase):
    display_class = harness.BusDisplay
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html"}

    def setUp(self):
        super().setUp()
        self.dir = Path(tempfile.mkdtemp(prefix="morva-reveal-")).resolve()
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / "sub").mkdir()
        self.items = [self.dir / "a b.txt", self.dir / "sub" / "c.txt", self.dir / "é.txt"]
        for item in self.items:
            item.write_text("shown")
        self.recorder = Recorder()
        self.addCleanup(self.recorder.close)

    def run_plan(self, calls):
        self.server.pages["/plan.json"] = json.dumps(
            {"calls": [{"name": n, "cmd": REVEAL, "args": {"paths": p}} for n, p in calls]})
        app = self.start_app(extra_env=self.recorder.env())
        app.wait_window()
        results = self.server.wait_report(lambda r: r.get("kind") == "calls", timeout=60)
        self.assertNotIn("exception", results)
        return app, results["results"]

    def test_every_item_goes_to_the_file_manager_in_order(self):
        manager = FileManager(self.display)
        self.addCleanup(manager.close)
        _, r = self.run_plan([("all", [str(p) for p in self.items]),
                              ("missing", [str(self.items[0]), str(self.dir / "gone.txt")]),
                              ("none", [])])
        self.assertEqual(r["all"], {"ok": None})
        self.assertEqual(r["missing"], {"err": "No such file or directory (os error 2)"})
        self.assertEqual(r["none"], {"ok": None})
        # The calls ran in order, and only the first reached the file manager: a missing item
        # shows nothing, and an empty list asks for nothing.
        self.assertEqual([c["uris"] for c in manager.calls()], [[p.as_uri() for p in self.items]])
        self.assertEqual(self.recorder.calls(), [])

    def test_without_a_file_manager_each_items_folder_is_opened(self):
        later = Path(tempfile.mkdtemp(prefix="morva-reveal-later-")).resolve()
        self.addCleanup(shutil.rmtree, later, True)
        (later / "d.txt").write_text("shown")
        _, r = self.run_plan([("all", [str(p) for p in self.items]),
                              ("later", [str(later / "d.txt")])])
        self.assertEqual(r["all"], {"ok": None})
        self.assertEqual(r["later"], {"ok": None})
        # Once the later call's folder is open, any folder the first call opened has come before.
        wait_for(lambda: str(later) in self.recorder.urls(), timeout=30,
                 what=f"the later folder opened; got {self.recorder.calls()}")
        self.assertEqual(sorted(self.recorder.urls()),
                         sorted([str(self.dir), str(self.dir / "sub"), str(later)]))
        self.assertTrue(all(n == "1" for n, _ in self.recorder.calls()), self.recorder.calls())


if __name__ == "__main__":
    unittest.main()
