// The collection popup (rows of three, newest first; the meaning bubble with
// its three anchors; taps that do and do not open or close it) and the
// meanings popup of a round (newest first, the content's height).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/ui/Label.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "game/progress/PinyinTable.h"
#include "game/progress/Player.h"
#include "game/progress/screens/CollectLayer.h"
#include "game/progress/screens/MeansLayer.h"
#include "game/puzzle/screens/GameScene.h"
#include "../device/ShopStage.h"
#include "engine/io/FileUtils.h"

using namespace engine;

namespace {

const std::vector<Proverb> kIdioms = {
    {"画蛇添足", "画蛇时给蛇添上脚，比喻多此一举，反而坏事。", "《战国策·齐策二》"},
    {"守株待兔", "守着树桩等兔子撞上来，比喻死守经验、不知变通，或妄想不劳而获。", "《韩非子·五蠹》"},
    {"亡羊补牢", "羊跑了再修羊圈，比喻出了差错及时补救，还不算晚。", "《战国策·楚策四》"},
    {"刻舟求剑", "在船上刻记号去找落水的剑，比喻拘泥成法，不懂随情势变化。", "《吕氏春秋·察今》"},
    {"掩耳盗铃", "捂住自己的耳朵去偷铃铛，比喻自己欺骗自己。", "《吕氏春秋·自知》"},
    {"杯弓蛇影", "把映在杯中的弓影当作蛇，比喻疑神疑鬼，自相惊扰。", "《风俗通义·怪神》"},
    {"井底之蛙", "井底的青蛙只看见井口大的天，比喻见识狭窄的人。", "《庄子·秋水》"},
};

class Collection : public shop_test::ShopStage {
protected:
    CollectLayer* open(size_t count) {
        for (size_t i = 0; i < count; ++i) Player::collectWord(kIdioms[i]);
        CollectLayer* popup = CollectLayer::create();
        if (!popup) return nullptr;
        scene->addChild(popup);
        h.advance(0.25f);
        return popup;
    }
    // The labels of a node, readings left out (the table comes with the
    // shipped content; the tests that check readings install their own).
    static std::vector<Label*> labelsOf(Node* cell) {
        std::vector<Label*> out;
        for (Node* child : cell->getChildren())
            if (auto* l = dynamic_cast<Label*>(child); l && l->getName() != CollectLayer::kPinyinName) out.push_back(l);
        return out;
    }
    static Vec2 worldOf(Node* node) { return node->getParent()->convertToWorldSpace(node->getPosition()); }
};

TEST_F(Collection, SevenIdiomsMakeThreeRowsNewestFirst) {
    CollectLayer* popup = open(7);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->numberOfCellsInTableView(popup->tableView), 3);
    const std::vector<std::vector<int>> rows = {{6, 5, 4}, {3, 2, 1}, {0}};
    for (size_t r = 0; r < rows.size(); ++r) {
        TableViewCell* cell = popup->tableView->cellAtIndex(static_cast<ssize_t>(r));
        ASSERT_NE(cell, nullptr) << r;
        const std::vector<Label*> labels = labelsOf(cell);
        ASSERT_EQ(labels.size(), rows[r].size()) << r;
        for (size_t k = 0; k < labels.size(); ++k) EXPECT_EQ(labels[k]->getString(), kIdioms[rows[r][k]].word);
    }
    TableViewCell* last = popup->tableView->cellAtIndex(2);
    Label* only = labelsOf(last)[0];
    EXPECT_FLOAT_EQ(only->getPositionX(), only->getContentSize().width / 2.f + 5.f);
    EXPECT_FLOAT_EQ(only->getPositionY(), CollectLayer::kRowHeight / 2.f);
    const Size cellSize = popup->cellSizeForTable(popup->tableView);
    Label* right = labelsOf(popup->tableView->cellAtIndex(0))[2];
    EXPECT_FLOAT_EQ(right->getPositionX(), cellSize.width - right->getContentSize().width / 2.f - 5.f);
}

TEST_F(Collection, EmptyCollectionHasNoRows) {
    CollectLayer* popup = open(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->numberOfCellsInTableView(popup->tableView), 0);
    EXPECT_EQ(popup->tableView->getUsedCellCount(), 0u);
}

// The bubble keeps the anchors by the third of the window the idiom is in,
// and stays inside the window: clear of its sides and of the title band
// with the close button (the top row opens below the idiom). Its arrow
// always points at the idiom touched.
TEST_F(Collection, BubbleAnchorsByTheThirdAndStaysInsideTheWindow) {
    CollectLayer* popup = open(7);
    ASSERT_NE(popup, nullptr);
    const Size window = popup->contentNode->getContentSize();
    const float anchors[] = {1.f / 3.f, 0.5f, 2.f / 3.f};
    for (int row = 0; row < 2; ++row) {
        const std::vector<Label*> labels = labelsOf(popup->tableView->cellAtIndex(row));
        ASSERT_EQ(labels.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const Vec2 at = worldOf(labels[k]);
            h.tap(at.x, at.y);
            Scale9Sprite* bubble = popup->getParaphrase();
            ASSERT_NE(bubble, nullptr) << row << k;
            EXPECT_FLOAT_EQ(bubble->getAnchorPoint().x, anchors[k]) << k;
            // Above the idiom where the bubble fits under the title band,
            // else below it; the top row never fits above.
            const Vec2 atInWindow = popup->contentNode->convertToNodeSpace(at);
            Sprite* probeArrow = Sprite::createWithSpriteFrameName("window-words-bar1.png");
            ASSERT_NE(probeArrow, nullptr);
            const float aboveTop = atInWindow.y + labels[k]->getContentSize().height / 2.f +
                                   probeArrow->getContentSize().height / 2.f + bubble->getContentSize().height;
            const bool below = aboveTop > window.height - 2.f * LayerPopup::kTitleFromTop;
            if (row == 0) {
                EXPECT_TRUE(below);
            }
            EXPECT_FLOAT_EQ(bubble->getAnchorPoint().y, below ? 1.f : 0.f) << row;
            EXPECT_EQ(bubble->getLocalZOrder(), CollectLayer::kBubbleZOrder);
            EXPECT_FLOAT_EQ(bubble->getContentSize().width, CollectLayer::kBubbleWidth);
            const Rect box = bubble->getBoundingBox();
            EXPECT_GE(box.getMinX(), CollectLayer::kBubbleMargin - 0.01f) << row << k;
            EXPECT_LE(box.getMaxX(), window.width - CollectLayer::kBubbleMargin + 0.01f) << row << k;
            EXPECT_GE(box.getMinY(), 0.f) << row << k;
            EXPECT_LE(box.getMaxY(), window.height - 2.f * LayerPopup::kTitleFromTop) << row << k;
            Sprite* arrow = nullptr;
            for (Node* child : bubble->getChildren())
                if (auto* s = dynamic_cast<Sprite*>(child)) arrow = s;
            ASSERT_NE(arrow, nullptr);
            EXPECT_EQ(arrow->isFlippedY(), !below);
            // The arrow points at the idiom, its tip on the idiom's edge.
            const Vec2 tip = bubble->convertToWorldSpace(arrow->getPosition());
            EXPECT_NEAR(tip.x, at.x, 0.5f) << row << k;
            const float half = labels[k]->getContentSize().height / 2.f;
            const Vec2 inWindow = popup->contentNode->convertToNodeSpace(at);
            EXPECT_NEAR(below ? box.getMaxY() : box.getMinY(),
                        below ? inWindow.y - half - arrow->getContentSize().height / 2.f
                              : inWindow.y + half + arrow->getContentSize().height / 2.f,
                        0.01f);
            // The texts: meaning above the source.
            std::vector<Label*> texts = labelsOf(bubble);
            ASSERT_EQ(texts.size(), 2u);
            const Proverb& entry = kIdioms[6 - 3 * row - k];
            EXPECT_NE(texts[0]->getString().find(entry.meaning), std::string::npos);
            EXPECT_NE(texts[1]->getString().find(entry.source), std::string::npos);
            EXPECT_GT(texts[0]->getPositionY(), texts[1]->getPositionY());
            // Without a reading (see below), the bubble is the two texts plus 25.
            if (!bubble->getChildByName(CollectLayer::kPinyinName)) {
                EXPECT_FLOAT_EQ(bubble->getContentSize().height,
                                texts[0]->getContentSize().height + texts[1]->getContentSize().height + 25.f);
            }
        }
    }
}

TEST_F(Collection, TouchThatLeavesTheIdiomShowsNothing) {
    CollectLayer* popup = open(3);
    ASSERT_NE(popup, nullptr);
    Label* label = labelsOf(popup->tableView->cellAtIndex(0))[1];
    const Vec2 at = worldOf(label);
    h.touchBegan(at.x, at.y);
    h.touchEnded(at.x + label->getContentSize().width, at.y);
    EXPECT_EQ(popup->getParaphrase(), nullptr);
}

TEST_F(Collection, InsideKeepsTheBubbleAnotherIdiomMovesIt) {
    CollectLayer* popup = open(3);
    ASSERT_NE(popup, nullptr);
    const std::vector<Label*> labels = labelsOf(popup->tableView->cellAtIndex(0));
    const Vec2 left = worldOf(labels[0]);
    h.tap(left.x, left.y);
    Scale9Sprite* bubble = popup->getParaphrase();
    ASSERT_NE(bubble, nullptr);
    const Size s = bubble->getContentSize();
    const Vec2 inside = bubble->convertToWorldSpace(Vec2(s.width / 2.f, s.height / 2.f));
    h.tap(inside.x, inside.y);
    EXPECT_EQ(popup->getParaphrase(), bubble);

    const Vec2 right = worldOf(labels[2]);
    h.tap(right.x, right.y);
    Scale9Sprite* moved = popup->getParaphrase();
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->getAnchorPoint().x, 2.f / 3.f);
    int bubbles = 0;
    for (Node* child : popup->contentNode->getChildren()) bubbles += child->getName() == CollectLayer::kBubbleName;
    EXPECT_EQ(bubbles, 1);

    h.tap(40.f, 200.f);  // the dim area outside the window
    EXPECT_EQ(popup->getParaphrase(), nullptr);
}

// A reading table of our own in front of the shipped one.
class WithReadings {
public:
    explicit WithReadings(const proverb_test::TempDir& dir) {
        const std::string folder = dir / "readings/";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + PinyinTable::kFileName, std::ios::binary)
            << "画蛇添足\thuà shé tiān zú\n"
            << "守株待兔\tshǒu zhū dài tù\r\n"
            << "坏行\tbad\n"  // not four characters: skipped
            << "亡羊补牢\t\n";  // empty reading: skipped
        engine::FileUtils::getInstance()->addSearchPath(folder, true);
        PinyinTable::reset();
    }
    ~WithReadings() { PinyinTable::reset(); }
};

TEST(PinyinTable, ParsesCheckedLinesOnly) {
    const auto table = PinyinTable::parse("一心一意\tyī xīn yī yì\r\n半句\tbàn jù\n三心二意\tsān xīn èr yì\n" +
                                          std::string("四面八方\t") + std::string(200, 'a') + "\n五湖四海");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("一心一意"), "yī xīn yī yì");
    EXPECT_EQ(table.at("三心二意"), "sān xīn èr yì");
}

TEST_F(Collection, BubbleShowsTheReadingFirstAndNoEmptySource) {
    WithReadings readings(dir);
    Player::collectWord({"画蛇添足", "画蛇时给蛇添上脚，比喻多此一举，反而坏事。", ""});
    CollectLayer* popup = open(0);
    ASSERT_NE(popup, nullptr);
    const std::vector<Label*> labels = labelsOf(popup->tableView->cellAtIndex(0));
    ASSERT_EQ(labels.size(), 1u);
    const Vec2 at = worldOf(labels[0]);
    h.tap(at.x, at.y);
    Scale9Sprite* bubble = popup->getParaphrase();
    ASSERT_NE(bubble, nullptr);
    auto* pinyin = dynamic_cast<Label*>(bubble->getChildByName(CollectLayer::kPinyinName));
    ASSERT_NE(pinyin, nullptr);
    EXPECT_EQ(pinyin->getString(), "huà shé tiān zú");
    const std::vector<Label*> texts = labelsOf(bubble);
    ASSERT_EQ(texts.size(), 1u) << "an empty source shows no source line";
    EXPECT_NE(texts[0]->getString().find("多此一举"), std::string::npos);
    EXPECT_GT(pinyin->getPositionY(), texts[0]->getPositionY());
    EXPECT_FLOAT_EQ(bubble->getContentSize().height,
                    pinyin->getContentSize().height + texts[0]->getContentSize().height + 25.f);
}

class Meanings : public shop_test::ShopStage {
protected:
    MeansLayer* openOver(const std::vector<Proverb>& found) {
        game = GameScene::create(0, 0, false);
        if (!game) return nullptr;
        Director::getInstance()->replaceScene(game);
        h.stepFrames(2);
        game->found = found;
        MeansLayer* popup = MeansLayer::create();
        game->addChild(popup);
        return popup;
    }
    static std::vector<Label*> labelsOf(Node* node) {
        std::vector<Label*> out;
        for (Node* child : node->getChildren())
            if (auto* l = dynamic_cast<Label*>(child); l && l->getName() != MeansLayer::kPinyinName) out.push_back(l);
        return out;
    }
    GameScene* game = nullptr;
};

TEST_F(Meanings, NewestFirstAndScrolledToTheTop) {
    MeansLayer* popup = openOver({kIdioms[0], kIdioms[1], kIdioms[2]});
    ASSERT_NE(popup, nullptr);
    ScrollView* scroll = popup->getScrollView();
    ASSERT_NE(scroll, nullptr);
    const std::vector<Label*> labels = labelsOf(scroll->getContainer());
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels[0]->getString(), kIdioms[2].word);
    EXPECT_EQ(labels[3]->getString(), kIdioms[1].word);
    EXPECT_EQ(labels[6]->getString(), kIdioms[0].word);
    EXPECT_GT(labels[0]->getPositionY(), labels[3]->getPositionY());
    EXPECT_EQ(scroll->getContentOffset(), scroll->minContainerOffset());
    EXPECT_EQ(scroll->getDirection(), ScrollDirection::Vertical);
}

TEST_F(Meanings, OneIdiomIsExactlyOneBlockTall) {
    MeansLayer* popup = openOver({kIdioms[3]});
    ASSERT_NE(popup, nullptr);
    ScrollView* scroll = popup->getScrollView();
    ASSERT_NE(scroll, nullptr);
    const std::vector<Label*> labels = labelsOf(scroll->getContainer());
    ASSERT_EQ(labels.size(), 3u);
    Sprite* line = Sprite::createWithSpriteFrameName("window-line.png");
    ASSERT_NE(line, nullptr);
    float expected = 20.f;
    for (Label* l : labels) expected += l->getContentSize().height + 20.f;
    // The shipped reading, when there is one, adds its line and 8 below it.
    if (Node* reading = scroll->getContainer()->getChildByName(MeansLayer::kPinyinName))
        expected += reading->getContentSize().height + 8.f;
    expected += 10.f + line->getContentSize().height;
    EXPECT_FLOAT_EQ(scroll->getContainerSize().height, expected);
    // The word's top sits 20 below the content's top.
    EXPECT_FLOAT_EQ(labels[0]->getPositionY() + labels[0]->getContentSize().height / 2.f, expected - 20.f);
    EXPECT_NE(labels[1]->getString().find(kIdioms[3].meaning), std::string::npos);
    EXPECT_NE(labels[2]->getString().find(kIdioms[3].source), std::string::npos);
}

TEST_F(Meanings, ReadingUnderTheIdiomAndNoEmptySource) {
    WithReadings readings(dir);
    MeansLayer* popup = openOver({{"守株待兔", "守着树桩等兔子撞上来，比喻死守经验、不知变通。", ""}, kIdioms[2]});
    ASSERT_NE(popup, nullptr);
    Node* container = popup->getScrollView()->getContainer();
    std::vector<Label*> readingsShown;
    for (Node* child : container->getChildren())
        if (auto* l = dynamic_cast<Label*>(child); l && l->getName() == MeansLayer::kPinyinName) readingsShown.push_back(l);
    // 亡羊补牢's line is broken (empty reading): only 守株待兔 has one.
    ASSERT_EQ(readingsShown.size(), 1u);
    EXPECT_EQ(readingsShown[0]->getString(), "shǒu zhū dài tù");
    const std::vector<Label*> labels = labelsOf(container);
    // 亡羊补牢: word, meaning, source; 守株待兔: word and meaning only.
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[3]->getString(), "守株待兔");
    const float wordBottom = labels[3]->getPositionY() - labels[3]->getContentSize().height / 2.f;
    const float readingTop = readingsShown[0]->getPositionY() + readingsShown[0]->getContentSize().height / 2.f;
    const float meaningTop = labels[4]->getPositionY() + labels[4]->getContentSize().height / 2.f;
    EXPECT_LE(readingTop, wordBottom + 0.5f);
    EXPECT_GT(readingsShown[0]->getPositionY(), labels[4]->getPositionY());
    EXPECT_LT(meaningTop, readingsShown[0]->getPositionY());
}

TEST_F(Meanings, RebuiltOnEveryEntry) {
    MeansLayer* popup = openOver({kIdioms[0]});
    ASSERT_NE(popup, nullptr);
    popup->retain();
    popup->removeFromParent();
    game->found.push_back(kIdioms[4]);
    game->addChild(popup);
    popup->release();
    ASSERT_NE(popup->getScrollView(), nullptr);
    EXPECT_EQ(labelsOf(popup->getScrollView()->getContainer())[0]->getString(), kIdioms[4].word);
    int scrolls = 0;
    for (Node* child : popup->contentNode->getChildren()) scrolls += child->getName() == MeansLayer::kScrollName;
    EXPECT_EQ(scrolls, 1);
}

}  // namespace
