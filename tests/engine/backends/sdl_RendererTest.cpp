// The batched GL renderer, offscreen: placement under the fixed-height
// policy, batching, colour and opacity, flips, scissor, stencil clipping
// with alpha threshold and inversion, render targets, labels.
#include "sdl_TestSupport.h"

#include <algorithm>
#include <string>

#include "engine/ui/ClippingNode.h"
#include "engine/backends/sdl/TextRasterizer.h"
#include "engine/ui/Label.h"
#include "engine/ui/RenderTexture.h"
#include "engine/ui/Sprite.h"

using namespace sdltest;

namespace {

LayerColor* rect(Node* parent, Color4B c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    parent->addChild(l);
    return l;
}

// Sprites here turn and scale around their centre, whatever the default anchor.
Sprite* centred(Texture2D* t) {
    Sprite* s = Sprite::createWithTexture(t);
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return s;
}

}  // namespace

class SdlRenderer : public SdlFixture {};

TEST_F(SdlRenderer, FixedHeightMapsDesignUnitsToPixels) {
    struct Case {
        int frameW, frameH;
        float designH;
        int px0, px1;  // expected pixel span of design x/y 10..60
    };
    for (const Case c : {Case{200, 100, 100.f, 10, 60}, Case{300, 150, 100.f, 15, 90}, Case{100, 50, 100.f, 5, 30}}) {
        TearDown();
        open(c.frameW, c.frameH, c.designH);
        EXPECT_FLOAT_EQ(Director::getInstance()->getVisibleSize().height, c.designH);
        EXPECT_FLOAT_EQ(Director::getInstance()->getVisibleSize().width, c.designH * c.frameW / c.frameH);
        rect(scene, Color4B(255, 0, 0, 255), 10, 10, 50, 50);
        const Image img = frame();
        ASSERT_EQ(img.width, c.frameW);
        ASSERT_EQ(img.height, c.frameH);
        const int mid = (c.px0 + c.px1) / 2;
        EXPECT_TRUE(near(at(img, mid, mid), {255, 0, 0, 255})) << c.frameW << ": " << rgb(at(img, mid, mid));
        EXPECT_TRUE(near(at(img, c.px0, c.px0), {255, 0, 0, 255})) << c.frameW;
        EXPECT_TRUE(near(at(img, c.px0 - 1, mid), {0, 0, 0, 255})) << c.frameW;
        EXPECT_TRUE(near(at(img, c.px1, mid), {0, 0, 0, 255})) << c.frameW;
        EXPECT_TRUE(near(at(img, mid, c.px1), {0, 0, 0, 255})) << c.frameW;
        EXPECT_EQ(at(img, mid, mid)[3], 255);
    }
}

TEST_F(SdlRenderer, BatchesBreakOnlyOnTextureBlendAndClipChanges) {
    Texture2D* a = textureOf(solidImage(4, 4, {255, 255, 255, 255}), "batch_a");
    Texture2D* b = textureOf(solidImage(4, 4, {0, 255, 0, 255}), "batch_b");
    ASSERT_TRUE(a && b);
    auto sprite = [&](Texture2D* t, float x) {
        Sprite* s = centred(t);
        s->setPosition(x, 50);
        scene->addChild(s);
        return s;
    };
    // 64 tiles of one texture: one call.
    for (int i = 0; i < 64; ++i) sprite(a, 2.f + i * 3.f);
    frame();
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 1);
    EXPECT_EQ(renderer().lastFrameStats().quads, 64);

    // Another texture on top: a second call; back to the first over it: a
    // third (it may not move under the second).
    sprite(b, 100);
    sprite(a, 102);
    frame();
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 3);

    // A blend change breaks the batch even with the same texture.
    Sprite* glow = sprite(a, 120);
    glow->setBlendFunc(BlendFunc::ADDITIVE);
    frame();
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 4);

    // Colour, opacity and position changes never do.
    scene->removeAllChildren();
    for (int i = 0; i < 10; ++i) {
        Sprite* s = sprite(a, 5.f + i * 10.f);
        s->setColor(Color3B(static_cast<uint8_t>(i * 20), 100, 50));
        s->setOpacity(static_cast<uint8_t>(100 + i * 10));
        s->setRotation(i * 9.f);
    }
    frame();
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 1);
    a->release();
    b->release();
}

TEST_F(SdlRenderer, TilesWithCharactersBatchAcrossNodesWhenNothingOverlaps) {
    // An 8 x 8 board: tile, its character, next tile, its character ...
    TearDown();
    open(540, 960, 1366.f);
    Texture2D* tile = textureOf(solidImage(8, 8, {40, 48, 60, 255}), "board_tile");
    const char* chars[] = {"画", "龙", "点", "睛", "一", "字", "千", "金"};
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            Sprite* t = centred(tile);
            t->setScale(10.f);  // 80 x 80 design units
            t->setPosition(60.f + col * 88.f, 300.f + row * 88.f);
            Label* l = Label::createWithSystemFont(chars[(row + col) % 8], "", 46);
            l->setTextColor(Color4B(205, 205, 205, 255));
            l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            l->setPosition(4, 4);  // the tile's centre, in its own units (scale 10)
            l->setScale(0.1f);
            t->addChild(l);
            scene->addChild(t);
        }
    const Image img = frame();
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 2);
    EXPECT_EQ(renderer().lastFrameStats().quads, 128);
    // Characters still land on top of their tiles.
    int lit = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) lit += img.pixel(20 + x, img.height - 1 - static_cast<int>((300 - 30) * img.height / 1366.f) - y)[0] > 150;
    EXPECT_GT(lit, 20);
    tile->release();
}

TEST_F(SdlRenderer, OverlappingQuadsKeepTheirDrawOrder) {
    Texture2D* a = textureOf(solidImage(4, 4, {255, 0, 0, 255}), "order_a");
    Texture2D* b = textureOf(solidImage(4, 4, {0, 0, 255, 255}), "order_b");
    auto put = [&](Texture2D* t, float x) {
        Sprite* s = centred(t);
        s->setScale(10.f);  // 40 x 40
        s->setPosition(x, 50);
        scene->addChild(s);
    };
    put(a, 50);   // red
    put(b, 70);   // blue over red's right half
    put(a, 90);   // red over blue's right half: may not join the first red batch
    put(b, 170);  // far away: joins the blue batch
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 40, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 65, 50), {0, 0, 255, 255})) << rgb(at(img, 65, 50));
    EXPECT_TRUE(near(at(img, 85, 50), {255, 0, 0, 255})) << rgb(at(img, 85, 50));
    EXPECT_TRUE(near(at(img, 170, 50), {0, 0, 255, 255}));
    EXPECT_EQ(renderer().lastFrameStats().drawCalls, 3);
    a->release();
    b->release();
}

TEST_F(SdlRenderer, ManyDistinctLabelsShareTextures) {
    // More pictures than the pages hold at once: pages are emptied and
    // reused, and every label still shows its own text.
    Label* probe = Label::createWithSystemFont("测", "", 90);
    scene->addChild(probe);
    for (int round = 0; round < 3; ++round) {
        scene->removeAllChildren();
        for (int i = 0; i < 150; ++i) {
            Label* l = Label::createWithSystemFont(std::to_string(round * 1000 + i) + "测试文字", "", 90);
            l->setPosition(static_cast<float>(i % 3), 0);
            scene->addChild(l);
        }
        frame();
        // A call per filled page and per emptied one, far below one per label.
        EXPECT_LE(renderer().lastFrameStats().drawCalls, 30) << round;
        EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 150) << round;
    }
    // One label alone after the churn draws its own glyphs.
    scene->removeAllChildren();
    Label* l = Label::createWithSystemFont("龙", "", 60);
    l->setTextColor(Color4B(0, 255, 0, 255));
    l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    l->setPosition(100, 50);
    scene->addChild(l);
    const Image img = frame();
    int green = 0, other = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        green += img.rgba[i + 1] > 100 && img.rgba[i] < 50;
        other += img.rgba[i] > 50;
    }
    EXPECT_GT(green, 100);
    EXPECT_EQ(other, 0);
}

TEST_F(SdlRenderer, ALabelDrawnAgainAfterChurnMatchesItsFreshPicture) {
    // Magnified at a fractional position, linear filtering samples the
    // texels just outside the picture. After pages full of dense glyphs
    // have come and gone, the picture placed again must look exactly as
    // it did the first time: nothing of the old glyphs shows at its edges.
    struct Case {
        const char* text;
        float fontSize, scale, x, y;
    };
    const Case cases[] = {
        {"一", 20.f, 1.6f, 40.3f, 50.7f},
        {"口口", 14.f, 2.3f, 101.45f, 49.2f},
    };
    for (const Case& c : cases) {
        TearDown();
        open(200, 100);
        auto target = [&] {
            Label* l = Label::createWithSystemFont(c.text, "", c.fontSize);
            l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            l->setScale(c.scale);
            l->setPosition(c.x, c.y);
            return l;
        };
        scene->addChild(target());
        const Image fresh = frame();
        for (int round = 0; round < 6; ++round) {
            scene->removeAllChildren();
            for (int i = 0; i < 40; ++i) {
                Label* l = Label::createWithSystemFont(std::to_string(round * 100 + i) + "黑黑黑黑黑黑", "", 96);
                l->setPosition(static_cast<float>(i % 7), 0);
                scene->addChild(l);
            }
            frame();
        }
        scene->removeAllChildren();
        scene->addChild(target());
        const Image again = frame();
        EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 1) << c.text << ": it was evicted";
        const ImageDiff d = compareImages(again, fresh, 3);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.differingPixels, 0u) << c.text << ", largest difference " << d.maxChannelDelta;
    }
}

TEST_F(SdlRenderer, LabelPicturesStayWithinTheByteBudget) {
    // Pictures wider than a page get textures of their own; many of them
    // in turn push the oldest out instead of piling up.
    size_t most = 0;
    for (int round = 0; round < 60; ++round) {
        scene->removeAllChildren();
        Label* l = Label::createWithSystemFont(std::to_string(round) + "一二三四五六七八九十一二三四五六七八九十", "", 70);
        scene->addChild(l);
        frame();
        EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 1);
        most = std::max(most, renderer().labelCacheBytes());
    }
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, GlRenderer::labelCacheBudget());
    // The newest picture is still drawn from the cache.
    frame();
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 0);
}

TEST_F(SdlRenderer, LabelPagesHoldTwoBytesATexel) {
    // Label pictures are white with coverage: luminance + alpha holds them
    // exactly, half of what RGBA would take. A small label opens one page.
    Label* l = Label::createWithSystemFont("一字千金", "", 30);
    l->setPosition(20, 20);
    scene->addChild(l);
    frame();
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 1);
    EXPECT_EQ(renderer().labelCacheBytes(), size_t{1024} * 1024 * 2);
    // A picture wider than a page is counted at two bytes a texel too.
    scene->removeAllChildren();
    Label* wide = Label::createWithSystemFont("一二三四五六七八九十一二三四五六七八九十", "", 70);
    scene->addChild(wide);
    frame();
    const size_t own = renderer().labelCacheBytes() - size_t{1024} * 1024 * 2;
    EXPECT_GT(own, 0u);
    EXPECT_LT(own, size_t{1600} * 100 * 2);
}

TEST_F(SdlRenderer, TintAndOpacityBlendOverWhatIsBehind) {
    Texture2D* white = textureOf(solidImage(8, 8, {255, 255, 255, 255}), "white");
    rect(scene, Color4B(0, 0, 255, 255), 0, 0, 200, 100);
    Sprite* s = centred(white);
    s->setScale(10.f);
    s->setPosition(50, 50);
    s->setColor(Color3B(255, 0, 0));
    s->setOpacity(128);
    scene->addChild(s);
    const Image img = frame();
    // Half red over blue.
    EXPECT_TRUE(near(at(img, 50, 50), {128, 0, 127, 255}, 3)) << rgb(at(img, 50, 50));
    EXPECT_EQ(at(img, 50, 50)[3], 255);
    EXPECT_TRUE(near(at(img, 150, 50), {0, 0, 255, 255}));
    white->release();
}

TEST_F(SdlRenderer, TransparentTexelsAddNoDarkFringe) {
    // Transparent black around an opaque white square: filtering between them
    // must fade white towards the background, never towards black.
    Image img = solidImage(8, 8, {0, 0, 0, 0});
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    Texture2D* t = textureOf(img, "fringe");
    rect(scene, Color4B(255, 255, 255, 255), 0, 0, 200, 100);
    Sprite* s = centred(t);
    s->setScale(9.5f);  // magnified, so edge texels are interpolated
    s->setPosition(100, 50);
    scene->addChild(s);
    const Image out = frame();
    int darkest = 255;
    for (int x = 50; x < 150; ++x) darkest = std::min<int>(darkest, at(out, x, 50)[0]);
    EXPECT_GE(darkest, 250);
    t->release();
}

TEST_F(SdlRenderer, FlipsMirrorThePicture) {
    Image img = solidImage(2, 2, {255, 0, 0, 255});
    img.pixel(1, 0)[0] = 0, img.pixel(1, 0)[2] = 255;  // top right blue
    img.pixel(1, 1)[0] = 0, img.pixel(1, 1)[2] = 255;  // bottom right blue
    img.pixel(0, 0)[1] = 255;                          // top left yellow
    Texture2D* t = textureOf(img, "flip");
    struct Case {
        bool flipX, flipY;
        Color4B topLeft;
    };
    for (const Case c : {Case{false, false, {255, 255, 0, 255}}, Case{true, false, {0, 0, 255, 255}},
                         Case{false, true, {255, 0, 0, 255}}}) {
        scene->removeAllChildren();
        Sprite* s = centred(t);
        s->setScale(40.f);  // 80 x 80 around (100, 50)
        s->setPosition(100, 50);
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        scene->addChild(s);
        const Image out = frame();
        EXPECT_TRUE(near(at(out, 65, 85), c.topLeft, 3)) << c.flipX << c.flipY << " " << rgb(at(out, 65, 85));
    }
    t->release();
}

TEST_F(SdlRenderer, ScissorsNestByIntersectionAndPopBack) {
    scene->addChild(DrawHook::create([](GlRenderer& r, const AffineTransform& w) {
        r.pushScissor(Rect(20, 20, 100, 60));
        r.pushScissor(Rect(60, 0, 200, 40));  // intersection: x 60..120, y 20..40
        r.drawColorRect(w, Rect(0, 0, 200, 100), Color4F(1, 0, 0, 1));
        r.popScissor();
        r.drawColorRect(w, Rect(0, 60, 200, 40), Color4F(0, 1, 0, 1));  // only y 60..80, x 20..120
        r.popScissor();
        r.drawColorRect(w, Rect(150, 0, 50, 10), Color4F(0, 0, 1, 1));  // unclipped again
    }));
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 90, 30), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 50, 30), {0, 0, 0, 255}));    // outside the inner one
    EXPECT_TRUE(near(at(img, 90, 50), {0, 0, 0, 255}));    // outside the inner one
    EXPECT_TRUE(near(at(img, 30, 70), {0, 255, 0, 255}));  // outer one only
    EXPECT_TRUE(near(at(img, 130, 70), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 30, 90), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 190, 5), {0, 0, 255, 255}));
    EXPECT_GE(renderer().lastFrameStats().drawCalls, 3);
}

TEST_F(SdlRenderer, ClippingHonoursAlphaThresholdAndInversion) {
    // Stencil picture: left half opaque, right half at alpha 100.
    Image mask = solidImage(4, 2, {255, 255, 255, 255});
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) mask.pixel(x, y)[3] = 100;
    Texture2D* t = textureOf(mask, "mask");
    struct Case {
        float threshold;
        bool inverted;
        bool leftShown, rightShown, outsideShown;
    };
    const Case cases[] = {
        {1.f, false, true, true, false},   // every drawn stencil pixel counts
        {0.5f, false, true, false, false}, // alpha 100/255 does not pass 0.5
        {0.3f, false, true, true, false},
        {0.5f, true, false, true, true},
        {1.f, true, false, false, true},
    };
    for (const Case& c : cases) {
        scene->removeAllChildren();
        Sprite* stencil = centred(t);
        stencil->setScale(20.f);  // 80 x 40 centred on (100, 50): x 60..140, y 30..70
        stencil->setPosition(100, 50);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->setInverted(c.inverted);
        clip->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 200, 100));
        scene->addChild(clip);
        const Image img = frame();
        auto shown = [&](int x, int y) { return near(at(img, x, y), {0, 255, 0, 255}); };
        EXPECT_EQ(shown(70, 50), c.leftShown) << c.threshold << " inv " << c.inverted << rgb(at(img, 70, 50));
        EXPECT_EQ(shown(130, 50), c.rightShown) << c.threshold << " inv " << c.inverted << rgb(at(img, 130, 50));
        EXPECT_EQ(shown(20, 50), c.outsideShown) << c.threshold << " inv " << c.inverted;
        // The stencil itself never shows.
        if (!c.leftShown) {
            EXPECT_TRUE(near(at(img, 70, 50), {0, 0, 0, 255})) << rgb(at(img, 70, 50));
        }
    }
    t->release();
}

TEST_F(SdlRenderer, NestedClippingIntersectsAndUnwinds) {
    auto clipRect = [](float x, float y, float w, float h, bool inverted) {
        ClippingNode* c = ClippingNode::create(LayerColor::create(Color4B(255, 255, 255, 255), w, h));
        c->getStencil()->setPosition(x, y);
        c->setInverted(inverted);
        return c;
    };
    ClippingNode* outer = clipRect(0, 0, 120, 100, false);          // x < 120
    ClippingNode* inner = clipRect(80, 0, 120, 100, true);          // x < 80 (inverted: outside x 80..200)
    inner->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 200, 50));   // y < 50
    outer->addChild(inner);
    outer->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 200, 100), 1);  // after inner: only outer clips
    LayerColor* top = LayerColor::create(Color4B(0, 255, 0, 255), 200, 10);   // after outer: nothing clips
    top->setPosition(0, 90);
    scene->addChild(outer);
    scene->addChild(top);
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 100, 70), {0, 0, 255, 255})) << rgb(at(img, 100, 70));   // inside outer
    EXPECT_TRUE(near(at(img, 160, 70), {0, 0, 0, 255})) << rgb(at(img, 160, 70));     // outside outer
    EXPECT_TRUE(near(at(img, 190, 95), {0, 255, 0, 255})) << rgb(at(img, 190, 95));   // unclipped again
    // The red layer is covered by the blue one where both pass; check the
    // order by removing the blue one.
    outer->getChildren().back()->removeFromParent();
    const Image img2 = frame();
    EXPECT_TRUE(near(at(img2, 40, 20), {255, 0, 0, 255})) << rgb(at(img2, 40, 20));
    EXPECT_TRUE(near(at(img2, 100, 20), {0, 0, 0, 255})) << rgb(at(img2, 100, 20));  // cut by inner
    EXPECT_TRUE(near(at(img2, 40, 70), {0, 0, 0, 255}));
}

TEST_F(SdlRenderer, RenderTargetStaysOpaqueAndUpright) {
    renderer().setClearColor(Color4F(1, 0, 0, 1));  // red would show through a translucent target
    RenderTexture* rt = RenderTexture::create(100, 50, RenderTexture::PixelFormat::RGBA8888,
                                              RenderTexture::DepthStencil::Depth24Stencil8);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(100, 50);  // anchored at its centre: covers x 50..150, y 25..75
    rt->getSprite()->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    scene->addChild(rt);
    LayerColor* half = LayerColor::create(Color4B(255, 255, 255, 128), 100, 50);
    LayerColor* band = LayerColor::create(Color4B(0, 0, 255, 255), 100, 10);
    band->setPosition(0, 40);  // the top band of the target
    rt->beginWithClear(0, 0, 0, 1);
    rt->renderNode(half);
    rt->renderNode(band);
    rt->end();
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 100, 40), {128, 128, 128, 255}, 3)) << rgb(at(img, 100, 40));
    EXPECT_TRUE(near(at(img, 100, 70), {0, 0, 255, 255}, 3)) << rgb(at(img, 100, 70));  // top stays top
    EXPECT_TRUE(near(at(img, 20, 40), {255, 0, 0, 255}));                                // outside: clear colour
    // The picture stays when nothing new is rendered into it.
    const Image again = frame();
    EXPECT_TRUE(near(at(again, 100, 70), {0, 0, 255, 255}, 3));
}

TEST_F(SdlRenderer, ClippingInsideARenderTarget) {
    RenderTexture* rt = RenderTexture::create(100, 100, RenderTexture::PixelFormat::RGBA8888,
                                              RenderTexture::DepthStencil::Depth24Stencil8);
    rt->setPosition(50, 50);
    rt->getSprite()->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    scene->addChild(rt);
    LayerColor* hole = LayerColor::create(Color4B(255, 255, 255, 255), 40, 40);
    hole->setPosition(30, 30);
    ClippingNode* clip = ClippingNode::create(hole);
    clip->setInverted(true);
    clip->addChild(LayerColor::create(Color4B(0, 0, 0, 216), 100, 100));
    rt->beginWithClear(1, 1, 1, 1);
    rt->renderNode(clip);
    rt->end();
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 50, 50), {255, 255, 255, 255})) << rgb(at(img, 50, 50));  // the hole
    EXPECT_TRUE(near(at(img, 10, 10), {39, 39, 39, 255}, 3)) << rgb(at(img, 10, 10));  // shade
}

TEST_F(SdlRenderer, LabelsDrawInTheirColourAndComeFromTheCache) {
    Label* label = Label::createWithSystemFont("成语接龙", "", 30);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(76, 172, 191, 255));
    label->setPosition(100, 50);
    scene->addChild(label);
    const Image img = frame();
    const Rect box = label->getBoundingBox();
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = at(img, x, y);
            if (p[0] + p[1] + p[2] == 0) continue;
            if (box.containsPoint(Vec2(x + 0.5f, y + 0.5f))) ++inside;
            else ++outside;
            // Glyph pixels are the teal, more or less covered.
            EXPECT_LE(p[0], p[2]);
        }
    EXPECT_GT(inside, 100);
    EXPECT_LT(outside, 10);
    EXPECT_TRUE(near(at(img, 0, 0), {0, 0, 0, 255}));
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 1);
    frame();
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 0);
    label->setTextColor(Color4B(205, 205, 205, 255));  // colour is a tint: still cached
    frame();
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 0);
    label->setString("一字千金");
    frame();
    EXPECT_EQ(renderer().lastFrameStats().labelRasterized, 1);
}

// A "9" must not read as a "q" at any size the game uses. A q's lowest
// fifth is its stem, at the right of the glyph; a 9's tail sweeps left like
// a 6 turned round. The handwritten default font's 9 ends in a q's stem
// (its lowest fifth starts about 60% across); the figures of the digit face
// do not, in a label alone or inside other text. All figures end on the line.
TEST(TextPictures, ANineIsNoQ) {
    engine::sdl::TextRasterizer rasterizer;
    struct Ink {
        int left = 0, right = -1, top = 0, bottom = -1;
        float bottomBandLeft = 0.f;  // where the lowest fifth starts, 0 = left edge, 1 = right
    };
    // The ink of the glyph at index `glyph` of a one-line label's picture
    // (glyphs are told apart by empty columns between them).
    auto ink = [&](const std::string& text, float size, int glyph) {
        Ink out;
        Label* label = Label::createWithSystemFont(text, "", size);
        engine::sdl::TextPicture picture;
        if (!rasterizer.rasterize(*label, 1.f, picture)) return out;
        const Image& img = picture.image;
        auto lit = [&](int x, int y) { return img.pixel(x, y)[3] > 96; };
        int from = -1, to = -1, seen = -1;
        bool inGlyph = false;
        for (int x = 0; x < img.width; ++x) {
            bool any = false;
            for (int y = 0; y < img.height && !any; ++y) any = lit(x, y);
            if (any && !inGlyph && ++seen == glyph) from = x;
            if (!any && inGlyph && seen == glyph) to = x - 1;
            inGlyph = any;
        }
        if (from < 0) return out;
        if (to < 0) to = img.width - 1;
        out = Ink{img.width, -1, img.height, -1, 0.f};
        for (int y = 0; y < img.height; ++y)
            for (int x = from; x <= to; ++x)
                if (lit(x, y)) {
                    out.left = std::min(out.left, x);
                    out.right = std::max(out.right, x);
                    out.top = std::min(out.top, y);
                    out.bottom = std::max(out.bottom, y);
                }
        const int band = out.bottom - (out.bottom - out.top) / 5;
        int bandLeft = out.right;
        for (int y = band; y <= out.bottom; ++y)
            for (int x = from; x <= to; ++x)
                if (lit(x, y)) bandLeft = std::min(bandLeft, x);
        out.bottomBandLeft = float(bandLeft - out.left) / float(std::max(1, out.right - out.left));
        return out;
    };
    for (float size : {24.f, 32.f, 40.f, 60.f}) {
        SCOPED_TRACE(size);
        EXPECT_GT(ink("q", size, 0).bottomBandLeft, 0.7f) << "the measure tells a q";
        EXPECT_LT(ink("9", size, 0).bottomBandLeft, 0.35f);
        EXPECT_LT(ink("0/9", size, 2).bottomBandLeft, 0.35f);
        EXPECT_LT(ink("第9关", size, 1).bottomBandLeft, 0.35f);
        const int zero = ink("0", size, 0).bottom;
        ASSERT_GT(zero, 0);
        for (const char* figure : {"1", "2", "3", "4", "5", "6", "7", "8", "9"})
            EXPECT_NEAR(ink(figure, size, 0).bottom, zero, 1.0 + size * 0.03) << figure;
    }
}

// Every pixel size opens its own faces; only the last few stay open, and a
// face opened again draws the same picture.
TEST(TextPictures, OnlyTheFacesUsedLastStayOpen) {
    engine::sdl::TextRasterizer rasterizer;
    auto picture = [&](float size) {
        Label* label = Label::createWithSystemFont("第9关 一字千金", "", size);
        engine::sdl::TextPicture out;
        EXPECT_TRUE(rasterizer.rasterize(*label, 1.f, out)) << size;
        return out.image;
    };
    const Image first = picture(20.f);
    ASSERT_FALSE(first.empty());
    size_t most = 0;
    for (int size = 21; size < 45; ++size) {
        picture(static_cast<float>(size));
        most = std::max(most, rasterizer.openFonts());
    }
    EXPECT_GE(most, 2u);  // the label's font and its digit face
    EXPECT_LE(most, engine::sdl::TextRasterizer::kMaxOpenFonts);
    const Image again = picture(20.f);
    ASSERT_EQ(again.width, first.width);
    ASSERT_EQ(again.height, first.height);
    EXPECT_TRUE(again.rgba == first.rgba);
}

TEST_F(SdlRenderer, LabelsRasterizeAtThePhysicalPixelSize) {
    // The same label on a frame twice as large (same design) gets a picture
    // twice as large, not a magnified one: more distinct glyph pixels.
    auto glyphPixels = [&](int w, int h) {
        TearDown();
        open(w, h, 100.f);
        Label* label = Label::createWithSystemFont("龙", "", 40);
        label->setPosition(50, 50);
        scene->addChild(label);
        const Image img = frame();
        int lit = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4) lit += img.rgba[i] > 128;
        return lit;
    };
    const int small = glyphPixels(200, 100);
    const int large = glyphPixels(400, 200);
    EXPECT_GT(small, 50);
    EXPECT_NEAR(static_cast<double>(large) / small, 4.0, 1.0);
}

TEST_F(SdlRenderer, TexturesSurviveANewContext) {
    Texture2D* t = textureOf(solidImage(4, 4, {0, 200, 0, 255}), "regen");
    for (int round = 0; round < 2; ++round) {
        if (round) {
            TearDown();
            open(200, 100);
        }
        Sprite* s = centred(t);
        s->setScale(10.f);
        s->setPosition(100, 50);
        scene->addChild(s);
        const Image img = frame();
        EXPECT_TRUE(near(at(img, 100, 50), {0, 200, 0, 255})) << "round " << round << " " << rgb(at(img, 100, 50));
    }
    t->release();
}

TEST_F(SdlRenderer, BrokenTextureFileDrawsNothingAndDoesNotStopTheFrame) {
    const std::string path = (tempDir() / "broken.png").string();
    std::vector<uint8_t> bytes = encodePng(solidImage(4, 4, {255, 255, 255, 255}));
    bytes.resize(bytes.size() - 16);  // header intact, pixels cut
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Texture2D* t = Texture2D::createWithFile(path);
    ASSERT_NE(t, nullptr);
    Sprite* s = centred(t);
    s->setScale(10.f);
    s->setPosition(50, 50);
    scene->addChild(s);
    rect(scene, Color4B(0, 0, 255, 255), 150, 0, 50, 100);
    const Image img = frame();
    EXPECT_TRUE(near(at(img, 50, 50), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(img, 175, 50), {0, 0, 255, 255}));
}

TEST(SdlTextureScale, OnlyPicturesDenserThanTheWindowAreScaledDown) {
    struct Case {
        float contentScale, pixelsPerUnit, kept;
    };
    for (const Case& c : {Case{1.f, 0.5f, 1.f}, Case{1.f, 2.f, 1.f},  // "hd" art is never scaled
                          Case{2.f, 1.4056f, 0.7028f},                // fhd in a 1080 x 1920 window
                          Case{2.f, 0.527f, 0.5f},                    // no lower than scale 1
                          Case{2.f, 1.9f, 1.f}, Case{2.f, 2.f, 1.f}, Case{2.f, 3.f, 1.f}, Case{2.f, 0.f, 1.f}})
        EXPECT_NEAR(GlRenderer::textureScaleFor(c.contentScale, c.pixelsPerUnit), c.kept, 1e-3)
            << c.contentScale << " at " << c.pixelsPerUnit;
}

// Art for content scale 2 in a window of 1.4 pixels per design unit is kept
// at 0.7 of its size and looks as the full picture does; a sharper target
// later gets the full picture again.
TEST_F(SdlRenderer, DenseArtIsKeptAtTheWindowsDensityAndLooksTheSame) {
    struct ScaleBack {
        ~ScaleBack() { Director::getInstance()->setContentScaleFactor(1.f); }
    } scaleBack;
    TearDown();
    open(280, 140, 100.f);  // 1.4 pixels per design unit
    Director::getInstance()->setContentScaleFactor(2.f);
    Image art = solidImage(80, 60, {0, 0, 0, 255});
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x) {
            uint8_t* p = art.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 3);
            p[1] = static_cast<uint8_t>(255 - y * 4);
            p[2] = static_cast<uint8_t>((x + y) * 2);
            p[3] = static_cast<uint8_t>(x < 8 ? 128 : 255);
        }
    Texture2D* t = textureOf(art, "dense_art");
    Sprite* s = Sprite::createWithTexture(t);
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    s->setPosition(100, 50);
    scene->addChild(s);
    const Image kept = frame();
    EXPECT_EQ(GlRenderer::textureBytes(t), size_t{56} * 42 * 4);

    renderer().setDownscaleTextures(false);
    const Image full = frame();
    EXPECT_EQ(GlRenderer::textureBytes(t), size_t{80} * 60 * 4);
    const ImageDiff d = compareImages(kept, full, 6);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.differingShare, 0.002) << d.differingPixels << " pixels, up to " << d.maxChannelDelta;

    // A full texture stays full; a kept one is made again for a sharper target.
    renderer().setDownscaleTextures(true);
    Texture2D* again = textureOf(art, "dense_art_again");
    s->setTexture(again);
    frame();
    EXPECT_EQ(GlRenderer::textureBytes(t), size_t{80} * 60 * 4);
    EXPECT_EQ(GlRenderer::textureBytes(again), size_t{56} * 42 * 4);
    app->view()->setDesignResolutionSize(140.f, 50.f, ResolutionPolicy::FixedHeight);  // 2.8 per unit
    frame();
    EXPECT_EQ(GlRenderer::textureBytes(again), size_t{80} * 60 * 4);
    t->release();
    again->release();
}

TEST(SdlRendererFlavour, DesktopGlDrawsTheSame) {
    useTestDrivers();
    setenv("PROVERB_GL", "desktop", 1);
    WindowOptions o;
    o.width = 64;
    o.height = 64;
    o.hidden = true;
    auto app = std::make_unique<SdlApp>(o);
    unsetenv("PROVERB_GL");
    ASSERT_TRUE(app->ok());
    app->view()->setDesignResolutionSize(64, 64, ResolutionPolicy::FixedHeight);
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    LayerColor* l = LayerColor::create(Color4B(10, 200, 30, 255), 32, 64);
    scene->addChild(l);
    const Image img = app->runFrames(1);
    ASSERT_FALSE(img.empty());
    EXPECT_TRUE(near(img.pixel(10, 10), {10, 200, 30, 255})) << rgb(img.pixel(10, 10));
    EXPECT_TRUE(near(img.pixel(50, 10), {0, 0, 0, 255}));
    RecordProperty("flavour", app->view()->flavour() == GlFlavour::Desktop21 ? "desktop" : "es2");
}
