"""What the window shows from the moment it maps: the loading screen (its black and its gold line)
from the first frame, then the chat page, and never the toolkit's light background in between.
The window's content is sampled from the X server every few milliseconds (frames.py); the checks
are on the colours seen, never on how long anything took."""

import os
import signal
import threading
import time
import unittest
from pathlib import Path

from frames import FrameWatch, UNDRAWN, on_blend, rgb
from harness import E2ETestCase, wait_for

# The web view's height; the menu bar above it is the toolkit's and not sampled.
VIEW_HEIGHT = 820

BLACK = (0, 0, 0)
# The start page's line: #e8c45a at 85 % opacity on black.
LINE = tuple(round(c * 0.85) for c in (0xE8, 0xC4, 0x5A))

# A chat page in colours of its own, so that each sample tells which page it shows.
CHAT_BACKGROUND = (0x20, 0x40, 0x80)
CHAT_TEXT = (0x80, 0xFF, 0x80)
CHAT = """<!doctype html><title>chat</title>
<body style="margin:0;height:100vh;background:#204080;color:#80ff80;font:bold 60px sans-serif;
  display:flex;align-items:center;justify-content:center"><p>Chat here</p>
<script>addEventListener('load', () => fetch('/report', {method: 'POST', body: '{"kind": "load"}'}));
</script>"""


def loading_colour(c):
    return on_blend(rgb(c), BLACK, LINE)


def chat_colour(c):
    return on_blend(rgb(c), CHAT_BACKGROUND, CHAT_TEXT)


def shows_line(sample):
    """Gold of the line at (nearly) full strength, not only the faint edge of a glyph."""
    return any(loading_colour(c) and rgb(c)[0] > 0.7 * LINE[0] for c in sample.band)


def shows_chat(sample):
    return any(c != UNDRAWN and chat_colour(c) and not loading_colour(c) for c in sample.colours)


def strays(samples):
    """Colours seen that belong neither to the loading screen nor to the chat page."""
    seen = {}
    for s in samples:
        for c in s.colours:
            if c != UNDRAWN and not loading_colour(c) and not chat_colour(c):
                seen.setdefault(c, s.t)
    return {f"#{c:06x}": f"{t * 1000:.0f} ms" for c, t in seen.items()}


def web_processes(pid):
    """The page processes under the app (the sandbox's launcher and the engine's process)."""
    parents = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            name = (entry / "comm").read_text().strip()
        except (OSError, IndexError, ValueError):
            continue
        parents[int(entry.name)] = (ppid, name)
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        for child, (ppid, name) in parents.items():
            if ppid == p:
                todo.append(child)
                if name in ("bwrap", "WebKitWebProces"):
                    found.append(child)
    return found


class FirstFrame(E2ETestCase):
    pages = {"/chat.html": CHAT}

    def watch(self):
        watch = FrameWatch(self.display.name,
                           chrome_height=lambda h: max(0, h - VIEW_HEIGHT))
        self.addCleanup(watch.stop)
        return watch

    def test_every_frame_shows_the_loading_screen_then_the_chat_page(self):
        watch = self.watch()
        app = self.start_app()
        chat = watch.wait(shows_chat, 30, "the chat page in the window")
        self.server.wait_report(lambda r: r.get("kind") == "load")
        samples = [s for s in watch.snapshot() if s.t <= chat.t]

        drawn = [s for s in samples if s.drawn]
        self.assertTrue(drawn, "no frame was seen before the chat page")
        # The very first frame already holds the line: it is the window's own drawing, there
        # before the page's process has started.
        self.assertTrue(shows_line(drawn[0]),
                        f"first frame: {sorted(f'#{c:06x}' for c in drawn[0].colours)}")
        self.assertEqual(strays(watch.snapshot()), {},
                         "colours of neither the loading screen nor the chat page")
        self.assertIsNone(app.proc.poll())

    def test_the_line_shows_while_the_page_cannot_paint(self):
        # Every page process is stopped as soon as it appears, before it can paint anything: what
        # the window shows meanwhile is its own drawing alone.
        watch = self.watch()
        stopped, stop = set(), threading.Event()
        app = self.start_app()

        def hold():
            while not stop.is_set():
                for pid in web_processes(app.proc.pid):
                    if pid not in stopped:
                        try:
                            os.kill(pid, signal.SIGSTOP)
                            stopped.add(pid)
                        except ProcessLookupError:
                            pass
                time.sleep(0.001)

        holder = threading.Thread(target=hold, daemon=True)
        holder.start()

        def release():
            stop.set()
            holder.join()
            for pid in stopped:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass

        self.addCleanup(release)
        wait_for(lambda: stopped, timeout=20, what="the page's process")
        seen = watch.wait(shows_line, 20, "the loading screen's line")
        self.assertTrue(seen.drawn)
        self.assertTrue(all(loading_colour(c) for c in seen.colours),
                        sorted(f"#{c:06x}" for c in seen.colours))
        release()
        watch.wait(shows_chat, 30, "the chat page once the page's process runs")
        self.assertEqual(strays(watch.snapshot()), {})
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
