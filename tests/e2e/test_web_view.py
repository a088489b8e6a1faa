"""What the web view answers a page on its own: no second windows, no script dialogs, no
downloads, no zoom, no permissions beyond capture, drags kept from the page, and the window's
title left alone. (Capture, file fields and the content process's end have modules of their
own.)"""

import shutil
import tempfile
import unittest
from pathlib import Path

from harness import CHAT_URL, E2ETestCase
from web_view_tools import REPORT, Drag, FileServer, click_until, first, other_windows, reports

# The whole page is one click target, so that any click gives the page a user gesture.
CLICK_PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;height:100vh">chat<script>""" + REPORT + """
report({kind: 'load', href: location.href});
document.addEventListener('click', () => act());
%s
</script>"""

OTHER_PAGE = "<!doctype html><script>" + REPORT + "report({kind: 'other'});</script>"


def page(act):
    return CLICK_PAGE % act


class Answers(E2ETestCase):
    pages = {"/other.html": OTHER_PAGE}

    def start(self, script):
        self.server.pages["/chat.html"] = page(script)
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "load")
        return app

    def test_script_dialogs_answer_at_once_and_show_nothing(self):
        # Right after a real click, where WebKit would otherwise show each of them.
        app = self.start("""function act() {
          const alerted = alert('hello');
          const confirmed = confirm('sure?');
          const prompted = prompt('name?', 'default');
          report({kind: 'dialogs', alerted: alerted === undefined, confirmed, prompted});
        }""")
        answers = click_until(app, lambda: first(self.server, "dialogs"), "the answers")
        self.assertEqual(answers, {"kind": "dialogs", "alerted": True, "confirmed": False,
                                   "prompted": None})
        self.assertEqual(other_windows(app), [])

    def test_a_page_that_asks_to_stay_is_let_go(self):
        app = self.start("""
        onbeforeunload = (e) => { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };
        function act() { location.href = '/other.html'; }""")
        click_until(app, lambda: first(self.server, "other"), "the next page")

    def test_no_page_opens_a_window(self):
        app = self.start("""function act() {
          const opened = window.open('/other.html');
          const link = document.createElement('a');
          link.href = '/other.html';
          link.target = '_blank';
          document.body.append(link);
          link.click();
          setTimeout(() => report({kind: 'after', opened: opened === null, href: location.href}),
                     1500);
        }""")
        after = click_until(app, lambda: first(self.server, "after"), "the page's report")
        self.assertEqual(after, {"kind": "after", "opened": True, "href": CHAT_URL})
        self.assertNotIn("/other.html", self.server.requests)
        self.assertEqual(other_windows(app), [])

    def test_nothing_is_downloaded_and_the_page_stays(self):
        name = "morva-e2e-download.bin"
        self.server.pages[f"/{name}"] = "downloaded"
        unshowable = FileServer("application/octet-stream", bytes(range(256)))
        self.addCleanup(unshowable.close)
        cases = [
            # (what is clicked, its address, whether it has a download attribute)
            ("a link with a download attribute", f"/{name}", True),
            ("a response the engine cannot show", f"{unshowable.url}{name}", False),
        ]
        for what, href, download in cases:
            with self.subTest(what):
                self.server.reports.clear()
                app = self.start(f"""
                const link = document.createElement('a');
                link.href = '{href}';
                {"link.download = '';" if download else ""}
                link.textContent = 'download';
                link.style = 'display:block;height:90vh';
                link.addEventListener('click', () => report({{kind: 'clicked'}}));
                document.body.append(link);
                function act() {{
                  setTimeout(() => report({{kind: 'after', href: location.href}}), 2000);
                }}""")
                after = click_until(app, lambda: first(self.server, "after"), "the page's report")
                self.assertEqual(after["href"], CHAT_URL)
                self.assertEqual(len(reports(self.server, "load")), 1, "the page was loaded again")
                if download:
                    # The engine may give the download up before it asks the server for it:
                    # what shows that it was started is the page's own click on the link.
                    self.assertIsNotNone(first(self.server, "clicked"), "the link was not clicked")
                else:
                    # Only the response tells the engine that it cannot show it.
                    self.assertTrue(unshowable.requested.is_set(), "nothing was fetched")
                written = [str(p) for p in Path(app.home).rglob(f"*{name}*")]
                self.assertEqual(written, [])
                app.close()

    def test_the_chat_page_may_notify_from_its_first_load(self):
        app = self.start("""async function act() {
          const before = Notification.permission;
          const asked = await Notification.requestPermission();
          const queried = (await navigator.permissions.query({name: 'notifications'})).state;
          report({kind: 'notifications', before, asked, queried});
        }""")
        got = click_until(app, lambda: first(self.server, "notifications"), "the answers")
        self.assertEqual(got, {"kind": "notifications", "before": "granted", "asked": "granted",
                               "queried": "granted"})
        self.assertEqual(other_windows(app), [], "no prompt for the chat page")

    def test_permissions_the_app_does_not_hand_out_are_refused(self):
        app = self.start("""async function act() {
          let geolocation;
          try {
            await new Promise((ok, fail) => navigator.geolocation.getCurrentPosition(ok, fail));
            geolocation = 'granted';
          } catch (e) {
            geolocation = e.code === e.PERMISSION_DENIED ? 'denied' : 'other: ' + e.code;
          }
          report({kind: 'geolocation', geolocation});
        }""")
        got = click_until(app, lambda: first(self.server, "geolocation"), "the answer")
        self.assertEqual(got["geolocation"], "denied")
        self.assertEqual(other_windows(app), [])

    def test_zoom_keys_and_control_scrolling_leave_the_page_at_its_size(self):
        app = self.start("""function act() {
          report({kind: 'size', width: innerWidth, ratio: devicePixelRatio,
                  scale: visualViewport.scale});
        }""")
        before = click_until(app, lambda: first(self.server, "size"), "the page's size")
        self.assertEqual(before["width"], 1200)
        # Zooming in only, so that no step can undo another.
        app.key("ctrl+plus", "ctrl+equal", "ctrl+KP_Add")
        app.x("xdotool", "mousemove", "--window", app.window, "300", "300",
              "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl")
        self.server.reports.clear()
        self.assertEqual(click_until(app, lambda: first(self.server, "size"), "the page's size"),
                         before)

    def test_the_document_title_leaves_the_window_title_alone(self):
        app = self.start("""
        document.title = 'Not Morva';
        requestAnimationFrame(() => setTimeout(
            () => report({kind: 'titled', title: document.title}), 1000));
        function act() {}""")
        self.server.wait_report(lambda r: r.get("kind") == "titled")
        self.assertEqual(app.title(), "Morva")


DRAG_PAGE = """<!doctype html><title>chat</title>
<body style="margin:0;height:100vh">chat<script>""" + REPORT + """
const seen = [];
for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  addEventListener(type, (e) => { seen.push(type); e.preventDefault(); }, true);
}
document.addEventListener('click', () => report({kind: 'seen', seen}));
report({kind: 'load'});
</script>"""


class Drags(E2ETestCase):
    """A drag over the window is the shell's: the page never hears of it, whatever is dragged."""

    pages = {"/chat.html": DRAG_PAGE}

    def test_a_drag_is_taken_as_a_copy_and_the_page_never_sees_it(self):
        folder = Path(tempfile.mkdtemp(prefix="morva-e2e-drag-"))
        self.addCleanup(shutil.rmtree, folder, True)
        files = [folder / "a b.txt", folder / "c.txt"]
        for f in files:
            f.write_text("dragged")
        cases = [
            ("files", lambda name: Drag.of_files(name, files)),
            ("text", lambda name: Drag(name, "text/plain;charset=utf-8", b"dragged text")),
        ]
        for name, make in cases:
            with self.subTest(name):
                self.server.reports.clear()
                app = self.start_app()
                app.wait_window()
                self.server.wait_report(lambda r: r.get("kind") == "load")
                left, top = app.position()
                drag = make(self.display.name)
                try:
                    drag.enter(app.window)
                    # The first answer may come before the shell has read what is dragged.
                    for step in range(5):
                        drag.move(left + 300 + 20 * step, top + 300)
                    self.assertEqual(drag.statuses[-1], (True, drag.copy))
                    self.assertEqual(drag.drop(), (True, drag.copy))
                finally:
                    drag.close()
                seen = click_until(app, lambda: first(self.server, "seen"), "what the page saw")
                self.assertEqual(seen["seen"], [])
                app.close()


if __name__ == "__main__":
    unittest.main()
