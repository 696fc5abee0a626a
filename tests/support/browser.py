"""Headless Chromium (Debian's) driven over the DevTools protocol, and the site served on 127.0.0.1
only: what the page test and the page benchmark share.
"""
import functools
import http.server
import json
import subprocess
import threading
import time
import urllib.request

import websocket


class Browser:
    def __init__(self, work):
        self.proc = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             f"--user-data-dir={work}/profile", "--window-size=1400,1200", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        endpoint = None
        deadline = time.time() + 60
        while endpoint is None and time.time() < deadline:
            line = self.proc.stderr.readline()
            if "DevTools listening on" in line:
                endpoint = line.split("DevTools listening on ")[1].strip()
        if endpoint is None:
            raise RuntimeError("chromium did not start")
        threading.Thread(target=lambda: [None for _ in self.proc.stderr], daemon=True).start()
        port = endpoint.split(":")[2].split("/")[0]
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json"))
        self.ws = websocket.create_connection([p for p in pages if p["type"] == "page"][0]["webSocketDebuggerUrl"],
                                              timeout=120)
        self.next_id = 0
        self.call("Emulation.setDeviceMetricsOverride", width=1400, height=1200, deviceScaleFactor=1, mobile=False)

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if self.evaluate(expression):
                    return True
            except RuntimeError:  # the page is still loading
                pass
            time.sleep(0.02)
        return False

    # The keys with a name, as a keyboard sends them: (code, Windows virtual key code, text).
    NAMED = {"Tab": ("Tab", 9, ""), "Enter": ("Enter", 13, "\r"), "ArrowLeft": ("ArrowLeft", 37, ""),
             "ArrowRight": ("ArrowRight", 39, ""), "Escape": ("Escape", 27, "")}

    def key(self, key="x", shift=False, ctrl=False):
        """A key pressed and let go, at whatever has the focus."""
        code, vk, text = self.NAMED[key] if key in self.NAMED else ("Key" + key.upper(), ord(key.upper()), key)
        modifiers = (8 if shift else 0) | (2 if ctrl else 0)
        if ctrl:
            text = ""
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind if text or kind == "keyUp" else "rawKeyDown", key=key,
                      code=code, windowsVirtualKeyCode=vk, modifiers=modifiers, text=text if kind == "keyDown" else "")

    def viewport(self, width, height, scale=1, mobile=False):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=mobile)

    def close(self):
        self.ws.close()
        self.proc.terminate()
        self.proc.wait()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    """Serves site on 127.0.0.1, on a port of the system's choice; gives the server (shutdown() ends it,
    server_close() closes its port)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
