// Hostile layout files and images: nesting deep enough to exhaust the stack
// of a recursive reader, numbers beyond the types they become, and a PNG
// header with the largest sizes. Bad documents give null and are reported
// naming the file; bad numbers leave the node's defaults; nothing crashes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "UiTestSupport.h"
#include "engine/io/ResourceErrors.h"
#include "engine/ui/Label.h"
#include "engine/ui/LabelAtlas.h"
#include "engine/ui/LayoutLoader.h"

namespace engine {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `depth` nodes, each the only child of the one before.
std::string nestedNodes(int depth) {
    return R"({"root": )" + repeat(R"({"type": "Node", "children": [)", depth - 1) + R"({"type": "Node"})" +
           repeat("]}", depth - 1) + "}";
}

class LayoutLimits : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResourceErrors::clear();
    }
    void TearDown() override {
        ResourceErrors::clear();
        UiTest::TearDown();
    }
};

TEST_F(LayoutLimits, DeepDocumentsAreRefusedAndReportedByName) {
    struct Case {
        const char* name;
        std::string json;
    };
    const Case cases[] = {
        {"30000 nested arrays in a member", R"({"root": {"type": "Node", "customProperty": )" +
                                                std::string(30000, '[') + std::string(30000, ']') + "}}"},
        {"a million nested arrays", std::string(1000000, '[') + std::string(1000000, ']')},
        {"30000 nested nodes", nestedNodes(30000)},
        {"49 nested nodes", nestedNodes(49)},
        {"invalid UTF-8 in a name", "{\"root\": {\"type\": \"Node\", \"name\": \"\xff\xfe\"}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceErrors::clear();
        assets.write("Deep.csb", c.json);
        EXPECT_EQ(LayoutLoader::createNode("Deep.csb"), nullptr);
        EXPECT_EQ(LayoutLoader::createNodeFromString(c.json), nullptr);
        EXPECT_EQ(LayoutLoader::createTimeline("Deep.csb"), nullptr);
        EXPECT_EQ(ResourceErrors::files(), std::vector<std::string>{"Deep.csb"});
    }
    // 48 nested nodes is the limit and still loads.
    EXPECT_NE(LayoutLoader::createNodeFromString(nestedNodes(48)), nullptr);
}

TEST_F(LayoutLimits, NodeDepthCountsAcrossNestedFiles) {
    // 30 nodes in the outer file around a nested file of 30 more.
    assets.write("Inner.csb", nestedNodes(30));
    const std::string outer = R"({"root": )" + repeat(R"({"type": "Node", "children": [)", 29) +
                              R"({"type": "ProjectNode", "file": "Inner.csb"})" + repeat("]}", 29) + "}";
    assets.write("Outer.csb", outer);
    EXPECT_EQ(LayoutLoader::createNode("Outer.csb"), nullptr);
    EXPECT_EQ(ResourceErrors::files(), std::vector<std::string>{"Outer.csb"});
}

TEST_F(LayoutLimits, NumbersOutOfRangeLeaveTheDefaults) {
    struct Case {
        const char* name;
        std::string members;
    };
    const Case cases[] = {
        {"tag 1e20", R"("tag": 1e20)"},
        {"tag -1e20", R"("tag": -1e20)"},
        {"tag just past int", R"("tag": 2147483648)"},
        {"zOrder -1e12", R"("zOrder": -1e12)"},
        {"zOrder 1e300", R"("zOrder": 1e300)"},
        {"opacity 1e30", R"("opacity": 1e30)"},
        {"opacity -1e30", R"("opacity": -1e30)"},
        {"rotation 1e300", R"("rotation": 1e300)"},
        {"scale 1e300", R"("scale": 1e300)"},
        {"position 1e300", R"("position": [1e300, -1e300])"},
        {"size 1e300", R"("size": [1e300, 1e300])"},
        {"layout margins 1e300", R"("layout": {"left": 1e300, "percentWidth": -1e300})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = LayoutLoader::createNodeFromString(R"({"root": {"type": "Node", )" + c.members + "}}");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getTag(), Node::kInvalidTag);
        EXPECT_EQ(node->getLocalZOrder(), 0);
        EXPECT_EQ(node->getRotation(), 0.f);
        EXPECT_EQ(node->getScaleX(), 1.f);
        EXPECT_EQ(node->getPosition(), Vec2::ZERO);
        EXPECT_EQ(node->getContentSize(), Size::ZERO);
        // An opacity beyond the byte is clamped, as every opacity is.
        if (std::string(c.name) == "opacity 1e30") EXPECT_EQ(node->getOpacity(), 255);
        else if (std::string(c.name) == "opacity -1e30") EXPECT_EQ(node->getOpacity(), 0);
        else EXPECT_EQ(node->getOpacity(), 255);
    }
    // The edges of the int range themselves are fine.
    Node* edge = LayoutLoader::createNodeFromString(R"({"root": {"tag": 2147483647, "zOrder": -2147483648}})");
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->getTag(), INT_MAX);
    EXPECT_EQ(edge->getLocalZOrder(), INT_MIN);
}

TEST_F(LayoutLimits, TextAndAtlasSizesOutOfRangeAreIgnored) {
    assets.writePng("digits.png", 510, 80);
    Node* node = LayoutLoader::createNodeFromString(R"({"root": {"children": [
        {"type": "Text", "name": "t", "text": "a", "fontSize": 1e300, "maxLineWidth": -1e300},
        {"type": "TextAtlas", "name": "d", "text": "12", "charMap": "digits.png", "itemWidth": 1e20,
         "itemHeight": -1e20},
        {"type": "LoadingBar", "name": "b", "percent": 1e300}]}})");
    ASSERT_NE(node, nullptr);
    auto* label = dynamic_cast<Label*>(node->getChildByName("t"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getSystemFontSize(), 24.f);
    auto* atlas = dynamic_cast<LabelAtlas*>(node->getChildByName("d"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->makeQuads().empty());  // no cell size: an empty atlas label
}

TEST_F(LayoutLimits, TimelineNumbersOutOfRangeGiveNoTimeline) {
    auto timeline = [](const std::string& animation) {
        return LayoutLoader::createTimelineFromString(R"({"root": {"name": "n"}, "animation": )" + animation + "}");
    };
    const char* bad[] = {
        R"({"duration": 5e9})",
        R"({"duration": -1})",
        R"({"duration": 60, "timelines": [{"node": "n", "property": "rotation", "frames": [
            {"frame": -2147483648, "value": 0}, {"frame": 2147483647, "value": 90}]}]})",
        R"({"duration": 60, "timelines": [{"node": "n", "property": "rotation", "frames": [
            {"frame": 1e20, "value": 0}]}]})",
        R"({"duration": 60, "timelines": [{"node": "n", "property": "rotation", "frames": [
            {"frame": 0, "value": 1e300}]}]})",
        R"({"duration": 60, "timelines": [{"node": "n", "property": "position", "frames": [
            {"frame": 0, "value": [0, 1e300]}]}]})",
    };
    for (const char* animation : bad) EXPECT_EQ(timeline(animation), nullptr) << animation;

    // The largest frames allowed play without overflow.
    TimelineAction* ok = timeline(R"({"duration": 16777216, "speed": 1e300, "timelines": [{"node": "n",
        "property": "rotation", "frames": [{"frame": 0, "value": 0}, {"frame": 16777216, "value": 90}]}]})");
    ASSERT_NE(ok, nullptr);
    Node* target = Node::create();
    target->setName("n");
    scene->addChild(target);
    target->runAction(ok);
    ok->gotoFrameAndPlay(8388608, false);
    EXPECT_NEAR(target->getRotation(), 45.f, 0.01f);
    ok->step(1.f);  // the out-of-range speed was ignored: one second is 60 frames
    EXPECT_NEAR(ok->getCurrentFrame(), 8388608.f + 60.f, 1.f);
}

TEST_F(LayoutLimits, PngHeadersBeyondTheImageLimitAreRefused) {
    struct Case {
        uint32_t w, h;
        bool accepted;
    };
    const Case cases[] = {
        {0x7fffffffu, 0x7fffffffu, false},
        {16385, 16, false},
        {16, 16385, false},
        {16384, 16384, true},
        {510, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TextureCache::destroyInstance();
        assets.writePng("digit-level.png", c.w, c.h);
        Texture2D* t = TextureCache::getInstance()->addImage("digit-level.png");
        EXPECT_EQ(t != nullptr, c.accepted);
        LabelAtlas* atlas = LabelAtlas::create("0123456789", "digit-level.png", 1, 1, '0');
        ASSERT_EQ(atlas != nullptr, c.accepted);
        if (atlas) {
            EXPECT_EQ(atlas->makeQuads().size(), 10u);
        }
    }
}

}  // namespace
}  // namespace engine
