// proverb in the browser: the same game through the SDL backend built for
// WebAssembly (WebGL 1 through the GL ES 2 renderer, pointer and touch input
// as the single touch, Escape as the back key) with the browser's own
// services (engine/backends/web): Web Audio, saves in localStorage, clipboard,
// share, the back gesture.
//
// Start-up: the persistent folder /data is mounted and read back first; the
// window, the device services and the game follow once it is there. The
// assets are the preloaded /assets folder (the native build's assets), the
// font is the subset in /assets/font. The server is the page's own origin.
//
// With "?test" in the page's address the loop waits for the browser test,
// which steps frames itself and reads the game through the proverb_test_*
// functions below (the state, the board's idiom cells on screen); without
// it they answer nothing.
// Depends on engine_sdl, engine_web, the game's device services and shell.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "BuildSettings.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/backends/web/WebPlatform.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/platform/Clipboard.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Font.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "game/device/screens/DesktopAdScreens.h"
#include "game/device/DesktopDeviceServices.h"
#include "game/device/DesktopMxUtils.h"
#include "game/online/screens/InviteInputLayer.h"
#include "game/online/ServerAddress.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/Player.h"
#include "game/progress/ProgressKeys.h"
#include "game/puzzle/LevelLoader.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/puzzle/screens/LevelModeOverLayer.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/BackKey.h"

namespace {

constexpr const char* kDataDir = "/data/";
constexpr const char* kAssetDir = "/assets";
constexpr const char* kFontPath = "/assets/font/proverb.ttf";

struct Game {
    std::unique_ptr<DesktopDeviceServices> device;
    std::unique_ptr<engine::sdl::SdlApp> sdl;
    std::unique_ptr<DesktopAdScreens> adScreens;
    std::unique_ptr<AppDelegate> app;
};

Game& game() {
    static Game g;
    return g;
}

// clang-format off
EM_JS(char*, proverb_page_origin, (), {
    var s = window.location.origin || "";
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(void, proverb_page_started, (), {
    if (Module.onGameStarted) Module.onGameStarted();
});

EM_JS(void, proverb_page_first_frame, (), {
    if (!Module.firstFrameAt) Module.firstFrameAt = performance.now();
});

EM_JS(double, proverb_page_store_ms, (), {
    return Module.proverbStore ? Module.proverbStore.spentMs : 0;
});

EM_JS(int, proverb_page_test_mode, (), {
    return new URLSearchParams(window.location.search).has("test") ? 1 : 0;
});
// clang-format on

std::string takeString(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

// The page notes when the first frame was drawn (the load-time figure).
void noteFrame() {
    static bool first = true;
    if (first) proverb_page_first_frame();
    first = false;
}

void frame() {
    game().sdl->frame();
    engine::web::afterFrame();
    noteFrame();
}

void start() {
    Game& g = game();
    g.device = std::make_unique<DesktopDeviceServices>(engine::FileUtils::getInstance()->getWritablePath());
    // The profile asks for an ID code through this source: the server
    // client's registration.
    Player::setIdCodeSource([] { Player::me(); });

    engine::sdl::WindowOptions window;
    // The canvas follows the page (its CSS size) at the device pixel ratio;
    // this is only the size before the first layout.
    double cssW = 540, cssH = 960;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    window.width = cssW > 0 ? static_cast<int>(cssW) : 540;
    window.height = cssH > 0 ? static_cast<int>(cssH) : 960;
    window.title = "Proverb";
    window.vsync = true;
    g.sdl = std::make_unique<engine::sdl::SdlApp>(window);
    if (!g.sdl->ok()) {
        std::fprintf(stderr, "proverb: no WebGL\n");
        return;
    }
    engine::web::installBrowserClipboard();
    engine::web::installOnScreenKeyboard();
    engine::web::installBackGesture(back_key::kEventName);
    g.adScreens = std::make_unique<DesktopAdScreens>();
    g.device->ads().setPresenter(g.adScreens.get());
    // A share goes through the browser's share sheet where there is one;
    // elsewhere the text was copied and the tip says so.
    // The shared text ends with the build's share address; the page's own
    // server is the one that serves the share page here.
    DesktopMxUtils::setTipHook([](const std::string& key) {
        if (key == DesktopMxUtils::kShareTipKey) {
            std::string text = engine::Clipboard::getText();
            const std::string built = PROVERB_SHARE_URL;
            if (text.size() >= built.size() && text.compare(text.size() - built.size(), built.size(), built) == 0) {
                text.replace(text.size() - built.size(), built.size(), takeString(proverb_page_origin()) + "/share");
                engine::Clipboard::setText(text);
            }
            if (engine::web::canShare()) {
                engine::web::share(text);
                return;
            }
        }
        CommonUtils::showMsg(LocalLanguage::getInstance()->localizedString(key.c_str()));
    });
    g.app = std::make_unique<AppDelegate>(kAssetDir);
    if (!g.sdl->launch()) {
        std::fprintf(stderr, "proverb: cannot launch\n");
        return;
    }
    proverb_page_started();
    emscripten_set_main_loop(frame, 0, 0);
    // The test drives the frames itself (proverb_test_step), so what it sees
    // depends on the frames it asked for, not on the machine's speed.
    if (proverb_page_test_mode()) emscripten_pause_main_loop();
}

}  // namespace

// ---- the browser test's view of the game ("?test" only) -----------------------

extern "C" {

// {"scene": name, "levelComplete": bool, "coins": n, "level": next level of chapter 1,
//  "halted": 1/0 for a round that does (not) take input, -1 elsewhere,
//  "courses": first-run tutorial overlays open, "stored": save files stored in
//  the page's storage so far}
EMSCRIPTEN_KEEPALIVE const char* proverb_test_state() {
    static std::string out;
    out = "{}";
    if (!proverb_page_test_mode()) return out.c_str();
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    bool complete = false;
    int halted = -1;
    int courses = 0;
    if (scene) {
        for (engine::Node* child : scene->getChildren()) {
            if (dynamic_cast<LevelModeOverLayer*>(child)) complete = true;
            if (child->getName() == CommonUtils::kCourseOverlayName) ++courses;
        }
        if (auto* round = dynamic_cast<GameScene*>(scene)) halted = round->halted ? 1 : 0;
    }
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"scene\":\"%s\",\"levelComplete\":%s,\"coins\":%lld,\"level\":%d,\"halted\":%d,"
                  "\"courses\":%d,\"stored\":%d}",
                  scene ? scene->getName().c_str() : "", complete ? "true" : "false",
                  static_cast<long long>(Player::getCoins()), LevelInfo::getNowLevelIdx(0), halted, courses,
                  engine::web::storedWrites());
    out = buf;
    return out.c_str();
}

// Steps `frames` frames of exactly 1/60 s (events first, as the loop does).
EMSCRIPTEN_KEEPALIVE int proverb_test_step(int frames) {
    if (!proverb_page_test_mode() || !game().sdl) return 0;
    engine::Director* director = engine::Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        game().sdl->view()->pollEvents();
        if (director->isAnimating()) director->mainLoop(1.f / 60.f);
        engine::web::afterFrame();
        noteFrame();
    }
    return frames;
}

// Replaces the running scene with level 1 of `chapter` (0-based), for the
// frame-time figure of the big boards.
EMSCRIPTEN_KEEPALIVE int proverb_test_round(int chapter) {
    if (!proverb_page_test_mode() || chapter < 0 || chapter >= LevelInfo::getAllChapterNum()) return 0;
    GameScene* scene = GameScene::create(chapter, 0, false);
    if (!scene) return 0;
    engine::Director::getInstance()->replaceScene(scene);
    return LevelInfo::getMapWaH(chapter);
}

// Makes the save a player who has seen everything has: every idiom of the
// level files collected (one commit) and every level of every chapter won
// (one commit each). Returns the number of idioms collected.
EMSCRIPTEN_KEEPALIVE int proverb_test_fill_save() {
    if (!proverb_page_test_mode()) return 0;
    std::vector<Proverb> pool;
    int loaded = -1;
    for (int n = 1; engine::FileUtils::getInstance()->isFileExist(LevelLoader::fileName(n)); ++n)
        LevelLoader::loadCsv(n, pool, loaded);
    engine::ValueVector list;
    std::set<std::string> seen;
    for (const Proverb& p : pool)
        if (seen.insert(p.word).second) list.push_back(engine::ValueVector{p.word, p.meaning, p.source});
    const int count = static_cast<int>(list.size());
    if (!InfoUtils::getInstance()->setValueForKey(progress_keys::kCollect, progress_keys::kCollection,
                                                  engine::Value(std::move(list))))
        return -1;
    for (int c = 0; c < LevelInfo::getAllChapterNum(); ++c)
        for (int l = 0; l < LevelInfo::getAllLevelNum(c); ++l)
            if (!LevelInfo::overLevel(c, l)) return -1;
    return count;
}

// Times `n` commits of each kind, as a player makes them: a coin change
// (the "Base" section) and a rewrite of the collection ("Collect").
// {"coins": [median ms of a commit, median ms of it spent storing it in the
// page's storage], "collection": [...]}.
EMSCRIPTEN_KEEPALIVE const char* proverb_test_commit_times(int n) {
    static std::string out;
    out = "{}";
    if (!proverb_page_test_mode() || n < 1) return out.c_str();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto measure = [&](const std::function<bool()>& commit, double& whole, double& storing) {
        std::vector<double> all, store;
        for (int i = 0; i < n; ++i) {
            const double s0 = proverb_page_store_ms(), t0 = emscripten_get_now();
            if (!commit()) return false;
            all.push_back(emscripten_get_now() - t0);
            store.push_back(proverb_page_store_ms() - s0);
        }
        whole = median(all);
        storing = median(store);
        return true;
    };
    int delta = 1;
    double coins = 0, coinsStore = 0, words = 0, wordsStore = 0;
    const engine::Value collection =
        InfoUtils::getInstance()->valueForKey(progress_keys::kCollect, progress_keys::kCollection);
    if (!measure([&] { delta = -delta; return Player::changeCoins(delta); }, coins, coinsStore) ||
        !measure([&] { return InfoUtils::getInstance()->setValueForKey(progress_keys::kCollect,
                                                                       progress_keys::kCollection, collection); },
                 words, wordsStore))
        return out.c_str();
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"coins\":[%.3f,%.3f],\"collection\":[%.3f,%.3f]}", coins, coinsStore, words,
                  wordsStore);
    out = buf;
    return out.c_str();
}

// One commit of a coin change, as the game makes it: 1 when it was stored,
// 0 when the store reported a failure.
EMSCRIPTEN_KEEPALIVE int proverb_test_coins(int delta) {
    if (!proverb_page_test_mode()) return 0;
    return Player::changeCoins(delta) ? 1 : 0;
}

// Opens the invitation code input over the running scene (typing tests).
EMSCRIPTEN_KEEPALIVE int proverb_test_invite_input() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!proverb_page_test_mode() || !scene) return 0;
    InviteInputLayer* layer = InviteInputLayer::create();
    if (!layer) return 0;
    scene->addChild(layer, 1000);
    return 1;
}

namespace {
engine::EditBox* findEditBox(engine::Node* node) {
    if (auto* box = dynamic_cast<engine::EditBox*>(node)) return box;
    for (engine::Node* child : node->getChildren())
        if (engine::EditBox* box = findEditBox(child)) return box;
    return nullptr;
}
}  // namespace

// The first edit box of the running scene: {"x", "y" (CSS pixels of its
// centre), "text", "editing"}; {} when there is none.
EMSCRIPTEN_KEEPALIVE const char* proverb_test_edit_box() {
    static std::string out;
    out = "{}";
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    engine::RenderView* view = engine::Director::getInstance()->getRenderView();
    engine::EditBox* box = proverb_page_test_mode() && scene ? findEditBox(scene) : nullptr;
    if (!box || !view) return out.c_str();
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const engine::Size frame = view->getFrameSize();
    const double toCss = frame.width > 0 ? cssW / frame.width : 1.0;
    const engine::Rect vp = view->getViewportRect();
    const engine::Vec2 p = box->getParent()->convertToWorldSpace(box->getPosition());
    const double fx = vp.origin.x + p.x * view->getScaleX();
    const double fy = frame.height - (vp.origin.y + p.y * view->getScaleY());
    std::string text;
    for (char c : box->getText()) {
        if (c == '"' || c == '\\') text += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) text += c;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "{\"x\":%.1f,\"y\":%.1f,\"editing\":%s,\"text\":\"", fx * toCss, fy * toCss,
                  engine::TextInput::getActive() == box ? "true" : "false");
    out = buf + text + "\"}";
    return out.c_str();
}

namespace {
void collectOffsets(engine::Node* node, std::string& out) {
    for (engine::Node* child : node->getChildren()) collectOffsets(child, out);
    if (auto* view = dynamic_cast<engine::ScrollView*>(node)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s[%.2f,%.2f,%.2f]", out.size() > 1 ? "," : "", view->getContentOffset().x,
                      view->getContentOffset().y, view->wheelStep());
        out += buf;
    }
}
}  // namespace

// Every scroll view of the running scene, children before their parent:
// [[offset x, offset y, design units per wheel notch], ...].
EMSCRIPTEN_KEEPALIVE const char* proverb_test_scroll_views() {
    static std::string out;
    out = "[";
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (proverb_page_test_mode() && scene) collectOffsets(scene, out);
    out += "]";
    return out.c_str();
}

// The board's idioms as lists of cell centres in CSS pixels of the canvas
// (origin top-left): [[[x, y], ...], ...]; [] when no round runs.
// [x, y] in CSS pixels of the centre of the first node named `name` in the
// running scene, or [] when there is none.
EMSCRIPTEN_KEEPALIVE const char* proverb_test_node(const char* name) {
    static std::string out;
    out = "[]";
    if (!proverb_page_test_mode() || !name) return out.c_str();
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    engine::RenderView* view = engine::Director::getInstance()->getRenderView();
    engine::Node* node = scene ? CommonUtils::seekNodeByName(scene, name) : nullptr;
    if (!node || !view || !node->getParent()) return out.c_str();
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const engine::Size frame = view->getFrameSize();
    const double toCss = frame.width > 0 ? cssW / frame.width : 1.0;
    const engine::Rect vp = view->getViewportRect();
    const engine::Vec2 p = node->getParent()->convertToWorldSpace(node->getPosition());
    const double fx = vp.origin.x + p.x * view->getScaleX();
    const double fy = frame.height - (vp.origin.y + p.y * view->getScaleY());
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%.1f,%.1f]", fx * toCss, fy * toCss);
    out = buf;
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* proverb_test_paths() {
    static std::string out;
    out = "[]";
    if (!proverb_page_test_mode()) return out.c_str();
    auto* scene = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    engine::RenderView* view = engine::Director::getInstance()->getRenderView();
    if (!scene || !view || !scene->gamePanel) return out.c_str();
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const engine::Size frame = view->getFrameSize();
    const double toCss = frame.width > 0 ? cssW / frame.width : 1.0;
    const engine::Rect vp = view->getViewportRect();
    out = "[";
    for (size_t i = 0; i < scene->paths.size(); ++i) {
        out += i ? ",[" : "[";
        const auto& path = scene->paths[i];
        for (size_t k = 0; k < path.size(); ++k) {
            const int cell = path[k];
            if (cell < 0 || static_cast<size_t>(cell) >= scene->tiles.size()) continue;
            const engine::Vec2 p = scene->gamePanel->convertToWorldSpace(scene->tiles[cell]->getPosition());
            const double fx = vp.origin.x + p.x * view->getScaleX();
            const double fy = frame.height - (vp.origin.y + p.y * view->getScaleY());
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s[%.1f,%.1f]", k ? "," : "", fx * toCss, fy * toCss);
            out += buf;
        }
        out += "]";
    }
    out += "]";
    return out.c_str();
}

}  // extern "C"

int main() {
    engine::FileUtils::getInstance()->setWritablePath(kDataDir);
    ServerAddress::set(takeString(proverb_page_origin()));
    engine::FontCache::setDefaultFontPath(kFontPath);
    engine::web::mountPersistentFolder(kDataDir, start);
    // The runtime stays alive after main returns: the page drives the frames.
    return 0;
}
