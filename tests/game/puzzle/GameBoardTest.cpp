// The board of the game scene, played by touches: the tiles and their
// layout, solving a level along its paths, a path traced backwards, the
// drag's step back, repeated and distant tiles, the arrows, leaving the
// board, solved tiles, and the tile looks of each status.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "GameStage.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/Player.h"
#include "game/puzzle/screens/LevelModeOverLayer.h"
#include "game/puzzle/screens/WordSprite.h"

namespace game_test {
namespace {

using engine::Vec2;

class GameBoardTest : public GameStage {};

std::vector<int> reversed(std::vector<int> cells) {
    std::reverse(cells.begin(), cells.end());
    return cells;
}

TEST_F(GameBoardTest, ChaptersOutsideTheRangeAreClamped) {
    struct Case {
        int chapter;
        int played;
        int side;
    } cases[] = {{9, 6, 8}, {-2, 0, 2}, {3, 3, 5}};
    for (const Case& c : cases) {
        GameScene* scene = GameScene::create(c.chapter, 0, false);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->chapter, c.played) << c.chapter;
        EXPECT_EQ(scene->mapSize, c.side) << c.chapter;
        EXPECT_EQ(scene->tiles.size(), static_cast<size_t>(c.side * c.side)) << c.chapter;
    }
    // Time mode always opens on the 3 x 3 board.
    GameScene* time = GameScene::create(5, 3, true);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->chapter, 1);
    EXPECT_EQ(time->mapSize, 3);
}

TEST_F(GameBoardTest, TilesSitOnTheSquareGridAndSpellThePlacedIdioms) {
    for (int chapter : {0, 1, 6}) {
        GameScene* scene = GameScene::create(chapter, 0, false);
        ASSERT_NE(scene, nullptr);
        const int W = scene->mapSize;
        const float P = scene->gamePanel->getContentSize().width;
        // Equal margins left and right, and below as on the left.
        EXPECT_NEAR(scene->mapMargin * 2 + W * scene->tileSize + (W - 1) * scene->tileGap, P, 1e-3) << chapter;
        // Large boards may keep the best of ten layouts with fewer idioms.
        const int K = LevelInfo::getProverbMaxNumInLevel(chapter);
        if (W <= 3) {
            EXPECT_EQ(scene->placedCount, K) << chapter;
        }
        EXPECT_GE(scene->placedCount, 1) << chapter;
        EXPECT_LE(scene->placedCount, K) << chapter;
        EXPECT_EQ(scene->paths.size(), static_cast<size_t>(scene->placedCount)) << chapter;
        std::set<std::string> onBoard;
        for (int cell = 0; cell < W * W; ++cell) {
            WordSprite* tile = scene->tiles[static_cast<size_t>(cell)];
            EXPECT_EQ(tile->getTag(), cell);
            EXPECT_EQ(scene->indexInMap(tile->getPosition()), cell);
            EXPECT_EQ(tile->getWord().size(), 3u) << "cell " << cell;
            EXPECT_EQ(tile->getWordFontSize(), WordSprite::fontSizeForSkin(WordSprite::skinForSide(W)));
        }
        for (size_t j = 0; j < scene->paths.size(); ++j) {
            std::string word;
            for (int cell : scene->paths[j]) word += scene->tiles[static_cast<size_t>(cell)]->getWord();
            EXPECT_EQ(word, scene->proverbs[j].word);
        }
    }
}

TEST_F(GameBoardTest, PointsOutsideTheTilesMapLikeTheLayoutSays) {
    GameScene* scene = GameScene::create(1, 0, false);
    ASSERT_NE(scene, nullptr);
    const float P = scene->gamePanel->getContentSize().width;
    EXPECT_EQ(scene->indexInMap(Vec2(-10.f, -10.f)), 0);
    EXPECT_EQ(scene->indexInMap(Vec2(1.f, P - 1.f)), -1);  // above the top row
    EXPECT_EQ(scene->indexInMap(Vec2(P - 1.f, 1.f)), -1);  // in the right margin
}

TEST_F(GameBoardTest, DraggingAlongEveryPathSolvesTheLevel) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<std::vector<int>> paths = scene->paths;
    ASSERT_EQ(paths.size(), 2u);
    const int64_t coins = Player::getCoins();

    dragCells(scene, paths[0]);
    EXPECT_EQ(scene->paths.size(), 1u);
    ASSERT_EQ(scene->found.size(), 1u);
    EXPECT_EQ(scene->progressText->getString(), "1/2");
    EXPECT_FLOAT_EQ(scene->loadingBar->getPercent(), 50.f);
    for (int cell : paths[0]) EXPECT_EQ(scene->tiles[static_cast<size_t>(cell)]->getStatus(), WordStatus::Solved);
    EXPECT_EQ(effectsPlayed("right"), 1);
    EXPECT_FALSE(scene->boardOver);

    dragCells(scene, paths[1]);
    EXPECT_TRUE(scene->paths.empty());
    EXPECT_TRUE(scene->boardOver);
    EXPECT_EQ(scene->progressText->getString(), "2/2");
    EXPECT_EQ(effectsPlayed("right"), 2);

    // Both idioms are in the collection, in the order found.
    const std::vector<Proverb> collected = Player::getCollections();
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0].word, scene->found[0].word);
    EXPECT_EQ(collected[1].word, scene->found[1].word);
    EXPECT_EQ(Player::getCoins(), coins);

    EXPECT_EQ(childOf<LevelModeOverLayer>(scene), nullptr);
    stepFor(GameScene::kSuccessDelay);
    step();
    ASSERT_NE(childOf<LevelModeOverLayer>(scene), nullptr);
    const std::vector<int> over = LevelInfo::getOverLevels(1);
    EXPECT_NE(std::find(over.begin(), over.end(), 0), over.end());
    EXPECT_EQ(effectsPlayed("over"), 1);

    // The ended board takes no touch.
    EXPECT_FALSE(scene->indexInMap(cellPoint(scene, paths[0][0])) >= 0);
}

TEST_F(GameBoardTest, APathTracedBackwardsIsWrongAndShakesBackToIdle) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<int> path = scene->paths[0];
    dragCells(scene, reversed(path), false);
    EXPECT_EQ(scene->paths.size(), 2u);
    EXPECT_TRUE(scene->found.empty());
    EXPECT_TRUE(scene->connected.empty());
    EXPECT_EQ(effectsPlayed("error"), 1);
    EXPECT_EQ(effectsPlayed("right"), 0);
    // The shake takes 1/3 s before the tiles go back, then settles.
    stepFor(0.5f);
    h.touchEnded(0, 0);
    for (int cell : path) {
        WordSprite* tile = scene->tiles[static_cast<size_t>(cell)];
        EXPECT_EQ(tile->getStatus(), WordStatus::Normal);
        EXPECT_FLOAT_EQ(tile->getRotation(), 0.f);
    }
    EXPECT_EQ(scene->answerText->getString(), "");
    EXPECT_EQ(scene->progressText->getString(), "0/2");
}

// A tile found while the shake of a wrong drag still runs on it stays found:
// the shake's late reset to Normal does not undo it.
TEST_F(GameBoardTest, AQuickRightDragAfterAWrongOneStaysFound) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<int> path = scene->paths[0];
    dragCells(scene, reversed(path));
    EXPECT_EQ(effectsPlayed("error"), 1);
    stepFor(0.1f);
    dragCells(scene, path);
    ASSERT_EQ(effectsPlayed("right"), 1);
    stepFor(0.5f);
    for (int cell : path) {
        WordSprite* tile = scene->tiles[static_cast<size_t>(cell)];
        EXPECT_EQ(tile->getStatus(), WordStatus::Solved) << cell;
        EXPECT_FLOAT_EQ(tile->getRotation(), 0.f) << cell;
        EXPECT_EQ(scene->indexInMap(tile->getPosition()), -1) << cell;
    }
}

// Each idiom of the first chapter whose characters repeat, traced over its
// own cells with the equal characters taken in the other order: it spells
// the idiom, so it is found. The same cells in an order that spells
// something else stay wrong.
TEST_F(GameBoardTest, AnIdiomWithARepeatedCharacterIsFoundFromEitherCopy) {
    markCoursesShown();
    int tried = 0;
    for (int level = 0; level < 12; ++level) {
        GameScene* scene = start(0, level, false);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->paths.size(), 1u);
        const std::vector<int> path = scene->paths[0];
        std::vector<std::string> chars;
        for (int cell : path) chars.push_back(scene->tiles[static_cast<size_t>(cell)]->getWord());
        std::vector<int> swapped;
        for (size_t i = 0; i < chars.size() && swapped.empty(); ++i)
            for (size_t j = i + 1; j < chars.size() && swapped.empty(); ++j)
                if (chars[i] == chars[j]) {
                    swapped = path;
                    std::swap(swapped[i], swapped[j]);
                }
        if (swapped.empty()) continue;
        ++tried;
        const std::string word = chars[0] + chars[1] + chars[2] + chars[3];
        // 2 x 2: every cell neighbours every other, so any order can be dragged.
        std::vector<int> wrong = path;
        std::rotate(wrong.begin(), wrong.begin() + 1, wrong.end());
        dragCells(scene, wrong);
        EXPECT_EQ(scene->paths.size(), 1u) << word;
        stepFor(0.5f);
        dragCells(scene, swapped);
        EXPECT_TRUE(scene->paths.empty()) << word;
        ASSERT_EQ(scene->found.size(), 1u) << word;
        EXPECT_EQ(scene->found[0].word, word);
        for (int cell : path) EXPECT_EQ(scene->tiles[static_cast<size_t>(cell)]->getStatus(), WordStatus::Solved);
        EXPECT_TRUE(scene->boardOver) << word;
    }
    // 一心一意 is among them.
    EXPECT_GE(tried, 1);
}

TEST_F(GameBoardTest, ArrowsFollowTheDragAndGoAfterTheJudgement) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<int> path = scene->paths[0];
    Vec2 p = cellPoint(scene, path[0]);
    h.touchBegan(p.x, p.y);
    EXPECT_TRUE(scene->arrows.empty());
    EXPECT_EQ(effectsPlayed("connect1"), 1);
    for (size_t i = 1; i < 3; ++i) {
        p = cellPoint(scene, path[i]);
        h.touchMoved(p.x, p.y);
        EXPECT_EQ(scene->arrows.size(), i);
    }
    // Each arrow sits between its tiles and points from the earlier to the later.
    for (size_t i = 0; i < 2; ++i) {
        const Vec2 a = scene->tiles[static_cast<size_t>(path[i])]->getPosition();
        const Vec2 b = scene->tiles[static_cast<size_t>(path[i + 1])]->getPosition();
        engine::Sprite* arrow = scene->arrows[i];
        EXPECT_NEAR(arrow->getPositionX(), (a.x + b.x) / 2, 1e-3);
        EXPECT_NEAR(arrow->getPositionY(), (a.y + b.y) / 2, 1e-3);
        const float expected = -std::atan2(b.y - a.y, b.x - a.x) * 180.f / static_cast<float>(M_PI);
        EXPECT_NEAR(arrow->getRotation(), expected, 1e-3);
    }
    std::string spelled;
    for (size_t i = 0; i < 3; ++i) spelled += scene->tiles[static_cast<size_t>(path[i])]->getWord();
    EXPECT_EQ(scene->answerText->getString(), spelled);

    p = cellPoint(scene, path[3]);
    h.touchMoved(p.x, p.y);
    EXPECT_EQ(scene->arrows.size(), 3u);
    stepFor(1.f / 12.f);
    step();
    EXPECT_TRUE(scene->arrows.empty());
    h.touchEnded(p.x, p.y);
}

TEST_F(GameBoardTest, SteppingBackRemovesTheLastTileAndItsArrow) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<int> path = scene->paths[0];
    dragCells(scene, {path[0], path[1], path[2]}, false);
    ASSERT_EQ(scene->connected.size(), 3u);
    const int shorter = effectsPlayed("connect2");
    const Vec2 back = cellPoint(scene, path[1]);
    h.touchMoved(back.x, back.y);
    EXPECT_EQ(scene->connected, (std::vector<int>{path[0], path[1]}));
    EXPECT_EQ(scene->arrows.size(), 1u);
    EXPECT_EQ(effectsPlayed("connect2"), shorter + 1);
    EXPECT_EQ(scene->tiles[static_cast<size_t>(path[2])]->getStatus(), WordStatus::Normal);
    // The same tile again changes nothing.
    h.touchMoved(back.x, back.y);
    EXPECT_EQ(scene->connected.size(), 2u);
    // Lifting the finger cancels the drag.
    h.touchEnded(back.x, back.y);
    EXPECT_TRUE(scene->connected.empty());
    EXPECT_TRUE(scene->arrows.empty());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(scene->tiles[static_cast<size_t>(path[i])]->getStatus(), WordStatus::Normal);
}

TEST_F(GameBoardTest, OnlyTheNeighbourTheFingerPointsAtJoins) {
    GameScene* scene = startPlaying(false, 6, 0);  // 8 x 8
    ASSERT_NE(scene, nullptr);
    const int W = scene->mapSize;
    const int start = 3 * W + 3;
    Vec2 p = cellPoint(scene, start);
    h.touchBegan(p.x, p.y);
    // A tile two columns away is not a neighbour.
    p = cellPoint(scene, start + 2);
    h.touchMoved(p.x, p.y);
    EXPECT_EQ(scene->connected, std::vector<int>{start});
    // Off the board the drag waits, and goes on next to its last tile.
    h.touchMoved(-50.f, -50.f);
    EXPECT_EQ(scene->connected, std::vector<int>{start});
    p = cellPoint(scene, start + W + 1);  // up-right
    h.touchMoved(p.x, p.y);
    EXPECT_EQ(scene->connected, (std::vector<int>{start, start + W + 1}));
    h.touchCancelled(p.x, p.y);
    EXPECT_TRUE(scene->connected.empty());
}

TEST_F(GameBoardTest, SolvedTilesCannotBeTouchedOrCrossed) {
    GameScene* scene = startPlaying(false, 1, 0);
    ASSERT_NE(scene, nullptr);
    const std::vector<int> first = scene->paths[0];
    dragCells(scene, first);
    step();
    for (int cell : first) EXPECT_EQ(scene->indexInMap(scene->tiles[static_cast<size_t>(cell)]->getPosition()), -1);
    const Vec2 p = cellPoint(scene, first[0]);
    EXPECT_FALSE(h.touchBegan(p.x, p.y));
    h.touchEnded(p.x, p.y);
    EXPECT_TRUE(scene->connected.empty());
}

TEST_F(GameBoardTest, TileLooksFollowTheStatus) {
    GameScene* scene = GameScene::create(1, 0, false);
    ASSERT_NE(scene, nullptr);
    h.run(scene);
    WordSprite* tile = scene->tiles[0];
    EXPECT_EQ(tile->getStatus(), WordStatus::Initial);
    tile->setStatus(WordStatus::Connected);
    EXPECT_EQ(tile->getWordLabel()->getTextColor(), WordSprite::kConnectedColor);
    EXPECT_EQ(tile->getSpriteFrame(), engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("game-matts2-2.png"));
    tile->setStatus(WordStatus::Normal);
    EXPECT_EQ(tile->getWordLabel()->getTextColor(), WordSprite::kNormalColor);
    EXPECT_EQ(tile->getSpriteFrame(), engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("game-matts2-1.png"));
    tile->setStatus(WordStatus::Connected);
    tile->setStatus(WordStatus::Solved);
    stepFor(5.f / 24.f);
    step();
    EXPECT_EQ(tile->getOpacity(), WordSprite::kSolvedOpacity);
    EXPECT_EQ(tile->getWordLabel()->getOpacity(), WordSprite::kSolvedWordOpacity);
    EXPECT_EQ(tile->getSpriteFrame(), engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("game-matts2-1.png"));
    EXPECT_EQ(tile->getWordLabel()->getTextColor(), WordSprite::kNormalColor);
}

TEST_F(GameBoardTest, SkinsAndFontSizesFollowTheBoardSide) {
    struct Case {
        int side, skin;
        float font;
    } cases[] = {{1, 1, 228}, {2, 1, 228}, {3, 2, 150}, {4, 3, 112}, {5, 4, 90},
                 {6, 5, 74},  {7, 6, 64},  {8, 7, 56},  {12, 7, 56}};
    for (const Case& c : cases) {
        EXPECT_EQ(WordSprite::skinForSide(c.side), c.skin) << c.side;
        EXPECT_EQ(WordSprite::fontSizeForSkin(WordSprite::skinForSide(c.side)), c.font) << c.side;
    }
}

}  // namespace
}  // namespace game_test
