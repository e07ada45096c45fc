// AppDelegate: the launch steps in their fixed order (the atlas is loaded and
// the top bar's reader registered before the first scene is built), and the
// background / foreground handlers.
// Depends on engine_core (Director), engine_io (FileUtils), engine_ui (atlas,
// textures, layout loader), game_device (AudioEngine, sound switches,
// scheduleLocalNotification), game_online (the first-run record), Player
// (the ID-code request) and the shell's scenes.
#include "game/shell/AppDelegate.h"
#include "game/shell/BackKey.h"

#include <cstdio>
#include <utility>

#include "engine/core/Director.h"
#include "engine/base/StringUtils.h"
#include "engine/io/FileUtils.h"
#include "engine/io/ResourceErrors.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "engine/ui/Texture.h"
#include "game/device/AudioEngine.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"
#include "game/shell/CommonTopLayer.h"
#include "game/shell/MenuScene.h"
#include "game/shell/ScreenFlow.h"
#include "game/shell/WindowFit.h"

using namespace engine;

const char* const AppDelegate::kPreloadedEffects[12] = {
    "click", "coin_in", "coin_out", "error", "right", "connect1",
    "connect2", "connect3", "connect4", "timewarning", "timeover", "over",
};

AppDelegate::AppDelegate(std::string assetRoot, SceneFactory firstScene)
    : assetRoot_(std::move(assetRoot)), firstScene_(std::move(firstScene)) {}

void AppDelegate::applyDesignResolution() {
    Director* director = Director::getInstance();
    const float designHeight = CommonUtils::designiPhoneX() ? kDesignHeightTall : kDesignHeight;
    const Size frame = director->getFrameSize();
    // A unit or two short of 768 (1080 x 2340 gives 767.5) still counts as the design width.
    const bool narrow =
        frame.width > 0.f && frame.height > 0.f && frame.width / frame.height * designHeight < kDesignWidth - 2.f;
    director->setDesignResolutionSize(kDesignWidth, designHeight,
                                      narrow ? ResolutionPolicy::FixedWidth : ResolutionPolicy::FixedHeight);
}

bool AppDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();

    applyDesignResolution();
    director->setAnimationInterval(kFrameInterval);

    FileUtils* files = FileUtils::getInstance();
    if (!assetRoot_.empty()) files->setDefaultResourceRoot(assetRoot_);
    std::string resolution = "hd";
    if (director->getFrameSize().width > kDesignWidth) {
        resolution = "fhd";
        director->setContentScaleFactor(2.f);
    }
    files->setSearchPaths({"res", "sound", resolution});

    AudioEngine::setEffectsEnable(CommonUtils::getSoundAvailable());
    AudioEngine::setBackgroundMusicEnable(CommonUtils::getMusicAvailable());
    for (const char* effect : kPreloadedEffects) AudioEngine::preloadEffect(effect);
    AudioEngine::preloadBackgroundMusic("bgm_menu");
    AudioEngine::preloadBackgroundMusic("bgm_game");

    // Without the atlas or the digit strip no screen has its pictures.
    if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile("texture.plist")) {
        ResourceErrors::report("texture.plist", "missing or damaged (the atlas or its picture)");
        return false;
    }
    if (!TextureCache::getInstance()->addImage("digit-level.png")) {
        ResourceErrors::report("digit-level.png", "missing or not a PNG");
        return false;
    }

    // Layout texts given by key read the string table.
    LayoutLoader::setTextTranslator(
        [](const std::string& key) { return LocalLanguage::getInstance()->localizedString(key.c_str()); });
    LayoutLoader::registerReader("CommonTopLayerReader", [] { return CommonTopLayerReader::getInstance(); });
    screen_flow::registerRoundLinks();
    back_key::install();
    window_fit::install();

    Player::requestIdCode();
    CommonUtils::scheduleLocalNotification();
    CommonUtils::appInstalledRegist();

    // A screen that cannot be built for a broken file stays closed; the
    // player is told which file, over the screen they are on.
    ResourceErrors::setHandler([](const std::string& file, const std::string&) {
        CommonUtils::showMsg(
            format(LocalLanguage::getInstance()->localizedString("ResourceBroken").c_str(), file.c_str()));
    });

    // Without a first screen there is nothing to show: the launch fails (the
    // broken file has been named on stderr).
    auto noFirstScreen = [] {
        if (ResourceErrors::files().empty()) std::fprintf(stderr, "cannot build the first screen\n");
        return false;
    };
    if (firstScene_) {
        Scene* first = firstScene_();
        if (!first) return noFirstScreen();
        director->runWithScene(first);
        return true;
    }
    Scene* menu = MenuScene::create();
    if (!menu) return noFirstScreen();
    director->runWithScene(menu);
    AudioEngine::playBackgroundMusic("bgm_menu", kMenuMusicVolume);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    // The app may not come back: what the last writes left for the disk
    // gets there now.
    InfoUtils::getInstance()->settle();
    Director::getInstance()->stopAnimation();
    AudioEngine::pauseBackgroundMusic();
    AudioEngine::pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    AudioEngine::resumeBackgroundMusic();
    AudioEngine::resumeAllEffects();
    Player::requestIdCode();
    CommonUtils::scheduleLocalNotification();
}
