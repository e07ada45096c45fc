// Partial redraw: the damage between two recorded frames (damageBetween),
// frames redrawn only there equal frames drawn whole, and the cases that
// draw whole (a new size, a new clear colour, stencil clipping, render
// targets, a label whose picture is not made yet). Also: the frame recorder leaves a render texture's pending batch
// for the frame that draws it.
#include "sdl_TestSupport.h"

#include <vector>

#include "engine/backends/sdl/FrameFingerprint.h"
#include "engine/backends/sdl/SdlView.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Sprite.h"

using namespace sdltest;

namespace {

DrawnItem item(uint64_t key, float x, float y, float w, float h) { return {key, Rect(x, y, w, h)}; }

bool equal(const Rect& a, const Rect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

bool same(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
    return true;
}

std::string show(const std::vector<Rect>& rs) {
    std::string s;
    for (const Rect& r : rs)
        s += "[" + std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) +
             "x" + std::to_string(r.size.height) + "]";
    return s;
}

LayerColor* rect(Node* parent, Color4B c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    parent->addChild(l);
    return l;
}

}  // namespace

TEST(DamageBetween, ItemsOnlyOneFrameHasOrThatChangedPlaceAmongTheOthers) {
    const DrawnItem a = item(1, 0, 0, 10, 10), b = item(2, 20, 0, 10, 10), c = item(3, 40, 0, 10, 10);
    const DrawnItem bMoved = item(2, 20, 30, 10, 10);
    const DrawnItem d = item(4, 60, 0, 10, 10);
    struct Case {
        const char* what;
        std::vector<DrawnItem> before, after;
        std::vector<Rect> damage;
    };
    const Case cases[] = {
        {"nothing changed", {a, b, c}, {a, b, c}, {}},
        {"both empty", {}, {}, {}},
        {"one item moved: where it was and where it is", {a, b, c}, {a, bMoved, c},
         {Rect(20, 30, 10, 10), Rect(20, 0, 10, 10)}},
        {"one added in the middle: only it", {a, b, c}, {a, d, b, c}, {Rect(60, 0, 10, 10)}},
        {"one removed: only it", {a, b, c}, {a, c}, {Rect(20, 0, 10, 10)}},
        {"two swapped: one of them left the common order", {a, b, c}, {a, c, b}, {Rect(40, 0, 10, 10)}},
        {"first frame against nothing: all of it", {}, {a, b}, {Rect(0, 0, 10, 10), Rect(20, 0, 10, 10)}},
        {"a copy added of an item drawn twice", {a, a}, {a, a, a}, {Rect(0, 0, 10, 10)}},
        {"empty boxes damage nothing", {a}, {a, item(9, 5, 5, 0, 0)}, {}},
    };
    for (const Case& k : cases) {
        const std::vector<Rect> got = damageBetween(k.before, k.after, 8);
        EXPECT_TRUE(same(got, k.damage)) << k.what << ": " << show(got);
    }
}

TEST(DamageBetween, TouchingBoxesMergeAndTheCountStaysWithinTheLimit) {
    // Two touching boxes become one.
    std::vector<DrawnItem> after = {item(1, 0, 0, 10, 10), item(2, 10, 0, 10, 10)};
    std::vector<Rect> got = damageBetween({}, after, 4);
    ASSERT_EQ(got.size(), 1u) << show(got);
    EXPECT_TRUE(equal(got[0], Rect(0, 0, 20, 10)));
    // Ten apart boxes, at most three rectangles; the cheapest pairs merge
    // (the close ones in the corner), and every box stays covered.
    after.clear();
    for (int i = 0; i < 8; ++i) after.push_back(item(10 + i, 2.f + 12.f * i, 2.f, 10, 10));
    after.push_back(item(30, 500, 500, 10, 10));
    after.push_back(item(31, 500, 0, 10, 10));
    got = damageBetween({}, after, 3);
    ASSERT_EQ(got.size(), 3u) << show(got);
    for (const DrawnItem& it : after) {
        bool covered = false;
        for (const Rect& r : got)
            covered = covered || (r.getMinX() <= it.box.getMinX() && r.getMaxX() >= it.box.getMaxX() &&
                                  r.getMinY() <= it.box.getMinY() && r.getMaxY() >= it.box.getMaxY());
        EXPECT_TRUE(covered) << it.key;
    }
    double area = 0;
    for (const Rect& r : got) area += r.size.width * r.size.height;
    EXPECT_LT(area, 2000.0);  // the row of eight stays one thin band
}

TEST(FrameRecorder, ItemsCarryTheirClipAndLabelsTheirPicture) {
    FrameFingerprint print;
    print.setRecording(true);
    print.setLabelBounds([](const Label&, Rect& r) {
        r = Rect(0, 0, 30, 12);
        return true;
    });
    Label* label = Label::createWithSystemFont("字", "", 20);
    const AffineTransform at = AffineTransform::translation(100, 50);
    print.pushScissor(Rect(0, 0, 110, 200));
    print.drawLabel(at, *label);
    print.drawColorRect(at, Rect(0, 0, 20, 20), Color4F(1, 0, 0, 1));
    print.popScissor();
    print.drawColorRect(at, Rect(0, 0, 20, 20), Color4F(1, 0, 0, 1));
    ASSERT_EQ(print.items().size(), 3u);
    EXPECT_TRUE(equal(print.items()[0].box, Rect(100, 50, 10, 12)));  // the picture, cut by the scissor
    EXPECT_TRUE(equal(print.items()[1].box, Rect(100, 50, 10, 20)));
    EXPECT_TRUE(equal(print.items()[2].box, Rect(100, 50, 20, 20)));
    // The same rectangle inside and outside the scissor is not the same item.
    EXPECT_NE(print.items()[1].key, print.items()[2].key);
    EXPECT_FALSE(print.incomplete());
    // Stencil inside a render target clips the target, not the window.
    print.beginRenderTexture(nullptr, false, Color4F());
    print.beginStencil(1.f, false);
    print.endStencil();
    print.endRenderTexture();
    EXPECT_TRUE(print.incomplete());
    EXPECT_FALSE(print.stencilsWindow());
    print.beginStencil(1.f, false);
    EXPECT_TRUE(print.stencilsWindow());
    // Without a way to know label pictures, a frame with labels is not known.
    FrameFingerprint blind;
    blind.setRecording(true);
    blind.drawLabel(at, *label);
    EXPECT_TRUE(blind.incomplete());
    EXPECT_FALSE(blind.stencilsWindow());
}

class PartialRedraw : public SdlFixture {
protected:
    // One frame; its picture, and the same moment drawn whole.
    void step(Image& drawn, Image& whole, RenderStats& stats) {
        SdlView* view = app->view();
        view->requestCapture();
        Director::getInstance()->mainLoop(1.f / 60.f);
        stats = renderer().lastFrameStats();
        drawn = view->takeCapture();
        whole = view->captureScene();
    }
    void expectSame(const Image& drawn, const Image& whole, const std::string& what) {
        ASSERT_FALSE(drawn.empty()) << what;
        const ImageDiff d = compareImages(drawn, whole, 0);
        EXPECT_TRUE(d.sameSize) << what;
        EXPECT_EQ(d.differingPixels, 0u) << what;
    }
};

// Drawn straight into the offscreen surface, and through the kept copy of
// the last frame that windows use.
class PartialRedrawPaths : public PartialRedraw, public ::testing::WithParamInterface<bool> {};

TEST_P(PartialRedrawPaths, FramesRedrawnInPartsEqualFramesDrawnWhole) {
    ASSERT_TRUE(app->view()->partialRedraw());
    const bool kept = GetParam();
    if (kept) {
        ASSERT_TRUE(renderer().canKeepFrames()) << "no glBlitFramebuffer in this context";
        renderer().setKeepFrames(true);
    }
    Texture2D* tex = textureOf(solidImage(8, 8, {200, 120, 40, 160}), "partial_tile");
    ASSERT_NE(tex, nullptr);
    rect(scene, Color4B(30, 60, 90, 255), 0, 0, 200, 100);
    std::vector<Sprite*> tiles;
    for (int i = 0; i < 6; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setScale(2.7f);
        s->setPosition(20.f + 30.f * i, 40.f);
        scene->addChild(s);
        tiles.push_back(s);
    }
    Label* clock = Label::createWithSystemFont("0", "", 18);
    clock->setPosition(170, 85);
    scene->addChild(clock);
    LayerColor* bar = rect(scene, Color4B(255, 255, 255, 200), 10, 80, 100, 8);
    LayerColor* over = rect(scene, Color4B(0, 200, 0, 128), 60, 20, 40, 40);
    // Two of the clock's texts are drawn from the start (elsewhere), so their
    // pictures are made; the other two are new when they come.
    for (int f = 5; f <= 10; f += 5) {
        Label* seen = Label::createWithSystemFont(std::to_string(f), "", 18);
        seen->setPosition(-100, -100);
        scene->addChild(seen);
    }

    Image drawn, whole;
    RenderStats stats;
    step(drawn, whole, stats);  // the first frame is drawn whole
    EXPECT_EQ(stats.damageRects, 0);
    for (int f = 0; f < 24; ++f) {
        const std::string what = "frame " + std::to_string(f);
        bar->setContentSize(Size(100.f - 3.f * f, 8));                 // shrinks
        tiles[static_cast<size_t>(f % 6)]->setPosition(20.f + 30.f * (f % 6), 40.f + (f % 3));  // a tile nudged
        if (f % 5 == 0 && f > 0) clock->setString(std::to_string(f));
        const bool newText = f == 15 || f == 20;  // a picture not made yet: drawn whole
        if (f == 10) over->setLocalZOrder(-1);                          // behind the tiles now
        if (f == 16) tiles[2]->setVisible(false);                       // one gone
        step(drawn, whole, stats);
        expectSame(drawn, whole, what);
        EXPECT_EQ(stats.damageRects == 0, newText) << what;
        if (stats.damageRects > 0) {
            EXPECT_LT(stats.redrawnShare, 0.8f) << what;
        }
    }
    // An unchanged frame redraws nothing and still shows everything.
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 1);
    EXPECT_EQ(stats.redrawnShare, 0.f);
    expectSame(drawn, whole, "unchanged");
    EXPECT_EQ(renderer().keptFrameBytes(), kept ? 200u * 100u * 4u : 0u);
    tex->release();
}

INSTANTIATE_TEST_SUITE_P(Paths, PartialRedrawPaths, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "KeptCopy" : "Direct"; });

TEST_F(PartialRedraw, ANewSizeClearColourStencilOrRenderTargetDrawsWhole) {
    rect(scene, Color4B(30, 60, 90, 255), 0, 0, 200, 100);
    LayerColor* moving = rect(scene, Color4B(255, 0, 0, 255), 10, 10, 20, 20);
    Image drawn, whole;
    RenderStats stats;
    step(drawn, whole, stats);
    auto nudge = [&] { moving->setPositionX(moving->getPositionX() + 1.f); };
    nudge();
    step(drawn, whole, stats);
    ASSERT_GT(stats.damageRects, 0);  // partial as long as nothing below happens

    renderer().setClearColor(Color4F(0, 0, 1, 1));
    nudge();
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 0) << "clear colour";
    expectSame(drawn, whole, "clear colour");

    app->view()->setFrameSize(240, 120);
    nudge();
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 0) << "new size";
    expectSame(drawn, whole, "new size");

    // A clipping node in the frame: whole, this frame and the next.
    LayerColor* mask = LayerColor::create(Color4B(255, 255, 255, 255), 50, 50);
    ClippingNode* clip = ClippingNode::create(mask);
    rect(clip, Color4B(0, 255, 0, 255), 0, 0, 100, 100);
    scene->addChild(clip);
    nudge();
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 0) << "stencil";
    clip->removeFromParent();
    nudge();
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 0) << "the frame after stencil";
    expectSame(drawn, whole, "after stencil");
    nudge();
    step(drawn, whole, stats);
    EXPECT_GT(stats.damageRects, 0) << "partial again";

    app->view()->requestRedraw();
    nudge();
    step(drawn, whole, stats);
    EXPECT_EQ(stats.damageRects, 0) << "requested";
}

// The frame recorder visits the scene before every drawn frame; a render
// texture's batch must still land in the texture in the frame that draws.
TEST_F(PartialRedraw, ARenderTextureBatchIsDrawnWhenFramesAreRecordedFirst) {
    for (const bool partial : {true, false}) {
        SdlView* view = app->view();
        view->setPartialRedraw(partial);
        view->setSkipUnchangedFrames(true);
        RenderTexture* rt = RenderTexture::create(60, 40, RenderTexture::PixelFormat::RGBA8888,
                                                  RenderTexture::DepthStencil::None);
        ASSERT_NE(rt, nullptr);
        rt->setPosition(100, 50);
        rt->getSprite()->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        scene->addChild(rt);
        LayerColor* fill = LayerColor::create(Color4B(0, 0, 255, 255), 60, 40);
        rt->beginWithClear(0, 0, 0, 1);
        rt->renderNode(fill);
        rt->end();
        view->requestCapture();
        Director::getInstance()->mainLoop(1.f / 60.f);
        const Image img = view->takeCapture();
        ASSERT_FALSE(img.empty());
        EXPECT_TRUE(near(at(img, 100, 50), {0, 0, 255, 255}, 3)) << partial << " " << rgb(at(img, 100, 50));
        view->setSkipUnchangedFrames(false);
        rt->removeFromParent();
    }
}
