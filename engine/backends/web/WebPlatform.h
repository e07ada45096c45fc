// WebPlatform: the page's services for the browser build.
//   - Persistent saves: mountPersistentFolder(dir, ready) lays the save files
//     kept in the page's localStorage into `dir` and then calls `ready` (the
//     game starts from there). From then on each save file that an atomic
//     write puts in place (its rename) is stored in the same call, before
//     the write reports success; a storage that refuses it (quota) makes the
//     write fail. Renames away and removals are mirrored. The first visit
//     takes over saves an earlier page kept in IndexedDB.
//   - The on-screen keyboard: installOnScreenKeyboard() (after the window,
//     whose text input hook it keeps) lets a tap on an edit box on a touch
//     screen focus a hidden text field, so the phone shows its keyboard;
//     the field's text goes into the box being edited. afterFrame() lets go
//     of a field focused for a tap that started no editing.
//   - The clipboard: navigator.clipboard behind engine::Clipboard (the
//     in-process copy answers reads, as the browser's read needs a prompt).
//   - share(text): the Web Share interface where the browser has it; false
//     when it has not (the caller falls back to the clipboard and a tip).
//   - The back key: the page keeps one history entry of its own; the
//     browser's back gesture or button dispatches the engine's back-key
//     event and puts the entry back. Escape arrives through SDL.
//   - The device id lives in the persistent folder (DeviceIdStore), so it
//     stays with the browser's storage.
// Main thread only. Depends on Emscripten, engine_ui, engine_platform,
// engine_core.
#pragma once

#include <functional>
#include <string>

namespace engine::web {

void mountPersistentFolder(const std::string& dir, std::function<void()> ready);
// Number of save files stored so far (for the page's tests).
int storedWrites();

void installOnScreenKeyboard();
// After each frame (the page's loop and the test's steps).
void afterFrame();

void installBrowserClipboard();
bool canShare();
void share(const std::string& text);

// The browser's back gesture sends `eventName` as an engine custom event.
void installBackGesture(const std::string& eventName);

}  // namespace engine::web
