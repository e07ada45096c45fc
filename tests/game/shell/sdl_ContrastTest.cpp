// Every text of every screen is readable on what is drawn behind it. Each
// screen a development run can show is drawn offscreen twice: as it is, and
// with every label hidden. Where a label's glyphs change the picture, the
// pixels with the most ink are its text as drawn (colour, tint, opacity and
// anything over it included) and the same pixels of the second picture are
// what is behind it. Body text needs a contrast ratio of 4.5:1 there, large
// text (font size 40 and up: titles, big captions, the tiles) 3:1, on nearly
// all of those pixels (a tenth may fall short, for gradients and for the
// softest edge of a stroke). Labels under a dimming cover (a popup's shade,
// the waiting overlay, the countdown) are left out: they are not meant to
// be read then.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/backends/sdl/Image.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TableView.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "engine/ui/Texture.h"
#include "game/core/Proverb.h"
#include "game/online/ServerAddress.h"
#include "game/popups/CoinsPackage.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/Achievement.h"
#include "game/progress/Player.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/shell/CommonTopLayer.h"
#include "game/shell/ReviewScenes.h"
#include "tests/support/BuildAssets.h"
#include "tests/support/FreshInstall.h"
#include "tests/support/GameScreens.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine;
using namespace engine::sdl;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr float kLargeText = 40.f;

double channel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) { return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b); }

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

bool shown(Node* n) {
    for (Node* p = n; p; p = p->getParent())
        if (!p->isVisible()) return false;
    return true;
}

// The box of a node's content in world space.
Rect worldBox(Node* n, const Size& size) {
    const Vec2 a = n->convertToWorldSpace(Vec2(0.f, 0.f));
    const Vec2 c = n->convertToWorldSpace(Vec2(size.width, size.height));
    return Rect(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
}

// A label that a scroll view shows only in part is read once it is
// scrolled into view; such labels are left out.
bool wholeInItsScrollViews(Label* label) {
    const Rect box = worldBox(label, label->getContentSize());
    for (Node* p = label->getParent(); p; p = p->getParent()) {
        auto* view = dynamic_cast<ScrollView*>(p);
        if (!view) continue;
        const Rect shown = worldBox(view, view->getViewSize());
        if (box.getMinX() < shown.getMinX() - 1.f || box.getMaxX() > shown.getMaxX() + 1.f ||
            box.getMinY() < shown.getMinY() - 1.f || box.getMaxY() > shown.getMaxY() + 1.f)
            return false;
    }
    return true;
}

void collectLabels(Node* n, std::vector<Label*>& out) {
    if (!n->isVisible()) return;
    if (auto* label = dynamic_cast<Label*>(n); label && !label->getString().empty()) out.push_back(label);
    for (Node* child : n->getChildren()) collectLabels(child, out);
}

struct Screen {
    const char* name;
    int frames = 60;
    // Run before the screen is made (a setting) and once it shows (a tap).
    std::function<void()> before{};
    std::function<void(Scene*)> after{};
    const char* label = nullptr;  // the test's name when the screen is shown twice
};

// The collection with a meaning bubble open over its first row.
const Proverb kIdioms[] = {
    {"画蛇添足", "画蛇时给蛇添上脚，比喻多此一举，反而坏事。", "《战国策·齐策二》"},
    {"守株待兔", "守着树桩等兔子撞上来，比喻死守经验、不知变通。", "《韩非子·五蠹》"},
    {"亡羊补牢", "羊跑了再修羊圈，比喻出了差错及时补救，还不算晚。", "《战国策·楚策四》"},
};

void collectSome() {
    for (const Proverb& p : kIdioms) Player::collectWord(p);
}

void openBubble(Scene* scene) {
    CollectLayer* collect = nullptr;
    for (Node* child : scene->getChildren())
        if (auto* c = dynamic_cast<CollectLayer*>(child)) collect = c;
    if (!collect || !collect->tableView) return;
    TableViewCell* cell = collect->tableView->cellAtIndex(0);
    if (!cell) return;
    Label* word = nullptr;
    for (Node* child : cell->getChildren())
        if (auto* l = dynamic_cast<Label*>(child); l && !word) word = l;
    if (word) collect->showParaphrase(kIdioms[0], word);
}

void switchesOff() {
    CommonUtils::setMusicAvailable(false);
    CommonUtils::setSoundAvailable(false);
}

class Contrast : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_NO_FATAL_FAILURE(proverb_test::openGameScreens(app, dir.path(), kWidth, kHeight));
    }
    void TearDown() override {
        proverb_test::closeGameScreens(app);
        CommonUtils::setCoursesEnabled(true);
        ServerAddress::set("");
    }

    proverb_test::TempDir dir{"proverb-contrast"};
    std::unique_ptr<SdlApp> app;
};

// A direct child of the scene that dims everything drawn before it.
bool isCover(Node* child, const Size& win) {
    auto covers = [&](Node* n) {
        auto* layer = dynamic_cast<LayerColor*>(n);
        if (!layer || !layer->isVisible() || layer->getDisplayedOpacity() < 64) return false;
        const Size size = layer->getContentSize();
        return size.width >= win.width * 0.95f && size.height >= win.height * 0.95f;
    };
    if (covers(child)) return true;
    for (Node* n : child->getChildren())
        if (covers(n)) return true;
    return false;
}

TEST_P(Contrast, EveryTextIsReadableOnItsBackground) {
    review_scenes::Choice choice;
    ASSERT_TRUE(review_scenes::parse(GetParam().name, choice));
    if (GetParam().before) GetParam().before();
    Scene* scene = review_scenes::factory(choice)();
    ASSERT_NE(scene, nullptr);
    Director::getInstance()->runWithScene(scene);
    // Past every fade and entry animation (and a starting round's countdown).
    app->runFrames(GetParam().frames);
    if (GetParam().after) {
        GetParam().after(scene);
        app->runFrames(30);
    }

    // Only what is drawn from the last cover on can be read.
    const Size design = Director::getInstance()->getWinSize();
    std::vector<Node*> layers(scene->getChildren().begin(), scene->getChildren().end());
    std::stable_sort(layers.begin(), layers.end(),
                     [](Node* x, Node* y) { return x->getLocalZOrder() < y->getLocalZOrder(); });
    size_t first = 0;
    for (size_t i = 0; i < layers.size(); ++i)
        if (isCover(layers[i], design)) first = i;
    std::vector<Label*> labels;
    for (size_t i = first; i < layers.size(); ++i) collectLabels(layers[i], labels);
    std::vector<Label*> all;
    collectLabels(scene, all);

    const Image drawn = app->runFrames(1);
    for (Label* l : all) l->setVisible(false);
    const Image behind = app->runFrames(1);
    for (Label* l : all) l->setVisible(true);
    ASSERT_EQ(behind.width, kWidth);
    ASSERT_EQ(drawn.width, kWidth);

    const float sx = kWidth / design.width, sy = kHeight / design.height;
    std::ostringstream failures;
    int measured = 0;
    for (Label* label : labels) {
        if (!shown(label) || !wholeInItsScrollViews(label)) continue;
        // The label's box on screen.
        const Size size = label->getContentSize();
        const Vec2 a = label->convertToWorldSpace(Vec2(0.f, 0.f));
        const Vec2 c = label->convertToWorldSpace(Vec2(size.width, size.height));
        const int x0 = std::max(0, static_cast<int>(std::min(a.x, c.x) * sx));
        const int x1 = std::min(kWidth - 1, static_cast<int>(std::max(a.x, c.x) * sx));
        const int y0 = std::max(0, static_cast<int>(kHeight - std::max(a.y, c.y) * sy));
        const int y1 = std::min(kHeight - 1, static_cast<int>(kHeight - std::min(a.y, c.y) * sy));
        if (x1 <= x0 || y1 <= y0) continue;  // off screen
        struct Ink {
            double change, ratio;
        };
        std::vector<Ink> ink;
        double most = 0.0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* t = drawn.pixel(x, y);
                const uint8_t* p = behind.pixel(x, y);
                const double lt = luminance(t[0], t[1], t[2]), lb = luminance(p[0], p[1], p[2]);
                const double change = std::abs(int(t[0]) - p[0]) + std::abs(int(t[1]) - p[1]) + std::abs(int(t[2]) - p[2]);
                most = std::max(most, change);
                ink.push_back({change, contrast(lt, lb)});
            }
        }
        if (most < 12.0) continue;  // nothing of it shows (clipped away)
        // The strokes' cores: the pixels the text changes most.
        std::vector<double> ratios;
        for (const Ink& i : ink)
            if (i.change >= most * 0.9) ratios.push_back(i.ratio);
        std::sort(ratios.begin(), ratios.end());
        const double worst = ratios[ratios.size() / 10];
        const bool large = label->getSystemFontSize() >= kLargeText;
        const double needed = large ? 3.0 : 4.5;
        ++measured;
        if (worst < needed) {
            const Color4B colour = label->getTextColor();
            failures << "  \"" << label->getString() << "\" size " << label->getSystemFontSize() << " colour ("
                     << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << "): " << worst << " < "
                     << needed << "\n";
        }
    }
    EXPECT_GT(measured, 0);
    EXPECT_TRUE(failures.str().empty()) << GetParam().name << ":\n" << failures.str();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Contrast,
    ::testing::Values(Screen{"menu"}, Screen{"time", 300}, Screen{"chapters"}, Screen{"levels:1"}, Screen{"level:1-1"},
                      Screen{"level:7-1"}, Screen{"shop"}, Screen{"collection"}, Screen{"settings"}, Screen{"help"},
                      Screen{"achievements"}, Screen{"invite"}, Screen{"invite-code"}, Screen{"invite-input"},
                      Screen{"invite-list"}, Screen{"quit"}, Screen{"level-complete"}, Screen{"time-over"},
                      Screen{"time-score"}, Screen{"waiting"},
                      Screen{"collection", 60, collectSome, openBubble, "collection_bubble"},
                      Screen{"settings", 60, switchesOff, nullptr, "settings_off"}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        std::string name = info.param.label ? info.param.label : info.param.name;
        for (char& c : name)
            if (c == ':' || c == '-') c = '_';
        return name;
    });

}  // namespace
