"""Spelling is checked in the page's text fields, in the languages of the user's locale."""

import unittest

from harness import E2ETestCase, pixel, wait_for

FIELD_PAGE = """<!doctype html><title>chat</title><body style="margin:0;background:#fff">
<textarea id="t" spellcheck="true" style="position:absolute;left:20px;top:20px;width:600px;
  height:80px;font:24px sans-serif;border:0;outline:0;background:#fff;color:#000"></textarea>
<script>
const t = document.querySelector('#t');
t.focus();
t.addEventListener('input', () => fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'typed', value: t.value})}));
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'ready'})});
</script>"""

VIEW_HEIGHT = 820


def red_pixels(app, left, right):
    """Pixels between x = left and right in the field that are clearly red: the engine's
    misspelling underline."""
    width, height, raw = app.pixels()
    top = height - VIEW_HEIGHT
    return sum(1 for y in range(top + 20, top + 100) for x in range(left, right)
               if (lambda r, g, b: r > 150 and g < 110 and b < 110)(*pixel(width, raw, x, y)))


class Spelling(E2ETestCase):
    pages = {"/chat.html": FIELD_PAGE}

    def test_misspelt_words_are_marked_and_correct_ones_are_not(self):
        app = self.start_app(extra_env={"LANGUAGE": "en_US", "LANG": "en_US.UTF-8"})
        app.wait_window()
        self.server.wait_report(lambda r: r.get("kind") == "ready")
        app.x("xdotool", "windowfocus", "--sync", app.window)
        words = "hello world helo wrold "
        app.x("xdotool", "type", "--delay", "20", words)
        self.server.wait_report(lambda r: r.get("kind") == "typed" and r["value"] == words)
        # "hello world " takes well under 160 px at this size; the misspelt pair follows it.
        marked = wait_for(lambda: red_pixels(app, 180, 620) or None, timeout=10,
                          what="a spelling mark under the misspelt words")
        self.assertGreater(marked, 10)
        self.assertEqual(red_pixels(app, 20, 150), 0, "a correct word was marked")


if __name__ == "__main__":
    unittest.main()
