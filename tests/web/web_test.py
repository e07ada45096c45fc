#!/usr/bin/env python3
"""The browser game end to end, in headless Chromium.

Starts proverb-server with the built page (--web), opens it with "?test"
(the page then waits for the test to step its frames, so pictures do not
depend on the machine's speed), and:
  1. checks the menu after one second against the golden picture;
  2. opens level 1-1 through the menu with pointer taps (checking that sound
     started after the first), closes the first-run tips, drags across the
     idiom's cells with touch events; the page dies right at the commit of
     the win (its thread frozen, then its renderer crashed): a new tab has
     the progress and the coins; coin commits with the page crashed or the
     tab closed straight after them; a commit into full storage fails and
     changes nothing; a save in the earlier page's IndexedDB is taken over;
  3. checks that the page registered with the server (same-origin fetch);
  4. types into the invitation code box (keys, Backspace, Escape), then
     taps it with a finger: the hidden text field is focused in the tap,
     on-screen keyboard text and a composition reach the box once, the
     browser's back closes the popup and lets go of the field;
  5. reloads and plays a time-mode round until it runs out, continues it
     for coins; watches the shop's simulated video to its end (five coins
     more) and skips it once (none); opens the collection and the meaning
     bubble of the idiom of level 1-1 (nodes found by name); plays the next
     level and shares from its popup (clipboard and tip);
  6. prints figures: load to first frame, bytes sent (gzip), frame time of
     the 8 x 8 board, the size of a full save in localStorage and what
     storing adds to a commit; rolls the mouse wheel over the full
     collection; starts from damaged entries in localStorage.
Usage: web_test.py --server PATH --site DIR --golden PNG [--out DIR]
PROVERB_UPDATE_GOLDEN=1 rewrites the golden picture.
"""
import argparse
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

WIDTH, HEIGHT = 540, 960
# Tolerance of the golden comparison: channel difference and share of pixels.
FUZZ = "3%"
MAX_DIFFERENT = 0.002
OUT = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(server, site, data):
    proc = subprocess.Popen([server, "--listen", "127.0.0.1:0", "--data", data, "--web", site, "--threads", "2"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if "listening on" not in line:
        proc.kill()
        raise RuntimeError("server did not start: " + line + proc.stderr.read())
    return proc, int(line.strip().rsplit(":", 1)[1])


def compare(actual, golden, diff):
    """Number of pixels that differ by more than FUZZ (ImageMagick)."""
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, actual, golden, diff],
                       capture_output=True, text=True)
    text = (r.stderr or r.stdout).strip().split()[0]
    return int(float(text))


class Page:
    def __init__(self, browser):
        self.b = browser

    def step(self, frames):
        self.b.evaluate("Module._proverb_test_step(%d)" % frames)

    def state(self):
        return json.loads(self.b.evaluate("UTF8ToString(Module._proverb_test_state())"))

    def paths(self):
        return json.loads(self.b.evaluate("UTF8ToString(Module._proverb_test_paths())"))

    def node(self, name):
        """The CSS-pixel centre of a named node of the running scene, or None."""
        at = json.loads(self.b.evaluate(
            "UTF8ToString(Module.ccall('proverb_test_node', 'number', ['string'], [%s]))" % json.dumps(name)))
        return at or None

    def tap(self, x, y, settle=60):
        # A mouse: it moves there first, as a real one does.
        self.b.mouse("mouseMoved", x, y, buttons=0)
        self.step(1)
        self.b.mouse("mousePressed", x, y)
        self.step(3)
        self.b.mouse("mouseReleased", x, y, buttons=0)
        self.step(settle)

    def drag_touch(self, points, settle=30):
        # A finger: down on the first cell, through the others, up.
        self.b.touch("touchStart", *points[0])
        self.step(3)
        for k, (x, y) in enumerate(points[1:]):
            self.b.touch("touchMove", x, y)
            # settle 0: no frame after the last move either (the caller
            # steps the frames that finish the drag).
            if settle or k < len(points) - 2:
                self.step(4)
        self.b.touch("touchEnd")
        if settle:
            self.step(settle)

    def edit_box(self):
        return json.loads(self.b.evaluate("UTF8ToString(Module._proverb_test_edit_box())"))

    def type_char(self, ch):
        code = ("Key" + ch.upper()) if ch.isalpha() else ("Digit" + ch)
        self.b.call("Input.dispatchKeyEvent", type="keyDown", key=ch, text=ch, code=code,
                    windowsVirtualKeyCode=ord(ch.upper()))
        self.b.call("Input.dispatchKeyEvent", type="keyUp", key=ch, code=code, windowsVirtualKeyCode=ord(ch.upper()))
        self.step(2)

    def open(self, url):
        self.b.navigate(url)
        self.b.wait_for("typeof Module !== 'undefined' && Module.startedAt", timeout=60)

    def wait_state(self, pred, frames=600, what="state"):
        for _ in range(frames):
            s = self.state()
            if pred(s):
                return s
            self.step(1)
        raise AssertionError("timed out waiting for " + what + ": " + json.dumps(self.state()))


def transfer_sizes(port):
    total = 0
    for name in ("index.html", "index.js", "index.wasm", "index.data"):
        req = urllib.request.Request("http://127.0.0.1:%d/%s" % (port, name), headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(req) as r:
            total += len(r.read())
    return total


# Steps frames until the level-complete popup is open: {"state", "frames"}.
# (frames 0: it was open before the first.)
STEP_TO_WIN = """(function() {
    for (var i = 0; i <= 240; i++) {
        var s = JSON.parse(UTF8ToString(Module._proverb_test_state()));
        if (s.levelComplete) return {state: s, frames: i};
        Module._proverb_test_step(1);
    }
    return null;
})()"""


def play_level_1_1(page, browser, failures, first=True):
    """From level mode's chapter list into the first level of chapter 1
    (1-1 the first time), through its first-run tips, and across its
    idioms with a finger; the frames after the last is lifted are left to
    the caller."""
    page.tap(270, 150, settle=120)
    page.tap(270, 150, settle=120)
    for _ in range(12):
        if page.state()["courses"] == 0:
            break
        page.tap(270, 115, settle=30)
    if page.state()["courses"] != 0:
        failures.append("the first-run tips did not close")
    try:
        page.wait_state(lambda s: s["halted"] == 0, what="the round")
    finally:
        browser.screenshot(os.path.join(OUT, "round-start.png"))
    paths = page.paths()
    if first and (len(paths) != 1 or len(paths[0]) != 4):
        raise AssertionError("level 1-1 should hold one idiom of four cells: %s" % paths)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
    for k, path in enumerate(paths):
        page.drag_touch(path, settle=0 if k == len(paths) - 1 else 30)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=False)


def stored_entries(browser):
    return browser.evaluate("""(function() {
        var out = {};
        for (var i = 0; i < localStorage.length; i++) {
            var k = localStorage.key(i);
            if (k.indexOf('proverb/data/') === 0) out[k] = localStorage.getItem(k);
        }
        return out;
    })()""")


def check_two_tabs(page, browser, base, failures):
    """Two tabs of the game: a commit in one makes the other start again
    from the stored files, so neither pairs its old files with the other's
    (a section whose token another tab wrote would load empty)."""
    first = browser.target
    page.open(base)
    page.step(10)
    before = page.state()
    browser.evaluate("window.proverbMark = 1")
    browser.open_page()
    second = browser.target
    page.open(base)
    page.step(10)
    ok = browser.evaluate("Module._proverb_test_coins(4)")
    browser.evaluate("window.proverbMark = 1")
    browser.switch_to(first)
    browser.wait_for("!window.proverbMark && typeof Module !== 'undefined' && Module.startedAt", timeout=30)
    page.step(10)
    in_first = page.state()
    ok_first = browser.evaluate("Module._proverb_test_coins(1)")
    browser.switch_to(second)
    browser.wait_for("!window.proverbMark && typeof Module !== 'undefined' && Module.startedAt", timeout=30)
    browser.close_target(first)
    page.open(base)
    page.step(10)
    last = page.state()
    if ok != 1 or ok_first != 1 or in_first["coins"] != before["coins"] + 4 or \
            last["coins"] != before["coins"] + 5 or last["level"] != before["level"]:
        failures.append("two tabs: %s, then the first tab %s, at last %s (%s %s)" % (
            before, in_first, last, ok, ok_first))
    print("web: two tabs: coins %d -> %d (the other tab) -> %d (the first again)" % (
        before["coins"], in_first["coins"], last["coins"]))


def check_storage_full(page, browser, base, failures):
    """With the page's storage full a commit that needs more room fails and
    changes nothing, in memory nor after a reload; with room again it
    succeeds. (A commit whose files are no larger than the ones they replace
    fits even then: the balance grows by nine digits here.)"""
    before = page.state()["coins"]
    fill = browser.evaluate("""(function() {
        var n = 0, size = 1 << 22;
        while (size >= 1) {
            try { localStorage.setItem('filler' + n, 'x'.repeat(size)); n++; }
            catch (e) { size >>= 1; }
        }
        return n;
    })()""")
    ok = browser.evaluate("Module._proverb_test_coins(2000000000)")
    full = page.state()
    browser.evaluate("for (var i = 0; i < %d; i++) localStorage.removeItem('filler' + i)" % fill)
    page.open(base)
    page.step(10)
    reloaded = page.state()
    ok_after = browser.evaluate("Module._proverb_test_coins(7)")
    room = page.state()
    if ok != 0 or full["coins"] != before or reloaded["coins"] != before:
        failures.append("a commit into full storage: result %s, coins %d -> %d, after a reload %d" % (
            ok, before, full["coins"], reloaded["coins"]))
    if ok_after != 1 or room["coins"] != before + 7:
        failures.append("a commit with room again: result %s, coins %d -> %d" % (ok_after, before, room["coins"]))
    print("web: full storage refused the commit (coins stay %d), with room it went through (%d)" % (
        reloaded["coins"], room["coins"]))


def check_taken_over(page, browser, base, port, failures):
    """Saves an earlier page kept in IndexedDB (its file system's format) are
    taken over once when the page's storage holds none, then deleted there."""
    state = page.state()
    entries = stored_entries(browser)
    browser.navigate("http://127.0.0.1:%d/share" % port)
    browser.wait_for("document.readyState === 'complete'")
    browser.evaluate("""(function(entries) {
        for (var k in entries) localStorage.removeItem(k);
        window.seeded = false;
        var req = indexedDB.open('/data', 21);
        req.onupgradeneeded = function() {
            req.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
        };
        req.onsuccess = function() {
            var db = req.result, tx = db.transaction(['FILE_DATA'], 'readwrite'), store = tx.objectStore('FILE_DATA');
            var when = new Date();
            store.put({ timestamp: when, mode: 16877 }, '/data');
            for (var k in entries) {
                var name = k.substring('proverb/data/'.length), text = entries[k].substring(1);
                store.put({ timestamp: when, mode: 33188, contents: new TextEncoder().encode(text) }, '/data/' + name);
            }
            tx.oncomplete = function() { db.close(); window.seeded = true; };
        };
    })(%s)""" % json.dumps(entries))
    browser.wait_for("window.seeded === true")
    page.open(base)
    page.step(10)
    taken = page.state()
    migrated = browser.evaluate("Module.proverbStore.migrated")
    left = browser.evaluate("indexedDB.databases().then(function(d) { return d.map(function(x) { return x.name; }); })",
                            await_promise=True)
    if taken["level"] != state["level"] or taken["coins"] != state["coins"] or migrated != len(entries):
        failures.append("saves taken over from IndexedDB: %s (of %d files), before %s" % (
            taken, migrated or 0, state))
    if left is None or "/data" in left or len(stored_entries(browser)) != len(entries):
        failures.append("after the take-over: databases %s, stored %s" % (left, list(stored_entries(browser))))


def check_soft_keyboard(page, browser, failures):
    """A phone: a finger's tap on the code box focuses the page's hidden text
    field in the tap's own handler (the keyboard opens only so); what the
    on-screen keyboard types, deletes and composes reaches the box once;
    closing the popup lets go of the field."""
    focused = lambda: browser.evaluate("document.activeElement ? document.activeElement.id : ''")
    page.step(60)   # the popup is back in place after the editing above
    box = page.edit_box()
    browser.screenshot(os.path.join(OUT, "invite-input.png"))
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
    try:
        # A tap on the popup above the box takes no field.
        browser.touch("touchStart", box["x"], box["y"] - 90)
        browser.touch("touchEnd")
        page.step(10)
        if focused() == "proverb-text":
            failures.append("a tap beside the code box focused the text field")
        browser.touch("touchStart", box["x"], box["y"])
        page.step(2)
        browser.touch("touchEnd")
        in_handler = focused()   # before the game has seen the tap
        page.step(3)
        begun = page.edit_box()
        browser.call("Input.insertText", text="k9")
        page.step(2)
        typed = page.edit_box()["text"]
        # A composition: its text shows in the field only until it is done,
        # then arrives once.
        browser.call("Input.imeSetComposition", text="x", selectionStart=1, selectionEnd=1)
        page.step(2)
        composing = page.edit_box()["text"]
        browser.call("Input.insertText", text="X")
        page.step(2)
        composed = page.edit_box()["text"]
        # The keyboard's delete key: one character, not two.
        browser.call("Input.dispatchKeyEvent", type="keyDown", key="Backspace", code="Backspace",
                     windowsVirtualKeyCode=8)
        browser.call("Input.dispatchKeyEvent", type="keyUp", key="Backspace", code="Backspace",
                     windowsVirtualKeyCode=8)
        page.step(2)
        deleted = page.edit_box()["text"]
        field = browser.evaluate("document.getElementById('proverb-text').value")
        if in_handler != "proverb-text" or not begun.get("editing"):
            failures.append("a finger on the code box: focused %r in the tap, box %s" % (in_handler, begun))
        expected = [begun.get("text", "") + "k9", begun.get("text", "") + "k9", begun.get("text", "") + "k9X",
                    begun.get("text", "") + "k9"]
        if [typed, composing, composed, deleted] != expected or field != deleted:
            failures.append("on-screen keyboard into the code box: %s, expected %s (field %r)" % (
                [typed, composing, composed, deleted], expected, field))
        # The browser's back closes the popup, which lets go of the field.
        browser.evaluate("history.back()")
        browser.wait_for("true")
        for _ in range(30):
            page.step(2)
            if not page.edit_box():
                break
        if focused() == "proverb-text" or page.edit_box():
            failures.append("the popup closed with the field still focused (%r) or still open (%s)" % (
                focused(), page.edit_box()))
        print("web: on-screen keyboard: %r -> %r, composed %r, deleted %r" % (
            begun.get("text"), typed, composed, deleted))
    finally:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)


def check_wheel(page, browser, failures):
    """The mouse wheel over the collection's list (the full save's): one
    notch moves it one row, a trackpad's small deltas add up, rolling far
    up stops at the top; nothing else moves."""
    views = lambda: json.loads(browser.evaluate("UTF8ToString(Module._proverb_test_scroll_views())"))

    def roll(x, y, dy, frames=2):
        browser.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0, deltaY=dy)
        page.step(frames)

    tap_node(page, "funcButton1")
    page.step(30)
    at = page.node("collectWord")
    if at is None:
        browser.screenshot(os.path.join(OUT, "collection-wheel.png"))
        failures.append("no collection list to roll the wheel over")
        return
    browser.mouse("mouseMoved", at[0], at[1], buttons=0)
    page.step(1)
    before = views()
    roll(at[0], at[1], 100)          # one notch towards the player
    one = views()
    roll(at[0], at[1], 25)           # a trackpad: quarter notches
    roll(at[0], at[1], 25)
    half = views()
    roll(at[0], at[1], -5000)        # far up: stops at the top
    back = views()
    moved = [i for i, (a, b) in enumerate(zip(before, one)) if abs(a[1] - b[1]) > 0.01]
    if len(moved) != 1:
        failures.append("one wheel notch over the collection moved %d lists: %s -> %s" % (len(moved), before, one))
        return
    i = moved[0]
    step = before[i][2]
    if abs(one[i][1] - before[i][1] - step) > 0.5 or abs(half[i][1] - one[i][1] - step / 2) > 0.5 or \
            abs(back[i][1] - before[i][1]) > 0.01:
        failures.append("the collection's offsets for the wheel: %s, %s, %s, %s (a row: %s)" % (
            before[i], one[i], half[i], back[i], step))
    browser.screenshot(os.path.join(OUT, "collection-wheel.png"))
    print("web: the wheel moved the collection by %.1f per notch (a row), then %.1f for half a notch" % (
        one[i][1] - before[i][1], half[i][1] - one[i][1]))


def check_damaged(page, browser, base, failures):
    """Damaged entries in the page's storage start the game as damaged files
    on a disk do: a section whose file does not match its token starts
    empty, an entry that does not decode is such a file, and names that are
    not save files are never laid down."""
    browser.evaluate("""(function() {
        localStorage.setItem('proverb/data/ProverbInfoBase.plist', 't<?xml version="1.0"?><plist><dict><key>');
        localStorage.setItem('proverb/data/ProverbInfoCollect.plist.new', 'b@@ not base64 @@');
        localStorage.setItem('proverb/data/../escape.txt', 'tx');
        localStorage.setItem('proverb/data/Other.txt', 'tx');
    })()""")
    page.open(base)
    page.step(30)
    state = page.state()
    seen = browser.evaluate("""JSON.stringify({damaged: Module.proverbStore.damaged,
        escape: FS.analyzePath('/escape.txt').exists, other: FS.analyzePath('/data/Other.txt').exists,
        side: FS.analyzePath('/data/ProverbInfoCollect.plist.new').exists})""")
    seen = json.loads(seen)
    ok = browser.evaluate("Module._proverb_test_coins(1)")
    coins = page.state()["coins"]
    page.open(base)
    page.step(10)
    healed = page.state()
    if state["level"] != 0 or browser.errors:
        failures.append("with a damaged progress file: %s" % state)
    if seen != {"damaged": 1, "escape": False, "other": False, "side": True}:
        failures.append("damaged entries laid down as: %s" % seen)
    if ok != 1 or healed["coins"] != coins or healed["level"] != 0:
        failures.append("a commit after damaged entries: %s, coins %d, after a reload %s" % (ok, coins, healed))
    print("web: damaged entries: %s, the game started at level %d" % (seen, state["level"]))


def tap_node(page, name, settle=60):
    at = page.node(name)
    if at is None:
        raise AssertionError("no node named %s on screen" % name)
    page.tap(at[0], at[1], settle=settle)


def check_popups(page, browser, base, out, failures):
    """A time-mode round that runs out and is continued for coins, the
    shop's rewarded video watched and skipped, the collection's meaning
    bubble. Each part adds its failure and goes on with the next."""
    page.open(base)
    page.step(30)
    try:
        # The time round's first-run tip points at the hint (its first
        # prop): using it costs a coin. The round lasts ten seconds.
        tap_node(page, "timeModeButton", settle=120)
        tap_node(page, "funcButton1", settle=60)
        for _ in range(8):
            if page.state()["courses"] == 0:
                break
            page.tap(270, 115, settle=30)
        page.wait_state(lambda s: s["halted"] == 0, frames=240, what="the time round")
        page.step(60 * 10)
        for _ in range(180):
            if page.node("continueButton"):
                break
            page.step(10)
        browser.screenshot(os.path.join(out, "time-out.png"))
        coins = page.state()["coins"]
        tap_node(page, "continueButton", settle=30)
        running = page.wait_state(lambda s: s["halted"] == 0, frames=300, what="the continued round")
        if running["coins"] != coins - 5 or page.node("continueButton"):
            failures.append("continuing the time round: %d coins before, %s after" % (coins, running))
        print("web: time round continued, coins %d -> %d" % (coins, running["coins"]))
        page.step(60)
        browser.screenshot(os.path.join(out, "time-continued.png"))
    except AssertionError as e:
        failures.append("time mode: %s" % e)
    # Back to the menu (the round's own way out is checked on the desktop).
    page.open(base)
    page.step(30)
    try:
        # The shop: a simulated rewarded video of five seconds, watched to
        # the end gives five coins; skipped, nothing.
        tap_node(page, "clewButton")
        coins = page.state()["coins"]
        tap_node(page, "freeCoinsButton", settle=30)
        if page.node("adVideo") is None:
            failures.append("the shop's button showed no video")
        browser.screenshot(os.path.join(out, "video.png"))
        page.step(60 * 5 + 30)
        watched = page.state()["coins"]
        if watched != coins + 5 or page.node("adVideo"):
            failures.append("after the whole video: %d coins, before %d" % (watched, coins))
        print("web: shop video watched, coins %d -> %d" % (coins, watched))
        tap_node(page, "freeCoinsButton", settle=60)
        tap_node(page, "adClose", settle=30)
        page.step(60 * 5)
        skipped = page.state()["coins"]
        if skipped != watched or page.node("adVideo") or not page.node("freeCoinsButton"):
            failures.append("after a skipped video: %d coins, before %d" % (skipped, watched))
        browser.key("Escape", "Escape", 27)
        page.step(40)
        if page.node("freeCoinsButton"):
            failures.append("Escape did not close the shop")
    except AssertionError as e:
        failures.append("shop: %s" % e)
    try:
        # The collection holds the idiom of level 1-1 (first row, on the
        # left); a tap on it opens the bubble with its reading.
        tap_node(page, "funcButton1")
        page.step(30)
        tap_node(page, "collectWord", settle=30)
        if page.node("Paraphrase") is None or page.node("Pinyin") is None:
            failures.append("no meaning bubble with its reading after a tap on the idiom")
        browser.screenshot(os.path.join(out, "collection.png"))
    except AssertionError as e:
        failures.append("collection: %s" % e)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--site", required=True)
    ap.add_argument("--golden", required=True)
    ap.add_argument("--out", default=None)
    args = ap.parse_args()
    global OUT
    out = OUT = args.out or tempfile.mkdtemp(prefix="proverb-web-test-")
    os.makedirs(out, exist_ok=True)
    data = tempfile.mkdtemp(prefix="proverb-web-server-")
    server, port = start_server(args.server, args.site, data)
    browser = None
    failures = []
    try:
        browser = cdp.Browser(free_port(), WIDTH, HEIGHT)
        page = Page(browser)
        base = "http://127.0.0.1:%d/?test" % port
        browser.grant("http://127.0.0.1:%d" % port, ["clipboardReadWrite", "clipboardSanitizedWrite"])

        # 1. The menu.
        page.open(base)
        page.step(60)
        shot = os.path.join(out, "menu.png")
        browser.screenshot(shot)
        if os.environ.get("PROVERB_UPDATE_GOLDEN") == "1":
            shutil.copyfile(shot, args.golden)
            print("web: golden written to", args.golden)
        different = compare(shot, args.golden, os.path.join(out, "menu-diff.png"))
        if different > MAX_DIFFERENT * WIDTH * HEIGHT:
            failures.append("menu differs from the golden in %d pixels (see %s)" % (different, out))

        # 2. Level 1-1: level mode, chapter 1, level 1. The first tap also
        # lets the page's audio start; the menu music is decoded by then.
        start = page.state()
        if browser.evaluate("Module.proverbAudio.ctx.state") == "running":
            failures.append("the browser let sound start before any tap (the check below proves nothing)")
        page.tap(270, 445, settle=120)
        try:
            browser.wait_for("Module.proverbAudio.ctx.state === 'running' && "
                             "Object.keys(Module.proverbAudio.buffers).length > 0", timeout=10)
        except cdp.CdpError:
            failures.append("no sound after the first tap: %s" % browser.evaluate(
                "JSON.stringify({state: Module.proverbAudio.ctx && Module.proverbAudio.ctx.state, "
                "decoded: Object.keys(Module.proverbAudio.buffers)})"))
        play_level_1_1(page, browser, failures)
        before_win = page.state()
        # The win is committed in the frame that opens the level-complete
        # popup. Those frames run in one evaluation, after which the page's
        # thread spins until its renderer is crashed: nothing of the page
        # runs after the commit (no storage callback, no unload handler).
        froze = browser.freeze_and_crash(
            "(function() { var w = %s; return !!(w && w.frames > 0 && w.state.levelComplete"
            " && w.state.level === 1 && w.state.stored > 0); })()" % STEP_TO_WIN)
        if froze is not None:
            raise AssertionError("the win was not committed inside the last evaluation: %s" % froze)
        # 3. A new tab: the progress and the coins are there.
        browser.open_page()
        page.open(base)
        page.step(30)
        again = page.state()
        if again["level"] != 1 or again["coins"] != before_win["coins"]:
            failures.append("after the page died at the commit of the win: %s, before the win: %s" % (
                again, before_win))
        print("web: coins %d -> %d, level %d -> %d (in a new tab after the page died at the commit: %d, %d)" % (
            start["coins"], before_win["coins"], start["level"], 1, again["coins"], again["level"]))
        # A coin commit, the same way; then one and the tab closed straight
        # after it.
        froze = browser.freeze_and_crash("Module._proverb_test_coins(3) === 1")
        browser.open_page()
        page.open(base)
        page.step(10)
        after_crash = page.state()
        committed = browser.close_page_now("Module._proverb_test_coins(2)")
        browser.open_page()
        page.open(base)
        page.step(10)
        after_close = page.state()
        if froze is not None or after_crash["coins"] != again["coins"] + 3 or committed != 1 or \
                after_close["coins"] != again["coins"] + 5:
            failures.append("coin commits before the page died / was closed: %s %s, coins %d -> %d -> %d" % (
                froze, committed, again["coins"], after_crash["coins"], after_close["coins"]))
        check_two_tabs(page, browser, base, failures)
        check_storage_full(page, browser, base, failures)
        check_taken_over(page, browser, base, port, failures)

        # The page registered with the server that served it (same origin,
        # through the browser's fetch).
        db = sqlite3.connect(os.path.join(data, "proverb.sqlite3"))
        players = db.execute("select count(*) from players").fetchone()[0]
        db.close()
        if players < 1:
            failures.append("the page did not register with the server")

        # Typing: the invitation code box over the menu takes keys and
        # Backspace from the keyboard; Escape ends the editing.
        browser.evaluate("Module._proverb_test_invite_input()")
        page.step(60)
        box = page.edit_box()
        page.tap(box["x"], box["y"], settle=10)
        for ch in "ab12":
            page.type_char(ch)
        browser.key("Backspace", "Backspace", 8)
        page.step(2)
        typed = page.edit_box()
        browser.key("Escape", "Escape", 27)
        page.step(2)
        after = page.edit_box()
        if not typed.get("editing") or typed.get("text") != "ab1" or after.get("editing"):
            failures.append("typing in the code box: %s, after Escape: %s" % (typed, after))
        check_soft_keyboard(page, browser, failures)

        # 4. Time mode, the shop and the collection, from a reloaded page.
        check_popups(page, browser, base, out, failures)
        page.open(base)
        page.step(30)
        # Share from the popup of the next level (the menu's first-run tips
        # are done by now): without the Web
        # Share interface the text goes to the clipboard, ending with this
        # server's share page, and a tip says so. (Adverts are off in the
        # page, as on the desktop: no interstitial comes first.)
        tap_node(page, "levelModeButton", settle=120)
        play_level_1_1(page, browser, failures, first=False)
        page.wait_state(lambda s: s["levelComplete"], frames=120, what="the level-complete popup")
        page.step(30)
        browser.screenshot(os.path.join(out, "level-complete.png"))
        share = page.node("shareButton")
        # What the page hands to the clipboard, seen on its way there (a read
        # back needs a permission headless tabs keep only now and then).
        browser.evaluate("""(function() {
            var write = navigator.clipboard.writeText.bind(navigator.clipboard);
            navigator.clipboard.writeText = function(t) { window.proverbCopied = t; return write(t); };
        })()""")
        if share is None:
            failures.append("no share button on the level-complete popup")
        else:
            page.tap(share[0], share[1], settle=20)
        browser.screenshot(os.path.join(out, "shared.png"))
        if not browser.evaluate("!!navigator.share"):
            shared = browser.evaluate("window.proverbCopied || ''")
            if not (shared or "").endswith("http://127.0.0.1:%d/share" % port):
                failures.append("shared text in the clipboard: %r" % shared)

        # 5. Figures.
        browser.navigate("http://127.0.0.1:%d/" % port)
        browser.wait_for("typeof Module !== 'undefined' && Module.firstFrameAt", timeout=60)
        print("web: load to first drawn menu frame %.0f ms" % browser.evaluate("Module.firstFrameAt"))
        print("web: page files, gzip: %d bytes" % transfer_sizes(port))
        page.open(base)
        size = browser.evaluate("Module._proverb_test_round(6)")
        page.step(240)
        ms = browser.evaluate("""(function() {
            var gl = Module.canvas.getContext('webgl');
            var px = new Uint8Array(4), times = [];
            for (var r = 0; r < 7; r++) {
                var t0 = performance.now();
                Module._proverb_test_step(30);
                gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
                times.push((performance.now() - t0) / 30);
            }
            times.sort(function(a, b) { return a - b; });
            return times[3];
        })()""")
        browser.screenshot(os.path.join(out, "round-%dx%d.png" % (size, size)))
        print("web: %dx%d round, median frame %.2f ms (software GL)" % (size, size, ms))
        # A full save (every idiom collected, every level won): its size in
        # the page's storage, and what storing adds to a commit.
        page.open(base)
        idioms = browser.evaluate("Module._proverb_test_fill_save()")
        units = browser.evaluate("Module.proverbStore.size()")
        if idioms < 1500:
            failures.append("the full save holds %d idioms" % idioms)
        times = json.loads(browser.evaluate("UTF8ToString(Module._proverb_test_commit_times(50))"))
        print("web: full save (%d idioms, all levels won): %d UTF-16 units in localStorage (%.0f kB as counted)"
              % (idioms, units, units * 2 / 1000.0))
        print("web: median of 50 commits, whole / storing it: coins %.2f / %.2f ms, collection %.2f / %.2f ms"
              % (times["coins"][0], times["coins"][1], times["collection"][0], times["collection"][1]))
        page.open(base)
        page.step(30)
        check_wheel(page, browser, failures)
        check_damaged(page, browser, base, failures)
        if browser.errors:
            failures.append("page errors: %s" % browser.errors)
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(10)
        shutil.rmtree(data, ignore_errors=True)
    for f in failures:
        print("web: FAIL", f)
    if not failures and not args.out:
        shutil.rmtree(out, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
