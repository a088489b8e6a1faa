"""Runs Morva on a virtual display: waits for the window, saves a screenshot, closes the window
the way its close button does and reports the exit status. Used by scripts/run when there is no
display."""

import sys
import time
from pathlib import Path

from harness import App, Display


def main():
    binary, shot = sys.argv[1], Path(sys.argv[2])
    display = Display()
    app = App(binary, display)
    try:
        app.wait_window()
        # Let the loading screen paint and the chat page have a moment to arrive.
        time.sleep(3)
        shot.parent.mkdir(parents=True, exist_ok=True)
        app.screenshot(shot)
        print(f"run: window {app.title()!r} {app.geometry()[0]}x{app.geometry()[1]}, "
              f"screenshot saved to {shot}")
        app.close_window()
        status = app.wait_exit(timeout=20)
        print(f"run: Morva exited with status {status}")
        return status
    finally:
        app.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
