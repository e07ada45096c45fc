// Frame cost of a round: an 8 x 8 time-mode board with a drag in progress
// (two tiles connected, an arrow, the answer line), stepped headless (update
// only) and through the SDL backend offscreen (update and drawing), and
// `loadMap` building a whole 8 x 8 board with its 64 tiles.
// Run: SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=4 bench_round_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "engine/audio/AudioPlayer.h"
#include "engine/backends/headless/HeadlessHarness.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/backends/sdl/GlRenderer.h"
#include "engine/backends/sdl/SdlView.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "BuildSettings.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LocalLanguage.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/puzzle/screens/WordSprite.h"

namespace {

using namespace engine;

// A fresh player in a temporary directory with every tutorial already seen,
// the build's assets and the hd atlas.
class Install {
public:
    Install() {
        dir_ = (std::filesystem::temp_directory_path() / "proverb-round-bench").string() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto* files = FileUtils::getInstance();
        files->setWritablePath(dir_);
        files->setDefaultResourceRoot(PROVERB_BUILD_ASSET_DIR);
        files->setSearchPaths({"res", "sound", "hd"});
        UserDefault::resetForTests();
        InfoUtils::destroyInstance();
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("texture.plist");
        LayoutLoader::setTextTranslator(
            [](const std::string& key) { return LocalLanguage::getInstance()->localizedString(key.c_str()); });
        for (const char* key : {GameScene::kCourseAnimateKey, GameScene::kCourseProgressKey,
                                GameScene::kCourseMeansKey, GameScene::kCourseClueKey, GameScene::kCourseHelpKey,
                                GameScene::kCourseTimeTapKey, GameScene::kCourseTimeMsgKey})
            InfoUtils::getInstance()->setValueForKey("Base", key, true);
        GameScene::setBoardSeed(7);
    }
    ~Install() {
        GameScene::setBoardSeed(std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::string dir_;
};

// Starts a time-mode game, lets the countdown pass, grows the board to 8 x 8
// and begins a drag over two neighbouring cells of the first idiom.
GameScene* startDrag(const std::function<void(float)>& step, const std::function<void(Vec2, bool)>& touch) {
    GameScene* scene = GameScene::create(0, 0, true);
    if (!scene) return nullptr;
    Director::getInstance()->runWithScene(scene);
    for (int i = 0; i < 400 && scene->halted; ++i) step(1.f / 60.f);
    scene->chapter = 6;
    scene->loadMap();
    step(1.f / 60.f);
    if (scene->paths.empty()) return scene;
    const auto& path = scene->paths.front();
    auto at = [scene](int cell) {
        return scene->gamePanel->convertToWorldSpace(scene->tiles[static_cast<size_t>(cell)]->getPosition());
    };
    touch(at(path[0]), true);
    touch(at(path[1]), false);
    return scene;
}

void BM_DragFrameUpdate(benchmark::State& state) {
    Install install;
    HeadlessHarness h(1080, 1920);
    GameScene* scene = startDrag([&](float dt) { h.step(dt); },
                                 [&](Vec2 p, bool began) { began ? (void)h.touchBegan(p.x, p.y) : h.touchMoved(p.x, p.y); });
    if (!scene || scene->connected.size() != 2) {
        state.SkipWithError("no drag on an 8 x 8 board");
        return;
    }
    for (auto _ : state) h.step(1.f / 60.f);
    state.counters["tiles"] = static_cast<double>(scene->tiles.size());
    Director::destroyInstance();
}
BENCHMARK(BM_DragFrameUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_DragFrameUpdateAndDraw(benchmark::State& state) {
    Install install;
    sdl::WindowOptions o;
    o.width = 540;
    o.height = 960;
    o.hidden = true;
    o.vsync = false;
    sdl::SdlApp app(o);
    if (!app.ok()) {
        state.SkipWithError("no GL context (set SDL_VIDEODRIVER=offscreen)");
        return;
    }
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(768, 1366, ResolutionPolicy::FixedHeight);
    sdl::SdlView* view = app.view();
    GameScene* scene = startDrag([&](float dt) { director->mainLoop(dt); },
                                 [&](Vec2 p, bool began) {
                                     if (began) view->touchBegan(0, p); else view->touchMoved(0, p);
                                 });
    if (!scene || scene->connected.size() != 2) {
        state.SkipWithError("no drag on an 8 x 8 board");
        return;
    }
    for (int i = 0; i < 3; ++i) director->mainLoop(1.f / 60.f);
    for (auto _ : state) director->mainLoop(1.f / 60.f);
    const sdl::RenderStats& s = view->renderer().lastFrameStats();
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["quads"] = s.quads;
    state.counters["redrawn"] = s.redrawnShare;
    Director::destroyInstance();
}
BENCHMARK(BM_DragFrameUpdateAndDraw)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_LoadMapWithTiles8x8(benchmark::State& state) {
    Install install;
    HeadlessHarness h(1080, 1920);
    GameScene* scene = GameScene::create(6, 0, false);
    if (!scene) {
        state.SkipWithError("no scene");
        return;
    }
    h.run(scene);
    h.step();
    for (auto _ : state) {
        scene->loadMap();
        benchmark::DoNotOptimize(scene->tiles.data());
    }
    state.counters["paths"] = static_cast<double>(scene->placedCount);
    Director::destroyInstance();
}
BENCHMARK(BM_LoadMapWithTiles8x8)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
