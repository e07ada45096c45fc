"""A small DevTools-protocol client for headless Chromium (python3-websocket).

Browser(...) starts Chromium with a fresh profile and a debugging port,
attaches to its page and offers the few calls the page tests need:
navigate, evaluate, screenshot, pointer (touch-like mouse) events.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket  # Debian: python3-websocket


class CdpError(RuntimeError):
    pass


class Browser:
    def __init__(self, port, width=540, height=960, chromium=None, profile=None):
        self.port = port
        self.profile = profile or tempfile.mkdtemp(prefix="proverb-chromium-")
        self.own_profile = profile is None
        exe = chromium or shutil.which("chromium") or "chromium"
        args = [exe, "--headless=new", "--no-sandbox", "--disable-gpu-sandbox",
                "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=%d" % port,
                "--remote-allow-origins=*", "--window-size=%d,%d" % (width, height), "about:blank"]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.width, self.height = width, height
        self.grants = []
        self.console = []
        self.errors = []
        self._id = 0
        self.ws = None
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=2) as r:
                    pages = [t for t in json.load(r) if t.get("type") == "page"]
                if pages:
                    self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                                          suppress_origin=True)
                    self.target = pages[0]["id"]
                    break
            except Exception:
                time.sleep(0.2)
        if self.ws is None:
            self.close()
            raise CdpError("Chromium did not open its debugging port")
        self._attached()

    def _attached(self):
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                  deviceScaleFactor=1, mobile=False)

    def close_page_now(self, expression, how="Page.close"):
        """Evaluates `expression` and closes the page the moment its answer
        arrives, before anything else is read or sent. `how` is "Page.close"
        (the tab is closed) or "Page.crash" (its renderer dies). Returns the
        value of the expression."""
        self._id += 1
        eid = self._id
        self.ws.send(json.dumps({"id": eid, "method": "Runtime.evaluate",
                                 "params": {"expression": expression, "returnByValue": True}}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == eid:
                break
            self._handle_event(msg)
        self._id += 1
        self.ws.send(json.dumps({"id": self._id, "method": how, "params": {}}))
        try:
            self.ws.settimeout(5)
            while True:
                if json.loads(self.ws.recv()).get("id") == self._id:
                    break
        except Exception:
            pass
        try:
            self.ws.close()
        except Exception:
            pass
        self.ws = None
        if "error" in msg or "exceptionDetails" in msg.get("result", {}):
            raise CdpError("evaluate failed: %s" % msg)
        return msg["result"].get("result", {}).get("value")

    def freeze_and_crash(self, expression, seconds=3.0):
        """Evaluates `expression`; when its value is true the page's main
        thread then spins forever, so nothing of the page runs after it (no
        timer, no callback of a storage request), and after `seconds` its
        renderer is crashed. Returns None when it froze and crashed, else
        the value the expression gave (false: it did not get there)."""
        self._id += 1
        eid = self._id
        wrapped = "(function() { var v = (%s); if (v) { for (;;) {} } return v; })()" % expression
        self.ws.send(json.dumps({"id": eid, "method": "Runtime.evaluate",
                                 "params": {"expression": wrapped, "returnByValue": True}}))
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                msg = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            if msg.get("id") == eid:
                self.ws.settimeout(60)
                return msg.get("result", {}).get("result", {}).get("value")
            self._handle_event(msg)
        self._id += 1
        self.ws.send(json.dumps({"id": self._id, "method": "Page.crash", "params": {}}))
        try:
            self.ws.settimeout(5)
            while json.loads(self.ws.recv()).get("id") != self._id:
                pass
        except Exception:
            pass
        try:
            self.ws.close()
        except Exception:
            pass
        self.ws = None
        return None

    def open_page(self):
        """A new tab of the same browser (same profile), attached to."""
        req = urllib.request.Request("http://127.0.0.1:%d/json/new?about:blank" % self.port, method="PUT")
        with urllib.request.urlopen(req, timeout=10) as r:
            target = json.load(r)
        self._connect(target)

    def _connect(self, target):
        self.ws = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.target = target["id"]
        self._attached()
        self.call("Page.bringToFront")
        # Permission grants end with the session that made them.
        for origin, permissions in self.grants:
            self.call("Browser.grantPermissions", origin=origin, permissions=permissions)

    def switch_to(self, target_id):
        """Attaches to another open tab (by its target id)."""
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port, timeout=10) as r:
            target = [t for t in json.load(r) if t.get("id") == target_id][0]
        try:
            self.ws.close()
        except Exception:
            pass
        self._connect(target)

    def close_target(self, target_id):
        with urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (self.port, target_id), timeout=10) as r:
            r.read()
        # Closing a tab drops the grants of the sessions that knew it.
        for origin, permissions in self.grants:
            self.call("Browser.grantPermissions", origin=origin, permissions=permissions)

    def grant(self, origin, permissions):
        self.grants.append((origin, permissions))
        self.call("Browser.grantPermissions", origin=origin, permissions=permissions)

    def _handle_event(self, msg):
        method = msg.get("method")
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in msg["params"]["args"])
            self.console.append(text)
        elif method == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            self.errors.append(d.get("exception", {}).get("description", d.get("text", "")))

    def call(self, method, **params):
        self._id += 1
        my = self._id
        self.ws.send(json.dumps({"id": my, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my:
                if "error" in msg:
                    raise CdpError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            self._handle_event(msg)

    def pump(self, seconds):
        """Reads events for a while (console lines, exceptions)."""
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                self._handle_event(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                break
        self.ws.settimeout(60)

    def evaluate(self, expression, await_promise=False):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                      awaitPromise=await_promise)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise CdpError("evaluate failed: %s %s" % (d.get("text"), d.get("exception", {}).get("description", "")))
        return r.get("result", {}).get("value")

    def wait_for(self, expression, timeout=30, interval=0.05):
        end = time.time() + timeout
        while time.time() < end:
            v = self.evaluate(expression)
            if v:
                return v
            time.sleep(interval)
        raise CdpError("timed out waiting for: " + expression)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload", ignoreCache=False)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def mouse(self, kind, x, y, buttons=1):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                  buttons=buttons, clickCount=1)

    def touch(self, kind, x=None, y=None):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 0}]
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def key(self, key, code, keycode):
        for t in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=t, key=key, code=code,
                      windowsVirtualKeyCode=keycode, nativeVirtualKeyCode=keycode)

    def close(self):
        try:
            if self.ws:
                self.ws.close()
        except Exception:
            pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)
