"""What is still out when the window closes, or when the next drag comes: the window closing while
a drag's items are being read from its source, or while a popup menu is open, ends Morva cleanly;
a drop whose items are still being read when another drag comes in is finished all the same."""

import json
import shutil
import tempfile
import unittest
from pathlib import Path

from harness import E2ETestCase, wait_for
from web_view_tools import Drag


def menus_shown(app):
    """How many menus (popovers, each a small window of its own) are on the screen."""
    return len(app.top_level_windows()) - 1


# Warnings GTK and GLib print for a widget or a drop left in a bad state: a popover left on the
# view it was shown over when the view goes, a drop never finished.
BAD_STATE = ("still has children left", "CRITICAL", "Drop is finalized")


class Drags(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/drag.html"}

    def setUp(self):
        super().setUp()
        folder = Path(tempfile.mkdtemp(prefix="morva-e2e-teardown-"))
        self.addCleanup(shutil.rmtree, folder, True)
        self.files = [folder / "a.txt", folder / "b.txt"]
        for f in self.files:
            f.write_text("dragged")

    def ready(self):
        app = self.start_app()
        app.wait_window()
        ready = self.server.wait_report(lambda r: r.get("kind") == "drag-ready")
        self.assertNotIn("err", ready)
        return app

    def drag(self, paths):
        drag = Drag.of_files(self.display.name, paths)
        self.addCleanup(drag.close)
        return drag

    def hold_read(self, app, drag, at):
        """Drags over the window until the view has asked the source for the items, and holds
        the answer back."""
        left, top = app.position()
        drag.hold()
        drag.enter(app.window)
        # The first position only brings the drag in; the view asks for the items after it.
        for step in range(5):
            drag.move(left + at + 10 * step, top + at)
            if drag.held:
                return
        drag.wait_held()

    def test_the_window_closing_while_a_drags_items_are_read_ends_morva_cleanly(self):
        app = self.ready()
        drag = self.drag(self.files)
        # The answer to the view's read is held back: the window closes while it is out.
        self.hold_read(app, drag, 300)
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual([l for l in app.stderr().splitlines()
                          if any(bad in l for bad in BAD_STATE)], [])

    def test_a_drop_still_being_read_when_the_next_drag_comes_is_finished(self):
        app = self.ready()
        left, top = app.position()
        first = self.drag(self.files[:1])
        self.hold_read(app, first, 300)
        first.drop_without_waiting()
        # The drop asks for the items again; that read is held too.
        first.wait_held(2)

        # Another drag comes in: the first drop is finished then, refused, so its source does
        # not wait for an answer forever.
        second = self.drag(self.files[1:])
        second.enter(app.window)
        for step in range(3):
            second.move(left + 320 + 10 * step, top + 320)
        self.assertEqual(first.wait_finished(), (False, 0))
        # Had the view asked the second source for its items already, that answer would go out
        # now, while the first drag's reads are still out.
        second.answer_queued()

        # The first source answers late. The page is told of the second drag's enter, with its
        # own items; then it is dropped, and the page hears of that alone.
        first.release()
        is_drag = lambda r, kind: r.get("kind") == "drag" and r["drag"]["type"] == kind
        entered = wait_for(
            lambda: second.answer_queued() or next(
                (r for r in self.server.reports if is_drag(r, "enter")), None),
            what="the second drag's enter")
        self.assertEqual(entered["drag"]["paths"], [str(self.files[1])])
        self.assertEqual(second.drop(), (True, second.copy))
        dropped = self.server.wait_report(lambda r: is_drag(r, "drop"))
        self.assertEqual(dropped["drag"]["paths"], [str(self.files[1])])
        # The page numbers what it hears: once every report before the drop is in, nothing of
        # the first drag reached it.
        heard = lambda: sorted((r for r in self.server.reports if r.get("kind") == "drag"),
                               key=lambda r: r["order"])
        wait_for(lambda: len(heard()) > dropped["order"], what="the page's earlier reports")
        self.assertEqual([(r["drag"]["type"], r["drag"].get("paths")) for r in heard()
                          if r["drag"]["type"] in ("enter", "drop")],
                         [("enter", [str(self.files[1])]), ("drop", [str(self.files[1])])])
        self.assertIsNone(app.proc.poll())


class Popup(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/calls.html",
             "/plan.json": json.dumps({"calls": [], "scenario": "menus"})}

    def test_the_window_closing_with_a_popup_menu_open_ends_morva_cleanly(self):
        app = self.start_app()
        app.wait_window()
        shown = self.server.wait_report(lambda r: r.get("kind") == "popup", timeout=60)
        self.assertEqual(shown["result"], {"ok": None})
        wait_for(lambda: menus_shown(app) == 1, what="the popup menu")
        app.close_window()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual([l for l in app.stderr().splitlines()
                          if any(bad in l for bad in BAD_STATE)], [])


if __name__ == "__main__":
    unittest.main()
