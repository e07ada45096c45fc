// proverb: the desktop game. Parses the command line, opens the SDL window
// (or an offscreen surface for screenshots), points the game at its assets
// and writable directory, launches the application object and runs it.
//
//   proverb [--size WxH] [--tall] [--data DIR] [--server URL] [--scene NAME]
//           [--screenshot FILE [--frames N]] [--seed N] [--ads]
//
// Assets: the build tree's asset folder when it exists, else an installed
// "share/proverb/assets" beside the program's folder, else "assets" next to
// the program. Unknown or malformed flags print the usage and exit with 2.
// Leaves out: every game rule (the game libraries hold them).
// Depends on engine_sdl (window, renderer, audio, offscreen runs), the SDL
// clipboard (engine_platform_sdl), engine_io (FileUtils, HttpClient), the
// desktop device services (game_device), the server address (game_online),
// and the shell (AppDelegate and the screens a development run may start
// in, ReviewScenes).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "BuildSettings.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/platform/sdl/SdlClipboard.h"
#include "game/device/DesktopDeviceServices.h"
#include "game/device/DesktopMxUtils.h"
#include "game/device/screens/DesktopAdScreens.h"
#include "game/online/ServerAddress.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/ReviewScenes.h"

namespace {

constexpr int kDefaultWidth = 540;
constexpr int kDefaultHeight = 960;
// Frames of an offscreen run: one second, past every entry animation.
constexpr int kDefaultScreenshotFrames = 60;
// A tall phone's proportions (1080 x 2340).
constexpr double kTallRatio = 1080.0 / 2340.0;

struct Options {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    bool sizeGiven = false;
    bool tall = false;
    std::string dataDir;
    std::string serverUrl;
    // Empty: the game as it starts for a player.
    std::optional<review_scenes::Choice> scene;
    std::string screenshot;
    int frames = kDefaultScreenshotFrames;
    std::optional<unsigned> seed;
    bool ads = false;
};

// The scene names, indented under the flag.
std::string sceneNames() {
    std::string out = "                    ";
    for (const char* c = review_scenes::usage(); *c != '\0'; ++c) {
        out += *c;
        if (*c == '\n') out += "                    ";
    }
    return out;
}

void printUsage() {
    std::fprintf(stderr,
                 "usage: proverb [--size WxH] [--tall] [--data DIR] [--server URL] [--scene NAME]\n"
                 "               [--screenshot FILE [--frames N]] [--seed N] [--ads]\n"
                 "  --size WxH        window size in pixels (default %dx%d)\n"
                 "  --tall            a tall-screen ratio (1080:2340) at the window's height\n"
                 "  --data DIR        the writable directory (one per player)\n"
                 "  --server URL      the game server's base address\n"
                 "  --scene NAME      start in one screen, without first-run tutorials:\n"
                 "%s\n"
                 "  --screenshot FILE run offscreen, write the last frame as PNG and exit\n"
                 "  --frames N        frames before the screenshot (default %d)\n"
                 "  --seed N          a fixed seed for the board generator\n"
                 "  --ads             show the simulated banner and interstitial adverts\n",
                 kDefaultWidth, kDefaultHeight, sceneNames().c_str(), kDefaultScreenshotFrames);
}

bool parseInt(const std::string& text, long min, long max, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long w = 0, h = 0;
    if (!parseInt(text.substr(0, x), 64, 16384, w) || !parseInt(text.substr(x + 1), 64, 16384, h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// False on anything it does not understand.
bool parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return !out.empty();
        };
        std::string text;
        long number = 0;
        if (flag == "--size") {
            if (!value(text) || !parseSize(text, options.width, options.height)) return false;
            options.sizeGiven = true;
        } else if (flag == "--tall") {
            options.tall = true;
        } else if (flag == "--ads") {
            options.ads = true;
        } else if (flag == "--data") {
            if (!value(options.dataDir)) return false;
        } else if (flag == "--server") {
            if (!value(options.serverUrl)) return false;
        } else if (flag == "--scene") {
            review_scenes::Choice choice;
            if (!value(text) || !review_scenes::parse(text, choice)) return false;
            options.scene = choice;
        } else if (flag == "--screenshot") {
            if (!value(options.screenshot)) return false;
        } else if (flag == "--frames") {
            if (!value(text) || !parseInt(text, 1, 100000, number)) return false;
            options.frames = static_cast<int>(number);
        } else if (flag == "--seed") {
            if (!value(text) || !parseInt(text, 0, 2147483646, number)) return false;
            options.seed = static_cast<unsigned>(number);
        } else {
            return false;
        }
    }
    if (options.tall) {
        options.width = static_cast<int>(options.height * kTallRatio + 0.5);
    }
    return true;
}

std::filesystem::path programFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path();
}

std::string findAssetRoot(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path build(PROVERB_BUILD_ASSET_DIR);
    if (std::filesystem::is_directory(build / "res", ec)) return build.string();
    const std::filesystem::path folder = programFolder(argv0);
    for (const auto& candidate : {folder.parent_path() / "share" / "proverb" / "assets", folder / "assets"}) {
        if (std::filesystem::is_directory(candidate / "res", ec)) return candidate.string();
    }
    return build.string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        printUsage();
        return 2;
    }
    const bool offscreen = !options.screenshot.empty();
    if (offscreen) {
        // No display server needed; the settings of the environment win.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (!options.serverUrl.empty()) ServerAddress::set(options.serverUrl);
    if (options.seed) GameScene::setBoardSeed(*options.seed);

    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!options.dataDir.empty()) files->setWritablePath(options.dataDir);
    // The phone's helper calls (device id, share, adverts) answered natively.
    // Banner and interstitial adverts only when asked for; the shop's
    // rewarded video is always there.
    DesktopDeviceServices device(files->getWritablePath(), options.ads);

    engine::sdl::WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.title = "Proverb";
    window.hidden = offscreen;
    window.vsync = !offscreen;
    engine::sdl::SdlApp sdl(window);
    if (!sdl.ok()) {
        std::fprintf(stderr, "proverb: cannot open the window\n");
        return 1;
    }
    engine::installSdlClipboard();
    // The simulated adverts are drawn over the running scene, and a share
    // copies its text and tells the player so with a tip.
    DesktopAdScreens adScreens;
    device.ads().setPresenter(&adScreens);
    DesktopMxUtils::setTipHook([](const std::string& key) {
        CommonUtils::showMsg(LocalLanguage::getInstance()->localizedString(key.c_str()));
    });

    // The profile asks for an ID code through this source: the server
    // client's registration.
    Player::setIdCodeSource([] { Player::me(); });

    AppDelegate app(findAssetRoot(argv[0]),
                    options.scene ? review_scenes::factory(*options.scene) : AppDelegate::SceneFactory());
    if (!sdl.launch()) return 1;
    int status = 0;
    if (offscreen) {
        if (!sdl.runOffscreen(options.frames, options.screenshot)) {
            std::fprintf(stderr, "proverb: cannot write %s\n", options.screenshot.c_str());
            status = 1;
        }
    } else {
        status = sdl.run();
    }
    // Requests still in flight are abandoned, not waited for.
    engine::HttpClient::destroyInstance();
    InfoUtils::getInstance()->settle();
    DesktopMxUtils::setTipHook(nullptr);
    device.ads().setPresenter(nullptr);
    return status;
}
