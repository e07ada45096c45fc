// The game's own screens in a hidden window, as the screenshot tests draw
// them: the build's assets, the design scale, the atlas, layout texts through
// the string table and the top bar's layout reader; and everything of that
// dropped again, so the next test starts with none of it. What a fixture
// adds (progress, switches, seeds) it sets and resets itself.
// Depends on engine_sdl, engine_ui, game_popups, game_progress, game_shell
// and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/backends/sdl/SdlApp.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "game/popups/CoinsPackage.h"
#include "game/progress/Achievement.h"
#include "game/shell/CommonTopLayer.h"
#include "tests/support/BuildAssets.h"
#include "tests/support/FreshInstall.h"
#include "tests/support/OffscreenWindow.h"

namespace proverb_test {

// A surface of width x height pixels; a window frame of another size (for
// a window that is resized later) is set before the atlas is chosen. Fails
// fatally: callers wrap it in ASSERT_NO_FATAL_FAILURE.
inline void openGameScreens(std::unique_ptr<engine::sdl::SdlApp>& app, const std::string& dataDir, int width,
                            int height, engine::Size frame = engine::Size()) {
    ASSERT_NO_FATAL_FAILURE(openGameWindow(app, width, height));
    if (frame.width > 0 && frame.height > 0) app->view()->RenderView::setFrameSize(frame.width, frame.height);
    useBuildAssets(dataDir);
    engine::Director::getInstance()->setContentScaleFactor(1.f);
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("texture.plist"));
    translateLayouts();
    engine::LayoutLoader::registerReader("CommonTopLayerReader", [] { return CommonTopLayerReader::getInstance(); });
}

inline void closeGameScreens(std::unique_ptr<engine::sdl::SdlApp>& app) {
    app.reset();
    engine::AutoreleasePool::current().clear();
    engine::LayoutLoader::clearReaders();
    engine::LayoutLoader::setTextTranslator(nullptr);
    CommonTopLayerReader::purge();
    CoinsPackage::destroyInstance();
    dropTextures();
    Achievement::destroyInstance();
    dropStores();
}

}  // namespace proverb_test
