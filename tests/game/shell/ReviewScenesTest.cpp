// The screens a development run starts in: each name parses, and its screen
// built over a fresh installation is that screen alone (no first-run
// tutorial over it, none recorded), with its popup, banner request or
// waiting overlay where the game would have them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ShellStage.h"
#include "engine/backends/headless/HeadlessHarness.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "game/device/screens/ShopLayer.h"
#include "game/online/ServerAddress.h"
#include "game/online/screens/InviteCodeLayer.h"
#include "game/online/screens/InviteInputLayer.h"
#include "game/online/screens/InviteLayer.h"
#include "game/online/screens/InviteeListLayer.h"
#include "game/popups/CommonUtils.h"
#include "game/popups/screens/HelpLayer.h"
#include "game/popups/screens/QuitLayer.h"
#include "game/popups/screens/SettingLayer.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/screens/AchievementLayer.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/puzzle/screens/LevelModeOverLayer.h"
#include "game/puzzle/screens/TimeModeOverLayer.h"
#include "game/puzzle/screens/TimeOverLayer.h"
#include "game/shell/MainSelectScene.h"
#include "game/shell/MenuScene.h"
#include "game/shell/ReviewScenes.h"
#include "game/shell/SubSelectScene.h"

namespace shell_test {
namespace {

using engine::Node;

// Every first-run tutorial key of the screens.
const char* const kCourseKeys[] = {
    MenuScene::kLevelModeCourseKey, MenuScene::kTimeModeCourseKey,  MainSelectScene::kCourseKey,
    SubSelectScene::kCourseKey,     GameScene::kCourseAnimateKey,   GameScene::kCourseProgressKey,
    GameScene::kCourseMeansKey,     GameScene::kCourseClueKey,      GameScene::kCourseHelpKey,
    GameScene::kCourseTimeTapKey,   GameScene::kCourseTimeMsgKey,
};

template <class T>
bool is(Node* n) {
    return dynamic_cast<T*>(n) != nullptr;
}

Node* findNode(Node* root, const std::function<bool(Node*)>& match) {
    if (match(root)) return root;
    for (Node* child : root->getChildren()) {
        if (Node* found = findNode(child, match)) return found;
    }
    return nullptr;
}

struct Screen {
    const char* name;
    std::function<bool(engine::Scene*)> scene;  // the scene's own kind
    std::function<bool(Node*)> popup;           // a child the screen needs; null for none
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

bool waitingLabel(Node* n) {
    auto* label = dynamic_cast<engine::Label*>(n);
    const std::string text = LocalLanguage::getInstance()->localizedString("NetOperating");
    return label && label->getString().rfind(text, 0) == 0;
}

const Screen kScreens[] = {
    {"menu", is<MenuScene>, nullptr},
    {"time", [](engine::Scene* s) { auto* g = dynamic_cast<GameScene*>(s); return g && g->timeMode; }, nullptr},
    {"chapters", is<MainSelectScene>, nullptr},
    {"levels:3", is<SubSelectScene>, nullptr},
    {"level:2-5",
     [](engine::Scene* s) {
         auto* g = dynamic_cast<GameScene*>(s);
         return g && !g->timeMode && g->chapter == 1 && g->level == 4;
     },
     nullptr},
    {"shop", is<MenuScene>, is<ShopLayer>},
    {"collection", is<MenuScene>, is<CollectLayer>},
    {"settings", is<MenuScene>, is<SettingLayer>},
    {"help", is<MenuScene>, is<HelpLayer>},
    {"achievements", is<MenuScene>, is<AchievementLayer>},
    {"invite", is<MenuScene>, is<InviteLayer>},
    {"invite-code", is<MenuScene>, is<InviteCodeLayer>},
    {"invite-input", is<MenuScene>, is<InviteInputLayer>},
    {"invite-list", is<MenuScene>, is<InviteeListLayer>},
    {"quit", is<GameScene>, is<QuitLayer>},
    {"level-complete", is<GameScene>, is<LevelModeOverLayer>},
    {"level-complete:3-2",
     [](engine::Scene* s) {
         auto* g = dynamic_cast<GameScene*>(s);
         return g && g->chapter == 2 && g->level == 1;
     },
     is<LevelModeOverLayer>},
    {"time-over",
     [](engine::Scene* s) {
         auto* g = dynamic_cast<GameScene*>(s);
         return g && g->timeMode && g->boardOver;
     },
     is<TimeOverLayer>},
    {"time-score", is<GameScene>, is<TimeModeOverLayer>},
    {"waiting", is<MenuScene>, waitingLabel},
};

class ReviewScene : public ShellStage, public ::testing::WithParamInterface<Screen> {
protected:
    void TearDown() override {
        CommonUtils::setCoursesEnabled(true);
        ServerAddress::set("");
        ShellStage::TearDown();
    }
    engine::HeadlessHarness h{1080, 1920};
};

TEST_P(ReviewScene, ShowsExactlyTheNamedScreenOverAFreshInstall) {
    const Screen& screen = GetParam();
    prepareAssets();
    review_scenes::Choice choice;
    ASSERT_TRUE(review_scenes::parse(screen.name, choice));
    engine::Scene* scene = review_scenes::factory(choice)();
    ASSERT_NE(scene, nullptr);
    h.run(scene);
    h.advance(1.f);
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    ASSERT_EQ(running, scene);
    EXPECT_TRUE(screen.scene(running));
    if (screen.popup) {
        EXPECT_NE(findNode(running, screen.popup), nullptr);
    }
    EXPECT_EQ(findNode(running, [](Node* n) { return n->getName() == CommonUtils::kCourseOverlayName; }), nullptr);
    EXPECT_EQ(running->getChildByName(GameScene::kCountdownLayerName) != nullptr,
              std::string(screen.name) == "time") << "only a starting round counts down";
    for (const char* key : kCourseKeys) {
        EXPECT_TRUE(InfoUtils::getInstance()->valueForKey("Base", key).isNull()) << key << " was recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ReviewScene, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ':' || c == '-') c = '_';
                             return name;
                         });

TEST_F(ShellStage, ReviewListsAskForTheBannerTheMenuWouldHaveShown) {
    prepareAssets();
    engine::HeadlessHarness h(1080, 1920);
    for (const char* name : {"chapters", "levels:1"}) {
        SCOPED_TRACE(name);
        const int before = bridge.count("bannerLoad");
        review_scenes::Choice choice;
        ASSERT_TRUE(review_scenes::parse(name, choice));
        engine::Scene* scene = review_scenes::factory(choice)();
        ASSERT_NE(scene, nullptr);
        h.run(scene);
        h.step();
        EXPECT_EQ(bridge.count("bannerLoad"), before + 1);
    }
    CommonUtils::setCoursesEnabled(true);
}

TEST(ReviewSceneNames, RefuseWhatDoesNotExist) {
    review_scenes::Choice choice;
    for (const char* bad : {"", "nowhere", "menu:1", "chapters:1", "levels", "levels:", "levels:0", "levels:8",
                            "level", "level:1", "level:0-1", "level:8-1", "level:1-13", "level:a-b", "level:1-1-1",
                            "level-complete:", "level-complete:9-1", "shop:x", "waiting:1", "time-over:1",
                            "levels:99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(review_scenes::parse(bad, choice));
    }
    ASSERT_TRUE(review_scenes::parse("level:7-" + std::to_string(LevelInfo::getAllLevelNum(6)), choice));
    EXPECT_EQ(choice.name, "level");
    EXPECT_EQ(choice.chapter, 6);
    EXPECT_EQ(choice.level, LevelInfo::getAllLevelNum(6) - 1);
    ASSERT_TRUE(review_scenes::parse("level-complete", choice));
    EXPECT_EQ(choice.chapter, 0);
    EXPECT_EQ(choice.level, 0);
}

}  // namespace
}  // namespace shell_test
