// MenuScene: building from the layout, the button wiring and placement, the
// clicks, and the entry (tutorial overlays, banner).
// Depends on engine_core, engine_ui, LevelInfo, Player, LocalLanguage,
// AdUtils, CommonUtils and ScreenFlow.
#include "game/shell/MenuScene.h"

#include <algorithm>

#include <string>

#include "engine/base/StringUtils.h"
#include "engine/core/Director.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutLoader.h"
#include "game/device/AdUtils.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"
#include "game/progress/screens/AchievementLayer.h"
#include "game/shell/ScreenFlow.h"

using namespace engine;

namespace {

constexpr int kFuncButtonCount = 4;
constexpr int kLeaderboardTag = 1;

std::string localized(const std::string& key) {
    return LocalLanguage::getInstance()->localizedString(key.c_str());
}

std::string funcButtonName(int tag) { return format("funcButton%d", tag + 1); }

void setText(Node* root, const char* name, const std::string& text) {
    if (auto* label = dynamic_cast<Label*>(CommonUtils::seekNodeByName(root, name))) label->setString(text);
}

// The rectangle a tutorial highlights: the button's centre in world space
// and its size.
Rect highlightOf(Node* button) {
    Node* parent = button->getParent();
    const Vec2 centre = parent ? parent->convertToWorldSpace(button->getPosition()) : button->getPosition();
    return Rect(centre, button->getContentSize());
}

}  // namespace

MenuScene* MenuScene::create() { return createAndInit<MenuScene>(); }

const char* MenuScene::layoutFile() {
    return CommonUtils::designiPhoneX() ? "MenuScene_x.csb" : "MenuScene.csb";
}

bool MenuScene::init() {
    if (!Scene::init()) return false;
    Node* root = LayoutLoader::createNode(layoutFile());
    if (!root) return false;  // reported by the loader

    if (Node* panel = CommonUtils::seekNodeByName(root, "contentPanel")) {
        for (int tag = 0; tag < kFuncButtonCount; ++tag) {
            auto* button = dynamic_cast<ControlButton*>(CommonUtils::seekNodeByName(panel, funcButtonName(tag)));
            if (!button) continue;
            button->setTag(tag);
            button->addHandler(ControlEvent::TouchUpInside,
                               [this](Ref* sender, ControlEvent) { funcButtonClickCallback(sender); });
            for (const char* child : {"Sprite", "Text", "tipSprite"}) {
                CommonUtils::buttonChildFixToBackground(button, child);
            }
        }

        if (auto* button = dynamic_cast<ControlButton*>(CommonUtils::seekNodeByName(panel, "levelModeButton"))) {
            // Once the last chapter is complete the stored chapter is one past
            // it: the button then names the last chapter and its last level.
            const int last = LevelInfo::getAllChapterNum() - 1;
            const int chapter = std::clamp(LevelInfo::getNowChapterIdx(), 0, last);
            const int level = std::min(LevelInfo::getNowLevelIdx(chapter) + 1, LevelInfo::getAllLevelNum(chapter));
            setText(button, "chapterText", localized(format("Chapter_%d", chapter)));
            setText(button, "levelText", format(localized("Level").c_str(), level));
            CommonUtils::buttonChildFixToBackground(button, "chapterText");
            CommonUtils::buttonChildFixToBackground(button, "levelText");
            button->addHandler(ControlEvent::TouchUpInside,
                               [this](Ref* sender, ControlEvent) { levelModeButtonClickCallback(sender); });
        }

        if (auto* button = dynamic_cast<ControlButton*>(CommonUtils::seekNodeByName(panel, "timeModeButton"))) {
            setText(button, "scoreText", std::to_string(Player::getTimeModeScore()));
            CommonUtils::buttonChildFixToBackground(button, "scoreText");
            button->addHandler(ControlEvent::TouchUpInside,
                               [this](Ref* sender, ControlEvent) { timeModeButtonClickCallback(sender); });
        }

        const Size size = panel->getContentSize();
        if (AdUtils::enable()) panel->setContentSize(Size(size.width, size.height - kBannerRoom));
    }

    root->setContentSize(getContentSize());
    LayoutLoader::doLayout(root);
    addChild(root);
    placeFuncButtons();
    return true;
}

void MenuScene::windowResized(const Size&, const Size&) {
    placeFuncButtons();
    // A tutorial still open points at its button where it is now.
    if (Node* course = getChildByName(CommonUtils::kCourseOverlayName)) {
        course->removeFromParent();
        showCourses();
    }
}

void MenuScene::placeFuncButtons() {
    for (int tag = 0; tag < kFuncButtonCount; ++tag) {
        Node* button = CommonUtils::seekNodeByName(this, funcButtonName(tag));
        if (!button) continue;
        if (tag == kLeaderboardTag) {
            button->setVisible(false);
            continue;
        }
        const float offset = tag == 0 ? -kFuncButtonSpacing : (tag == 2 ? 0.f : kFuncButtonSpacing);
        const float parentWidth = button->getParent() ? button->getParent()->getContentSize().width : 0.f;
        button->setPositionX(parentWidth / 2.f + offset);
    }
}

void MenuScene::funcButtonClickCallback(Ref* sender) {
    CommonUtils::playClickSound();
    const auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    Node* popup = nullptr;
    switch (node->getTag()) {
        case 0: popup = screen_flow::createCollectLayer(); break;
        case 1: CommonUtils::showLeaderboard(); return;
        case 2: popup = AchievementLayer::create(); break;
        case 3: popup = screen_flow::createInviteLayer(); break;
        default: return;
    }
    if (popup) addChild(popup);
}

void MenuScene::levelModeButtonClickCallback(Ref* sender) {
    CommonUtils::playClickSound();
    if (Scene* next = screen_flow::createChapterSelection()) Director::getInstance()->replaceScene(next);
}

void MenuScene::timeModeButtonClickCallback(Ref* sender) {
    CommonUtils::playClickSound();
    if (Scene* next = screen_flow::createTimeModeRound()) Director::getInstance()->replaceScene(next);
}

void MenuScene::onEnter() {
    Scene::onEnter();
    showCourses();
    AdUtils::bannerLoad(true, CommonUtils::designMarginBottom());
}

void MenuScene::showCourses() {
    bool showing = false;
    if (Node* button = CommonUtils::seekNodeByName(this, "levelModeButton")) {
        showing = CommonUtils::showCourseTap(kLevelModeCourseKey, highlightOf(button),
                                             [this] { levelModeButtonClickCallback(nullptr); }, true);
    }
    if (!showing) {
        if (Node* button = CommonUtils::seekNodeByName(this, "timeModeButton")) {
            CommonUtils::showCourseTap(kTimeModeCourseKey, highlightOf(button),
                                       [this] { timeModeButtonClickCallback(nullptr); }, true);
        }
    }
}
