// SdlView: the RenderView of the windowed backend. One SDL2 window with an
// OpenGL ES 2.0 context (desktop GL 2.1 where ES is missing), requested
// with red, green, blue and alpha 8 bits, depth 24, stencil 8 and no
// multisampling, vsync on; the GlRenderer draws into it.
//
// Events (pollEvents, or handleEvent for a single one):
//   left mouse button down / motion while down / up  -> the single touch (id 0)
//   Escape or the Android back key                  -> custom event kBackKeyEvent
//   minimized or focus lost                         -> Director background
//   restored or focus gained (after a background)   -> Director foreground
//   window resized                                  -> new frame size, same design
//   mouse wheel (notches, fractions from trackpads)  -> the scroll view under
//                                                      the pointer (ScrollView::scrollWheelAt)
//   text input, Backspace, Return while editing       -> engine/ui TextInput
//   (Escape while an edit box is being edited ends the editing instead)
//   quit                                            -> isOpen() false
// SDL_VIDEODRIVER=offscreen renders with Mesa's EGL and no display server;
// PROVERB_GL=desktop asks for the desktop flavour first (tests of both).
// One view at a time (GPU objects are tied to the one live context).
// Leaves out: multi-touch, several windows.
// Depends on SDL2, GlApi, GlRenderer, engine/core (RenderView, Director),
// engine/ui (TextInput, ScrollView).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/backends/sdl/FrameFingerprint.h"
#include "engine/backends/sdl/GlApi.h"
#include "engine/backends/sdl/GlRenderer.h"
#include "engine/core/RenderView.h"

union SDL_Event;
namespace engine { class Scene; }
struct SDL_Window;

namespace engine::sdl {

// The custom event sent for the back key (Escape on the desktop).
inline constexpr const char* kBackKeyEvent = "BackKey";

struct WindowOptions {
    int width = 540;   // pixels
    int height = 960;
    std::string title = "Proverb";
    bool vsync = true;
    bool resizable = true;
    bool hidden = false;
};

class SdlView : public RenderView {
public:
    // Null when SDL, the window or every GL flavour fails.
    static std::unique_ptr<SdlView> create(const WindowOptions& options);
    ~SdlView() override;

    Renderer* getRenderer() override;
    void swapBuffers() override;
    void pollEvents() override;
    bool isOpen() const override { return open_; }
    // Resizes the window (pixels) and keeps the design resolution.
    void setFrameSize(float width, float height) override;

    void handleEvent(const SDL_Event& event);
    void close() { open_ = false; }

    GlRenderer& renderer() { return *renderer_; }
    GlFlavour flavour() const { return gl_.flavour; }
    bool inBackground() const { return background_; }

    // Frames whose draw calls are the same as the last drawn frame's (and
    // with no event since) are not drawn: getRenderer() answers null for
    // them, so the director skips drawing and swapping. Off by default
    // (offscreen runs and tests draw every frame); the interactive loop
    // turns it on.
    void setSkipUnchangedFrames(bool on) { skipUnchanged_ = on; redraw_ = true; }
    // Whether the last getRenderer() call left its frame undrawn.
    bool lastFrameSkipped() const { return lastSkipped_; }
    // The next frame is drawn whatever it shows.
    void requestRedraw() { redraw_ = fullRedraw_ = true; }

    // Redraw only what changed: before drawing, the frame is recorded item by
    // item and compared with the last drawn one (damageBetween); only the
    // rectangles where they differ are cleared and drawn again (scissored),
    // the rest keeps the last frame. A resize, a new viewport or clear
    // colour, stencil clipping or render targets in either frame, a label
    // whose picture is not made yet, a window event, requestRedraw() or a
    // frame drawn past the view give a full redraw (captureScene() draws
    // whole and records what it drew). SDL's offscreen driver draws into a
    // pbuffer, which a swap leaves alone: partial frames are drawn into it
    // directly. A window's back buffer is undefined after a swap, so there the
    // renderer keeps a copy of the last frame (GlRenderer::setKeepFrames,
    // 4 bytes a pixel) where contexts can blit; elsewhere every frame is
    // drawn whole. On by default where possible.
    void setPartialRedraw(bool on);
    bool partialRedraw() const { return partial_; }

    // Whether SDL text input is on (an edit box is being edited).
    bool isTextInputActive() const { return textInput_; }

    // Renders the running scene now, without ticking, and reads it back
    // (row 0 at the top). Empty when no scene runs.
    Image captureScene();
    // The next swapBuffers first reads the frame back; takeCapture hands it
    // over (empty when no frame was drawn since the request).
    void requestCapture() { captureRequested_ = true; captured_ = Image{}; }
    Image takeCapture() { captureRequested_ = false; return std::move(captured_); }
    // The same, the picture going straight to a PNG file; takeCaptureWritten
    // tells whether it was written (false when no frame was drawn since).
    void requestCaptureTo(const std::string& pngPath) {
        requestCapture();
        capturePath_ = pngPath;
        captureWritten_ = false;
    }
    bool takeCaptureWritten() {
        captureRequested_ = false;
        capturePath_.clear();
        return captureWritten_;
    }
    // captureScene's picture written to a PNG file.
    bool captureSceneTo(const std::string& pngPath);

private:
    SdlView() = default;
    bool open(const WindowOptions& options);
    bool createContext(const WindowOptions& options, GlFlavour flavour);
    void syncRenderer();
    // Visits the scene with the recorder; answers the value of the frame's
    // geometry (sizes, viewport, clear colour).
    uint64_t recordFrame(Scene* scene, FrameFingerprint& print);
    // Hands the renderer the next frame's damage (all of it when whole).
    void planFrame(FrameFingerprint& print, uint64_t geometry, bool whole);
    Vec2 windowToDesign(int x, int y) const;
    void wheel(const SDL_Event& e);
    void goBackground();
    void goForeground();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    GlApi gl_;
    std::unique_ptr<GlRenderer> renderer_;
    bool open_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    bool videoInit_ = false;
    bool textInput_ = false;
    bool captureRequested_ = false;
    Image captured_;
    std::string capturePath_;  // where the requested picture goes; empty: into captured_
    bool captureWritten_ = false;
    bool offscreen_ = false;  // SDL's offscreen video driver
    bool skipUnchanged_ = false;
    bool redraw_ = true;
    bool lastSkipped_ = false;
    uint64_t lastFingerprint_ = 0;
    bool partial_ = false;
    bool fullRedraw_ = true;          // the next drawn frame is drawn whole
    std::vector<DrawnItem> lastItems_;  // what the framebuffer holds
    bool lastIncomplete_ = true;
    uint64_t lastGeometry_ = 0;
    uint64_t lastDrawnFrame_ = 0;     // the renderer's frame count after it
};

}  // namespace engine::sdl
