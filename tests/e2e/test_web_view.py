"""What the web view answers a page on its own: no second windows, no script dialogs, no
downloads, no zoom, the microphone for the chat and a question for anyone else, file fields,
drags kept from the page and the window's title."""

import shutil
import tempfile
import unittest
from pathlib import Path

from harness import CHAT_PORT, CHAT_URL, E2ETestCase, wait_for
from web_view_tools import (Drag, FileServer, SilentMicrophone, click_in, is_modal_over, keys_to,
                            find_other_window, other_windows, wait_other_window)

REPORT = "const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});"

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


def reports(server, kind):
    with server.lock:
        return [r for r in server.reports if r.get("kind") == kind]


def first(server, kind):
    found = reports(server, kind)
    return found[0] if found else None


def click_until(app, done, what, x=300, y=300, tries=5, each=5.0):
    """Clicks until `done` gives something, and returns that. A click that comes while the page
    is still being swapped in for the loading screen is lost, and on a busy machine that moment
    can outlast the page's first report."""
    for _ in range(tries):
        app.click(x, y)
        try:
            return wait_for(done, timeout=each, what=what)
        except TimeoutError:
            pass
    raise TimeoutError(f"no click brought {what}")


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
                document.body.append(link);
                function act() {{
                  setTimeout(() => report({{kind: 'after', href: location.href}}), 2000);
                }}""")
                after = click_until(app, lambda: first(self.server, "after"), "the page's report")
                self.assertEqual(after["href"], CHAT_URL)
                self.assertEqual(len(reports(self.server, "load")), 1, "the page was loaded again")
                self.assertTrue(unshowable.requested.is_set() if not download
                                else f"/{name}" in self.server.requests, "nothing was fetched")
                written = [str(p) for p in Path(app.home).rglob(f"*{name}*")]
                self.assertEqual(written, [])
                app.close()

    def test_permissions_other_than_capture_are_refused(self):
        app = self.start("""async function act() {
          const asked = await Notification.requestPermission();
          const queried = (await navigator.permissions.query({name: 'notifications'})).state;
          report({kind: 'notifications', asked, queried});
        }""")
        got = click_until(app, lambda: first(self.server, "notifications"), "the answers")
        self.assertEqual(got, {"kind": "notifications", "asked": "denied", "queried": "denied"})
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


MICROPHONE = """<!doctype html><title>chat</title><body>chat<script>""" + REPORT + """
(async () => {
  const out = {kind: 'microphone', origin: location.origin};
  out.state = (await navigator.permissions.query({name: 'microphone'})).state;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    out.tracks = stream.getTracks().map((t) => t.kind);
  } catch (e) {
    out.error = e.name;
  }
  report(out);
})();
</script>"""


class Microphone(E2ETestCase):
    """Capture with a real (silent) input, so that WebKit gets as far as asking for permission."""

    def start_with_microphone(self):
        mic = SilentMicrophone()
        self.addCleanup(mic.close)
        app = self.start_app(home=mic.home)
        app.wait_window()
        return app, mic

    def test_the_chat_gets_the_microphone_without_being_asked(self):
        self.server.pages["/chat.html"] = MICROPHONE
        app, _ = self.start_with_microphone()
        got = self.server.wait_report(lambda r: r.get("kind") == "microphone")
        self.assertEqual(got, {"kind": "microphone", "origin": f"http://127.0.0.1:{CHAT_PORT}",
                               "state": "granted", "tracks": ["audio"]})
        self.assertEqual(other_windows(app), [])

    def test_another_origin_is_asked_and_gets_what_the_user_answers(self):
        other_origin = f"http://localhost:{CHAT_PORT}"
        self.server.pages["/chat.html"] = (
            f"<!doctype html><script>location.href = '{other_origin}/mic.html';</script>")
        self.server.pages["/mic.html"] = MICROPHONE
        title = f"Allow {other_origin} to use your microphone?"

        def press_escape(app, dialog):
            keys_to(app, dialog, "Escape")

        def click_allow(app, dialog):
            # Deny and Allow share the bottom row; Allow is on the right.
            info = app.x("xwininfo", "-id", dialog)
            width = int(info.split("Width:")[1].split()[0])
            height = int(info.split("Height:")[1].split()[0])
            click_in(app, dialog, width * 3 // 4, height - 15)

        cases = [
            ("Escape denies", press_escape, {"error": "NotAllowedError"}),
            ("Allow grants", click_allow, {"tracks": ["audio"]}),
        ]
        for name, answer, outcome in cases:
            with self.subTest(name):
                self.server.reports.clear()
                app, mic = self.start_with_microphone()
                dialog = wait_other_window(app, title)
                self.assertTrue(is_modal_over(app, dialog, app.window))
                answer(app, dialog)
                got = self.server.wait_report(lambda r: r.get("kind") == "microphone")
                self.assertEqual(got["origin"], other_origin)
                self.assertEqual(got["state"], "prompt")
                self.assertEqual({k: got[k] for k in outcome if k in got}, outcome)
                wait_for(lambda: other_windows(app) == [], timeout=10, what="the prompt to go")
                app.close()
                mic.close()


FILE_PAGE = """<!doctype html><title>chat</title><body style="margin:0">
<input id=field type=file %s style="display:block;width:600px;height:300px">
<div id=elsewhere style="height:400px">elsewhere</div><script>""" + REPORT + """
const field = document.getElementById('field');
const files = () => [...field.files].map((f) => [f.name, f.size]);
field.addEventListener('change', () => report({kind: 'change', files: files()}));
document.getElementById('elsewhere').addEventListener(
    'click', () => report({kind: 'state', files: files()}));
report({kind: 'load'});
</script>"""


class FileField(E2ETestCase):
    def open_chooser(self, attributes="", title="Choose a File"):
        self.server.pages["/chat.html"] = FILE_PAGE % attributes
        app = self.start_app()
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "load")
        chooser = click_until(app, lambda: find_other_window(app, title), "the chooser", y=150)
        self.assertTrue(is_modal_over(app, chooser, app.window))
        return app, chooser

    def test_escape_closes_the_chooser_and_the_field_stays_empty(self):
        for attributes, title in [("", "Choose a File"), ("multiple", "Choose Files")]:
            with self.subTest(attributes or "single"):
                self.server.reports.clear()
                app, chooser = self.open_chooser(attributes, title)
                keys_to(app, chooser, "Escape")
                wait_for(lambda: other_windows(app) == [], timeout=10,
                         what="the chooser to close")
                state = click_until(app, lambda: first(self.server, "state"), "the field", y=500)
                self.assertEqual(state["files"], [])
                self.assertEqual(reports(self.server, "change"), [])
                app.close()

    def test_a_chosen_file_reaches_the_page(self):
        folder = Path(tempfile.mkdtemp(prefix="morva-e2e-pick-"))
        self.addCleanup(shutil.rmtree, folder, True)
        picked = folder / "notes for the chat.txt"
        picked.write_text("twelve bytes")
        app, chooser = self.open_chooser()
        keys_to(app, chooser, "ctrl+l")
        app.x("xdotool", "type", "--delay", "10", str(picked))
        keys_to(app, chooser, "Return")
        change = self.server.wait_report(lambda r: r.get("kind") == "change")
        self.assertEqual(change["files"], [["notes for the chat.txt", 12]])
        self.assertEqual(other_windows(app), [])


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
