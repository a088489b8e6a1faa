"""Graphics that always show: with NVIDIA's proprietary driver loaded, Morva keeps its pages off
WebKit's DMA-BUF renderer (which leaves the window blank there), unless the user chose; the
programs Morva starts do not inherit its choice.

The driver is stood in for in a mount namespace of the app's own, where /proc/driver/nvidia
exists: what the kernel module makes, and nothing else about the machine changes."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import App, E2ETestCase, binary, wait_for
from test_links import Recorder

VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"
LINK = "https://example.com/from-morva"
PLAN = json.dumps({"calls": [{"name": "open", "cmd": "plugin:opener|open_url",
                              "args": {"url": LINK}}]})
FAKE_DRIVER = "mount -t tmpfs nvidia /proc/driver && mkdir /proc/driver/nvidia"


def can_fake_the_driver():
    try:
        return subprocess.run(["unshare", "--mount", "sh", "-c", FAKE_DRIVER],
                              capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


class EnvRecorder(Recorder):
    """The link recorder, which also keeps the environment the opened program got."""

    def __init__(self):
        super().__init__()
        self.env_file = self.root / "env.txt"
        self.script.write_text(
            f'#!/bin/sh\nenv > "{self.env_file}.part" && mv "{self.env_file}.part" '
            f'"{self.env_file}"\nprintf "%s\\t%s\\n" "$#" "$*" >> "{self.log}"\n')

    def environment(self):
        wait_for(self.env_file.exists, timeout=30, what="the opened program")
        lines = self.env_file.read_text().splitlines()
        return dict(line.split("=", 1) for line in lines if "=" in line)


def web_processes_environments(home):
    """The environments of the engine's processes (web and network) of the run with this HOME."""
    needle = f"HOME={home}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if not f.read().startswith("WebKit"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                variables = f.read().split(b"\0")
        except OSError:
            continue
        if needle in variables:
            found.append(dict(v.decode(errors="replace").split("=", 1)
                              for v in variables if b"=" in v))
    return found


class Graphics(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html", "/plan.json": PLAN}

    @classmethod
    def setUpClass(cls):
        if not can_fake_the_driver():
            raise unittest.SkipTest("needs root to stand in for the driver in a mount namespace")
        super().setUpClass()

    def run_app(self, with_driver, **variables):
        recorder = EnvRecorder()
        self.addCleanup(recorder.close)
        program = binary(self.binary_name)
        if with_driver:
            folder = tempfile.mkdtemp(prefix="morva-nvidia-")
            self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
            wrapper = Path(folder) / "morva"
            wrapper.write_text(f"#!/bin/sh\nexec unshare --mount sh -c "
                               f"'{FAKE_DRIVER} && exec \"$0\"' {program}\n")
            wrapper.chmod(0o755)
            program = wrapper
        app = App(program, self.display, extra_env=dict(recorder.env(), **variables))
        self.addCleanup(app.close)
        app.wait_window()
        # The own page shows and has the desktop open a link: the window drew, and a program ran.
        report = self.server.wait_report(lambda r: r.get("kind") == "calls")
        self.assertEqual(report.get("results"), {"open": {"ok": None}}, report)
        opened = recorder.environment()
        engine = wait_for(lambda: web_processes_environments(app.home), timeout=20,
                          what="the engine's processes")
        return engine, opened

    def test_with_the_driver_pages_go_without_dmabufs_and_programs_do_not_inherit_it(self):
        engine, opened = self.run_app(with_driver=True, **{VARIABLE: None})
        for environment in engine:
            self.assertEqual(environment.get(VARIABLE), "1")
        self.assertNotIn(VARIABLE, opened)

    def test_the_users_own_choice_stays_and_reaches_programs(self):
        engine, opened = self.run_app(with_driver=True, **{VARIABLE: "0"})
        for environment in engine:
            self.assertEqual(environment.get(VARIABLE), "0")
        self.assertEqual(opened.get(VARIABLE), "0")

    def test_without_the_driver_nothing_changes(self):
        engine, opened = self.run_app(with_driver=False, **{VARIABLE: None})
        for environment in engine:
            self.assertNotIn(VARIABLE, environment)
        self.assertNotIn(VARIABLE, opened)


if __name__ == "__main__":
    unittest.main()
