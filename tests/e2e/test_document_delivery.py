"""What the app sends into a page for a call reaches only the document that made the call: a
menu bar that one of Morva's own pages installed stays when the window moves on to the hosted
chat page, but a click on its item hands that page nothing, even one that listens for it under
the very channel the old page gave."""

import json
import unittest

from harness import E2ETestCase

# Waits for the channel the old page's menu reports to, then listens on it as if it were its own.
CATCHER = """<!doctype html><title>chat</title><body style="margin:0">
<textarea id="t" style="position:absolute;left:20px;top:20px;width:300px;height:80px"></textarea>
<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)})
const t = document.querySelector('#t')
t.addEventListener('input', () => report({kind: 'typed', value: t.value}))
const wait = () => fetch('/channel.json').then((r) => r.ok ? r.json() : null, () => null).then((c) => {
  if (!c) return setTimeout(wait, 100)
  window.__MORVA_INTERNALS__.callbacks.set(c.channel, (data) => report({kind: 'leaked', data}))
  t.focus()
  report({kind: 'catching'})
})
wait()
</script>"""


class MenuAfterTheMove(E2ETestCase):
    binary_name = "morva_e2e_local"
    pages = {"/local-page": "/menu_then_leave.html", "/chat.html": CATCHER}

    def test_a_menu_item_of_a_page_that_has_gone_hands_the_next_page_nothing(self):
        app = self.start_app()
        app.wait_window()
        bar = self.server.wait_report(lambda r: r.get("kind") == "bar-set")
        self.server.pages["/channel.json"] = json.dumps({"channel": bar["channel"]})
        self.server.wait_report(lambda r: r.get("kind") == "catching")
        # The old page's item, by its shortcut; then a key the new page sees, which the engine
        # handles after whatever the click had sent into the page.
        app.key("ctrl+shift+y")
        app.key("z")
        typed = self.server.wait_report(lambda r: r.get("kind") == "typed")
        self.assertEqual(typed["value"], "z")
        kinds = [r.get("kind") for r in self.server.reports]
        self.assertNotIn("leaked", kinds)
        self.assertNotIn("chosen-here", kinds)


if __name__ == "__main__":
    unittest.main()
