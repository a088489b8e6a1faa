"""File fields: a modal open dialog over the window, set up as the field asks; what the user
picks reaches the page, and nothing when the dialog is dismissed."""

import shutil
import tempfile
import unittest
from pathlib import Path

from harness import E2ETestCase, wait_for
from web_view_tools import (REPORT, click_until, find_other_window, first, is_modal_over, keys_to,
                            other_windows, reports)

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


if __name__ == "__main__":
    unittest.main()
