"""Link clicks handed to the desktop: xdg-open, in its generic mode, passes every web, mail and
telephone URL to a recorder instead of a browser, so each test sees exactly what was opened."""

import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

import harness
from context_menu_tools import choose_first, show_menu
from harness import E2ETestCase, wait_for

SCHEMES = ("http", "https", "mailto", "tel")
# What the recorder handles: web, mail and telephone links, and folders.
HANDLED = tuple(f"x-scheme-handler/{s}" for s in SCHEMES) + ("inode/directory",)
# The links page's link clicked last.
LAST = "https://example.com/last"


class Recorder:
    """A handler of URLs and folders that appends its argument count and arguments to a file,
    one call a line."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="morva-links-"))
        self.log = self.root / "opened.txt"
        self.script = self.root / "recorder"
        self.script.write_text(f'#!/bin/sh\nprintf "%s\\t%s\\n" "$#" "$*" >> "{self.log}"\n')
        self.script.chmod(0o755)
        apps = self.root / "data" / "applications"
        apps.mkdir(parents=True)
        (apps / "morva-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
            f"Exec={self.script} %u\n"
            "MimeType=" + "".join(f"{t};" for t in HANDLED) + "\n")
        config = self.root / "config"
        config.mkdir()
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n"
            + "".join(f"{t}=morva-recorder.desktop\n" for t in HANDLED))

    def env(self):
        # No desktop named: xdg-open's generic mode, which reads the handlers above. BROWSER is
        # its last resort, and the recorder as well, so nothing ever reaches a real browser.
        return {"XDG_DATA_HOME": str(self.root / "data"),
                "XDG_CONFIG_HOME": str(self.root / "config"),
                "BROWSER": str(self.script),
                "XDG_CURRENT_DESKTOP": None, "DESKTOP_SESSION": None,
                "GNOME_DESKTOP_SESSION_ID": None, "KDE_FULL_SESSION": None}

    def calls(self):
        if not self.log.exists():
            return []
        return [line.split("\t", 1) for line in self.log.read_text().splitlines()]

    def urls(self):
        return [url for _, url in self.calls()]

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class LinkTestCase(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.recorder = Recorder()
        self.addCleanup(self.recorder.close)

    def start(self):
        app = self.start_app(extra_env=self.recorder.env())
        app.wait_window()
        return app

    def point(self, app, load, where):
        # The view fills the window's width and sits under the menu bar.
        width, height = app.geometry()
        return (round((width - load["view"]["width"]) / 2 + where["x"]),
                round(height - load["view"]["height"] + where["y"]))


class LocalPageLinks(LinkTestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/links.html"}

    def test_qualifying_clicks_open_outside_and_others_are_left_to_the_page(self):
        app = self.start()
        load = self.server.wait_report(lambda r: r.get("kind") == "load")
        self.assertTrue(load["href"].startswith("morva://localhost/links.html"), load)
        seen = 0

        def click(link, button=1, modifiers=(), kind="click"):
            nonlocal seen
            app.click(*self.point(app, load, load["links"][link]), button=button,
                      modifiers=modifiers)
            seen += 1
            count = seen
            # Reports arrive in any order; each click waits for its own.
            return self.server.wait_report(
                lambda r: r.get("kind") == kind and r.get("id") == link
                and sum(1 for x in self.server.reports
                        if x.get("kind") in ("click", "auxclick")) >= count)

        # Left to the web view: nothing prevents the click, nothing is opened.
        not_taken = [
            ("meta-helper", 1, (), "click"),
            ("alt", 1, ("alt",), "click"),
            ("middle", 2, (), "auxclick"),
            ("empty", 1, (), "click"),
            ("script", 1, (), "click"),
            ("file", 1, (), "click"),
            ("private", 1, (), "click"),
        ]
        for link, button, modifiers, kind in not_taken:
            report = click(link, button, modifiers, kind)
            self.assertFalse(report["prevented"], report)
        meta = self.server.wait_report(lambda r: r.get("id") == "meta")
        self.assertFalse(meta["prevented"], meta)
        alt = [r for r in self.server.reports if r.get("id") == "alt"][0]
        self.assertTrue(meta["meta"], meta)
        self.assertTrue(alt["alt"], alt)
        # The page's own listener prevented this one first.
        self.assertTrue(click("prevented")["prevented"])

        # Taken: prevented in the page and handed to the desktop once each.
        taken = [
            ("blank", (), "https://example.com/"),
            ("plain", ("ctrl",), "https://example.com/Plain?q=a%20b"),
            ("shifted", ("shift",), "http://example.com/shift"),
            ("image", (), "https://example.org/image"),
            ("mail", (), "mailto:ada@example.com?subject=Hi"),
            ("phone", (), "tel:+442079460000"),
        ]
        for link, modifiers, _ in taken:
            report = click(link, modifiers=modifiers)
            self.assertTrue(report["prevented"], report)
        # One more taken click, the last: a launch of any click before it, taken or not, would
        # have been started before this one's.
        self.assertTrue(click("last")["prevented"])
        wait_for(lambda: LAST in self.recorder.urls(), timeout=30,
                 what=f"the last click's call; got {self.recorder.calls()}")
        self.assertEqual(sorted(self.recorder.urls()),
                         sorted([url for _, _, url in taken] + [LAST]))
        self.assertTrue(all(n == "1" for n, _ in self.recorder.calls()), self.recorder.calls())

        # The window stayed on its page: no other load, no change of address.
        loads = [r for r in self.server.reports if r.get("kind") in ("load", "hash")]
        self.assertEqual(loads, [load])


class LauncherBurst(LinkTestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/links.html?burst=200"}

    def test_two_hundred_urls_are_each_opened_once_and_leave_no_zombie(self):
        app = self.start()
        done = self.server.wait_report(lambda r: r.get("kind") == "burst", timeout=120)
        self.assertEqual(done["failures"], [])
        self.assertEqual(done["opened"], 200)
        wait_for(lambda: len(self.recorder.calls()) >= 200, timeout=120,
                 what=f"200 recorded calls; got {len(self.recorder.calls())}")
        calls = self.recorder.calls()
        self.assertEqual(len(calls), 200)
        # Each URL arrived once, as one argument, exactly as sent: shell syntax in it ran nothing.
        self.assertEqual(sorted(url for _, url in calls), sorted(done["urls"]))
        self.assertTrue(all(n == "1" for n, _ in calls))
        self.assertFalse((app.home / "pwned").exists())
        self.assertEqual(zombie_children(app.proc.pid), [])


class OpenerFunctions(LinkTestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/links.html?api=1"}

    def test_open_url_and_open_path_resolve_to_undefined(self):
        self.start()
        report = self.server.wait_report(lambda r: r.get("kind") == "api")
        self.assertEqual({k: report.get(k) for k in ("error", "opened", "path", "revealed")},
                         {"error": None, "opened": "undefined", "path": "undefined",
                          "revealed": None})
        wait_for(lambda: self.recorder.urls() == ["https://example.com/api"], what="the URL opened")


def zombie_children(pid):
    """Children of `pid` that have ended but were never reaped."""
    found = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        # The name may hold blanks and parentheses; the fields after its last ")" are fixed.
        fields = text[text.rindex(")") + 2:].split()
        if fields[0] == "Z" and int(fields[1]) == pid:
            found.append(text)
    return found


CHAT_PAGE = """<!doctype html>
<html><body style="margin:0">
<a id="blank" href="https://example.com/from-chat" target="_blank"
   style="display:block;width:300px;height:40px;background:#ddd">new window</a>
<a id="later" href="https://example.com/later"
   style="display:block;width:300px;height:40px;background:#ccc">later</a>
<script>
  const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});
  window.addEventListener('click', (e) => report({kind: 'click', prevented: e.defaultPrevented}));
  window.addEventListener('DOMContentLoaded', () => {
    const middle = (id) => {
      const box = document.querySelector(id).getBoundingClientRect();
      return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    };
    report({kind: 'load', link: middle('#blank'), later: middle('#later'),
            view: {width: innerWidth, height: innerHeight}});
  });
  window.addEventListener('unhandledrejection', (e) => report({kind: 'rejected', reason: String(e.reason)}));
</script>
</body></html>"""


class RemotePageLinks(LinkTestCase):
    binary_name = "morva_e2e"
    pages = {"/chat.html": CHAT_PAGE}

    def test_a_qualifying_click_is_swallowed_and_opens_nothing(self):
        app = self.start()
        load = self.server.wait_report(lambda r: r.get("kind") == "load")
        app.click(*self.point(app, load, load["link"]))
        self.assertTrue(self.server.wait_report(lambda r: r.get("kind") == "click")["prevented"])
        # The refusal reaches the page as the unhandled rejection of the link's call.
        rejected = self.server.wait_report(lambda r: r.get("kind") == "rejected")
        self.assertEqual(rejected["reason"], "Command plugin:opener|open_url not allowed by ACL")
        # Then a link the user hands to the browser from the context menu, which reaches the same
        # service and launcher: once it is opened, an opening of the refused link would have come
        # before it.
        wid, shot = show_menu(app, *self.point(app, load, load["later"]))
        choose_first(app, wid, shot)
        wait_for(lambda: self.recorder.calls(), timeout=30, what="the later link to be opened")
        self.assertEqual(self.recorder.calls(), [["1", "https://example.com/later"]])
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "load"], [load])


if __name__ == "__main__":
    unittest.main()
