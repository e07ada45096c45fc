// SdlApp: launching the application, scripted offscreen runs and their
// pictures.
#include "sdl_TestSupport.h"

#include <vector>

#include "engine/core/Application.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/core/ActionInterval.h"
#include "engine/ui/Label.h"

#include <SDL2/SDL.h>

using namespace sdltest;

namespace {

class LaunchApp : public Application {
public:
    explicit LaunchApp(bool answer) : answer_(answer) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        return answer_;
    }
    int launches = 0;

private:
    bool answer_;
};

}  // namespace

class SdlAppRuns : public SdlFixture {};

TEST_F(SdlAppRuns, LaunchAsksTheApplication) {
    EXPECT_FALSE(app->launch());  // no application object
    {
        LaunchApp refusing(false);
        EXPECT_FALSE(app->launch());
        EXPECT_EQ(refusing.launches, 1);
    }
    LaunchApp willing(true);
    EXPECT_TRUE(app->launch());
    EXPECT_EQ(willing.launches, 1);
}

TEST_F(SdlAppRuns, ScriptStepsRunBeforeTheirFrameAndThePictureIsTheLastFrame) {
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 200, 100);
    scene->addChild(layer);
    std::vector<std::pair<char, uint64_t>> seen;  // event, frames already run
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        seen.emplace_back('b', Director::getInstance()->getTotalFrames());
        EXPECT_TRUE(t->getLocation().fuzzyEquals(Vec2(50, 60), 1e-3f));
        return true;
    };
    l->onTouchEnded = [&](Touch*, Event*) {
        seen.emplace_back('e', Director::getInstance()->getTotalFrames());
        layer->setColor(Color3B(0, 255, 0));
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);

    const uint64_t start = Director::getInstance()->getTotalFrames();
    const std::string path = (tempDir() / "scripted.png").string();
    const Script script = {
        ScriptStep::touchEnded(4, 50, 60),  // out of order on purpose
        ScriptStep::touchBegan(3, 50, 60),
        ScriptStep::at(5, [&] { seen.emplace_back('c', Director::getInstance()->getTotalFrames()); }),
    };
    ASSERT_TRUE(app->runOffscreen(8, path, script));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair('b', start + 3));
    EXPECT_EQ(seen[1], std::make_pair('e', start + 4));
    EXPECT_EQ(seen[2], std::make_pair('c', start + 5));
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), start + 8);
    Image img;
    ASSERT_TRUE(loadPng(path, img));
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 100);
    EXPECT_TRUE(near(img.pixel(100, 50), {0, 255, 0, 255})) << rgb(img.pixel(100, 50));
}

TEST_F(SdlAppRuns, StepsPastTheLastFrameShowInThePicture) {
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 200, 100);
    scene->addChild(layer);
    const Image img = app->runFrames(2, {ScriptStep::at(2, [&] { layer->setColor(Color3B(0, 0, 255)); })});
    ASSERT_FALSE(img.empty());
    EXPECT_TRUE(near(img.pixel(100, 50), {0, 0, 255, 255})) << rgb(img.pixel(100, 50));
    // The same in the file of an offscreen run (written a band at a time).
    const std::string path = (tempDir() / "late.png").string();
    ASSERT_TRUE(app->runOffscreen(2, path, {ScriptStep::at(2, [&] { layer->setColor(Color3B(0, 255, 0)); })}));
    Image file;
    ASSERT_TRUE(loadPng(path, file));
    EXPECT_TRUE(near(file.pixel(100, 50), {0, 255, 0, 255})) << rgb(file.pixel(100, 50));
}

// The file of an offscreen run holds the same pixels as the picture in
// memory, rows the right way up (a frame taller than one band of rows).
TEST_F(SdlAppRuns, TheScreenshotFileIsTheFramesPicture) {
    TearDown();
    open(96, 150);
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 96, 150));
    LayerColor* bottom = LayerColor::create(Color4B(0, 0, 255, 255), 40, 30);
    bottom->setPosition(10, 5);
    scene->addChild(bottom);
    const Image memory = app->runFrames(1);
    const std::string path = (tempDir() / "banded.png").string();
    ASSERT_TRUE(app->runOffscreen(1, path));
    Image file;
    ASSERT_TRUE(loadPng(path, file));
    ASSERT_EQ(file.width, memory.width);
    ASSERT_EQ(file.height, memory.height);
    EXPECT_EQ(file.rgba, memory.rgba);
    EXPECT_TRUE(near(file.pixel(20, file.height - 10), {0, 0, 255, 255})) << rgb(file.pixel(20, file.height - 10));
    EXPECT_TRUE(near(file.pixel(20, 10), {255, 0, 0, 255})) << rgb(file.pixel(20, 10));
}

TEST_F(SdlAppRuns, SteppingFramesRunsTheScriptAndReadsNothingBack) {
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 200, 100);
    scene->addChild(layer);
    const uint64_t start = Director::getInstance()->getTotalFrames();
    std::vector<uint64_t> seen;
    const auto note = [&] { seen.push_back(Director::getInstance()->getTotalFrames() - start); };
    app->stepFrames(4, {ScriptStep::at(6, note), ScriptStep::at(1, note)});
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 4}));  // the late step after the last frame
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), start + 4);
    EXPECT_TRUE(app->view()->takeCapture().empty());
    // A picture asked for afterwards is the frame as it is then.
    const Image img = app->runFrames(1, {ScriptStep::at(0, [&] { layer->setColor(Color3B(0, 255, 0)); })});
    ASSERT_FALSE(img.empty());
    EXPECT_TRUE(near(img.pixel(100, 50), {0, 255, 0, 255})) << rgb(img.pixel(100, 50));
}

TEST_F(SdlAppRuns, AStoppedDirectorStillGivesAPicture) {
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 200, 100));
    Director::getInstance()->stopAnimation();
    const uint64_t before = Director::getInstance()->getTotalFrames();
    const Image img = app->runFrames(3);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), before);  // nothing ticked
    ASSERT_FALSE(img.empty());
    EXPECT_TRUE(near(img.pixel(10, 10), {0, 0, 255, 255}));
    Director::getInstance()->startAnimation();
}

TEST_F(SdlAppRuns, UnwritablePathFails) {
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 200, 100));
    EXPECT_FALSE(app->runOffscreen(1, "/nonexistent-dir/shot.png"));
}

TEST_F(SdlAppRuns, UnchangedFramesAreLeftUndrawnWhenAsked) {
    // What each step does to the scene, and whether its frame is drawn.
    LayerColor* box = LayerColor::create(Color4B(200, 0, 0, 255), 20, 20);
    scene->addChild(box);
    Label* text = Label::createWithSystemFont("成语", "", 20);
    text->setPosition(100, 50);
    scene->addChild(text);
    Director* director = Director::getInstance();
    SdlView* view = app->view();
    view->setSkipUnchangedFrames(true);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawn;
    };
    const std::vector<Step> steps = {
        {"first frame", [] {}, true},
        {"nothing changed", [] {}, false},
        {"still nothing", [] {}, false},
        {"moved", [&] { box->setPosition(5, 0); }, true},
        {"moved back and forth to the same place", [&] { box->setPosition(6, 0); box->setPosition(5, 0); }, false},
        {"new text", [&] { text->setString("接龙"); }, true},
        {"new colour", [&] { text->setTextColor(Color4B(0, 255, 0, 255)); }, true},
        {"hidden", [&] { box->setVisible(false); }, true},
        {"an event arrived", [&] {
             SDL_Event e{};
             e.type = SDL_MOUSEMOTION;
             view->handleEvent(e);
         }, true},
        {"a running move", [&] { box->setVisible(true); box->runAction(MoveBy::create(1.f, Vec2(60, 0))); }, true},
        {"the move goes on", [] {}, true},
        {"and on", [] {}, true},
    };
    const uint64_t before = renderer().drawnFrames();
    uint64_t drawn = before;
    for (const Step& s : steps) {
        s.change();
        director->mainLoop(1.f / 60.f);
        EXPECT_EQ(view->lastFrameSkipped(), !s.drawn) << s.what;
        EXPECT_EQ(renderer().drawnFrames(), drawn + (s.drawn ? 1 : 0)) << s.what;
        drawn = renderer().drawnFrames();
    }
    // Off again (as offscreen runs and tests have it): every frame is drawn.
    view->setSkipUnchangedFrames(false);
    box->stopAllActions();
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(1.f / 60.f);
        EXPECT_FALSE(view->lastFrameSkipped());
    }
    EXPECT_EQ(renderer().drawnFrames(), drawn + 3);
}
