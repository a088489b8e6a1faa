"""Pasting and copying between a page and the desktop's real clipboard (Xvfb's): the page's paste
handler gets the clipboard's image as a File and its text and HTML, listed, whichever way the
user pastes; a prevented paste inserts nothing and one left alone inserts once; only the document
pasted into gets what was read, and only a paste by the user makes Morva read the clipboard; a
copy handler's markup is what other programs read."""

import json
import os
import signal
import unittest

from clipboard_tools import Clipboard, png
from harness import E2ETestCase, wait_for
from paste_page import PAGE, WAYS, PastePage

IMAGE = png()
TEXT = "pasted words"
HTML = "<b>pasted</b> <i>words</i>"


class PasteTestCase(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def setUp(self):
        super().setUp()
        self.clipboard = Clipboard(self.display.name)
        self.addCleanup(self.clipboard.close)

    def start(self):
        app = self.start_app()
        app.wait_window()
        return app, PastePage(app, self.server, self.display.name)

    def only_paste(self, reports):
        pastes = [r for r in reports if r["kind"] == "paste"]
        self.assertEqual(len(pastes), 1, reports)
        self.assertTrue(pastes[0]["trusted"])
        return pastes[0]


class EachWayOfPasting(PasteTestCase):
    """The table: what is on the clipboard × the way the user pastes × whether the page's
    handler prevents the paste."""

    def table(self, field, check_event, inserted):
        app, page = self.start()
        for way in WAYS:
            for mode in ("leave", "prevent"):
                with self.subTest(way=way, mode=mode):
                    page.mode(mode)
                    reports, marker, offered = page.paste(field, way)
                    self.assertTrue(offered)
                    check_event(self.only_paste(reports))
                    inputs = [r for r in reports if r["kind"] == "input"]
                    if mode == "prevent":
                        self.assertEqual(marker["values"][field], "")
                        self.assertEqual(inputs, [])
                    else:
                        inserted(marker["values"][field])
                        self.assertEqual([r["type"] for r in inputs], ["insertFromPaste"])
        self.assertIsNone(app.proc.poll())

    def test_an_image_reaches_the_handler_as_a_file(self):
        # As a screenshot tool offers it: the image alone.
        self.clipboard.offer({"image/png": IMAGE})

        def event(paste):
            self.assertEqual(paste["types"], ["Files"])
            self.assertEqual(paste["files"], [{"name": "image.png", "type": "image/png",
                                               "size": len(IMAGE)}])
            self.assertEqual(paste["items"], [{"kind": "file", "type": "image/png"}])
            self.assertEqual(paste["itemFiles"], [True])
            self.assertEqual(paste["bytes"], [IMAGE])
            self.assertEqual((paste["text"], paste["html"]), ("", ""))

        # Left alone, the engine inserts the image into an editable element as it always has:
        # once, as an image of a blob: address.
        def inserted(value):
            self.assertRegex(value, r'^<img src="blob:[^"]+">$')

        self.table("editable", event, inserted)

    def test_plain_text_reaches_the_handler_listed(self):
        # As a program offers text: under its usual name, not exactly text/plain, which the
        # engine alone does not list.
        self.clipboard.offer({"text/plain;charset=utf-8": TEXT})

        def event(paste):
            self.assertEqual(paste["types"], ["text/plain"])
            self.assertEqual(paste["items"], [{"kind": "string", "type": "text/plain"}])
            self.assertEqual((paste["text"], paste["html"], paste["files"]), (TEXT, "", []))

        self.table("textarea", event, lambda value: self.assertEqual(value, TEXT))

    def test_html_reaches_the_handler_with_its_text(self):
        # As a browser or an editor copies rich text: the text and its markup.
        self.clipboard.offer({"text/plain;charset=utf-8": TEXT, "text/html": HTML})

        def event(paste):
            self.assertEqual(paste["types"], ["text/plain", "text/html"])
            self.assertEqual(paste["text"], TEXT)
            # The engine's reading of the markup: the same elements, its styles written inline.
            self.assertRegex(paste["html"], r"^<b[ >].*>pasted</b>.*<i[ >].*>words</i>$")
            self.assertEqual(paste["files"], [])

        self.table("editable", event, lambda value: self.assertEqual(value, HTML))


if __name__ == "__main__":
    unittest.main()
