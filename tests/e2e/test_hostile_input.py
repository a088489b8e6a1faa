"""A hostile or broken page cannot stall or end the app: every odd request to the command
channel gets an answer (or a network error) promptly, and ordinary calls go on working."""

import unittest

from harness import E2ETestCase

HOSTILE_PAGE = """<!doctype html><title>chat</title><body>chat<script>
(async () => {
  const results = {};
  const deadline = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), ms))]);
  const raw = (init) => deadline(fetch('ipc://localhost/greet', init).then(
      // A cross-origin answer without the CORS header would be a network error here, so a
      // readable status shows the header was there.
      async (r) => ({status: r.status, text: (await r.text()).slice(0, 120)}),
      (e) => ({networkError: String(e)})), 20000);
  // Any key will do to get past the header checks: the key is judged after the body.
  const headers = {'Content-Type': 'application/json', 'Morva-Invoke-Key': 'k'.repeat(20),
                   'Morva-Callback': '1', 'Morva-Error': '2'};
  try {
    results.huge = await raw({method: 'POST', headers, body: new Uint8Array(16 * 1024 * 1024 + 1)});
    results.malformed = await raw({method: 'POST', headers, body: '{"name":'});
    results.notUtf8 = await raw({method: 'POST', headers,
                                 body: new Uint8Array([0x7b, 0x22, 0x6e, 0x22, 0x3a, 0x22, 0xff, 0x22, 0x7d])});
    // Unreadable body, so that the call is answered rather than dropped for its wrong key.
    results.bigHeader = await raw({method: 'POST', body: '{"name":',
                                   headers: Object.assign({'X-Big': 'b'.repeat(100 * 1000)}, headers)});
    results.put = await raw({method: 'PUT', headers, body: '{}'});
    const call = (name) => __MORVA__.core.invoke('greet', {name}).then((v) => ({ok: v}), (e) => ({err: String(e)}));
    results.after = await deadline(call('Ada'), 20000);
    const replies = await deadline(Promise.all(Array.from({length: 2000}, (_, i) => call('n' + i))), 60000);
    results.burst = replies === 'pending' ? 'pending' : {
      count: replies.length,
      refusals: [...new Set(replies.map((r) => r.err))],
    };
  } catch (e) {
    results.exception = String(e && e.stack || e);
  }
  fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'hostile', results})});
})();
</script>"""

ACL = "Command greet not allowed by ACL"


class HostileRemotePage(E2ETestCase):
    pages = {"/chat.html": HOSTILE_PAGE}

    def test_odd_requests_are_answered_and_the_app_keeps_working(self):
        app = self.start_app()
        app.wait_window()
        r = self.server.wait_report(lambda r: r.get("kind") == "hostile", timeout=180)["results"]
        self.assertNotIn("exception", r)
        self.assertEqual(r["huge"], {"status": 413, "text":
                                     "the request body is larger than the limit of 16777216 bytes"})
        for name in ("malformed", "notUtf8"):
            self.assertEqual(r[name]["status"], 500, name)
            self.assertIn("parse error", r[name]["text"], name)
        # A 100 KB header may be refused by the engine before it reaches the app; either way the
        # page hears back.
        self.assertNotEqual(r["bigHeader"], "pending")
        if "status" in r["bigHeader"]:
            self.assertEqual(r["bigHeader"]["status"], 500)
        self.assertEqual(r["put"], {"status": 405,
                                    "text": "only POST and OPTIONS are allowed"})
        self.assertEqual(r["after"], {"err": ACL})
        self.assertEqual(r["burst"], {"count": 2000, "refusals": [ACL]})
        self.assertIsNone(app.proc.poll(), "the app ended")


if __name__ == "__main__":
    unittest.main()
