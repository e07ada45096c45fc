// Screenshots of a round, drawn offscreen by the SDL backend and compared
// with committed pictures. Boards in the middle of a drag: a 3 x 3 and an
// 8 x 8 level-mode board, and the first time-mode board in its last seconds
// (clock, warning light), each with three tiles connected and their arrows.
// Then the moments after play, reached by dragging along the board's paths
// and letting the clock run out: a solved idiom fading, the paid continue
// offer, the final score with a new best, the level-complete popup and the
// meanings popup over a round with two idioms found.
// PROVERB_UPDATE_GOLDEN=1 rewrites the goldens; a mismatch leaves the
// picture and a diff under the build tree's golden-failures folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/sdl/Image.h"
#include "engine/backends/sdl/SdlApp.h"
#include "engine/backends/sdl/SdlView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/SpriteFrame.h"
#include "engine/ui/Texture.h"
#include "game/core/RoundLinks.h"
#include "game/progress/Achievement.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/Player.h"
#include "game/progress/screens/MeansLayer.h"
#include "game/puzzle/screens/GameScene.h"
#include "game/puzzle/screens/LevelModeOverLayer.h"
#include "game/puzzle/screens/TimeModeOverLayer.h"
#include "game/puzzle/screens/TimeOverLayer.h"
#include "game/shell/CommonTopLayer.h"
#include "game/shell/ScreenFlow.h"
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

// The goldens and the tolerance every screenshot of a round is held to.
void expectGolden(const std::string& name, const Image& actual) {
    const std::string golden = std::string(PROVERB_SOURCE_DIR) + "/tests/game/puzzle/golden/" + name + ".png";
    proverb_test::expectMatchesGolden(golden, name, actual, {}, name);
}

template <class T> T* childOf(Node* parent) {
    for (Node* child : parent->getChildren())
        if (auto* t = dynamic_cast<T*>(child)) return t;
    return nullptr;
}

class GoldenStage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_NO_FATAL_FAILURE(proverb_test::openGameScreens(app, dir.path(), kWidth, kHeight));
        for (const char* key : {GameScene::kCourseAnimateKey, GameScene::kCourseProgressKey, GameScene::kCourseMeansKey,
                                GameScene::kCourseClueKey, GameScene::kCourseHelpKey, GameScene::kCourseTimeTapKey}) {
            InfoUtils::getInstance()->setValueForKey("Base", key, true);
        }
        GameScene::setBoardSeed(4242);
    }
    void TearDown() override {
        GameScene::setBoardSeed(std::nullopt);
        round_links::clear();
        proverb_test::closeGameScreens(app);
    }

    // Creates the scene and makes it the running one (drawn from the next frame).
    GameScene* run(int chapter, int level, bool timeMode) {
        GameScene* scene = GameScene::create(chapter, level, timeMode);
        if (scene) Director::getInstance()->runWithScene(scene);
        return scene;
    }
    Vec2 cellPoint(GameScene* scene, int cell) const {
        return scene->gamePanel->convertToWorldSpace(scene->tiles[static_cast<size_t>(cell)]->getPosition());
    }
    // A finger down on the path's first tile at `frame`, on the next tile
    // every two frames, lifted two frames after the last one.
    static void addDrag(Script& script, int frame, const std::vector<Vec2>& points) {
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec2 p = points[i];
            const int f = frame + 2 * static_cast<int>(i);
            script.push_back(i == 0 ? ScriptStep::touchBegan(f, p.x, p.y) : ScriptStep::touchMoved(f, p.x, p.y));
        }
        const Vec2 last = points.back();
        script.push_back(ScriptStep::touchEnded(frame + 2 * static_cast<int>(points.size()), last.x, last.y));
    }
    std::vector<Vec2> pathPoints(GameScene* scene, const std::vector<int>& path) const {
        std::vector<Vec2> points;
        for (int cell : path) points.push_back(cellPoint(scene, cell));
        return points;
    }
    // A tap on a node's centre.
    static Script tap(Node* node, int frame = 0) {
        const Vec2 c = node->getParent()->convertToWorldSpace(node->getPosition());
        return {ScriptStep::touchBegan(frame, c.x, c.y), ScriptStep::touchEnded(frame + 2, c.x, c.y)};
    }
    // Steps frames until the condition holds, at most `limit` of them.
    bool runUntil(const std::function<bool()>& done, int limit) {
        for (int f = 0; f < limit && !done(); ++f) app->runFrames(1);
        return done();
    }

    proverb_test::TempDir dir{"proverb-golden"};
    std::unique_ptr<SdlApp> app;
};

struct Board {
    int chapter;
    bool timeMode;
    const char* name;
};

class GameGolden : public GoldenStage, public ::testing::WithParamInterface<Board> {};

TEST_P(GameGolden, BoardMidDragMatchesTheCommittedPicture) {
    const Board board = GetParam();
    GameScene* scene = run(board.chapter, 0, board.timeMode);
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->paths.empty());
    const std::vector<int> path = scene->paths.back();
    // Time mode plays after its countdown (about 1.7 s); the drag starts
    // with about 4 s left, so the warning light is on.
    const int first = board.timeMode ? 440 : 2;
    const Vec2 a = cellPoint(scene, path[0]), b = cellPoint(scene, path[1]), c = cellPoint(scene, path[2]);
    const Script script = {ScriptStep::touchBegan(first, a.x, a.y), ScriptStep::touchMoved(first + 2, b.x, b.y),
                           ScriptStep::touchMoved(first + 4, c.x, c.y)};
    const Image actual = app->runFrames(first + 58, script);
    ASSERT_EQ(scene->connected.size(), 3u);
    ASSERT_EQ(scene->arrows.size(), 2u);
    expectGolden(board.name, actual);
}

INSTANTIATE_TEST_SUITE_P(Boards, GameGolden,
                         ::testing::Values(Board{1, false, "game_board3"}, Board{6, false, "game_board8"},
                                           Board{0, true, "game_time_board3"}),
                         [](const ::testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

// Popups open with a fade of 5/24 s; a second later they have settled.
constexpr int kSettleFrames = 60;

TEST_F(GoldenStage, ASolvedIdiomFadesIntoTheBoard) {
    GameScene* scene = run(2, 0, false);  // 4 x 4, four idioms
    ASSERT_NE(scene, nullptr);
    ASSERT_GE(scene->paths.size(), 2u);
    const std::vector<int> path = scene->paths.front();
    Script script;
    addDrag(script, 2, pathPoints(scene, path));
    // Six frames (0.1 s) after the fourth tile (frame 8): the tiles and the
    // flying answer are about halfway through their 5/24 s fade, the answer
    // grown about half of the way to twice its size.
    const Image actual = app->runFrames(15, script);
    ASSERT_EQ(scene->found.size(), 1u);
    for (int cell : path) ASSERT_EQ(scene->tiles[static_cast<size_t>(cell)]->getStatus(), WordStatus::Solved);
    ASSERT_NE(scene->getChildByName(GameScene::kFlyingAnswerName), nullptr);
    expectGolden("game_solved_fading", actual);
}

// A time game: both idioms of the first board found, the 4 x 4 board that
// follows left to run out; the continue offer, then, closed, the final score
// of 2 over a best of 1 with its ribbon.
TEST_F(GoldenStage, TimeOutOffersTheContinueThenShowsTheNewBest) {
    InfoUtils::getInstance()->setValueForKey("Base", GameScene::kCourseTimeMsgKey, true);
    Player::setTimeModeScore(1);
    GameScene* scene = run(0, 0, true);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(runUntil([&] { return !scene->halted; }, 600)) << "the countdown never ended";
    const std::vector<std::vector<int>> paths = scene->paths;
    ASSERT_EQ(paths.size(), 2u);
    Script script;
    addDrag(script, 0, pathPoints(scene, paths[0]));
    addDrag(script, 20, pathPoints(scene, paths[1]));
    app->runFrames(40, script);
    ASSERT_EQ(scene->score, 2u);
    ASSERT_EQ(scene->mapSize, 4);

    ASSERT_TRUE(runUntil([&] { return childOf<TimeOverLayer>(scene) != nullptr; }, 60 * 60))
        << "the clock never ran out";
    TimeOverLayer* offer = childOf<TimeOverLayer>(scene);
    const Image offerShot = app->runFrames(kSettleFrames);
    EXPECT_EQ(offer->getNeedCoins(), 5);
    expectGolden("game_time_over", offerShot);

    ASSERT_NE(offer->getCloseButton(), nullptr);
    app->runFrames(4, tap(offer->getCloseButton()));
    TimeModeOverLayer* result = childOf<TimeModeOverLayer>(scene);
    ASSERT_NE(result, nullptr);
    const Image resultShot = app->runFrames(kSettleFrames);
    ASSERT_NE(result->getNewRibbon(), nullptr);
    EXPECT_EQ(Player::getTimeModeScore(), 2u);
    expectGolden("game_time_mode_over", resultShot);
}

TEST_F(GoldenStage, TheLastIdiomOfALevelOpensLevelComplete) {
    GameScene* scene = run(1, 0, false);  // 3 x 3
    ASSERT_NE(scene, nullptr);
    const std::vector<std::vector<int>> paths = scene->paths;
    ASSERT_FALSE(paths.empty());
    Script script;
    for (size_t i = 0; i < paths.size(); ++i) addDrag(script, 2 + 20 * static_cast<int>(i), pathPoints(scene, paths[i]));
    app->runFrames(2 + 20 * static_cast<int>(paths.size()), script);
    ASSERT_TRUE(runUntil([&] { return childOf<LevelModeOverLayer>(scene) != nullptr; }, 60));
    const Image actual = app->runFrames(kSettleFrames);
    EXPECT_EQ(scene->found.size(), paths.size());
    expectGolden("game_level_complete", actual);
}

TEST_F(GoldenStage, TheMeaningsButtonListsTheTwoIdiomsFound) {
    screen_flow::registerRoundLinks();
    GameScene* scene = run(2, 0, false);  // 4 x 4, four idioms
    ASSERT_NE(scene, nullptr);
    const std::vector<std::vector<int>> paths = scene->paths;
    ASSERT_GE(paths.size(), 3u);
    Script script;
    addDrag(script, 2, pathPoints(scene, paths[0]));
    addDrag(script, 22, pathPoints(scene, paths[1]));
    app->runFrames(60, script);
    ASSERT_EQ(scene->found.size(), 2u);
    ASSERT_NE(scene->getFuncButton(3), nullptr);
    app->runFrames(4, tap(scene->getFuncButton(3)));
    MeansLayer* means = childOf<MeansLayer>(scene);
    ASSERT_NE(means, nullptr);
    const Image actual = app->runFrames(kSettleFrames);
    expectGolden("game_means", actual);
}

}  // namespace

// Offscreen frames redraw only what changed since the last one. Through an
// 8 x 8 time round (the clock running, a drag over a whole idiom that is then
// solved and flies off, a second drag left hanging) every frame so drawn
// equals, pixel for pixel, the same scene drawn whole at that moment; most of
// them redraw a small part of the window.
// Drawn straight into the offscreen surface, or through the copy of the last
// frame that windows keep.
class PartialRound : public GoldenStage, public ::testing::WithParamInterface<bool> {};

TEST_P(PartialRound, APartialRedrawEqualsAFullOneThroughADrag) {
    ASSERT_TRUE(app->view()->partialRedraw());
    if (GetParam()) {
        ASSERT_TRUE(app->view()->renderer().canKeepFrames());
        app->view()->renderer().setKeepFrames(true);
    }
    GameScene* scene = run(0, 0, true);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(runUntil([&] { return !scene->halted; }, 600)) << "the countdown never ended";
    scene->chapter = 6;
    scene->loadMap();
    app->runFrames(1);
    ASSERT_EQ(scene->mapSize, 8);
    ASSERT_GE(scene->paths.size(), 2u);
    Script script;
    addDrag(script, 2, pathPoints(scene, scene->paths[0]));
    const std::vector<Vec2> second = pathPoints(scene, scene->paths[1]);
    script.push_back(ScriptStep::touchBegan(30, second[0].x, second[0].y));
    script.push_back(ScriptStep::touchMoved(32, second[1].x, second[1].y));
    script.push_back(ScriptStep::touchMoved(34, second[2].x, second[2].y));
    script.push_back(ScriptStep::touchMoved(36, second[1].x, second[1].y));  // back over the last tile

    SdlView* view = app->view();
    int partial = 0, small = 0;
    const int frames = 48;
    size_t next = 0;
    for (int f = 0; f < frames; ++f) {
        for (; next < script.size() && script[next].frame <= f; ++next) {
            const ScriptStep& s = script[next];
            if (s.kind == ScriptStep::Kind::TouchBegan) view->touchBegan(0, s.point);
            else if (s.kind == ScriptStep::Kind::TouchMoved) view->touchMoved(0, s.point);
            else if (s.kind == ScriptStep::Kind::TouchEnded) view->touchEnded(0, s.point);
        }
        view->requestCapture();
        Director::getInstance()->mainLoop(1.f / 60.f);
        const RenderStats stats = view->renderer().lastFrameStats();
        const Image drawn = view->takeCapture();
        const Image whole = view->captureScene();  // the same moment, drawn whole
        ASSERT_FALSE(drawn.empty());
        ASSERT_EQ(drawn.width, whole.width);
        ASSERT_EQ(drawn.height, whole.height);
        const ImageDiff d = compareImages(drawn, whole, 0);
        ASSERT_EQ(d.differingPixels, 0u) << "frame " << f << ": " << d.differingPixels << " pixels differ, redrawn share "
                                  << stats.redrawnShare << " in " << stats.damageRects << " rectangles";
        if (stats.damageRects > 0) ++partial;
        if (stats.damageRects > 0 && stats.redrawnShare < 0.25f) ++small;
    }
    EXPECT_EQ(scene->found.size(), 1u);
    EXPECT_EQ(scene->connected.size(), 2u);
    EXPECT_GE(partial, frames * 3 / 4);  // new label pictures (answer, clock) are drawn whole
    EXPECT_GE(small, frames / 2);
    EXPECT_EQ(app->view()->renderer().keptFrameBytes() > 0, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Paths, PartialRound, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "KeptCopy" : "Direct"; });
