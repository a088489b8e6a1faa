"""The greeting form driven by the app's own main.js, in a page of the app's own origin."""

import unittest

from harness import E2ETestCase

GREETING = "Hello, {}! You've been greeted from C++!"


class GreetingForm(E2ETestCase):
    binary_name = "morva_e2e_local"
    # The test web root's greet.html: the form, the app's /main.js and a reporter.
    pages = {"/local-page": "/greet.html"}

    def test_a_submitted_name_is_greeted_as_text_without_leaving_the_page(self):
        app = self.start_app()
        app.wait_window()
        load = self.server.wait_report(lambda r: r.get("kind") == "load")
        # The view fills the window's width and sits under the menu bar.
        width, height = app.geometry()
        x = round((width - load["view"]["width"]) / 2 + load["input"]["x"])
        y = round(height - load["view"]["height"] + load["input"]["y"])

        # Markup in a name must come back as the characters typed, not as an element.
        for seq, name in enumerate(["Ada", "<b>x</b>"]):
            app.click(x, y)
            self.server.wait_report(lambda r: r.get("kind") == "focus")
            app.key("ctrl+a")
            app.x("xdotool", "type", "--delay", "30", name)
            app.key("Return")
            shown = self.server.wait_report(
                lambda r: r.get("kind") == "greeting" and r["seq"] == seq)
            self.assertEqual((shown["text"], shown["elements"]), (GREETING.format(name), 0), name)
            self.assertEqual(shown["load"], load["load"], f"{name}: shown by a reloaded page")

        loads = [r for r in self.server.reports if r.get("kind") == "load"]
        self.assertEqual(loads, [load], "the form submission loaded a page")


if __name__ == "__main__":
    unittest.main()
