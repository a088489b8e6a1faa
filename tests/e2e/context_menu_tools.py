"""The page's context menu as a person uses it: right-click a point of the window, wait until the
menu that opens is drawn, read its lines of text, choose one."""

import subprocess

from harness import pixel, wait_for


def popups(app):
    """The process's drawn windows other than the main one: a menu is one of them."""
    ids = app.x("xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                "--name", ".*", check=False).split()
    seen = set()
    for wid in ids:
        if wid == app.window:
            continue
        info = app.x("xwininfo", "-id", wid, check=False)
        if ("Class: InputOutput" in info and "Map State: IsViewable" in info
                and "(the root window)" not in info and "Width: 1\n" not in info):
            seen.add(wid)
    return seen


def window_pixels(app, wid):
    info = app.x("xwininfo", "-id", wid)
    width = int(info.split("Width:")[1].split()[0])
    height = int(info.split("Height:")[1].split()[0])
    raw = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "rgb:-"],
                         env=app.env, capture_output=True, timeout=30, check=True).stdout
    return width, height, raw


def show_menu(app, x, y):
    """Right-clicks the window at (x, y) and returns the menu's window and its pixels once it has
    been drawn."""
    before = popups(app)
    # On a busy machine a right click that comes just after a menu has gone may open nothing; a
    # person would click again.
    for attempt in range(3):
        app.click(x, y, button=3)
        try:
            wid = wait_for(lambda: next(iter(popups(app) - before), None), timeout=8,
                           what="the menu")
            break
        except TimeoutError:
            if attempt == 2:
                raise
    # The menu is mapped before it is drawn; wait until what it shows holds still.
    shots = []

    def steady():
        shots.append(window_pixels(app, wid))
        return (len(shots) > 3 and shots[-1] == shots[-2] == shots[-3]
                and text_bands(*shots[-1]))

    wait_for(steady, interval=0.2, what="the menu to be drawn")
    return wid, shots[-1]


def choose_first(app, wid, shot):
    """Clicks the menu's first line of text, and waits until the menu has closed: a click that
    chose the item closes it. On a busy machine a click may reach a menu that does not take it
    yet, which then stays open; a person would click again."""
    first = text_bands(*shot)[0]
    for attempt in range(3):
        app.x("xdotool", "mousemove", "--window", wid, str(shot[0] // 2),
              str((first[0] + first[1]) // 2), "click", "1")
        try:
            wait_for(lambda: wid not in popups(app), timeout=8, what="the menu to close")
            return
        except TimeoutError:
            if attempt == 2:
                raise


def text_bands(width, height, raw):
    """Bands of rows with dark (text) pixels on the menu's light face, as (first, last) rows. The
    window's edge, outside the rounded frame, reads as dark rows and columns; rows mostly dark
    are that edge."""
    bands, start = [], None
    for y in range(height):
        row = [pixel(width, raw, x, y)[0] for x in range(10, width - 10)]
        light = sum(1 for v in row if v > 200)
        dark = light > len(row) // 2 and any(v < 110 for v in row)
        if dark and start is None:
            start = y
        elif not dark and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, height - 1))
    return bands
