"""The desktop's proxy: the chat page loads through the proxy the environment or the desktop's
settings name. The proxy variant's chat host, chat.invalid, does not resolve, so its page can only
come through the stand-in proxy here, which serves it from the stand-in chat server."""

import http.client
import http.server
import shutil
import socketserver
import tempfile
import threading
import unittest
from pathlib import Path
from urllib.parse import urlsplit

from harness import CHAT_PORT, E2ETestCase

CHAT_HOST = "chat.invalid"

# The chat page reports that it loaded, and then asks the stand-in server at its own address
# (127.0.0.1) directly, which no_proxy may keep away from the proxy.
PAGE = f"""<!doctype html><title>chat</title><script>
fetch('/report', {{method: 'POST', body: JSON.stringify({{kind: 'loaded', href: location.href}})}})
  .then(() => fetch('http://127.0.0.1:{CHAT_PORT}/report', {{method: 'POST',
    body: JSON.stringify({{kind: 'direct'}})}}));
</script>"""

HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization",
              "transfer-encoding", "upgrade", "te", "trailer"}


class StandInProxy:
    """A plain HTTP proxy on 127.0.0.1 that knows one more host than the resolver does:
    chat.invalid is the stand-in chat server. It notes every absolute address it is asked for."""

    def __init__(self):
        self.seen = []
        self.lock = threading.Lock()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def relay(self):
                url = urlsplit(self.path)
                with proxy.lock:
                    proxy.seen.append(f"{self.command} {self.path}")
                if url.scheme != "http" or not url.hostname:
                    self.send_error(400, "an absolute http address is expected")
                    return
                host = "127.0.0.1" if url.hostname == CHAT_HOST else url.hostname
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
                upstream = http.client.HTTPConnection(host, url.port or 80, timeout=10)
                try:
                    path = url.path + (f"?{url.query}" if url.query else "")
                    upstream.request(self.command, path or "/", body=body, headers=headers)
                    answer = upstream.getresponse()
                    data = answer.read()
                except OSError as e:
                    self.send_error(502, str(e))
                    return
                finally:
                    upstream.close()
                self.send_response(answer.status)
                for k, v in answer.getheaders():
                    if k.lower() not in HOP_BY_HOP and k.lower() != "content-length":
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_OPTIONS = do_HEAD = relay

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def requests(self):
        with self.lock:
            return list(self.seen)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


CHAT_URL = f"http://{CHAT_HOST}:{CHAT_PORT}/chat.html"
# Every desktop and proxy variable a session may hold, cleared so that only a test's own count.
CLEAR = {name: None for name in (
    "http_proxy", "https_proxy", "no_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY",
    "ALL_PROXY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "KDE_FULL_SESSION", "GSETTINGS_BACKEND")}


class Proxy(E2ETestCase):
    binary_name = "morva_e2e_proxy"
    pages = {"/chat.html": PAGE}

    def setUp(self):
        super().setUp()
        self.proxy = StandInProxy()
        self.addCleanup(self.proxy.close)

    def start(self, home=None, **variables):
        app = self.start_app(home=home, extra_env=dict(CLEAR, **variables))
        app.wait_window()
        return app

    def assert_chat_loaded_through_the_proxy(self):
        loaded = self.server.wait_report(lambda r: r.get("kind") == "loaded")
        self.assertEqual(loaded["href"], CHAT_URL)
        self.assertIn(f"GET {CHAT_URL}", self.proxy.requests())

    def test_http_proxy_variable(self):
        self.start(http_proxy=self.proxy.url)
        self.assert_chat_loaded_through_the_proxy()
        # Without no_proxy every address goes through the proxy, the page's own requests too.
        self.server.wait_report(lambda r: r.get("kind") == "direct")
        self.assertIn(f"POST http://127.0.0.1:{CHAT_PORT}/report", self.proxy.requests())

    def test_upper_case_variable_and_no_proxy(self):
        self.start(HTTP_PROXY=self.proxy.url, no_proxy="localhost,127.0.0.1")
        self.assert_chat_loaded_through_the_proxy()
        # The page's request to 127.0.0.1 arrives without the proxy.
        self.server.wait_report(lambda r: r.get("kind") == "direct")
        self.assertEqual([r for r in self.proxy.requests() if "127.0.0.1" in r], [])

    def test_the_desktops_proxy_setting(self):
        # GNOME's proxy settings, read through GIO's proxy resolver, from a settings file of the
        # test's own (the keyfile backend) instead of the session's settings service. The
        # desktop's setting wins over a variable that names another proxy.
        home = Path(tempfile.mkdtemp(prefix="morva-e2e-"))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        settings = home / "config" / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        port = urlsplit(self.proxy.url).port
        (settings / "keyfile").write_text(
            "[system/proxy]\nmode='manual'\n\n"
            f"[system/proxy/http]\nhost='127.0.0.1'\nport={port}\n")
        self.start(home=home, XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="keyfile",
                   http_proxy="http://127.0.0.1:9/")
        self.assert_chat_loaded_through_the_proxy()


if __name__ == "__main__":
    unittest.main()
