"""Start-up time and memory of Morva, measured on a virtual display against the stand-in chat
server. Not a test: it prints figures.

    python3 tests/e2e/measure.py build/release/bin/morva_e2e [runs]
"""

import os
import statistics
import sys
import time
from pathlib import Path

from harness import App, ChatServer, Display

CHAT = """<!doctype html><title>chat</title><body>chat<script>
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'loaded'})});
</script>"""


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    display = Display()
    server = ChatServer(pages={"/chat.html": CHAT})
    shown, loaded, memory = [], [], []
    try:
        for _ in range(runs):
            server.reports.clear()
            app = App(binary, display)
            try:
                app.wait_window()
                shown.append(time.monotonic() - app.started)
                server.wait_report(lambda r: r.get("kind") == "loaded")
                loaded.append(time.monotonic() - app.started)
                time.sleep(2)  # let the processes settle
                memory.append({f"{name(p)}[{p}]": rss_kib(p) for p in descendants(app.proc.pid)})
            finally:
                app.close()
    finally:
        server.close()
        display.close()
    print(f"runs: {runs}")
    print(f"start to window shown: median {statistics.median(shown) * 1000:.0f} ms "
          f"(min {min(shown) * 1000:.0f}, max {max(shown) * 1000:.0f})")
    print(f"start to chat page loaded: median {statistics.median(loaded) * 1000:.0f} ms")
    last = memory[-1]
    for proc, kib in sorted(last.items()):
        print(f"  RSS {proc}: {kib / 1024:.1f} MiB")
    totals = [sum(m.values()) for m in memory]
    print(f"RSS total (app + web processes): median {statistics.median(totals) / 1024:.1f} MiB")


if __name__ == "__main__":
    sys.exit(main())
