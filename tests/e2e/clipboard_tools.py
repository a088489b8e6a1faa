"""The desktop's clipboard as other programs see it, for the end-to-end tests: put bytes on it
under chosen types (with a GTK program or with xclip, which offer them differently), read what is
on it, and a small PNG image to put there."""

import select
import struct
import subprocess
import tempfile
import zlib
from pathlib import Path

from harness import HERE, TIME_SCALE, wait_for

SYSTEM_PYTHON = "/usr/bin/python3"


def png(width=3, height=2, rgb=(200, 30, 90)):
    """A valid PNG image of one colour: the bytes a screenshot tool would offer."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Clipboard:
    """The CLIPBOARD selection of one X display."""

    def __init__(self, display_name):
        self.env = {"DISPLAY": display_name, "PATH": "/usr/bin:/bin"}
        self.files = Path(tempfile.mkdtemp(prefix="morva-clipboard-"))
        self.owner = None

    def _file(self, data):
        path = self.files / f"{len(list(self.files.iterdir()))}.bin"
        path.write_bytes(data if isinstance(data, bytes) else data.encode())
        return path

    def _own(self, argv):
        self.release()
        self.owner = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)

    def offer(self, offers, delay=0):
        """A GTK program owns the clipboard with these {type: bytes or text}, and nothing else
        (GTK adds the X names of text types, UTF8_STRING and the like, for text/plain); it hands
        each over `delay` seconds after it is asked for."""
        self._own([SYSTEM_PYTHON, str(HERE / "clipboard_owner.py")]
                  + (["--delay", str(delay)] if delay else [])
                  + [f"{mime}={self._file(data)}" for mime, data in offers.items()])
        line = self.owner.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the clipboard owner did not start: {line!r}")

    def wait_answered(self, mime, timeout=30):
        """Waits until the GTK program started with a delay has handed `mime` over."""
        stream = self.owner.stdout
        while True:
            ready, _, _ = select.select([stream], [], [], timeout * TIME_SCALE)
            if not ready:
                raise TimeoutError(f"the clipboard's owner never handed {mime} over")
            if stream.readline().strip() == f"answered {mime}":
                return

    def xclip(self, mime, data):
        """xclip owns the clipboard with one type (and the list of types, TARGETS)."""
        self._own(["xclip", "-quiet", "-selection", "clipboard", "-t", mime, "-i",
                   str(self._file(data))])
        wait_for(lambda: mime in self.types(), what=f"xclip to offer {mime}")

    def types(self):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                             env=self.env, capture_output=True, text=True, timeout=30)
        return out.stdout.split() if out.returncode == 0 else []

    def read(self, mime):
        """What a program that asks for `mime` gets, or None when it is not offered."""
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", mime],
                             env=self.env, capture_output=True, timeout=30)
        return out.stdout if out.returncode == 0 else None

    def release(self):
        if self.owner is not None and self.owner.poll() is None:
            self.owner.terminate()
            self.owner.wait(timeout=10)
        self.owner = None

    def close(self):
        self.release()
        for path in self.files.iterdir():
            path.unlink()
        self.files.rmdir()
