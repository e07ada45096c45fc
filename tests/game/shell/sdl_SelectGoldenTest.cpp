// Screenshots of the screens around the rounds, drawn offscreen by the SDL
// backend and compared with committed pictures: the chapter list and a
// level list with some progress, the collection over the menu with a
// meaning bubble open, the shop over the menu, and the desktop's rewarded
// video countdown. The chapter list carries the desktop's banner strip in
// the room it leaves at the bottom.
// PROVERB_UPDATE_GOLDEN=1 rewrites the goldens; a mismatch leaves the
// picture and a diff under the build tree's golden-failures folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/backends/sdl/Image.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "engine/ui/Texture.h"
#include "game/device/screens/DesktopAdScreens.h"
#include "game/device/screens/ShopLayer.h"
#include "game/popups/CoinsPackage.h"
#include "game/progress/Achievement.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/Player.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/shell/CommonTopLayer.h"
#include "game/shell/MainSelectScene.h"
#include "game/shell/MenuScene.h"
#include "game/shell/SubSelectScene.h"
#include "tests/support/BuildAssets.h"
#include "tests/support/FreshInstall.h"
#include "tests/support/GameScreens.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine;
using namespace engine::sdl;

constexpr int kWidth = 405;
constexpr int kHeight = 720;

const Proverb kIdioms[] = {
    {"画蛇添足", "画蛇时给蛇添上脚，比喻多此一举，反而坏事。", "《战国策·齐策二》"},
    {"守株待兔", "守着树桩等兔子撞上来，比喻死守经验、不知变通。", "《韩非子·五蠹》"},
    {"亡羊补牢", "羊跑了再修羊圈，比喻出了差错及时补救，还不算晚。", "《战国策·楚策四》"},
    {"刻舟求剑", "在船上刻记号去找落水的剑，比喻拘泥成法，不懂变通。", "《吕氏春秋·察今》"},
    {"掩耳盗铃", "捂住自己的耳朵去偷铃铛，比喻自己欺骗自己。", "《吕氏春秋·自知》"},
};

struct Screen {
    const char* name;
};

class SelectGolden : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_NO_FATAL_FAILURE(proverb_test::openGameScreens(app, dir.path(), kWidth, kHeight));
        for (const char* key : {MainSelectScene::kCourseKey, SubSelectScene::kCourseKey,
                                MenuScene::kLevelModeCourseKey, MenuScene::kTimeModeCourseKey}) {
            InfoUtils::getInstance()->setValueForKey("Base", key, true);
        }
        // Some progress: chapter 2 open, four levels of it finished.
        ASSERT_TRUE(LevelInfo::unlockNextChapter());
        ASSERT_TRUE(LevelInfo::unlockNextChapter());
        for (int level = 0; level < 4; ++level) ASSERT_TRUE(LevelInfo::overLevel(2, level));
        for (const Proverb& p : kIdioms) Player::collectWord(p);
    }
    void TearDown() override {
        ads.reset();
        proverb_test::closeGameScreens(app);
    }

    proverb_test::TempDir dir{"proverb-select-golden"};
    std::unique_ptr<SdlApp> app;
    std::unique_ptr<DesktopAdScreens> ads;
};

TEST_P(SelectGolden, ScreenMatchesTheCommittedPicture) {
    const std::string name = GetParam().name;
    Script script;
    if (name == "select_chapters") {
        Director::getInstance()->runWithScene(MainSelectScene::create());
        ads = std::make_unique<DesktopAdScreens>();
        ads->showBanner();
    } else if (name == "select_levels") {
        Director::getInstance()->runWithScene(SubSelectScene::create(2));
    } else if (name == "tutorial_animated") {
        // The first round's animated tutorial over the real board.
        GameScene::setBoardSeed(7u);
        GameScene* round = GameScene::create(0, 0, false);
        GameScene::setBoardSeed(std::nullopt);
        ASSERT_NE(round, nullptr);
        Director::getInstance()->runWithScene(round);
    } else {
        if (name == "tutorial_ring") {
            // The menu's first-run tutorial: the ring round the level mode button.
            InfoUtils::getInstance()->setValueForKey("Base", MenuScene::kLevelModeCourseKey, Value());
        }
        MenuScene* menu = MenuScene::create();
        ASSERT_NE(menu, nullptr);
        Director::getInstance()->runWithScene(menu);
        if (name == "shop") {
            menu->addChild(ShopLayer::create());
        } else if (name == "tutorial_ring") {
        } else if (name == "ad_video") {
            ads = std::make_unique<DesktopAdScreens>();
            ads->playRewardedVideo([](bool) {});
        } else {
            CollectLayer* collect = CollectLayer::create();
            ASSERT_NE(collect, nullptr);
            menu->addChild(collect);
            // Tap the middle idiom of the first row once the fade is over.
            script.push_back(ScriptStep::at(20, [collect] {
                TableViewCell* cell = collect->tableView->cellAtIndex(0);
                Label* middle = nullptr;
                int k = 0;
                for (Node* child : cell->getChildren()) {
                    if (auto* l = dynamic_cast<Label*>(child); l && k++ == 1) middle = l;
                }
                if (middle) collect->showParaphrase(kIdioms[3], middle);
            }));
        }
    }
    const Image actual = app->runFrames(40, script);

    // One golden per GL flavour: ES 2 and desktop GL differ at edges.
    const char* flavour = std::getenv("PROVERB_GL");
    const std::string file = name + (flavour && std::string(flavour) == "desktop" ? "_desktop" : "");
    const std::string golden = std::string(PROVERB_SOURCE_DIR) + "/tests/game/shell/golden/" + file + ".png";
    proverb_test::expectMatchesGolden(golden, file, actual);
}

// The level numbers come from a strip of equal cells, so a narrow "1" in a
// wide cell reads "1 0". In both resolutions the gap between the inks of
// "1" and "0" of "10" stays under a third of the figures' height.
TEST(LevelDigits, TenReadsAsOneNumber) {
    for (const char* folder : {"hd", "fhd"}) {
        SCOPED_TRACE(folder);
        Image strip;
        ASSERT_TRUE(loadPng(std::string(PROVERB_ASSET_DIR) + "/" + folder + "/digit-level.png", strip));
        const int scale = std::string(folder) == "fhd" ? 2 : 1;
        const int cell = SubSelectScene::kDigitWidth * scale;
        ASSERT_EQ(strip.width, cell * 10);
        ASSERT_EQ(strip.height, SubSelectScene::kDigitHeight * scale);
        struct Box {
            int left, right, top, bottom;
        };
        auto inkOf = [&](int digit) {
            Box b{cell, -1, strip.height, -1};
            for (int y = 0; y < strip.height; ++y)
                for (int x = 0; x < cell; ++x)
                    if (strip.pixel(digit * cell + x, y)[3] > 96) {
                        b.left = std::min(b.left, x);
                        b.right = std::max(b.right, x);
                        b.top = std::min(b.top, y);
                        b.bottom = std::max(b.bottom, y);
                    }
            return b;
        };
        const Box one = inkOf(1), zero = inkOf(0);
        ASSERT_GE(one.right, 0);
        ASSERT_GE(zero.right, 0);
        const int gap = (cell - 1 - one.right) + zero.left;
        EXPECT_LT(gap * 3, zero.bottom - zero.top) << "gap " << gap;
        for (int d = 0; d < 10; ++d) {
            const Box b = inkOf(d);
            EXPECT_GT(b.left, 0) << d << " touches its cell's edge";
            EXPECT_LT(b.right, cell - 1) << d << " touches its cell's edge";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SelectGolden,
                         ::testing::Values(Screen{"select_chapters"}, Screen{"select_levels"},
                                           Screen{"collection_bubble"}, Screen{"shop"},
                                           Screen{"ad_video"}, Screen{"tutorial_ring"},
                                           Screen{"tutorial_animated"}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
