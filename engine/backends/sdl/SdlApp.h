// SdlApp: runs the game in the windowed backend. It opens the view (window
// + GL context) and the audio player, installs both, launches the
// Application, and then either runs the interactive loop until the window
// closes or, for screenshots and tests, a fixed number of frames with a
// scripted input, writing the last frame to a PNG.
//
// The interactive loop measures real frame time (capped at 0.1 s so a pause
// in the debugger does not jump the game) and sleeps out the director's
// frame interval when vsync does not already wait. A frame that would draw
// what is already on screen is not drawn (SdlView::setSkipUnchangedFrames),
// and the loop then waits out the interval for events. While the director
// is stopped (background) the loop waits for events instead of spinning.
// Offscreen runs step exactly the frame interval each frame, so they are
// repeatable.
// Destroying the app ends the director (scenes release their textures under
// the live context), then the audio player and the view.
// Leaves out: command-line parsing (the desktop program does it).
// Depends on SdlView, MixerAudioPlayer, engine/core (Director, Application).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/sdl/Image.h"
#include "engine/backends/sdl/SdlView.h"
#include "engine/base/Geometry.h"

namespace engine {
class AudioPlayer;
}

namespace engine::sdl {

// One input of an offscreen run, applied before the frame with index
// `frame` (0 = before the first frame) is stepped.
struct ScriptStep {
    enum class Kind { TouchBegan, TouchMoved, TouchEnded, BackKey, Call };
    int frame = 0;
    Kind kind = Kind::Call;
    Vec2 point;                  // design units, for touches
    std::function<void()> call;  // for Call

    static ScriptStep touchBegan(int frame, float x, float y) { return {frame, Kind::TouchBegan, {x, y}, {}}; }
    static ScriptStep touchMoved(int frame, float x, float y) { return {frame, Kind::TouchMoved, {x, y}, {}}; }
    static ScriptStep touchEnded(int frame, float x, float y) { return {frame, Kind::TouchEnded, {x, y}, {}}; }
    static ScriptStep backKey(int frame) { return {frame, Kind::BackKey, {}, {}}; }
    static ScriptStep at(int frame, std::function<void()> fn) { return {frame, Kind::Call, {}, std::move(fn)}; }
};
using Script = std::vector<ScriptStep>;

class SdlApp {
public:
    // Opens the window; ok() tells whether it worked. Design resolution
    // defaults to 768 x 1366, fixed height, until the game sets its own.
    explicit SdlApp(const WindowOptions& options = WindowOptions{});
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    bool ok() const { return view_ != nullptr; }
    SdlView* view() const { return view_.get(); }
    AudioPlayer* audio() const { return audio_.get(); }

    // Calls Application::getInstance()->applicationDidFinishLaunching();
    // false when there is no application or it refuses.
    bool launch();

    // The interactive loop; returns when the window closes (0) or at once
    // when the view is missing (1).
    int run();
    // One pass of the interactive loop without waiting, for hosts that own
    // the loop (the browser calls it once per animation frame): events, then
    // a frame of real elapsed time (capped at 0.1 s) while the director runs.
    void frame();

    // Steps `frames` frames of the director's interval, applying the script,
    // and writes the last frame's picture to pngPath (steps at or past
    // `frames` are applied after the last frame, which is then drawn again). False when the view
    // is missing, no scene runs or the file cannot be written.
    bool runOffscreen(int frames, const std::string& pngPath, const Script& script = {});
    // The same, keeping the picture in memory.
    Image runFrames(int frames, const Script& script = {});
    // The same steps without reading any frame back (what a run costs
    // without a screenshot's copy of the frame).
    void stepFrames(int frames, const Script& script = {});

private:
    void apply(const ScriptStep& step);
    // The frames of runFrames / stepFrames / runOffscreen, the last one's
    // picture kept, written to pngPath or not taken; true when steps came
    // after the last frame (they are applied, and any picture taken is stale).
    enum class Capture { None, Picture, File };
    bool steps(int frames, const Script& script, Capture capture, const std::string& pngPath = {});

    std::unique_ptr<SdlView> view_;
    std::unique_ptr<AudioPlayer> audio_;
    unsigned long long lastFrame_ = 0;  // performance counter of the last frame()
};

}  // namespace engine::sdl
