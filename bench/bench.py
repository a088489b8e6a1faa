#!/usr/bin/env python3
"""Morva side by side with a bare reference program and with Chromium in app mode: start-up time,
memory and the command bridge, measured in one run with the programs interleaved, so that a busy
machine weighs on all of them alike. Python 3 standard library only. Not a test: it prints figures
and asserts nothing.

    python3 bench/bench.py --build build/release [--runs 7] [--no-chromium]
    python3 bench/bench.py --build build/release --subject cairo=morva_bench,GSK_RENDERER=cairo

Each run of a program: a fresh start on a virtual display (a profile that a first, unmeasured
start has made); what the window shows from exec on, read from its pixels every few milliseconds
(when it maps, its first frame, its first frame in the loading screen's colours, the loading
screen's line, the chat page); the times of the chat page's request reaching the driver's stand-in
chat server and of the page's load event (the page posts a beacon with its own navigation
timing); when each process of the tree started; the proportional set size (PSS) of the program and
all its descendants 2 s after the load event; then the bridge, from the chat page, on the scheme
path and then on the message path: 5000 sequential calls (each call timed), 1000 concurrent
calls; and the PSS again.
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
from frames import UNDRAWN, FrameWatch, on_blend, rgb  # noqa: E402
from harness import Display  # noqa: E402

SETTLE = 2.0  # seconds between an event and the memory sample that follows it

PLAN = {"bridge": True, "warmup": 50, "sequential": 5000, "concurrent": 1000}
# Every call the plan makes: each path's warm-up, sequential and concurrent calls, and the one
# call that moves the page to the message path.
PLAN_CALLS = 2 * (PLAN["warmup"] + PLAN["sequential"] + PLAN["concurrent"]) + 1


# ---------------------------------------------------------------------------------------------
# The stand-in chat server


class BenchServer:
    """Serves the chat page, notes when its beacon arrives and holds /plan until released."""

    def __init__(self, port):
        self.page = (HERE / "chat.html").read_bytes()
        self.lock = threading.Condition()
        self.events = {}
        self.plan = None
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", ctype="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                now = time.monotonic()
                path = self.path.split("?")[0]
                if path == "/chat.html":
                    with server.lock:
                        server.events.setdefault(path, (now, {}))
                    self._send(200, server.page, "text/html; charset=utf-8")
                elif path == "/plan":
                    with server.lock:
                        server.lock.wait_for(lambda: server.plan is not None, timeout=300)
                        plan = server.plan or {}
                    self._send(200, json.dumps(plan).encode(), "application/json")
                else:
                    self._send(404)

            def do_POST(self):
                now = time.monotonic()
                data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                try:
                    body = json.loads(data)
                except ValueError:
                    body = {"raw": data.decode(errors="replace")}
                with server.lock:
                    server.events.setdefault(self.path, (now, body))
                    server.lock.notify_all()
                self._send(204)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass  # a program ended while its connection was open

        self.httpd = Server(("127.0.0.1", port), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def reset(self):
        with self.lock:
            self.events = {}
            self.plan = None

    def release(self, plan):
        with self.lock:
            self.plan = plan
            self.lock.notify_all()

    def wait(self, path, timeout, alive=lambda: True):
        deadline = time.monotonic() + timeout
        with self.lock:
            while path not in self.events:
                if time.monotonic() > deadline or not alive():
                    raise TimeoutError(f"no {path} from the page")
                self.lock.wait(0.2)
            return self.events[path]

    def close(self):
        self.release({})
        self.httpd.shutdown()
        self.httpd.server_close()


# ---------------------------------------------------------------------------------------------
# What the window shows, seen in its pixels

# The loading screen: its black, and its line (#e8c45a at 85 % opacity) with every shade of
# anti-aliasing between them.
LOADING_BACKGROUND = (0, 0, 0)
LOADING_LINE = tuple(round(c * 0.85) for c in (0xE8, 0xC4, 0x5A))
# The window's content is 820 pixels high; anything above it (a menu bar) is not sampled.
VIEW_HEIGHT = 820


def _loading(c):
    return on_blend(rgb(c), LOADING_BACKGROUND, LOADING_LINE)


def _line(c):
    """The loading screen's gold at (nearly) full strength."""
    return _loading(c) and rgb(c)[0] > 0.7 * LOADING_LINE[0]


def _green(c):
    """The bench chat page's text (#40e040 on black)."""
    r, g, b = rgb(c)
    return g > 150 and r < 120 and b < 120


def screen_times(watch):
    """When each stage first showed, in seconds after exec (None: never seen)."""
    samples = watch.snapshot()

    def first(predicate):
        return next((s.t for s in samples if predicate(s)), None)

    return {
        "mapped_s": watch.mapped,
        "first_frame_s": first(lambda s: s.drawn),
        "loading_colours_s": first(lambda s: s.drawn and all(_loading(c) for c in s.colours)),
        "paint_s": first(lambda s: any(_line(c) for c in s.band)),
        "chat_paint_s": first(lambda s: any(_green(c) for c in s.colours)),
        # Colours seen before the chat page that belong to neither screen (GTK's grey, say).
        "strays_before_chat": sorted({f"#{c:06x}" for s in samples if not any(
            _green(x) for x in s.colours) for c in s.colours if c != UNDRAWN and not _loading(c)}),
    }


# ---------------------------------------------------------------------------------------------
# Processes and memory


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


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def start_offsets(pid):
    """When each process of the tree started, in ms after the leader (the kernel counts in ticks)."""
    tick = os.sysconf("SC_CLK_TCK")

    def started(p):
        try:
            return int(Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()[19])
        except (OSError, IndexError, ValueError):
            return None

    base = started(pid)
    out = []
    for p in descendants(pid):
        t = started(p)
        if base is not None and t is not None:
            out.append((comm(p), round((t - base) * 1000 / tick)))
    return out


def memory(pid):
    """PSS of the process tree in KiB, and the processes it is made of."""
    parts = [(comm(p), pss_kib(p)) for p in descendants(pid)]
    return sum(k for _, k in parts), parts


# ---------------------------------------------------------------------------------------------
# The programs


class Subject:
    def __init__(self, label, argv, env=None, bridge=True):
        self.label = label
        self.argv = argv
        self.env = dict(env or {})
        self.bridge = bridge
        self.home = Path(tempfile.mkdtemp(prefix=f"morva-bench-{label}-"))
        self.results = []

    def environment(self, display):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "GNOME", "KDE", "GSK_", "GDK_"))
               and k != "DISPLAY"}
        env.update({
            "HOME": str(self.home), "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_CACHE_HOME": str(self.home / "cache"), "XDG_RUNTIME_DIR": str(self.home / "run"),
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
        })
        env.update(display.env())
        env.update(self.env)
        (self.home / "run").mkdir(mode=0o700, parents=True, exist_ok=True)
        return env

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def chromium_subject(url):
    path = shutil.which("chromium")
    if path is None:
        return None
    argv = [path, f"--app={url}", "--no-first-run", "--no-default-browser-check",
            "--window-size=1200,820", "--password-store=basic"]
    subject = Subject("chromium", argv, bridge=False)
    argv.insert(1, f"--user-data-dir={subject.home / 'profile'}")
    if os.geteuid() == 0:
        argv.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return subject


def run_once(subject, display, server, bridge, timeout=60):
    server.reset()
    env = subject.environment(display)
    watch = FrameWatch(display.name, chrome_height=lambda h: max(0, h - VIEW_HEIGHT))
    started = time.monotonic()
    watch.started = started
    with open(subject.home / "stderr.txt", "ab") as err:
        proc = subprocess.Popen(subject.argv, env=env, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
    result = {}
    try:
        alive = lambda: proc.poll() is None  # noqa: E731
        loaded_at, beacon = server.wait("/beacon", timeout, alive)
        result["load_s"] = loaded_at - started
        result["request_s"] = server.events.get("/chat.html", (None,))[0]
        if result["request_s"] is not None:
            result["request_s"] -= started
        result["history"] = beacon.get("history")
        result["timing"] = beacon.get("timing")
        time.sleep(SETTLE)
        result["pss_load_kib"], result["procs_load"] = memory(proc.pid)
        result["process_starts_ms"] = start_offsets(proc.pid)
        # The chat page shows by now, or never will: the screen's history is complete.
        watch.stop()
        result.update(screen_times(watch))
        if bridge and subject.bridge:
            server.release(PLAN)
            _, calls = server.wait("/result", 300, alive)
            if "error" in calls:
                raise RuntimeError(f"{subject.label}: bridge run failed: {calls['error']}")
            result["bridge"] = summarise_bridge(calls)
            time.sleep(SETTLE)
            result["pss_calls_kib"], result["procs_calls"] = memory(proc.pid)
        else:
            server.release({})
    finally:
        watch.stop()
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        # Anything of the tree that outlived its leader (a crash reporter, say) goes too.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return result


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def summarise_bridge(calls):
    out = {"total": calls["total"], "outcomes": calls["outcomes"],
           "answered_by_scheme": calls.get("schemeCounts")}
    for path in ("scheme", "message"):
        seq = calls[path]["seq"]
        times = seq["times"]
        slow = [i for i, t in enumerate(times) if t > 10]
        out[path] = {"median_ms": statistics.median(seq["batches"]),
                     "p90_ms": percentile(times, 0.90),
                     "p99_ms": percentile(times, 0.99),
                     "max_ms": max(times),
                     "total_1000_ms": seq["marks"]["1000"],
                     "total_ms": seq["marks"][str(len(times))],
                     "slow_calls": len(slow),
                     "first_slow_call": slow[0] + 1 if slow else None,
                     "per_s": PLAN["concurrent"] / (calls[path]["conc"]["ms"] / 1000.0),
                     "issue_us": calls[path]["conc"]["issued"] * 1000.0 / PLAN["concurrent"]}
    return out


# ---------------------------------------------------------------------------------------------
# Report


def stats(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def _bridge(path, key):
    return lambda r: r.get("bridge", {}).get(path, {}).get(key)


METRICS = [
    ("exec to window mapped", "ms", lambda r: r.get("mapped_s"), 1000),
    ("exec to first frame", "ms", lambda r: r.get("first_frame_s"), 1000),
    ("exec to first frame in the loading screen's colours", "ms",
     lambda r: r.get("loading_colours_s"), 1000),
    ("exec to the loading screen's line", "ms", lambda r: r.get("paint_s"), 1000),
    ("exec to chat page requested", "ms", lambda r: r.get("request_s"), 1000),
    ("exec to chat page load event", "ms", lambda r: r.get("load_s"), 1000),
    ("chat page: navigation start to load event, page clock", "ms",
     lambda r: (r.get("timing") or {}).get("loadEventStart"), 1),
    ("exec to chat page painted", "ms", lambda r: r.get("chat_paint_s"), 1000),
    ("PSS, chat page loaded (+2 s)", "MiB", lambda r: r.get("pss_load_kib"), 1 / 1024),
    (f"PSS, after {PLAN_CALLS} bridge calls (+2 s)", "MiB", lambda r: r.get("pss_calls_kib"),
     1 / 1024),
]
for _path in ("scheme", "message"):
    METRICS += [
        (f"{_path} path: sequential call, median of 20-call means", "ms",
         _bridge(_path, "median_ms"), 1),
        (f"{_path} path: sequential call, p90 (1 ms clock)", "ms", _bridge(_path, "p90_ms"), 1),
        (f"{_path} path: sequential call, p99 (1 ms clock)", "ms", _bridge(_path, "p99_ms"), 1),
        (f"{_path} path: sequential call, max", "ms", _bridge(_path, "max_ms"), 1),
        (f"{_path} path: first 1000 sequential calls, total", "ms",
         _bridge(_path, "total_1000_ms"), 1),
        (f"{_path} path: {PLAN['sequential']} sequential calls, total", "ms",
         _bridge(_path, "total_ms"), 1),
        (f"{_path} path: sequential calls over 10 ms", "calls", _bridge(_path, "slow_calls"), 1),
        (f"{_path} path: 1000 concurrent calls", "calls/s", _bridge(_path, "per_s"), 1),
        (f"{_path} path: page scripts handing one call over", "µs", _bridge(_path, "issue_us"),
         1),
    ]


def fmt(value, unit):
    if value is None:
        return "n/a"
    if unit in ("calls/s", "µs", "calls"):
        return f"{value:.0f}"
    if unit == "ms" and value < 20:
        return f"{value:.2f}"
    return f"{value:.0f}" if unit == "ms" else f"{value:.1f}"


def report(subjects, base_label, out):
    ref = next((s for s in subjects if s.label == "reference"), None)
    head = "| measure | " + " | ".join(s.label for s in subjects)
    if ref is not None:
        head += " | " + " | ".join(f"{s.label} ÷ reference" for s in subjects if s is not ref)
    head += " |"
    out.append(head)
    out.append("|---" * (head.count("|") - 1) + "|")
    for title, unit, get, scale in METRICS:
        cells, medians = [], {}
        for s in subjects:
            st = stats([None if get(r) is None else get(r) * scale for r in s.results])
            medians[s.label] = st[0] if st else None
            cells.append("n/a" if st is None else
                         f"{fmt(st[0], unit)} ({fmt(st[1], unit)}–{fmt(st[2], unit)})")
        row = f"| {title} ({unit}) | " + " | ".join(cells)
        if ref is not None:
            for s in subjects:
                if s is ref:
                    continue
                a, b = medians[s.label], medians["reference"]
                row += " | " + ("n/a" if a is None or not b else f"{a / b:.2f}×")
        out.append(row + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/release", help="the build tree")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--port", type=int, default=int(os.environ.get("MORVA_BENCH_PORT", 48350)),
                        help="the chat port the bench programs were built with")
    parser.add_argument("--no-chromium", action="store_true")
    parser.add_argument("--no-bridge", action="store_true", help="start-up and memory only")
    parser.add_argument("--only", help="comma-separated labels to run (morva, reference, …)")
    parser.add_argument("--no-bridge-for", default="",
                        help="comma-separated labels measured for start-up and memory only")
    parser.add_argument("--subject", action="append", default=[],
                        help="another program: LABEL=BINARY[,NAME=VALUE…] (binary in the build's "
                             "bin/ unless a path; NAME=VALUE are environment variables)")
    parser.add_argument("--json", help="also write every run's figures to this file")
    args = parser.parse_args()

    bindir = Path(args.build) / "bin"
    url = f"http://127.0.0.1:{args.port}/chat.html"
    subjects = [Subject("morva", [str(bindir / "morva_bench")]),
                Subject("reference", [str(bindir / "morva_bench_reference")])]
    for spec in args.subject:
        label, rest = spec.split("=", 1)
        binary, *env = rest.split(",")
        path = binary if "/" in binary else str(bindir / binary)
        subjects.append(Subject(label, [path], dict(e.split("=", 1) for e in env)))
    if not args.no_chromium:
        chromium = chromium_subject(url)
        if chromium is None:
            print("chromium is not installed: apt-get install -y chromium", file=sys.stderr)
        else:
            subjects.append(chromium)
    if args.only:
        keep = args.only.split(",")
        subjects = [s for s in subjects if s.label in keep]
    for s in subjects:
        if s.label in args.no_bridge_for.split(","):
            s.bridge = False
    for s in subjects:
        if not Path(s.argv[0]).exists():
            sys.exit(f"{s.argv[0]} is missing: cmake --build --preset release")

    load_before = os.getloadavg()
    display = Display(1600, 1000)
    server = BenchServer(args.port)
    try:
        for s in subjects:  # a first start makes the profile and fills the page cache
            run_once(s, display, server, bridge=False)
        for i in range(args.runs):
            order = subjects[i % len(subjects):] + subjects[:i % len(subjects)]
            for s in order:
                r = run_once(s, display, server, bridge=not args.no_bridge)
                s.results.append(r)
                line = f"run {i + 1} {s.label}: load {r['load_s'] * 1000:.0f} ms"
                for key, name in (("mapped_s", "mapped"), ("loading_colours_s", "loading colours"),
                                  ("paint_s", "line")):
                    if r.get(key) is not None:
                        line += f", {name} {r[key] * 1000:.0f} ms"
                line += f", PSS {r['pss_load_kib'] / 1024:.1f} MiB"
                if "pss_calls_kib" in r:
                    b = r["bridge"]
                    line += f", after calls {r['pss_calls_kib'] / 1024:.1f} MiB"
                    for path in ("scheme", "message"):
                        p = b[path]
                        line += (f", {path} {p['median_ms']:.2f} ms, 1000 in "
                                 f"{p['total_1000_ms']:.0f} ms, {PLAN['sequential']} in "
                                 f"{p['total_ms']:.0f} ms, {p['slow_calls']} over 10 ms "
                                 f"(first #{p['first_slow_call']}), max {p['max_ms']:.0f} ms, "
                                 f"{p['per_s']:.0f}/s")
                print(line, flush=True)
    finally:
        server.close()
        display.close()
    load_after = os.getloadavg()

    out = [f"runs: {args.runs} (interleaved), load average before "
           f"{load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}, after "
           f"{load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f}", ""]
    report(subjects, "reference", out)
    out.append("")
    for s in subjects:
        last = s.results[-1]
        procs = ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in last["procs_load"])
        out.append(f"{s.label} processes at load (PSS MiB, last run): {procs}")
        starts = ", ".join(f"{name} {ms}" for name, ms in last.get("process_starts_ms", [])
                           if name != "bwrap")
        out.append(f"{s.label} processes at load, started (ms after exec, last run): {starts}")
        if s.results[-1].get("bridge"):
            b = s.results[-1]["bridge"]
            out.append(f"{s.label} call outcomes (last run): {b['outcomes']}")
            if b.get("answered_by_scheme"):
                out.append(f"{s.label} calls of the scheme half answered by path: "
                           f"{b['answered_by_scheme']}")
        strays = sorted({c for r in s.results for c in r.get("strays_before_chat", [])})
        out.append(f"{s.label} colours other than the loading screen's before the chat page: "
                   f"{strays[:12] if strays else 'none'}{' …' if len(strays) > 12 else ''}")
        out.append(f"{s.label} history length at load: "
                   f"{sorted(set(r.get('history') for r in s.results))}")
    print("\n".join(out))
    if args.json:
        Path(args.json).write_text(json.dumps({s.label: s.results for s in subjects}, indent=1))
    for s in subjects:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
