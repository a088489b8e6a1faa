"""The loading screen and the hand-over to the hosted chat page."""

import socket
import threading
import time
import unittest

from harness import CHAT_PORT, CHAT_URL, E2ETestCase, pixel, wait_for

CHAT = """<!doctype html><title>chat</title><body style="background:#fff">chat<script>
const report = (r) => fetch('/report', {method: 'POST', body: JSON.stringify(r)});
const first = !sessionStorage.getItem('seen');
sessionStorage.setItem('seen', '1');
report({kind: 'load', first, length: history.length, href: location.href});
if (first) {
  setTimeout(() => {
    history.back();
    setTimeout(() => report({kind: 'after-back', href: location.href}), 1500);
  }, 300);
}
</script>"""

GOLD = (0xE8, 0xC4, 0x5A)


# The web view's size; the menu bar sits above it inside the window.
VIEW_HEIGHT = 820


def looks_like_loading_screen(width, height, raw):
    """Black all round the web view, with gold text across its middle."""
    top = max(0, height - VIEW_HEIGHT)
    corners = [pixel(width, raw, x, y) for x, y in
               [(5, top + 5), (width - 5, top + 5), (5, height - 5), (width - 5, height - 5)]]
    if any(c != (0, 0, 0) for c in corners):
        return False, f"corners {corners}"
    gold = 0
    middle = top + (height - top) // 2
    for y in range(middle - 20, middle + 20):
        for x in range(width // 2 - 120, width // 2 + 120):
            r, g, b = pixel(width, raw, x, y)
            # The line is drawn at 85% opacity on black, so it is a darker gold.
            if r > 120 and r > g > b and b < 0.6 * r and abs(g / max(r, 1) - GOLD[1] / GOLD[0]) < 0.12:
                gold += 1
    return gold > 40, f"{gold} gold pixels"


class StartPage(E2ETestCase):
    pages = {"/chat.html": CHAT}

    def wait_screen(self, app, loading, timeout=15.0):
        """Waits until the window does (or no longer does) show the loading screen."""
        last = {}

        def check():
            ok, why = looks_like_loading_screen(*app.pixels())
            last["why"] = why
            return ok == loading

        try:
            wait_for(check, timeout=timeout, interval=0.25, what="the screen")
        except TimeoutError:
            self.fail(f"loading screen {'not ' if loading else 'still '}shown: {last.get('why')}")

    def test_loading_screen_shows_until_the_chat_page_arrives(self):
        self.server.hold.clear()  # hold the chat page back
        app = self.start_app()
        app.wait_window()
        self.server.wait_request("/chat.html")
        self.wait_screen(app, loading=True)  # painted while the chat request hangs

        self.server.hold.set()
        load = self.server.wait_report(lambda r: r.get("kind") == "load")
        self.assertEqual(load["href"], CHAT_URL)
        self.assertEqual(load["length"], 1, "the loading screen left no history entry")
        self.wait_screen(app, loading=False)  # the chat page replaced it

    def test_going_back_does_not_return_to_the_loading_screen(self):
        app = self.start_app()
        app.wait_window()
        after = self.server.wait_report(lambda r: r.get("kind") == "after-back")
        self.assertEqual(after["href"], CHAT_URL)
        loads = [r for r in self.server.reports if r.get("kind") == "load"]
        self.assertEqual([r["first"] for r in loads], [True])

    def test_loading_screen_stays_when_the_chat_server_is_down(self):
        # In the server's place, a port that takes each connection and drops it unanswered: the
        # navigation fails, and the test knows when it has.
        self.server.close()
        dropped = []
        with socket.create_server(("127.0.0.1", CHAT_PORT)) as listener:
            def drop_all():
                while True:
                    try:
                        conn, _ = listener.accept()
                    except OSError:
                        return
                    conn.close()
                    dropped.append(time.monotonic())
            threading.Thread(target=drop_all, daemon=True).start()
            app = self.start_app()
            app.wait_window()
            wait_for(lambda: dropped, timeout=20, what="the navigation to the chat page")
            # WebKit may try the dropped request once more; wait for the attempts to end.
            wait_for(lambda: time.monotonic() - dropped[-1] > 1.0, timeout=20,
                     what="the last attempt")
            self.assertIsNone(app.proc.poll(), "Morva keeps running")
            ok, why = looks_like_loading_screen(*app.pixels())
            self.assertTrue(ok, f"the loading screen stays: {why}")


if __name__ == "__main__":
    unittest.main()
