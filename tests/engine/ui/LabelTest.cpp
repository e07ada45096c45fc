// Label measuring with the real font: plausible widths for Chinese text,
// wrapping within a width, font-size changes, alignment of the lines, and
// line breaking rules (table-driven).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"

namespace engine {
namespace {

class LabelTest : public test::UiTest {};

TEST_F(LabelTest, TheCjkFontIsFoundAndMeasured) {
    const std::string& path = FontCache::getDefaultFontPath();
    ASSERT_FALSE(path.empty()) << "LXGW WenKai not found through fontconfig";
    Font* f = FontCache::get("", 46.f);
    ASSERT_TRUE(f->isReal());
    EXPECT_EQ(f->getPath(), path);
    // One font object per size.
    EXPECT_EQ(FontCache::get("", 46.2f), f);
    EXPECT_NE(FontCache::get("", 32.f), f);
}

// Many sizes measured in turn keep only a few faces open; a font whose face
// was closed measures the same when it is measured again.
TEST_F(LabelTest, OnlyTheFacesMeasuredLastStayOpen) {
    const std::string text = "第19关 一字千金";
    Font* first = FontCache::get("", 20.f);
    ASSERT_TRUE(first->isReal());
    const float width = first->measure(text);
    const std::vector<float> advances = first->advances(decodeUtf8(text));
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    ASSERT_TRUE(first->glyphBox(U'字', minX, maxX, minY, maxY));
    size_t most = 0;
    for (int size = 21; size < 50; ++size) {
        Font* f = FontCache::get("", static_cast<float>(size));
        EXPECT_TRUE(f->isReal());
        EXPECT_GT(f->measure(text), width);
        most = std::max(most, FontCache::openFaces());
    }
    EXPECT_GE(most, 2u);  // a size and its digit face
    EXPECT_LE(most, FontCache::kMaxOpenFaces);
    EXPECT_EQ(FontCache::get("", 20.f), first);
    EXPECT_TRUE(first->isReal());
    EXPECT_FLOAT_EQ(first->measure(text), width);
    EXPECT_EQ(first->advances(decodeUtf8(text)), advances);
    float a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(first->glyphBox(U'字', a, b, c, d));
    EXPECT_EQ(std::vector<float>({a, b, c, d}), std::vector<float>({minX, maxX, minY, maxY}));
}

// Numbers read the same at every size: the figures are lining (none hangs
// below the line as the handwritten "9" does, reading as "q"), all of one
// height, and text measures its digits from the face that draws them.
TEST_F(LabelTest, DigitsAreLiningFiguresOfTheDigitFace) {
    ASSERT_FALSE(FontCache::getDigitFontPath().empty()) << "no digit face found through fontconfig";
    for (float size : {24.f, 32.f, 40.f, 60.f, 120.f}) {
        SCOPED_TRACE(size);
        Font* font = FontCache::get("", size);
        ASSERT_NE(font->digitFont(), font);
        EXPECT_EQ(font->digitFont()->getPath(), FontCache::getDigitFontPath());
        float x0 = 0, x1 = 0, zeroBottom = 0, zeroTop = 0;
        ASSERT_TRUE(font->glyphBox(U'0', x0, x1, zeroBottom, zeroTop));
        for (char32_t d = U'0'; d <= U'9'; ++d) {
            SCOPED_TRACE(static_cast<char>(d));
            float minX = 0, maxX = 0, minY = 0, maxY = 0;
            ASSERT_TRUE(font->glyphBox(d, minX, maxX, minY, maxY));
            EXPECT_GE(minY, -0.04f * size) << "a figure below the line";
            EXPECT_NEAR(maxY, zeroTop, 0.08f * size);
        }
        // As tall as the default font's own "0", within a pixel of rounding.
        float ownTop = 0;
        {
            const std::string off = "/nonexistent/digit-face.ttf";
            FontCache::setDigitFontPath(off);
            Font* plain = FontCache::get("", size);
            EXPECT_EQ(plain->digitFont(), plain);
            float a = 0, b = 0, c = 0;
            ASSERT_TRUE(plain->glyphBox(U'0', a, b, c, ownTop));
            FontCache::setDigitFontPath("");
        }
        font = FontCache::get("", size);
        EXPECT_NEAR(zeroTop, ownTop, std::max(1.5f, 0.06f * size));
        // Mixed text: the digits' advances are the digit face's.
        const std::vector<float> adv = font->advances(decodeUtf8("第9关"));
        ASSERT_EQ(adv.size(), 3u);
        EXPECT_FLOAT_EQ(adv[1], font->digitFont()->advances({U'9'}).front());
        EXPECT_NEAR(font->measure("第19关"), font->measure("第") + font->digitFont()->measure("19") + font->measure("关"),
                    1.f);
    }
    // Another font file keeps its own digits.
    Font* digitFace = FontCache::get(FontCache::getDigitFontPath(), 40.f);
    EXPECT_EQ(digitFace->digitFont(), digitFace);
}

TEST(DigitRuns, SplitAtEveryChangeBetweenDigitsAndOtherText) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, bool>> runs;
    };
    const Case cases[] = {
        {"", {}},
        {"10", {{"10", true}}},
        {"第 9 关", {{"第 ", false}, {"9", true}, {" 关", false}}},
        {"0/9", {{"0", true}, {"/", false}, {"9", true}}},
        {"00:30", {{"00", true}, {":", false}, {"30", true}}},
        {"金币", {{"金币", false}}},
        {"９", {{"９", false}}},  // a fullwidth figure is the default font's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TextRun> runs = splitDigitRuns(c.text);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].first);
            EXPECT_EQ(runs[i].digits, c.runs[i].second);
        }
    }
}

TEST_F(LabelTest, FourCharacterIdiomAt46HasAPlausibleSize) {
    Label* l = Label::createWithSystemFont("一帆风顺", "", 46.f);
    ASSERT_NE(l, nullptr);
    const Size s = l->getContentSize();
    // Ideographs are about one em wide each.
    EXPECT_GT(s.width, 4 * 46 * 0.85f);
    EXPECT_LT(s.width, 4 * 46 * 1.15f);
    EXPECT_GE(s.height, 46.f);
    EXPECT_LT(s.height, 46.f * 1.8f);
    EXPECT_EQ(l->getStringNumLines(), 1u);
}

TEST_F(LabelTest, ShrinkingTheFontShrinksTheWidth) {
    Label* l = Label::createWithSystemFont("金币 12345", "", 40.f);
    float last = l->getContentSize().width;
    for (float size = 39.f; size >= 30.f; size -= 1.f) {
        l->setSystemFontSize(size);
        const float w = l->getContentSize().width;
        EXPECT_LE(w, last) << "at size " << size;
        last = w;
    }
    EXPECT_LT(last, Label::createWithSystemFont("金币 12345", "", 40.f)->getContentSize().width * 0.85f);
}

TEST_F(LabelTest, WrapsWithinTheDimensionsWidthAndGrowsInHeight) {
    const std::string meaning = "释义：比喻做事非常顺利，没有任何阻碍，就像挂满风帆的船一路顺风。";
    Label* one = Label::createWithSystemFont(meaning, "", 25.f);
    Label* wrapped = Label::createWithSystemFont(meaning, "", 25.f, Size(400, 0));
    ASSERT_GT(one->getContentSize().width, 400.f);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().width, 400.f);
    ASSERT_GE(wrapped->getStringNumLines(), 2u);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height, wrapped->getLineHeight() * wrapped->getStringNumLines());
    std::string joined;
    for (const Label::Line& line : wrapped->getLines()) {
        EXPECT_LE(line.rect.size.width, 400.f) << line.text;
        joined += line.text;
    }
    EXPECT_EQ(joined, meaning);  // nothing lost or doubled at the breaks
    // A fixed height wins over the text.
    wrapped->setDimensions(400, 50);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height, 50.f);
}

TEST_F(LabelTest, MaxLineWidthWrapsButDoesNotWidenShortText) {
    Label* shortText = Label::createWithSystemFont("成功", "", 32.f);
    const float natural = shortText->getContentSize().width;
    shortText->setMaxLineWidth(600.f);
    EXPECT_FLOAT_EQ(shortText->getContentSize().width, natural);

    Label* longText = Label::createWithSystemFont(std::string(60, 'a') + " 很长的提示信息需要换行显示", "", 32.f);
    longText->setMaxLineWidth(300.f);
    EXPECT_LE(longText->getContentSize().width, 300.f);
    EXPECT_GE(longText->getStringNumLines(), 3u);
}

TEST_F(LabelTest, LinesAreAlignedInsideTheBox) {
    Label* l = Label::createWithSystemFont("甲\n甲乙丙", "", 30.f, Size(300, 200), TextHAlignment::Center,
                                           TextVAlignment::Center);
    ASSERT_EQ(l->getLines().size(), 2u);
    const Label::Line& a = l->getLines()[0];
    const Label::Line& b = l->getLines()[1];
    EXPECT_NEAR(a.rect.getMidX(), 150.f, 0.5f);
    EXPECT_NEAR(b.rect.getMidX(), 150.f, 0.5f);
    EXPECT_NEAR((a.rect.getMaxY() + b.rect.getMinY()) / 2.f, 100.f, 0.5f);  // the block is centred
    EXPECT_GT(a.rect.origin.y, b.rect.origin.y);  // first line on top

    l->setAlignment(TextHAlignment::Right, TextVAlignment::Top);
    EXPECT_NEAR(l->getLines()[1].rect.getMaxX(), 300.f, 0.5f);
    EXPECT_NEAR(l->getLines()[0].rect.getMaxY(), 200.f, 0.5f);
}

struct BreakCase {
    const char* name;
    const char* text;
    float widthInEms;  // max width as a multiple of the font size
    std::vector<std::string> lines;
};

TEST_F(LabelTest, LineBreakingRules) {
    // Measured with the real font at 20: ideographs are 20 wide, so widths in
    // ems count ideographs per line.
    const BreakCase cases[] = {
        {"explicit breaks only", "一二\n三", 0.f, {"一二", "三"}},
        {"empty paragraph kept", "一\n\n二", 0.f, {"一", "", "二"}},
        {"ideographs break anywhere", "一二三四五", 2.5f, {"一二", "三四", "五"}},
        {"comma does not start a line", "一二，三四", 2.5f, {"一", "二，", "三四"}},
    };
    Font* font = FontCache::get("", 20.f);
    ASSERT_TRUE(font->isReal());
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const auto& [line, width] : breakLines(c.text, *font, c.widthInEms * 20.f)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
}

TEST_F(LabelTest, LatinWrapsAtSpacesAndCutsWordsLongerThanALine) {
    Font* font = FontCache::get("", 20.f);
    const float limit = font->measure("abcd") + 1.f;
    const auto words = breakLines("ab cd ef", *font, font->measure("ab cd") + 1.f);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].first, "ab cd");
    EXPECT_EQ(words[1].first, "ef");  // the space at the break is dropped

    std::string joined;
    const auto cut = breakLines("abcdefghij", *font, limit);
    ASSERT_GE(cut.size(), 3u);
    for (const auto& [line, width] : cut) {
        EXPECT_LE(width, limit) << line;
        joined += line;
    }
    EXPECT_EQ(joined, "abcdefghij");
}

TEST(Utf8Test, InvalidBytesBecomeReplacementCharacters) {
    const std::vector<char32_t> cps = decodeUtf8(std::string("a\xE4\xB8\x80\xFF\xC0\xAF", 7));
    // FF is no lead byte; C0 AF is an overlong "/": a bad lead, then a stray continuation.
    const std::vector<char32_t> expected = {U'a', U'一', 0xFFFD, 0xFFFD, 0xFFFD};
    EXPECT_EQ(cps, expected);
    EXPECT_EQ(encodeUtf8(decodeUtf8("一a𠀀"), 0, 3), "一a𠀀");
}

}  // namespace
}  // namespace engine
