// SdlApp: the interactive loop and scripted offscreen runs.
#include "engine/backends/sdl/SdlApp.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "engine/audio/AudioPlayer.h"
#include "engine/backends/sdl/MixerAudioPlayer.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

namespace engine::sdl {

SdlApp::SdlApp(const WindowOptions& options) {
    view_ = SdlView::create(options);
    if (!view_) return;
    view_->setDesignResolutionSize(768.f, 1366.f, ResolutionPolicy::FixedHeight);
    Director::getInstance()->setRenderView(view_.get());
    audio_ = createAudioPlayer();
    AudioPlayer::setCurrent(audio_.get());
}

SdlApp::~SdlApp() {
    if (view_) view_->cancelAllTouches();
    // Scenes go first, under the live context; then sound; then the window.
    Director::destroyInstance();
    if (audio_ && AudioPlayer::getCurrent() == audio_.get()) AudioPlayer::setCurrent(nullptr);
    audio_.reset();
    view_.reset();
}

bool SdlApp::launch() {
    Application* app = Application::getInstance();
    return ok() && app && app->applicationDidFinishLaunching();
}

int SdlApp::run() {
    if (!view_) return 1;
    Director* director = Director::getInstance();
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    // A frame that would draw what is already on screen is not drawn.
    view_->setSkipUnchangedFrames(true);
    while (view_->isOpen()) {
        if (!director->isAnimating()) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 100)) view_->handleEvent(e);
            view_->pollEvents();
            last = SDL_GetPerformanceCounter();
            continue;
        }
        view_->pollEvents();
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(0.1, static_cast<double>(now - last) / freq);
        last = now;
        director->mainLoop(static_cast<float>(dt));
        // Without vsync, on a faster display or after an undrawn frame (no
        // swap waited), wait out the frame interval; an event ends the wait.
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        const double rest = director->getAnimationInterval() - spent;
        if (rest > 0.002) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, static_cast<int>(rest * 1000.0))) view_->handleEvent(e);
        }
    }
    view_->setSkipUnchangedFrames(false);
    return 0;
}

void SdlApp::frame() {
    if (!view_) return;
    Director* director = Director::getInstance();
    view_->pollEvents();
    const Uint64 now = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double dt = lastFrame_ == 0 ? director->getAnimationInterval()
                                      : std::min(0.1, static_cast<double>(now - lastFrame_) / freq);
    lastFrame_ = now;
    if (director->isAnimating()) director->mainLoop(static_cast<float>(dt));
}

void SdlApp::apply(const ScriptStep& s) {
    switch (s.kind) {
    case ScriptStep::Kind::TouchBegan: view_->touchBegan(0, s.point); break;
    case ScriptStep::Kind::TouchMoved: view_->touchMoved(0, s.point); break;
    case ScriptStep::Kind::TouchEnded: view_->touchEnded(0, s.point); break;
    case ScriptStep::Kind::BackKey:
        Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kBackKeyEvent);
        break;
    case ScriptStep::Kind::Call:
        if (s.call) s.call();
        break;
    }
}

Image SdlApp::runFrames(int frames, const Script& script) {
    if (!view_) return Image{};
    Image img;
    if (!steps(frames, script, Capture::Picture)) img = view_->takeCapture();
    // The last frame's own picture; when it drew nothing (stopped director)
    // or steps came after it, the scene is drawn once more as it stands.
    if (img.empty()) return view_->captureScene();
    return img;
}

void SdlApp::stepFrames(int frames, const Script& script) {
    if (view_) steps(frames, script, Capture::None);
}

bool SdlApp::steps(int frames, const Script& script, Capture capture, const std::string& pngPath) {
    Director* director = Director::getInstance();
    const float dt = static_cast<float>(director->getAnimationInterval());
    Script ordered = script;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.frame < b.frame; });
    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
        view_->pollEvents();
        while (next < ordered.size() && ordered[next].frame <= f) apply(ordered[next++]);
        if (capture != Capture::None && f == frames - 1 && next == ordered.size()) {
            if (capture == Capture::File) view_->requestCaptureTo(pngPath);
            else view_->requestCapture();
        }
        director->mainLoop(dt);
    }
    const bool late = next < ordered.size();
    while (next < ordered.size()) apply(ordered[next++]);
    return late;
}

bool SdlApp::runOffscreen(int frames, const std::string& pngPath, const Script& script) {
    if (!view_) return false;
    // The picture goes to the file a band of rows at a time.
    const bool late = steps(frames, script, Capture::File, pngPath);
    const bool written = view_->takeCaptureWritten() && !late;
    return written || view_->captureSceneTo(pngPath);
}

}  // namespace engine::sdl
