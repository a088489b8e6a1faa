"""Pasting and copying between a page and the desktop's real clipboard (Xvfb's): the page's paste
handler gets the clipboard's image as a File and its text and HTML, listed, whichever way the
user pastes; a prevented paste inserts nothing and one left alone inserts once; only the document
pasted into gets what was read, and only a paste by the user makes Morva read the clipboard; a
copy handler's markup is what other programs read."""

import unittest

from clipboard_tools import Clipboard, png
from harness import E2ETestCase, wait_for
from paste_page import PAGE, WAYS, PastePage

IMAGE = png()
OTHER_IMAGE = png(rgb=(10, 200, 30))
TEXT = "pasted words"
HTML = "<b>pasted</b> <i>words</i>"
# How long Morva waits for the program that owns the clipboard to hand an image over, in seconds.
READ_TIME_LIMIT = 10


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


# The paste page, with a button that tries what page code can to make a paste of its own.
OWN_PASTES_PAGE = PAGE + """<button id="own" style="position:absolute;left:20px;top:600px">own</button>
<script>
document.querySelector('#own').addEventListener('click', () => {
  document.querySelector('#textarea').focus();
  // Outside the click's handler the page has no user gesture; inside it, execCommand may try.
  const executed = document.execCommand('paste');
  document.querySelector('#textarea').dispatchEvent(
      new ClipboardEvent('paste', {bubbles: true, cancelable: true, clipboardData: new DataTransfer()}));
  document.activeElement.blur();
  report({kind: 'own-pastes', executed,
          world: typeof (window.webkit.messageHandlers.morvaClipboard),
          paste: typeof window.__MORVA_PASTE__});
});
</script>"""

# The paste page that leaves for another as soon as the user presses Ctrl+V, and the page it
# leaves for, which puts the keyboard in a field at once, as a chat puts it in its message box.
LEAVING_PAGE = PAGE + """<script>
document.addEventListener('keydown', (e) => {
  if (e.ctrlKey && e.key === 'v') setTimeout(() => { location.href = '/second.html'; }, 0);
});
</script>"""
SECOND_PAGE = PAGE + "<script>document.querySelector('#textarea').focus();</script>"


class WhoGetsWhatIsRead(PasteTestCase):
    def test_only_a_paste_by_the_user_makes_morva_read_the_clipboard(self):
        self.server.pages["/chat.html"] = OWN_PASTES_PAGE
        self.clipboard.offer({"image/png": IMAGE})
        app, page = self.start()
        app.click(*page.at(30, 610))
        own = page.report("own-pastes")
        page.last = own["seq"]
        # The page sees nothing of Morva's clipboard world, and the engine lets it paste nothing.
        self.assertEqual((own["world"], own["paste"], own["executed"]), ("undefined", "undefined", False))
        # Then the user pastes: only that event is trusted, and only it holds the image.
        reports, _, _ = page.paste("textarea", "ctrl+v")
        self.assertEqual(self.only_paste(reports)["bytes"], [IMAGE])
        pastes = [r for r in self.server.reports if r.get("kind") == "paste"]
        self.assertEqual([(p["trusted"], p["types"]) for p in pastes],
                         [(False, []), (True, ["Files"])])

    def test_what_was_read_reaches_only_the_document_pasted_into(self):
        self.server.pages.update({"/chat.html": LEAVING_PAGE, "/second.html": SECOND_PAGE})
        # The program that owns the clipboard hands the image over once the page has left.
        self.clipboard.offer({"image/png": IMAGE}, delay=3)
        app, page = self.start()
        page.focus("textarea")
        app.key("ctrl+v")
        second = PastePage(app, self.server, self.display.name, page="/second.html")
        self.clipboard.wait_answered("image/png")
        # Another image, pasted by the user into the next page: the only paste that page sees.
        # Had the first image been handed to the next page, it would have come first.
        self.clipboard.offer({"image/png": OTHER_IMAGE})
        reports, _, _ = second.paste("editable", "ctrl+v")
        self.assertEqual(self.only_paste(reports)["bytes"], [OTHER_IMAGE])
        self.assertEqual([(r["page"], r["files"]) for r in self.server.reports if r.get("kind") == "paste"],
                         [("/second.html", [{"name": "image.png", "type": "image/png",
                                             "size": len(OTHER_IMAGE)}])])


class WhatIsTooMuch(PasteTestCase):
    def test_an_image_larger_than_morva_reads_is_left_out(self):
        self.clipboard.offer({"image/png": IMAGE + bytes(64 * 1024 * 1024)})
        app, page = self.start()
        paste = self.only_paste(page.paste("textarea", "ctrl+v")[0])
        self.assertEqual((paste["types"], paste["files"]), ([], []))

    def test_an_image_that_is_slow_to_come_holds_up_no_paste(self):
        # The program that owns the clipboard lists the image at once but hands it over only
        # after Morva has stopped waiting for it.
        self.clipboard.offer({"image/png": IMAGE}, delay=READ_TIME_LIMIT + 5)
        app, page = self.start()
        paste = self.only_paste(page.paste("textarea", "ctrl+v")[0])
        self.assertEqual((paste["types"], paste["files"]), ([], []))

    def test_a_program_that_quits_without_answering_holds_up_no_later_paste(self):
        # The program that owns the clipboard is asked for its image and never answers.
        self.clipboard.offer({"image/png": IMAGE}, delay=600)
        app, page = self.start()
        first = self.only_paste(page.paste("textarea", "ctrl+v")[0])
        self.assertEqual(first["files"], [])
        # It quits; another program's image is pasted, and the page has it (and goes on: the
        # marker key after the paste reaches it).
        self.clipboard.offer({"image/png": OTHER_IMAGE})
        reports, _, _ = page.paste("textarea", "ctrl+v")
        self.assertEqual(self.only_paste(reports)["bytes"], [OTHER_IMAGE])


# A copy and a cut whose handlers set their own data; the markup they set is the test's.
COPY_PAGE = PAGE + """<script>
const markup = () => {
  const request = new XMLHttpRequest();
  request.open('GET', '/copy-markup', false);
  request.send();
  return request.responseText;
};
for (const type of ['copy', 'cut']) document.addEventListener(type, (e) => {
  e.clipboardData.setData('text/plain', 'plain from the ' + type);
  e.clipboardData.setData('text/html', markup());
  e.clipboardData.setData('application/x-chat', 'a message id');
  e.preventDefault();
  report({kind: type});
});
</script>"""

MARKUP = '<p><b>bold</b> and <a href="https://example.com/a?b=c&amp;d">a link</a></p>'
SCRIPTED_MARKUP = '<p><b>bold</b><img src="x.png" onerror="alert(1)"></p>'


class Copying(PasteTestCase):
    def copy(self, app, page, kind, markup):
        """Types into the input, selects it and copies or cuts it, then pastes into the textarea:
        that paste comes after anything Morva did for the copy."""
        self.server.pages["/copy-markup"] = markup
        page.focus("input")
        app.x("xdotool", "type", "words")
        app.key("ctrl+a", "ctrl+c" if kind == "copy" else "ctrl+x")
        page.report(kind, page.last)
        return self.only_paste(page.paste("textarea", "ctrl+v")[0])

    def test_a_copy_handlers_data_is_what_other_programs_read(self):
        self.server.pages["/chat.html"] = COPY_PAGE
        app, page = self.start()
        for kind in ("copy", "cut"):
            with self.subTest(kind=kind):
                pasted = self.copy(app, page, kind, MARKUP)
                self.assertEqual(self.clipboard.read("text/plain"), f"plain from the {kind}".encode())
                self.assertEqual(self.clipboard.read("UTF8_STRING"), f"plain from the {kind}".encode())
                self.assertEqual(self.clipboard.read("text/html"), MARKUP.encode())
                # The engine's own data for pages of the same origin stays with it.
                self.assertIn("application/x-chat", pasted["types"])
                self.assertEqual(pasted["html"], MARKUP)

    def test_markup_that_would_run_script_goes_out_as_the_engine_rewrites_it(self):
        self.server.pages["/chat.html"] = COPY_PAGE
        app, page = self.start()
        self.copy(app, page, "copy", SCRIPTED_MARKUP)
        html = self.clipboard.read("text/html").decode()
        self.assertIn(">bold</b>", html)
        self.assertIn("x.png", html)
        self.assertNotIn("onerror", html)
        self.assertEqual(self.clipboard.read("text/plain"), b"plain from the copy")


if __name__ == "__main__":
    unittest.main()
