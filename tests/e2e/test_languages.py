"""Pages speak the user's languages: navigator.language(s) and the Accept-Language header follow
LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, as BCP 47 tags."""

import unittest

from harness import E2ETestCase

PAGE = """<!doctype html><title>chat</title><iframe srcdoc="a frame"></iframe><script>
onload = () => fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'languages', language: navigator.language, languages: navigator.languages,
  frame: frames[0].navigator.languages,
  date: new Date(Date.UTC(2024, 0, 15)).toLocaleDateString(undefined, {month: 'long',
    timeZone: 'UTC'})})});
</script>"""

# The variables a desktop session may hold, cleared so that only each test's own count.
CLEAR = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": None}


def accept_language(header):
    """The header's tags in order, without their weights."""
    return [part.split(";")[0].strip() for part in header.split(",")]


class Languages(E2ETestCase):
    pages = {"/chat.html": PAGE}

    def languages_seen(self, **variables):
        app = self.start_app(extra_env=dict(CLEAR, **variables))
        app.wait_window()
        report = self.server.wait_report(lambda r: r.get("kind") == "languages")
        header = self.server.request_headers["/chat.html"].get("accept-language", "")
        return report, accept_language(header)

    def test_the_language_list_comes_before_the_locale(self):
        report, header = self.languages_seen(LANGUAGE="de:fr", LANG="de_DE.UTF-8")
        self.assertEqual(report["languages"], ["de", "fr"])
        self.assertEqual(report["frame"], ["de", "fr"])
        self.assertEqual(report["language"], "de")
        self.assertEqual(header, ["de", "fr"])
        # Script's own formatting speaks the first language too.
        self.assertEqual(report["date"], "Januar")

    def test_the_locale_becomes_a_tag(self):
        report, header = self.languages_seen(LANG="pt_BR.UTF-8")
        self.assertEqual(report["languages"], ["pt-BR"])
        self.assertEqual(report["frame"], ["pt-BR"])
        self.assertEqual(header, ["pt-BR"])

    def test_the_c_locale_reads_american_english(self):
        report, header = self.languages_seen(LANG="C")
        self.assertEqual(report["languages"], ["en-US"])
        self.assertEqual(report["language"], "en-US")
        self.assertEqual(header, ["en-US"])


if __name__ == "__main__":
    unittest.main()
