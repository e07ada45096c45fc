// A resized window: the running screen follows the new size at once. Each
// screen is opened in a 540 x 960 frame, the frame is resized (as a window
// reports it when the user drags its edge: the view's frame changes and the
// director hears of it) and the next frames are compared with committed pictures
// at three sizes: 400 x 700, 400 x 1000 (narrower than a 1080 x 2340 phone,
// laid out at the fixed width 768) and 720 x 1000 (wider than the design). Also checked without pictures: the scene
// and its full-screen layers cover the new window, a popup's window stays
// centred with its close button inside the window, and a list's table
// spans its panel.
// PROVERB_UPDATE_GOLDEN=1 rewrites the goldens; a mismatch leaves the
// picture and a diff under the build tree's golden-failures folder.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/backends/sdl/Image.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "engine/ui/TableView.h"
#include "engine/ui/Texture.h"
#include "game/popups/CoinsPackage.h"
#include "game/popups/CommonUtils.h"
#include "game/popups/LayerPopup.h"
#include "game/progress/Achievement.h"
#include "game/progress/LevelInfo.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/CommonTopLayer.h"
#include "game/shell/ReviewScenes.h"
#include "game/shell/SelectList.h"
#include "game/shell/WindowFit.h"
#include "tests/support/BuildAssets.h"
#include "tests/support/FreshInstall.h"
#include "tests/support/GameScreens.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine;
using namespace engine::sdl;

struct Case {
    const char* scene;
    int width, height;
};

std::string caseName(const Case& c) {
    std::string name = c.scene;
    for (char& ch : name)
        if (ch == ':' || ch == '-') ch = '_';
    return name + "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
}

void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

class Resize : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // The surface has the final size (an offscreen surface does not
        // follow a window resize); the frame starts at 540 x 960.
        const Case& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(
            proverb_test::openGameScreens(app, dir.path(), c.width, c.height, engine::Size(540.f, 960.f)));
        window_fit::install();
        GameScene::setBoardSeed(77);
        // Some progress, so the lists show all three kinds of rows.
        ASSERT_TRUE(LevelInfo::unlockNextChapter());
        ASSERT_TRUE(LevelInfo::overLevel(0, 0));
    }
    void TearDown() override {
        GameScene::setBoardSeed(std::nullopt);
        proverb_test::closeGameScreens(app);
        CommonUtils::setCoursesEnabled(true);
    }

    proverb_test::TempDir dir{"proverb-resize"};
    std::unique_ptr<SdlApp> app;
};

TEST_P(Resize, TheRunningScreenFollowsTheWindow) {
    const Case& c = GetParam();
    review_scenes::Choice choice;
    ASSERT_TRUE(review_scenes::parse(c.scene, choice));
    Scene* scene = review_scenes::factory(choice)();
    ASSERT_NE(scene, nullptr);
    Director::getInstance()->runWithScene(scene);
    app->runFrames(40);

    const Size before = Director::getInstance()->getWinSize();
    app->view()->RenderView::setFrameSize(static_cast<float>(c.width), static_cast<float>(c.height));
    Director::getInstance()->frameResized(before);
    const Image actual = app->runFrames(2);
    ASSERT_EQ(actual.width, c.width);
    ASSERT_EQ(actual.height, c.height);

    const Size win = Director::getInstance()->getWinSize();
    // Never narrower than the design, never lower than the phone's height.
    EXPECT_GE(win.width, AppDelegate::kDesignWidth - 0.5f);
    EXPECT_GE(win.height, AppDelegate::kDesignHeight - 0.5f);
    EXPECT_EQ(scene->getContentSize(), win);
    for (Node* child : scene->getChildren()) {
        if (auto* popup = dynamic_cast<LayerPopup*>(child)) {
            EXPECT_EQ(popup->getContentSize(), win);
            const Vec2 centre = popup->contentNode->convertToWorldSpace(
                Vec2(popup->contentNode->getContentSize().width / 2.f, popup->contentNode->getContentSize().height / 2.f));
            EXPECT_NEAR(centre.x, win.width / 2.f, 1.f);
            const Vec2 right = popup->contentNode->convertToWorldSpace(
                Vec2(popup->contentNode->getContentSize().width, 0.f));
            EXPECT_LE(right.x, win.width) << "the window's right edge (and its close button) leaves the screen";
        }
    }
    if (auto* list = dynamic_cast<SelectListScene*>(scene)) {
        ASSERT_NE(list->tableView, nullptr);
        ASSERT_NE(list->tableView->getParent(), nullptr);
        EXPECT_FLOAT_EQ(list->tableView->getViewSize().width, list->tableView->getParent()->getContentSize().width);
    }

    const std::string file = "resize_" + caseName(c);
    const std::string golden = std::string(PROVERB_SOURCE_DIR) + "/tests/game/shell/golden/" + file + ".png";
    proverb_test::expectMatchesGolden(golden, file, actual);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         ::testing::Values(Case{"menu", 400, 700}, Case{"menu", 400, 1000}, Case{"menu", 720, 1000},
                                           Case{"chapters", 400, 700}, Case{"chapters", 400, 1000},
                                           Case{"chapters", 720, 1000}, Case{"level:2-1", 400, 700},
                                           Case{"level:2-1", 400, 1000}, Case{"level:2-1", 720, 1000},
                                           Case{"settings", 400, 700}, Case{"settings", 400, 1000},
                                           Case{"settings", 720, 1000}),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); });

}  // namespace
