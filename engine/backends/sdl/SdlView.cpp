// SdlView: window and context creation, the event pump.
#include "engine/backends/sdl/SdlView.h"
#include "engine/backends/sdl/FrameFingerprint.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ScrollView.h"

namespace engine::sdl {

namespace {
constexpr size_t kDamageRects = 4;  // rectangles a partial frame is redrawn in, at most
}

std::unique_ptr<SdlView> SdlView::create(const WindowOptions& options) {
    std::unique_ptr<SdlView> view(new SdlView());
    if (!view->open(options)) return nullptr;
    return view;
}

bool SdlView::createContext(const WindowOptions& o, GlFlavour flavour) {
    SDL_GL_ResetAttributes();
    // The render surface, in the order the game asks for it.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (flavour == GlFlavour::Es2) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!window_) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !gl_.load(flavour)) {
        if (context_) SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    return true;
}

bool SdlView::open(const WindowOptions& o) {
    if (o.width <= 0 || o.height <= 0) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoInit_ = true;
    const char* pref = std::getenv("PROVERB_GL");
    const bool desktopFirst = pref && std::strcmp(pref, "desktop") == 0;
    const GlFlavour order[2] = {desktopFirst ? GlFlavour::Desktop21 : GlFlavour::Es2,
                                desktopFirst ? GlFlavour::Es2 : GlFlavour::Desktop21};
    bool made = false;
    for (GlFlavour f : order) {
        if (createContext(o, f)) {
            renderer_ = std::make_unique<GlRenderer>(gl_);
            if (renderer_->init()) {
                made = true;
                break;
            }
            renderer_.reset();
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
    }
    if (!made) return false;
    // Typed text flows only while an edit box is focused.
    SDL_StopTextInput();
    TextInput::setPlatformHook([this](bool active, const Rect& sceneRect) {
        if (active) {
            const Rect vp = getViewportRect();
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            const float toWindow = getFrameSize().width > 0 ? ww / getFrameSize().width : 1.f;
            SDL_Rect r;
            r.x = static_cast<int>((vp.origin.x + sceneRect.origin.x * getScaleX()) * toWindow);
            r.y = static_cast<int>((getFrameSize().height - vp.origin.y - sceneRect.getMaxY() * getScaleY()) * toWindow);
            r.w = static_cast<int>(sceneRect.size.width * getScaleX() * toWindow);
            r.h = static_cast<int>(sceneRect.size.height * getScaleY() * toWindow);
            SDL_SetTextInputRect(&r);
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        textInput_ = active;
    });
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    const char* driver = SDL_GetCurrentVideoDriver();
    offscreen_ = driver && std::strcmp(driver, "offscreen") == 0;
    setPartialRedraw(true);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    RenderView::setFrameSize(static_cast<float>(w), static_cast<float>(h));
    open_ = true;
    return true;
}

SdlView::~SdlView() {
    if (window_) {
        TextInput::detach();
        TextInput::setPlatformHook(nullptr);
    }
    renderer_.reset();  // GPU objects go while the context is current
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlView::syncRenderer() {
    renderer_->setFrameTarget(getFrameSize(), getViewportRect(), getDesignResolutionSize());
}

void SdlView::setPartialRedraw(bool on) {
    fullRedraw_ = true;
    // The offscreen driver draws into a pbuffer, which a swap leaves as it
    // is; a window needs the renderer's kept copy of the last frame.
    if (!offscreen_ && renderer_) {
        renderer_->setKeepFrames(on);
        on = on && renderer_->keepsFrames();
    }
    partial_ = on;
}

uint64_t SdlView::recordFrame(Scene* scene, FrameFingerprint& print) {
    // What the frame would draw, and where.
    print.add(getFrameSize().width);
    print.add(getFrameSize().height);
    print.add(getViewportRect());
    print.add(getDesignResolutionSize().width);
    print.add(getDesignResolutionSize().height);
    print.add(renderer_->clearColor());
    const uint64_t geometry = print.value();
    if (partial_) {
        print.setRecording(true);
        print.setLabelBounds([this](const Label& label, Rect& r) { return renderer_->labelBounds(label, r); });
    }
    scene->visit(&print, AffineTransform::IDENTITY, 0);
    return geometry;
}

void SdlView::planFrame(FrameFingerprint& print, uint64_t geometry, bool whole) {
    std::vector<DrawnItem> items = print.takeItems();
    whole = whole || fullRedraw_ || lastIncomplete_ || print.incomplete() || geometry != lastGeometry_ ||
            renderer_->drawnFrames() != lastDrawnFrame_ || (!offscreen_ && !renderer_->keepsFrames());
    if (!whole) {
        // Scene units to pixels, a pixel wider on every side.
        const Rect vp = getViewportRect();
        const Size design = getDesignResolutionSize();
        const float sx = design.width > 0 ? vp.size.width / design.width : 1.f;
        const float sy = design.height > 0 ? vp.size.height / design.height : 1.f;
        std::vector<Rect> pixels;
        for (const Rect& r : damageBetween(lastItems_, items, kDamageRects)) {
            const float x0 = std::floor(vp.origin.x + r.getMinX() * sx) - 1.f;
            const float y0 = std::floor(vp.origin.y + r.getMinY() * sy) - 1.f;
            const float x1 = std::ceil(vp.origin.x + r.getMaxX() * sx) + 1.f;
            const float y1 = std::ceil(vp.origin.y + r.getMaxY() * sy) + 1.f;
            pixels.push_back(Rect(x0, y0, x1 - x0, y1 - y0));
        }
        if (pixels.empty()) pixels.push_back(Rect());  // nothing changed: nothing is drawn
        renderer_->setDamage(std::move(pixels));
    } else {
        renderer_->setDamage({});
    }
    renderer_->setNextFrameClipped(print.stencilsWindow());
    lastItems_ = std::move(items);
    lastIncomplete_ = print.incomplete();
    lastGeometry_ = geometry;
    lastDrawnFrame_ = renderer_->drawnFrames() + 1;
    fullRedraw_ = false;
}

Renderer* SdlView::getRenderer() {
    lastSkipped_ = false;
    if (!renderer_) return nullptr;
    syncRenderer();
    const bool skipping = skipUnchanged_ && !captureRequested_;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || (!skipping && !partial_)) return renderer_.get();
    FrameFingerprint print;
    const uint64_t geometry = recordFrame(scene, print);
    if (skipping) {
        const uint64_t value = print.value();
        if (!redraw_ && value == lastFingerprint_) {
            lastSkipped_ = true;
            return nullptr;
        }
        lastFingerprint_ = value;
        redraw_ = false;
    }
    if (partial_) planFrame(print, geometry, false);
    return renderer_.get();
}

void SdlView::swapBuffers() {
    if (captureRequested_ && renderer_) {
        if (capturePath_.empty()) captured_ = renderer_->readFramebuffer();
        else captureWritten_ = renderer_->writeFramebufferPng(capturePath_);
        captureRequested_ = false;
    }
    // An offscreen surface's swap neither shows nor waits for anything: a
    // software rasterizer would queue frame after frame (and their memory)
    // while the loop runs ahead. Such a frame is finished here, as a
    // window's presentation finishes it.
    if (offscreen_ && gl_.Finish) gl_.Finish();
    if (window_) SDL_GL_SwapWindow(window_);
}

void SdlView::setFrameSize(float width, float height) {
    const Size before = getDesignResolutionSize();
    const Size oldFrame = getFrameSize();
    if (window_ && width > 0 && height > 0) {
        SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        RenderView::setFrameSize(static_cast<float>(w), static_cast<float>(h));
    } else {
        RenderView::setFrameSize(width, height);
    }
    // A resize asked for by the program counts like one by the user.
    if (open_ && !(getFrameSize() == oldFrame)) {
        cancelAllTouches();
        mouseDown_ = false;
        Director::getInstance()->frameResized(before);
    }
}

Vec2 SdlView::windowToDesign(int x, int y) const {
    // Mouse positions are in window points; the frame is in drawable pixels.
    int ww = 0, wh = 0;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? getFrameSize().width / ww : 1.f;
    const float sy = wh > 0 ? getFrameSize().height / wh : 1.f;
    return frameToDesign(Vec2(x * sx, y * sy));
}

void SdlView::goBackground() {
    if (background_) return;
    background_ = true;
    mouseDown_ = false;
    cancelAllTouches();
    TextInput::detach();
    Director::getInstance()->applicationDidEnterBackground();
}

void SdlView::goForeground() {
    if (!background_) return;
    background_ = false;
    Director::getInstance()->applicationWillEnterForeground();
}

void SdlView::handleEvent(const SDL_Event& e) {
    // Whatever arrived (input, exposure, a new size), the next frame is drawn;
    // after a window event, all of it.
    redraw_ = true;
    if (e.type == SDL_WINDOWEVENT) fullRedraw_ = true;
    switch (e.type) {
    case SDL_QUIT:
        open_ = false;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !background_) {
            mouseDown_ = true;
            touchBegan(0, windowToDesign(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (mouseDown_ && (e.motion.state & SDL_BUTTON_LMASK)) touchMoved(0, windowToDesign(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
            mouseDown_ = false;
            touchEnded(0, windowToDesign(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEWHEEL:
        if (!background_) wheel(e);
        break;
    case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
            if (TextInput::getActive()) TextInput::detach();
            else Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kBackKeyEvent);
        } else if (TextInput::getActive()) {
            if (e.key.keysym.sym == SDLK_BACKSPACE) TextInput::deleteBackward();
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) TextInput::pressReturn();
        }
        break;
    case SDL_TEXTINPUT:
        TextInput::insertText(e.text.text);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            goBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            goForeground();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window_, &w, &h);
            if (w <= 0 || h <= 0) break;
            if (static_cast<float>(w) == getFrameSize().width && static_cast<float>(h) == getFrameSize().height) break;
            // A drag under way ends with the old geometry.
            mouseDown_ = false;
            cancelAllTouches();
            const Size before = getDesignResolutionSize();
            RenderView::setFrameSize(static_cast<float>(w), static_cast<float>(h));
            Director::getInstance()->frameResized(before);
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void SdlView::wheel(const SDL_Event& e) {
    // Notches as floats: smooth-scrolling devices send fractions of one.
    float x = e.wheel.preciseX, y = e.wheel.preciseY;
#ifdef __EMSCRIPTEN__
    // SDL's browser port passes the page's sideways delta in pixels (its
    // vertical one in notches of 100 pixels).
    x /= 100.f;
#endif
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
    }
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || (x == 0.f && y == 0.f)) return;
    ScrollView::scrollWheelAt(scene, windowToDesign(e.wheel.mouseX, e.wheel.mouseY), Vec2(x, y));
}

void SdlView::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
}

Image SdlView::captureScene() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || !renderer_) return Image{};
    syncRenderer();
    if (partial_) {
        // Drawn whole; its record is what the framebuffer holds next.
        FrameFingerprint print;
        const uint64_t geometry = recordFrame(scene, print);
        planFrame(print, geometry, true);
    } else {
        renderer_->setDamage({});
    }
    renderer_->beginFrame();
    scene->visit(renderer_.get(), AffineTransform::IDENTITY, 0);
    renderer_->endFrame();
    return renderer_->readFramebuffer();
}

bool SdlView::captureSceneTo(const std::string& pngPath) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || !renderer_) return false;
    syncRenderer();
    renderer_->beginFrame();
    scene->visit(renderer_.get(), AffineTransform::IDENTITY, 0);
    renderer_->endFrame();
    return renderer_->writeFramebufferPng(pngPath);
}

}  // namespace engine::sdl
