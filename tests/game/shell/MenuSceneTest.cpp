// The menu scene: layout variant, the texts read from the progress, the
// function buttons' tags and placement, the room for the banner, clicks
// whose screens are not part of the game yet, the banner on entry, and
// layouts that lack nodes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include <utility>

#include "ShellStage.h"
#include "engine/backends/headless/HeadlessHarness.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/io/ResourceErrors.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/Label.h"
#include "engine/base/Value.h"
#include "engine/base/StringUtils.h"
#include "game/device/AdUtils.h"
#include "game/online/screens/InviteLayer.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"
#include "game/progress/screens/AchievementLayer.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/shell/MainSelectScene.h"
#include "game/shell/MenuScene.h"
#include "game/shell/WindowFit.h"

namespace shell_test {
namespace {

using engine::ControlButton;
using engine::Label;
using engine::Node;

class MenuSceneTest : public ShellStage {
protected:
    // A returning player has answered both mode tutorials already.
    MenuScene* openMenu(bool levelCourseShown = true, bool timeCourseShown = true) {
        if (levelCourseShown) markShown(MenuScene::kLevelModeCourseKey);
        if (timeCourseShown) markShown(MenuScene::kTimeModeCourseKey);
        prepareAssets();
        MenuScene* menu = MenuScene::create();
        EXPECT_NE(menu, nullptr);
        h.run(menu);
        h.step();
        return menu;
    }
    static bool shown(const char* key) { return !InfoUtils::getInstance()->valueForKey("Base", key).isNull(); }
    Node* overlay() {
        return engine::Director::getInstance()->getRunningScene()->getChildByName(CommonUtils::kCourseOverlayName);
    }
    Node* find(Node* root, const char* name) { return CommonUtils::seekNodeByName(root, name); }
    std::string text(Node* root, const char* name) {
        auto* label = dynamic_cast<Label*>(find(root, name));
        return label ? label->getString() : "<missing>";
    }
    // Taps the centre of a node, in scene coordinates.
    void tapOn(Node* node) {
        const engine::Vec2 centre = node->convertToWorldSpace(
            engine::Vec2(node->getContentSize().width / 2.f, node->getContentSize().height / 2.f));
        h.tap(centre.x, centre.y);
    }

    engine::HeadlessHarness h{1080, 1920};
};

TEST_F(MenuSceneTest, LayoutVariantFollowsTheScreen) {
    EXPECT_STREQ(MenuScene::layoutFile(), "MenuScene.csb");
    engine::HeadlessHarness tall(1080, 2340);
    EXPECT_STREQ(MenuScene::layoutFile(), "MenuScene_x.csb");
}

TEST_F(MenuSceneTest, FreshInstallShowsTheFirstChapterLevelAndScoreZero) {
    MenuScene* menu = openMenu();
    EXPECT_EQ(text(menu, "chapterText"), "初出茅庐");
    EXPECT_EQ(text(menu, "levelText"), "第 1 关");
    EXPECT_EQ(text(menu, "scoreText"), "0");
}

TEST_F(MenuSceneTest, TextsFollowTheStoredProgress) {
    ASSERT_TRUE(LevelInfo::unlockNextChapter());
    ASSERT_TRUE(LevelInfo::unlockNextLevel(1));
    ASSERT_TRUE(LevelInfo::unlockNextLevel(1));
    Player::setTimeModeScore(37);
    MenuScene* menu = openMenu();
    EXPECT_EQ(text(menu, "chapterText"), "小试牛刀");
    EXPECT_EQ(text(menu, "levelText"), "第 3 关");
    EXPECT_EQ(text(menu, "scoreText"), "37");
}

TEST_F(MenuSceneTest, AFinishedGameNamesTheLastChapterAndItsLastLevel) {
    const int last = LevelInfo::getAllChapterNum() - 1;
    for (int c = 0; c <= last; ++c)
        for (int l = 0; l < LevelInfo::getAllLevelNum(c); ++l) ASSERT_TRUE(LevelInfo::overLevel(c, l));
    ASSERT_EQ(LevelInfo::getNowChapterIdx(), last + 1);
    MenuScene* menu = openMenu();
    EXPECT_EQ(text(menu, "chapterText"),
              LocalLanguage::getInstance()->localizedString(engine::format("Chapter_%d", last).c_str()));
    EXPECT_EQ(text(menu, "levelText"), engine::format("第 %d 关", LevelInfo::getAllLevelNum(last)));
}

TEST_F(MenuSceneTest, ButtonTextsMoveOntoTheBackgrounds) {
    MenuScene* menu = openMenu();
    auto* level = dynamic_cast<ControlButton*>(find(menu, "levelModeButton"));
    auto* time = dynamic_cast<ControlButton*>(find(menu, "timeModeButton"));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(time, nullptr);
    const Node* levelBackground = level->getBackgroundForState(engine::Control::State::Normal);
    EXPECT_EQ(find(menu, "chapterText")->getParent(), levelBackground);
    EXPECT_EQ(find(menu, "levelText")->getParent(), levelBackground);
    EXPECT_EQ(find(menu, "scoreText")->getParent(), time->getBackgroundForState(engine::Control::State::Normal));
    for (int i = 1; i <= 4; ++i) {
        auto* button = dynamic_cast<ControlButton*>(find(menu, ("funcButton" + std::to_string(i)).c_str()));
        ASSERT_NE(button, nullptr) << i;
        const Node* background = button->getBackgroundForState(engine::Control::State::Normal);
        for (const char* child : {"Sprite", "Text", "tipSprite"}) {
            EXPECT_EQ(find(button, child)->getParent(), background) << i << " " << child;
        }
    }
}

TEST_F(MenuSceneTest, FunctionButtonsAreTaggedPlacedAndTheLeaderboardHidden) {
    MenuScene* menu = openMenu();
    const float offsets[] = {-250.f, 0.f, 0.f, 250.f};
    for (int tag = 0; tag < 4; ++tag) {
        Node* button = find(menu, ("funcButton" + std::to_string(tag + 1)).c_str());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getTag(), tag);
        EXPECT_EQ(button->isVisible(), tag != 1);
        if (tag == 1) continue;
        EXPECT_FLOAT_EQ(button->getPositionX(), button->getParent()->getContentSize().width / 2.f + offsets[tag]);
    }
}

TEST_F(MenuSceneTest, ContentPanelLeavesTheBannerRoomAtTheBottom) {
    MenuScene* menu = openMenu();
    Node* panel = find(menu, "contentPanel");
    ASSERT_NE(panel, nullptr);
    const engine::Rect box = panel->getBoundingBox();
    EXPECT_FLOAT_EQ(box.size.height, 1246.f - 120.f);
    EXPECT_NEAR(box.getMinY(), 120.f, 0.01f);
    EXPECT_NEAR(box.size.width, menu->getContentSize().width, 0.01f);
    // Everything of the panel stays above the banner strip.
    for (const char* name : {"levelModeButton", "timeModeButton", "funcButton1", "funcButton3", "funcButton4"}) {
        Node* node = find(menu, name);
        EXPECT_GT(node->convertToWorldSpace(engine::Vec2::ZERO).y, 120.f) << name;
    }
}

TEST_F(MenuSceneTest, FunctionButtonsOpenTheirPopupsOverTheMenu) {
    MenuScene* menu = openMenu();
    tapOn(find(menu, "funcButton1"));
    h.step();
    ASSERT_NE(dynamic_cast<CollectLayer*>(menu->getChildren().back()), nullptr);
    menu->getChildren().back()->removeFromParent();
    tapOn(find(menu, "funcButton3"));
    h.step();
    ASSERT_NE(dynamic_cast<AchievementLayer*>(menu->getChildren().back()), nullptr);
    EXPECT_EQ(effectsPlayed("click"), 2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), menu);
}

TEST_F(MenuSceneTest, TheInvitationButtonOpensTheInvitations) {
    MenuScene* menu = openMenu();
    tapOn(find(menu, "funcButton4"));
    h.step();
    EXPECT_EQ(effectsPlayed("click"), 1);
    EXPECT_NE(dynamic_cast<InviteLayer*>(menu->getChildren().back()), nullptr);
}

TEST_F(MenuSceneTest, LevelModeOpensChapterSelection) {
    MenuScene* menu = openMenu();
    tapOn(find(menu, "levelModeButton"));
    EXPECT_EQ(effectsPlayed("click"), 1);
    h.step();
    EXPECT_NE(dynamic_cast<MainSelectScene*>(engine::Director::getInstance()->getRunningScene()), nullptr);
}

TEST_F(MenuSceneTest, TimeModeStartsATimeModeRound) {
    MenuScene* menu = openMenu();
    tapOn(find(menu, "timeModeButton"));
    EXPECT_EQ(effectsPlayed("click"), 1);
    h.step();
    auto* round = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(round, nullptr);
    EXPECT_TRUE(round->timeMode);
}

TEST_F(MenuSceneTest, HiddenLeaderboardIgnoresTaps) {
    MenuScene* menu = openMenu();
    auto* leaderboard = dynamic_cast<ControlButton*>(find(menu, "funcButton2"));
    ASSERT_NE(leaderboard, nullptr);
    int touched = 0;
    leaderboard->addHandler(engine::kAllControlEvents, [&touched](engine::Ref*, engine::ControlEvent) { ++touched; });
    // Its spot in the layout is where the achievements button now sits.
    tapOn(leaderboard);
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(effectsPlayed("click"), 1);
    EXPECT_NE(dynamic_cast<AchievementLayer*>(menu->getChildren().back()), nullptr);
    // Called directly it asks the platform for the leaderboard (nothing here)
    // and opens no popup.
    const size_t children = menu->getChildrenCount();
    menu->funcButtonClickCallback(leaderboard);
    EXPECT_EQ(effectsPlayed("click"), 2);
    EXPECT_EQ(menu->getChildrenCount(), children);
}

TEST_F(MenuSceneTest, FreshInstallPointsAtTheLevelModeFirst) {
    MenuScene* menu = openMenu(false, false);
    ASSERT_NE(overlay(), nullptr);
    // A tap beside the highlight is swallowed and changes nothing.
    h.tap(20.f, 20.f);
    h.step();
    EXPECT_NE(overlay(), nullptr);
    EXPECT_FALSE(shown(MenuScene::kLevelModeCourseKey));
    EXPECT_EQ(effectsPlayed("click"), 0);
    // A tap on the button stores the key and runs the level-mode click.
    tapOn(find(menu, "levelModeButton"));
    EXPECT_EQ(menu->getChildByName(CommonUtils::kCourseOverlayName), nullptr);
    h.step();
    EXPECT_TRUE(shown(MenuScene::kLevelModeCourseKey));
    EXPECT_FALSE(shown(MenuScene::kTimeModeCourseKey));
    EXPECT_EQ(effectsPlayed("click"), 1);
    EXPECT_NE(dynamic_cast<MainSelectScene*>(engine::Director::getInstance()->getRunningScene()), nullptr);
}

TEST_F(MenuSceneTest, TheTimeModeTutorialComesOnALaterVisit) {
    MenuScene* menu = openMenu(true, false);
    ASSERT_NE(overlay(), nullptr);
    // The highlight is the square of the button's longer side around its
    // centre; the top bar lies outside it.
    h.tap(20.f, 1340.f);
    h.step();
    EXPECT_NE(overlay(), nullptr);
    tapOn(find(menu, "timeModeButton"));
    h.step();
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_TRUE(shown(MenuScene::kTimeModeCourseKey));
    EXPECT_EQ(effectsPlayed("click"), 1);
}

TEST_F(MenuSceneTest, NoTutorialOnceBothAreAnswered) {
    openMenu();
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(MenuSceneTest, EveryEntryLoadsTheBanner) {
    MenuScene* menu = openMenu();
    EXPECT_EQ(bridge.count("bannerLoad"), 1);
    menu->retain();
    menu->onExit();
    menu->onEnter();
    EXPECT_EQ(bridge.count("bannerLoad"), 2);
    menu->release();
}

TEST_F(MenuSceneTest, WithoutAdvertsTheBannerRoomGoesBackToTheMenu) {
    const float withBanner = find(openMenu(), "contentPanel")->getContentSize().height;
    AdUtils::setEnabled(false);
    MenuScene* menu = openMenu();
    const float without = find(menu, "contentPanel")->getContentSize().height;
    AdUtils::setEnabled(true);
    EXPECT_FLOAT_EQ(without - withBanner, MenuScene::kBannerRoom);
    EXPECT_EQ(bridge.count("bannerLoad"), 1) << "only the first menu asked for a banner";
}

// A resized window: the menu fills it, its buttons stay spread from the
// centre and an open tutorial points at its button where it is now.
TEST_F(MenuSceneTest, AResizedWindowKeepsTheMenuAndItsTutorialInPlace) {
    window_fit::install();
    MenuScene* menu = openMenu(false, true);
    ASSERT_NE(overlay(), nullptr);
    for (auto [w, h2] : {std::pair{720.f, 1000.f}, std::pair{400.f, 1000.f}, std::pair{1080.f, 2340.f}}) {
        SCOPED_TRACE(w);
        h.resize(w, h2);
        h.step();
        const engine::Size win = engine::Director::getInstance()->getWinSize();
        EXPECT_EQ(menu->getContentSize(), win);
        EXPECT_GE(win.width, 766.f);
        Node* button = find(menu, "levelModeButton");
        const engine::Vec2 centre = button->getParent()->convertToWorldSpace(button->getPosition());
        EXPECT_NEAR(centre.x, win.width / 2.f, 0.5f);
        Node* finger = find(overlay(), "courseFinger");
        ASSERT_NE(finger, nullptr);
        const engine::Vec2 at = finger->getParent()->convertToWorldSpace(finger->getPosition());
        EXPECT_NEAR(at.x, centre.x, 0.5f);
        EXPECT_NEAR(at.y, centre.y, 0.5f);
        // The function buttons: spread evenly around the centre.
        Node* first = find(menu, "funcButton1");
        Node* last = find(menu, "funcButton4");
        EXPECT_NEAR(first->getPositionX() + last->getPositionX(), 2.f * first->getParent()->getContentSize().width / 2.f,
                    0.5f);
    }
    tapOn(find(menu, "levelModeButton"));
    EXPECT_TRUE(shown(MenuScene::kLevelModeCourseKey)) << "the tutorial's spot is where the button is";

    // A scene made just before a resize starts at the new size too.
    engine::Scene* next = engine::Director::getInstance()->getNextScene();
    ASSERT_NE(next, nullptr);
    h.resize(540.f, 960.f);
    h.step();
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), next);
    EXPECT_EQ(next->getContentSize(), engine::Director::getInstance()->getWinSize());
}

TEST_F(MenuSceneTest, TallScreensGetTheTallLayout) {
    engine::Director::destroyInstance();
    engine::HeadlessHarness tall(1080, 2340, 768, 1663);
    prepareAssets();
    MenuScene* menu = MenuScene::create();
    ASSERT_NE(menu, nullptr);
    tall.run(menu);
    Node* panel = find(menu, "contentPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, 1663.f - 240.f);
    EXPECT_EQ(text(menu, "chapterText"), "初出茅庐");
}

class BrokenMenuLayout : public ShellStage {
protected:
    // Puts a MenuScene.csb with the given text in front of the built one.
    void override(const std::string& json) {
        markShown(MenuScene::kLevelModeCourseKey);
        markShown(MenuScene::kTimeModeCourseKey);
        const std::string folder = dir.path() + "layouts/";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "MenuScene.csb") << json;
        engine::FileUtils::getInstance()->addSearchPath(folder, true);
    }
    engine::HeadlessHarness h{1080, 1920};
};

TEST_F(BrokenMenuLayout, WithoutContentPanelNothingIsWired) {
    override(R"({"root": {"type": "Node", "children": [
        {"type": "Button", "name": "levelModeButton", "size": [200, 100], "position": [300, 300]}]}})");
    prepareAssets();
    MenuScene* menu = MenuScene::create();
    ASSERT_NE(menu, nullptr);
    h.run(menu);
    h.tap(300, 300);
    EXPECT_EQ(effectsPlayed("click"), 0);
}

TEST_F(BrokenMenuLayout, MissingTextsAndButtonsAreSkipped) {
    override(R"({"root": {"type": "Node", "children": [{"type": "Panel", "name": "contentPanel",
        "size": [768, 1000], "children": [
          {"type": "Button", "name": "levelModeButton", "size": [200, 100], "position": [300, 300]},
          {"type": "Button", "name": "funcButton3", "size": [100, 100], "position": [100, 100]}]}]}})");
    prepareAssets();
    MenuScene* menu = MenuScene::create();
    ASSERT_NE(menu, nullptr);
    h.run(menu);
    EXPECT_FLOAT_EQ(CommonUtils::seekNodeByName(menu, "contentPanel")->getContentSize().height, 880.f);
    EXPECT_FLOAT_EQ(CommonUtils::seekNodeByName(menu, "funcButton3")->getPositionX(), 384.f);
    h.tap(300, 300);
    EXPECT_EQ(effectsPlayed("click"), 1);
}

TEST_F(BrokenMenuLayout, AnUnreadableLayoutMakesNoSceneAndNamesTheFile) {
    // A menu without its layout would be a black screen with no way on.
    for (const char* broken : {"{ not json", "", "{\"root\": 5}"}) {
        SCOPED_TRACE(broken);
        engine::ResourceErrors::clear();
        override(broken);
        prepareAssets();
        EXPECT_EQ(MenuScene::create(), nullptr);
        EXPECT_EQ(engine::ResourceErrors::files(), std::vector<std::string>{MenuScene::layoutFile()});
    }
    engine::ResourceErrors::clear();
}

}  // namespace
}  // namespace shell_test
