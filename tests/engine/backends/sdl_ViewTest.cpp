// The windowed view's event pump: mouse as the single touch, the back key,
// background and foreground, text input into the focused edit box.
#include "sdl_TestSupport.h"

#include <SDL2/SDL.h>

#include <vector>

#include "engine/core/Application.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/TableView.h"

using namespace sdltest;

namespace {

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, bool leftDown) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = leftDown ? SDL_BUTTON_LMASK : 0;
    return e;
}

SDL_Event key(SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    return e;
}

struct TouchLog {
    std::vector<std::pair<char, Vec2>> events;  // 'b', 'm', 'e', 'c'
};

void listenTouches(Node* node, TouchLog& log) {
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&log](Touch* t, Event*) {
        log.events.emplace_back('b', t->getLocation());
        return true;
    };
    l->onTouchMoved = [&log](Touch* t, Event*) { log.events.emplace_back('m', t->getLocation()); };
    l->onTouchEnded = [&log](Touch* t, Event*) { log.events.emplace_back('e', t->getLocation()); };
    l->onTouchCancelled = [&log](Touch* t, Event*) { log.events.emplace_back('c', t->getLocation()); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

class CountingApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++background; }
    void applicationWillEnterForeground() override { ++foreground; }
    int background = 0, foreground = 0;
};

}  // namespace

class SdlViewEvents : public SdlFixture {};

namespace {
SDL_Event wheel(float x, float y, int mouseX, int mouseY, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.x = static_cast<Sint32>(x);
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    return e;
}

struct TenRows : TableViewDataSource {
    Size cellSizeForTable(TableView*) override { return Size(100, 20); }
    TableViewCell* tableCellAtIndex(TableView* t, ssize_t) override {
        TableViewCell* c = t->dequeueCell();
        return c ? c : TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(TableView*) override { return 10; }
};
}  // namespace

TEST_F(SdlViewEvents, TheWheelScrollsTheListUnderThePointer) {
    // 200 x 100 pixels, one design unit each (y up): the list fills the
    // left half, 10 rows of 20 in a view of 100.
    TenRows rows;
    TableView* list = TableView::create(&rows, Size(100, 100));
    ASSERT_NE(list, nullptr);
    list->setVerticalFillOrder(TableView::VerticalFillOrder::TopDown);
    scene->addChild(list);
    const float top = list->getContentOffset().y;
    ASSERT_FLOAT_EQ(top, list->minContainerOffset().y);
    SdlView* v = app->view();
    v->handleEvent(wheel(0, -1, 50, 50));    // towards the player: one row on
    EXPECT_FLOAT_EQ(list->getContentOffset().y, top + 20.f);
    v->handleEvent(wheel(0, -0.5f, 50, 50)); // half a notch from a trackpad
    EXPECT_FLOAT_EQ(list->getContentOffset().y, top + 30.f);
    v->handleEvent(wheel(0, -1, 150, 50));   // the pointer is off the list
    EXPECT_FLOAT_EQ(list->getContentOffset().y, top + 30.f);
    v->handleEvent(wheel(0, -1, 50, 50, true));  // a flipped wheel's "down" is up
    EXPECT_FLOAT_EQ(list->getContentOffset().y, top + 10.f);
    v->handleEvent(wheel(0, 5, 50, 50));     // past the top: stops there
    EXPECT_FLOAT_EQ(list->getContentOffset().y, top);
}

TEST_F(SdlViewEvents, MouseDrivesTheSingleTouchInDesignUnits) {
    // 400 x 200 pixels over a design height of 100: half a unit per pixel.
    TearDown();
    open(400, 200, 100.f);
    TouchLog log;
    listenTouches(scene, log);
    SdlView* v = app->view();
    v->handleEvent(mouseMotion(10, 10, false));              // hover: nothing
    v->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 40, 50));
    v->handleEvent(mouseMotion(60, 50, true));
    v->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT));  // other buttons ignored
    v->handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 80, 100));
    v->handleEvent(mouseMotion(90, 100, true));             // after the release: nothing
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].first, 'b');
    EXPECT_TRUE(log.events[0].second.fuzzyEquals(Vec2(20, 75), 1e-3f)) << log.events[0].second.x << "," << log.events[0].second.y;
    EXPECT_EQ(log.events[1].first, 'm');
    EXPECT_TRUE(log.events[1].second.fuzzyEquals(Vec2(30, 75), 1e-3f));
    EXPECT_EQ(log.events[2].first, 'e');
    EXPECT_TRUE(log.events[2].second.fuzzyEquals(Vec2(40, 50), 1e-3f));
}

TEST_F(SdlViewEvents, EscapeSendsTheBackKeyOncePerPress) {
    int backs = 0;
    auto* l = EventListenerCustom::create(kBackKeyEvent, [&backs](EventCustom*) { ++backs; });
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    app->view()->handleEvent(key(SDLK_ESCAPE));
    app->view()->handleEvent(key(SDLK_ESCAPE, true));  // auto-repeat
    app->view()->handleEvent(key(SDLK_AC_BACK));
    app->view()->handleEvent(key(SDLK_a));
    EXPECT_EQ(backs, 2);
    Director::getInstance()->getEventDispatcher()->removeEventListener(l);
}

TEST_F(SdlViewEvents, BackgroundAndForegroundAlternateAndCancelTheTouch) {
    CountingApp counting;
    TouchLog log;
    listenTouches(scene, log);
    SdlView* v = app->view();
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));  // at start: not a return
    EXPECT_EQ(counting.foreground, 0);
    v->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));    // still the same background
    EXPECT_EQ(counting.background, 1);
    EXPECT_TRUE(v->inBackground());
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].first, 'c');                        // the held touch is cancelled
    v->handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));   // no touches while away
    EXPECT_EQ(log.events.size(), 2u);
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(counting.foreground, 1);
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    v->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(counting.background, 2);
    EXPECT_EQ(counting.foreground, 2);
}

TEST_F(SdlViewEvents, QuitClosesTheView) {
    EXPECT_TRUE(app->view()->isOpen());
    SDL_Event e{};
    e.type = SDL_QUIT;
    app->view()->handleEvent(e);
    EXPECT_FALSE(app->view()->isOpen());
    EXPECT_EQ(app->run(), 0);  // returns at once
}

namespace {
struct BoxLog : EditBoxDelegate {
    int returns = 0, ended = 0;
    void editBoxReturn(EditBox*) override { ++returns; }
    void editBoxEditingDidEnd(EditBox*) override { ++ended; }
};
}  // namespace

TEST_F(SdlViewEvents, TypedTextGoesToTheFocusedEditBox) {
    EditBox* box = EditBox::create(Size(150, 40));
    ASSERT_NE(box, nullptr);
    BoxLog log;
    box->setDelegate(&log);
    box->setMaxLength(6);
    scene->addChild(box);
    SdlView* v = app->view();
    v->handleEvent(text("ignored"));  // nothing focused
    EXPECT_EQ(box->getText(), "");
    EXPECT_FALSE(v->isTextInputActive());

    box->openKeyboard();
    EXPECT_TRUE(v->isTextInputActive());
    v->handleEvent(text("AB"));
    v->handleEvent(text("成语"));
    v->handleEvent(key(SDLK_BACKSPACE));
    EXPECT_EQ(box->getText(), "AB成");
    v->handleEvent(key(SDLK_RETURN));
    EXPECT_EQ(log.returns, 1);

    // Escape while editing ends the editing and is not a back key.
    int backs = 0;
    auto* l = EventListenerCustom::create(kBackKeyEvent, [&backs](EventCustom*) { ++backs; });
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    if (!box->isEditing()) box->openKeyboard();
    v->handleEvent(key(SDLK_ESCAPE));
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(backs, 0);
    EXPECT_FALSE(v->isTextInputActive());
    v->handleEvent(text("C"));
    EXPECT_EQ(box->getText(), "AB成");
    Director::getInstance()->getEventDispatcher()->removeEventListener(l);
}
