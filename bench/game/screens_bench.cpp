// What whole screens cost while the game runs: CPU per second of a screen
// left alone in a real window, and the peak resident memory of a scene,
// each screen in a fresh process (forked before any window opens).
//
//   bench_screens_bench cpu [seconds]   CPU share of one core over `seconds`
//                                       (default 10) after 3 s of settling:
//                                       the menu, the chapter list, a popup
//                                       over the menu (idle), and the menu's
//                                       first-run hand (animating). Needs a
//                                       display (SDL_VIDEODRIVER=x11).
//   bench_screens_bench memory          peak RSS of each scene: the menu, an
//                                       8 x 8 level, the collection of every
//                                       idiom scrolled first to last, the
//                                       achievements, a long time-mode
//                                       session (boards growing to 8 x 8) and
//                                       200 scene changes; offscreen or in a
//                                       window, as SDL_VIDEODRIVER says; a
//                                       second argument picks the scenes
//                                       whose names contain it ("" for all),
//                                       a third the window (WIDTHxHEIGHT);
//                                       without it each scene runs at
//                                       540 x 960 and at 1080 x 1920 (fhd).
// Prints one line per screen with the figure, its target and their ratio;
// with PROVERB_BENCH_MAPPINGS=1 also the resident memory at the end of the
// run by mapping (heap, anonymous, the largest libraries).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "bench/support/PeakMemory.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/ui/TableView.h"
#include "game/popups/screens/SettingLayer.h"
#include "game/progress/screens/AchievementLayer.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/Player.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/puzzle/LevelLoader.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/MainSelectScene.h"
#include "game/shell/MenuScene.h"
#include "game/shell/SubSelectScene.h"

// Measured offline: the server registration of start-up goes nowhere.
void Player::me() {}

namespace {

using engine::Director;
using engine::Scene;

constexpr double kCpuTarget = 2.0;     // per cent of one core, idle screens
constexpr double kMemoryTarget = 150;  // MB peak RSS

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

using bench_support::peakRssMb;

// Resident memory at the end of a run by mapping: the heap, anonymous
// mappings (the driver's textures and buffers, thread stacks), and each
// library's code and data. The largest groups, in MB.
std::string residentByMapping() {
    std::ifstream in("/proc/self/smaps");
    std::string line, name;
    std::map<std::string, double> kb;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            // "start-end perms offset dev inode [path]"
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, path;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            if (path.empty()) name = "anonymous";
            else if (path[0] == '[') name = path;
            else name = std::filesystem::path(path).filename().string();
            continue;
        }
        if (line.rfind("Rss:", 0) == 0) kb[name] += std::atof(line.c_str() + 4);
    }
    std::vector<std::pair<double, std::string>> order;
    double rest = 0;
    for (const auto& [n, v] : kb) order.push_back({v, n});
    std::sort(order.rbegin(), order.rend());
    std::string out;
    char buf[96];
    for (size_t i = 0; i < order.size(); ++i) {
        if (i < 6) {
            std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", order[i].second.c_str(),
                          order[i].first / 1024.0);
            out += buf;
        } else {
            rest += order[i].first;
        }
    }
    std::snprintf(buf, sizeof buf, ", other %.1f", rest / 1024.0);
    return out + buf;
}

double rssMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

std::string scratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "proverb-screens-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

// A player who has seen the menu's tutorial, or a fresh one.
void preparePlayer(const std::string& dir, bool tutorialsSeen) {
    engine::FileUtils::getInstance()->setWritablePath(dir);
    engine::UserDefault::resetForTests();
    if (!tutorialsSeen) return;
    for (const char* key : {MenuScene::kLevelModeCourseKey, MenuScene::kTimeModeCourseKey, MainSelectScene::kCourseKey,
                            SubSelectScene::kCourseKey})
        InfoUtils::getInstance()->setValueForKey("Base", key, engine::Value(true));
    for (const char* key : {GameScene::kCourseAnimateKey, GameScene::kCourseProgressKey, GameScene::kCourseMeansKey,
                            GameScene::kCourseClueKey, GameScene::kCourseHelpKey, GameScene::kCourseTimeTapKey,
                            GameScene::kCourseTimeMsgKey})
        InfoUtils::getInstance()->setValueForKey("Base", key, engine::Value(true));
}

int gWidth = 540, gHeight = 960;  // the window of the memory scenes

engine::sdl::WindowOptions window(bool hidden) {
    engine::sdl::WindowOptions o;
    o.width = gWidth;
    o.height = gHeight;
    o.hidden = hidden;
    return o;
}

template <class Popup>
AppDelegate::SceneFactory menuWith() {
    return []() -> Scene* {
        MenuScene* menu = MenuScene::create();
        if (menu)
            if (auto* p = Popup::create()) menu->addChild(p);
        return menu;
    };
}

// --- CPU -------------------------------------------------------------------

struct CpuScreen {
    const char* name;
    bool tutorialsSeen;
    bool animating;
    AppDelegate::SceneFactory first;
};

void runCpu(const CpuScreen& s, double seconds) {
    const std::string dir = scratchDir();
    preparePlayer(dir, s.tutorialsSeen);
    engine::sdl::SdlApp sdl(window(false));
    if (!sdl.ok()) {
        std::printf("%-22s no window (a display is needed)\n", s.name);
        return;
    }
    AppDelegate app(PROVERB_BUILD_ASSET_DIR, s.first);
    sdl.launch();
    double share = 0;
    uint64_t frames0 = 0, frames1 = 0;
    std::thread clock([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double c0 = cpuSeconds();
        frames0 = sdl.view()->renderer().drawnFrames();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        share = (cpuSeconds() - c0) / wall * 100.0;
        frames1 = sdl.view()->renderer().drawnFrames();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    sdl.run();
    clock.join();
    const double fps = static_cast<double>(frames1 - frames0) / seconds;
    if (s.animating)
        std::printf("%-22s %6.1f %% of a core  %5.1f frames/s drawn  (animating: every frame drawn)\n", s.name, share, fps);
    else
        std::printf("%-22s %6.1f %% of a core  %5.1f frames/s drawn  target < %.0f %%  ratio %.2f\n", s.name, share, fps,
                    kCpuTarget, share / kCpuTarget);
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// --- memory --------------------------------------------------------------------

std::vector<Proverb> everyIdiom() {
    std::vector<Proverb> all, pool;
    std::set<std::string> seen;
    for (int n = 1; n < 400; ++n) {
        pool.clear();
        int loaded = -1;
        if (LevelLoader::loadCsv(n, pool, loaded) == 0 && n > 200) break;
        for (const Proverb& p : pool)
            if (seen.insert(p.word).second) all.push_back(p);
    }
    return all;
}

struct MemoryScene {
    const char* name;
    AppDelegate::SceneFactory first;
    int frames;
    std::function<void(int frame)> step;  // called before every frame
};

void runMemory(const MemoryScene& s, bool hidden) {
    const std::string dir = scratchDir();
    preparePlayer(dir, true);
    engine::sdl::SdlApp sdl(window(hidden));
    if (!sdl.ok()) {
        std::printf("%-22s no GL context\n", s.name);
        return;
    }
    AppDelegate app(PROVERB_BUILD_ASSET_DIR, s.first);
    sdl.launch();
    engine::sdl::Script script;
    for (int f = 0; f < s.frames; ++f)
        if (s.step) script.push_back(engine::sdl::ScriptStep::at(f, [&s, f] { s.step(f); }));
    sdl.stepFrames(s.frames, script);
    const double peak = peakRssMb();
    std::printf("%-22s %4dx%-4d peak RSS %7.1f MB  target < %.0f MB  ratio %.2f  (label cache %.1f MB)\n", s.name,
                gWidth, gHeight, peak, kMemoryTarget, peak / kMemoryTarget, sdl.view()->renderer().labelCacheBytes() / 1048576.0);
    if (std::getenv("PROVERB_BENCH_MAPPINGS"))
        std::printf("%-22s resident at the end %.1f MB: %s\n", "", rssMb(), residentByMapping().c_str());
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

template <class T>
T* find(engine::Node* root) {
    if (!root) return nullptr;
    if (auto* t = dynamic_cast<T*>(root)) return t;
    for (engine::Node* c : root->getChildren())
        if (T* t = find<T>(c)) return t;
    return nullptr;
}

std::vector<MemoryScene> memoryScenes() {
    std::vector<MemoryScene> out;
    out.push_back({"menu", {}, 300, {}});
    out.push_back({"level 7-1 (8x8)", [] { return static_cast<Scene*>(GameScene::create(6, 0, false)); }, 300, {}});
    out.push_back({"collection scrolled", menuWith<CollectLayer>(), 700, [](int f) {
                       auto* layer = find<CollectLayer>(Director::getInstance()->getRunningScene());
                       if (!layer || !layer->tableView) return;
                       if (f == 60) {
                           layer->collections = everyIdiom();
                           layer->tableView->reloadData();
                       }
                       if (f > 60 && f <= 660) {
                           // From the first row to the last in 600 frames.
                           const float top = layer->tableView->minContainerOffset().y;
                           const float bottom = layer->tableView->maxContainerOffset().y;
                           const float t = static_cast<float>(f - 60) / 600.f;
                           layer->tableView->setContentOffset({0.f, bottom + (top - bottom) * t});
                       }
                   }});
    out.push_back({"achievements", menuWith<AchievementLayer>(), 300, {}});
    out.push_back({"time mode to 8x8", [] { return static_cast<Scene*>(GameScene::create(0, 0, true)); }, 1400,
                   [](int f) {
                       auto* game = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
                       if (!game || f < 300 || f % 40 != 0) return;
                       // A new board every 40 frames, growing a chapter every 4 boards.
                       game->chapter = std::min(6, (f - 300) / 160);
                       game->loadMap();
                   }});
    out.push_back({"200 scene changes", {}, 1200, [](int f) {
                       if (f < 60 || f % 6 != 0 || f >= 60 + 6 * 200) return;
                       const int k = (f - 60) / 6;
                       Scene* next = nullptr;
                       switch (k % 4) {
                       case 0: next = MainSelectScene::create(); break;
                       case 1: next = GameScene::create(k % 7, 0, false); break;
                       case 2: next = GameScene::create(0, 0, true); break;
                       default: next = MenuScene::create(); break;
                       }
                       if (next) Director::getInstance()->replaceScene(next);
                   }});
    return out;
}

template <class F>
void inChild(F f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cpu") {
        const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
        const CpuScreen screens[] = {
            {"menu", true, false, {}},
            {"chapter list", true, false, [] { return static_cast<Scene*>(MainSelectScene::create()); }},
            {"popup over the menu", true, false, menuWith<SettingLayer>()},
            {"menu, first-run hand", false, true, {}},
        };
        for (const CpuScreen& s : screens) inChild([&] { runCpu(s, seconds); });
        return 0;
    }
    if (mode == "memory") {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool hidden = driver && std::strcmp(driver, "offscreen") == 0;
        std::printf("peak resident memory, %s\n", hidden ? "offscreen" : "in a window");
        const std::string only = argc > 2 ? argv[2] : "";
        const auto sizes = bench_support::windowSizes(argc > 3 ? argv[3] : nullptr);
        if (!sizes) {
            std::fprintf(stderr, "window size as WIDTHxHEIGHT, 64 to 4096\n");
            return 2;
        }
        for (const auto& [w, h] : *sizes)
            for (const MemoryScene& s : memoryScenes())
                if (only.empty() || std::string(s.name).find(only) != std::string::npos) {
                    gWidth = w;
                    gHeight = h;
                    inChild([&] { runMemory(s, hidden); });
                }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_screens_bench cpu [seconds] | memory [scene [WIDTHxHEIGHT]]\n");
    return 2;
}
