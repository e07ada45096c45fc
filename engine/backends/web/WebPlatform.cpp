// WebPlatform: the saves in localStorage, the on-screen keyboard, clipboard,
// share and back gesture.
#include "engine/backends/web/WebPlatform.h"

#include <emscripten.h>

#include <cerrno>

#include <memory>
#include <utility>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/RenderView.h"
#include "engine/core/Scene.h"
#include "engine/platform/Clipboard.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Overlay.h"
#include "engine/ui/ScrollView.h"

// clang-format off
// The persistent folder lives in the page's localStorage, one entry per
// save file ("proverb" + folder + "/" + name). A file arrives there in the
// same call that puts it in place: every rename onto a save file's name (the
// last step of an atomic write) stores the new bytes first, and a storage
// that refuses them (quota, storage blocked) makes the rename fail with
// ENOSPC, so the write fails and nothing changed. Renames away from a save
// file's name and removals remove its entry. Only the names below are kept;
// temporary files stay in memory.
// An entry is "t" + the file's text (bytes that are UTF-8) or "b" + base64.
// (No backslash in the script: the macro and the toolchain drop it.)
EM_JS(void, proverb_web_mount, (const char* dir, int enospc), {
    var SLASHES = new RegExp("/+", "g");
    var root = UTF8ToString(dir).replace(SLASHES, "/");
    while (root.length > 1 && root.charAt(root.length - 1) === "/") root = root.substring(0, root.length - 1);
    try { FS.mkdirTree(root); } catch (e) {}
    var NAME = new RegExp("^(UserDefault[.]xml|DeviceId[.]txt|ProverbInfo[A-Za-z0-9_]{0,64}[.]plist([.]new)?)$");
    var S = Module.proverbStore = { prefix: "proverb" + root + "/", writes: 0, removes: 0, failed: 0,
                                    damaged: 0, spentMs: 0, storage: null };
    try { S.storage = window.localStorage; S.storage.length; } catch (e) { S.storage = null; }
    if (!S.storage) console.warn("no localStorage: saves cannot be kept");
    S.nameOf = function(path) {
        path = String(path).replace(SLASHES, "/");
        var cut = path.lastIndexOf("/");
        if (cut < 0 || path.substring(0, cut) !== root) return null;
        var name = path.substring(cut + 1);
        return NAME.test(name) ? name : null;
    };
    S.encode = function(bytes) {
        try { return "t" + new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes); } catch (e) {}
        var s = "";
        for (var i = 0; i < bytes.length; i += 0x8000)
            s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return "b" + btoa(s);
    };
    // The file's bytes, or null for an entry that is not one of ours.
    S.decode = function(text) {
        if (typeof text !== "string" || text.length === 0) return null;
        var kind = text.charAt(0), body = text.substring(1);
        if (kind === "t") return new TextEncoder().encode(body);
        if (kind !== "b") return null;
        try {
            var s = atob(body), out = new Uint8Array(s.length);
            for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
            return out;
        } catch (e) { return null; }
    };
    // Every entry's size in UTF-16 code units (key and value), as the
    // browser counts the quota.
    S.size = function() {
        var n = 0;
        if (!S.storage) return 0;
        for (var i = 0; i < S.storage.length; i++) {
            var k = S.storage.key(i);
            if (k && k.indexOf(S.prefix) === 0) n += k.length + S.storage.getItem(k).length;
        }
        return n;
    };
    var refuse = function() { S.failed++; throw new FS.ErrnoError(enospc); };
    var put = function(name, value) {
        if (!S.storage || S.foreign) refuse();
        try { S.storage.setItem(S.prefix + name, value); } catch (e) { refuse(); }
    };
    var forget = function(name) {
        try { if (S.storage && !S.foreign) S.storage.removeItem(S.prefix + name); } catch (e) {}
    };
    var rename = FS.rename, unlink = FS.unlink;
    FS.rename = function(from, to) {
        var src = S.nameOf(from), dst = S.nameOf(to);
        if (src === null && dst === null) return rename(from, to);
        var t0 = performance.now(), before = null;
        if (dst !== null) {
            var bytes = FS.readFile(from);
            before = S.storage ? S.storage.getItem(S.prefix + dst) : null;
            put(dst, S.encode(bytes));
        }
        try {
            rename(from, to);
        } catch (e) {
            if (dst !== null) { if (before === null) forget(dst); else try { put(dst, before); } catch (e2) {} }
            throw e;
        }
        if (src !== null && src !== dst) forget(src);
        if (dst !== null) S.writes++;
        S.spentMs += performance.now() - t0;
    };
    FS.unlink = function(path) {
        unlink(path);
        var name = S.nameOf(path);
        if (name !== null) { forget(name); S.removes++; }
    };

    // Another tab of the game stored a save file: this tab's files are old
    // now, and a write of its own would pair them with the other tab's
    // (a section with another tab's token is lost on the next load). It
    // writes nothing more and starts again from the stored files.
    window.addEventListener("storage", function(e) {
        if (e.storageArea !== S.storage || (e.key !== null && e.key.indexOf(S.prefix) !== 0)) return;
        S.foreign = true;
        window.location.reload();
    });

    // Start-up: every stored entry becomes its file. One that does not
    // decode is laid down as it is, a damaged file the game's loaders treat
    // as they treat one on a disk.
    var found = 0;
    if (S.storage) {
        var keys = [];
        for (var i = 0; i < S.storage.length; i++) {
            var k = S.storage.key(i);
            if (k && k.indexOf(S.prefix) === 0) keys.push(k);
        }
        keys.forEach(function(k) {
            var name = k.substring(S.prefix.length), text = S.storage.getItem(k);
            if (!NAME.test(name) || text === null) return;
            var bytes = S.decode(text);
            if (bytes === null) { S.damaged++; bytes = new TextEncoder().encode(text); }
            try { FS.writeFile(root + "/" + name, bytes); found++; } catch (e) {}
        });
    }
    var ready = function() { Module.ccall("proverb_web_storage_ready", null, [], []); };
    if (found > 0 || !S.storage || typeof IDBFS === "undefined" || !window.indexedDB) { ready(); return; }
    // Nothing stored yet: saves of the earlier pages, kept in IndexedDB, are
    // taken over once, and that database is deleted when they all arrived.
    try { FS.mount(IDBFS, {}, root); } catch (e) { ready(); return; }
    FS.syncfs(true, function(err) {
        var files = [];
        if (!err) {
            try {
                FS.readdir(root).forEach(function(name) {
                    if (NAME.test(name)) files.push([name, FS.readFile(root + "/" + name)]);
                });
            } catch (e) { err = e; }
        }
        try { if (IDBFS.dbs[root]) { IDBFS.dbs[root].close(); delete IDBFS.dbs[root]; } } catch (e) {}
        try { FS.unmount(root); } catch (e) {}
        var all = !err;
        files.forEach(function(f) {
            try { FS.writeFile(root + "/" + f[0], f[1]); put(f[0], S.encode(f[1])); } catch (e) { all = false; }
        });
        if (all) { try { indexedDB.deleteDatabase(root); } catch (e) {} }
        S.migrated = files.length;
        ready();
    });
});

EM_JS(int, proverb_web_stored_writes, (), {
    return Module.proverbStore ? Module.proverbStore.writes : 0;
});

EM_JS(void, proverb_web_clipboard_write, (const char* text), {
    var t = UTF8ToString(text);
    try {
        if (navigator.clipboard && navigator.clipboard.writeText)
            navigator.clipboard.writeText(t).catch(function() {});
    } catch (e) {}
});

EM_JS(int, proverb_web_can_share, (), {
    return (navigator.share && !Module.noShare) ? 1 : 0;
});

EM_JS(void, proverb_web_share, (const char* text), {
    var t = UTF8ToString(text);
    try { navigator.share({ text: t }).catch(function() {}); } catch (e) {}
});

EM_JS(void, proverb_web_back_install, (), {
    if (!window.history || !history.pushState) return;
    history.pushState({ proverb: 1 }, "");
    window.addEventListener('popstate', function() {
        history.pushState({ proverb: 1 }, "");
        Module.ccall('proverb_web_back', null, [], []);
    });
});
// The on-screen keyboard. Browsers open it only for a text field focused
// inside the handler of a tap, so a touch that ends on an edit box focuses a
// hidden text field right there (the game's own touch handling follows on
// the next frame). While the game edits that box, the field's whole text is
// handed over after every edit (and once a composition is finished), the
// box's accepted text comes back into the field and the caret stays at its
// end (the box edits at its end only). Keys typed into the field stay
// there, except Escape, which goes to the game; Enter is the return key.
// The field is blurred when the editing ends, and the editing ends when the
// field loses focus. Taps with a mouse and physical typing take SDL's path.
EM_JS(void, proverb_web_keyboard_install, (), {
    var input = document.createElement("input");
    input.type = "text";
    input.id = "proverb-text";
    ["autocomplete", "autocorrect", "autocapitalize"].forEach(function(a) { input.setAttribute(a, "off"); });
    input.setAttribute("spellcheck", "false");
    input.setAttribute("enterkeyhint", "done");
    input.setAttribute("aria-label", String.fromCharCode(0x6587, 0x5B57, 0x8F93, 0x5165));
    input.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;margin:0;padding:0;border:0;"
        + "opacity:0;color:transparent;background:transparent;caret-color:transparent;font-size:16px;"
        + "pointer-events:none;z-index:-1;";
    document.body.appendChild(input);
    var K = Module.proverbText = { input: input, attached: false, pending: false, composing: false, sent: 0 };
    var canvas = Module.canvas;
    canvas.addEventListener("touchend", function(e) {
        var t = e.changedTouches && e.changedTouches[0];
        if (!t || K.attached) return;
        var r = canvas.getBoundingClientRect();
        if (Module.ccall("proverb_web_edit_box_at", "number", ["number", "number"],
                         [t.clientX - r.left, t.clientY - r.top])) {
            K.pending = true;
            input.value = "";
            input.focus({ preventScroll: true });
        }
    });
    K.send = function() {
        if (!K.attached) return;
        K.sent++;
        var accepted = UTF8ToString(Module.ccall("proverb_web_text_changed", "number", ["string"], [input.value]));
        if (input.value !== accepted) input.value = accepted;
        var n = input.value.length;
        try { input.setSelectionRange(n, n); } catch (e) {}
    };
    input.addEventListener("keydown", function(e) {
        if (e.key === "Escape") return;
        e.stopPropagation();
        if (e.key === "Enter" && !e.isComposing && !K.composing) {
            e.preventDefault();
            if (K.attached) Module.ccall("proverb_web_text_return", null, [], []);
        }
    });
    input.addEventListener("keyup", function(e) { if (e.key !== "Escape") e.stopPropagation(); });
    input.addEventListener("keypress", function(e) { e.stopPropagation(); });
    input.addEventListener("compositionstart", function() { K.composing = true; });
    input.addEventListener("compositionend", function() { K.composing = false; K.send(); });
    input.addEventListener("input", function(e) { if (!K.composing && !e.isComposing) K.send(); });
    input.addEventListener("blur", function() {
        K.pending = false;
        if (!K.attached) return;
        K.attached = false;
        Module.ccall("proverb_web_text_blurred", null, [], []);
    });
});

// Editing began (x, y, w, h: the box in CSS pixels of the page).
EM_JS(void, proverb_web_keyboard_attach, (const char* text, double x, double y, double w, double h), {
    var K = Module.proverbText;
    if (!K) return;
    K.pending = false;
    K.attached = document.activeElement === K.input;
    if (!K.attached) return;
    var s = K.input.style;
    s.left = x + "px"; s.top = y + "px"; s.width = Math.max(1, w) + "px"; s.height = Math.max(1, h) + "px";
    K.input.value = UTF8ToString(text);
    var n = K.input.value.length;
    try { K.input.setSelectionRange(n, n); } catch (e) {}
});

EM_JS(void, proverb_web_keyboard_detach, (), {
    var K = Module.proverbText;
    if (!K) return;
    K.attached = false;
    K.pending = false;
    K.composing = false;
    if (document.activeElement === K.input) K.input.blur();
    K.input.value = "";
});

// After a frame: a field focused for a tap that the game did not take as
// the start of an editing is let go.
EM_JS(void, proverb_web_keyboard_settle, (), {
    var K = Module.proverbText;
    if (!K || !K.pending || K.attached) return;
    K.pending = false;
    if (document.activeElement === K.input) K.input.blur();
});

EM_JS(void, proverb_web_canvas_css_size, (double* w, double* h), {
    var r = Module.canvas.getBoundingClientRect();
    HEAPF64[w >> 3] = r.width;
    HEAPF64[h >> 3] = r.height;
});

EM_JS(void, proverb_web_canvas_css_origin, (double* x, double* y), {
    var r = Module.canvas.getBoundingClientRect();
    HEAPF64[x >> 3] = r.left;
    HEAPF64[y >> 3] = r.top;
});
// clang-format on

namespace {

// CSS pixels of the canvas per frame pixel.
double cssPerFramePixel() {
    engine::RenderView* view = engine::Director::getInstance()->getRenderView();
    double w = 0, h = 0;
    proverb_web_canvas_css_size(&w, &h);
    const float frameW = view ? view->getFrameSize().width : 0.f;
    return frameW > 0 ? w / frameW : 1.0;
}

bool visibleWithParents(const engine::Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// The front-most enabled, visible edit box holding `p` (scene space) in
// the front-most overlay, or anywhere when none is open.
engine::EditBox* editBoxUnder(engine::Node* node, const engine::Vec2& p) {
    if (!node->isVisible()) return nullptr;
    const auto& children = node->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (engine::EditBox* found = editBoxUnder(*it, p)) return found;
    auto* box = dynamic_cast<engine::EditBox*>(node);
    if (box && box->isEnabled() && visibleWithParents(box) &&
        engine::Rect(engine::Vec2::ZERO, box->getContentSize()).containsPoint(box->convertToNodeSpace(p)) &&
        engine::ScrollView::isPointVisibleThroughScrollViews(box->getParent(), p))
        return box;
    return nullptr;
}

std::function<void()>& readyCallback() {
    static std::function<void()> f;
    return f;
}

std::string& backEventName() {
    static std::string name;
    return name;
}

class BrowserClipboard : public engine::ClipboardBackend {
public:
    bool setText(const std::string& text) override {
        proverb_web_clipboard_write(text.c_str());
        return true;
    }
    // Reading needs the player's permission prompt: the in-process copy answers.
    bool getText(std::string&) override { return false; }
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void proverb_web_storage_ready() {
    std::function<void()> ready = std::move(readyCallback());
    readyCallback() = nullptr;
    if (ready) ready();
}

// Whether a tap ending at (x, y), CSS pixels from the canvas's top-left
// corner, ends on an edit box the game would start editing.
EMSCRIPTEN_KEEPALIVE int proverb_web_edit_box_at(double x, double y) {
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = director->getRunningScene();
    engine::RenderView* view = director->getRenderView();
    if (!scene || !view) return 0;
    const double k = cssPerFramePixel();
    if (!(k > 0)) return 0;
    const engine::Vec2 p = view->frameToDesign(engine::Vec2(static_cast<float>(x / k), static_cast<float>(y / k)));
    engine::Node* top = engine::overlay::frontMost(scene);
    return editBoxUnder(top ? top : scene, p) ? 1 : 0;
}

// The field's whole text; answers the text the box accepted.
EMSCRIPTEN_KEEPALIVE const char* proverb_web_text_changed(const char* utf8) {
    static std::string accepted;
    accepted = engine::TextInput::replaceText(utf8 ? utf8 : "");
    return accepted.c_str();
}

EMSCRIPTEN_KEEPALIVE void proverb_web_text_return() { engine::TextInput::pressReturn(); }

EMSCRIPTEN_KEEPALIVE void proverb_web_text_blurred() { engine::TextInput::detach(); }

EMSCRIPTEN_KEEPALIVE void proverb_web_back() {
    if (backEventName().empty()) return;
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(backEventName());
}

}  // extern "C"

namespace engine::web {

void mountPersistentFolder(const std::string& dir, std::function<void()> ready) {
    readyCallback() = std::move(ready);
    proverb_web_mount(dir.c_str(), ENOSPC);
}

int storedWrites() { return proverb_web_stored_writes(); }

void installBrowserClipboard() { Clipboard::setBackend(std::make_unique<BrowserClipboard>()); }

bool canShare() { return proverb_web_can_share() != 0; }

void share(const std::string& text) { proverb_web_share(text.c_str()); }

void installOnScreenKeyboard() {
    proverb_web_keyboard_install();
    engine::TextInput::PlatformHook before = engine::TextInput::getPlatformHook();
    engine::TextInput::setPlatformHook([before](bool active, const engine::Rect& sceneRect) {
        if (before) before(active, sceneRect);
        if (!active) {
            proverb_web_keyboard_detach();
            return;
        }
        engine::Director* director = engine::Director::getInstance();
        engine::RenderView* view = director->getRenderView();
        engine::EditBox* box = engine::TextInput::getActive();
        if (!view) return;
        const double k = cssPerFramePixel();
        const engine::Rect vp = view->getViewportRect();
        const engine::Size frame = view->getFrameSize();
        double ox = 0, oy = 0;
        proverb_web_canvas_css_origin(&ox, &oy);
        const double x = ox + (vp.origin.x + sceneRect.origin.x * view->getScaleX()) * k;
        const double y = oy + (frame.height - vp.origin.y - sceneRect.getMaxY() * view->getScaleY()) * k;
        proverb_web_keyboard_attach(box ? box->getText().c_str() : "", x, y,
                                    sceneRect.size.width * view->getScaleX() * k,
                                    sceneRect.size.height * view->getScaleY() * k);
    });
}

void afterFrame() { proverb_web_keyboard_settle(); }

void installBackGesture(const std::string& eventName) {
    backEventName() = eventName;
    proverb_web_back_install();
}

}  // namespace engine::web
