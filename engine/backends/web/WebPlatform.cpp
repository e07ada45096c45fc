// WebPlatform: the saves in localStorage, clipboard, share and back gesture.
#include "engine/backends/web/WebPlatform.h"

#include <emscripten.h>

#include <cerrno>

#include <memory>
#include <utility>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/Clipboard.h"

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
        if (!S.storage) refuse();
        try { S.storage.setItem(S.prefix + name, value); } catch (e) { refuse(); }
    };
    var forget = function(name) { try { S.storage && S.storage.removeItem(S.prefix + name); } catch (e) {} };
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
// clang-format on

namespace {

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

void installBackGesture(const std::string& eventName) {
    backEventName() = eventName;
    proverb_web_back_install();
}

}  // namespace engine::web
