// EditBox through the TextInput bridge: a tap starts editing, typed text is
// limited and filtered, the delegate hears every step in order, the return
// key and touches outside end editing, and a box leaving the scene lets go
// of the keyboard.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/ui/EditBox.h"

namespace engine {
namespace {

class Recorder : public EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { log.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { log.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& t) override { log.push_back("text:" + t); }
    void editBoxReturn(EditBox*) override { log.push_back("return"); }
    std::vector<std::string> log;
};

class EditBoxTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TextInput::setPlatformHook([this](bool on, const Rect& r) {
            keyboard.push_back(on);
            lastRect = r;
        });
        box = EditBox::create(Size(400, 80));
        ASSERT_NE(box, nullptr);
        box->setPosition(384, 600);  // x 184..584, y 560..640
        box->setDelegate(&recorder);
        box->setPlaceHolder("请输入邀请码");
        scene->addChild(box);
    }
    void TearDown() override {
        TextInput::setPlatformHook(nullptr);
        UiTest::TearDown();
    }
    EditBox* box = nullptr;
    Recorder recorder;
    std::vector<bool> keyboard;
    Rect lastRect;
};

TEST_F(EditBoxTest, TapTypeAndReturn) {
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    TextInput::insertText("ignored");  // nothing is focused yet
    EXPECT_EQ(box->getText(), "");

    ASSERT_TRUE(harness->tap(384, 600));
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(TextInput::getActive(), box);
    EXPECT_EQ(lastRect, Rect(184, 560, 400, 80));
    TextInput::insertText("AB");
    TextInput::insertText("中");
    TextInput::deleteBackward();
    EXPECT_FALSE(box->getPlaceholderLabel()->isVisible());
    TextInput::pressReturn();
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(TextInput::getActive(), nullptr);
    EXPECT_EQ(box->getText(), "AB");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"begin", "text:AB", "text:AB中", "text:AB", "return", "end"}));
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
}

TEST_F(EditBoxTest, MaxLengthCountsCharactersAndLineBreaksAreDropped) {
    box->setMaxLength(4);
    box->openKeyboard();
    TextInput::insertText("一二\n三四五六");
    EXPECT_EQ(box->getText(), "一二三四");
    TextInput::insertText("x");  // full: no change, no callback
    EXPECT_EQ(recorder.log.back(), "text:一二三四");
    box->setText("abcdefgh");
    EXPECT_EQ(box->getText(), "abcd");
}

// A platform text field hands over its whole text after each edit: the box
// takes it under the same rules as typed text, and says so once per change.
TEST_F(EditBoxTest, WholeTextFromAPlatformFieldIsFilteredCutAndAnnouncedOnce) {
    EXPECT_EQ(TextInput::replaceText("abc"), "");  // nothing focused
    EXPECT_EQ(box->getText(), "");
    box->setMaxLength(6);
    box->openKeyboard();
    recorder.log.clear();
    struct Case { const char* field; const char* expected; bool announced; };
    const Case cases[] = {
        {"ab", "ab", true},
        {"ab", "ab", false},             // the same text again: no notice
        {"ab12", "ab12", true},
        {"ab1", "ab1", true},            // a deletion in the field
        {"x\ny\rz", "xyz", true},        // line breaks dropped
        {"一二三四五六七八", "一二三四五六", true},  // cut at six characters
        {"", "", true},                  // the field cleared
    };
    for (const Case& c : cases) {
        const size_t before = recorder.log.size();
        EXPECT_EQ(TextInput::replaceText(c.field), c.expected) << c.field;
        EXPECT_EQ(box->getText(), c.expected);
        EXPECT_EQ(recorder.log.size() - before, c.announced ? 1u : 0u) << c.field;
    }
    box->setInputMode(EditBox::InputMode::Numeric);
    EXPECT_EQ(TextInput::replaceText("1a2b3"), "123");
    EXPECT_TRUE(box->isEditing());
    box->closeKeyboard();
    EXPECT_EQ(TextInput::replaceText("999"), "");
    EXPECT_EQ(box->getText(), "123");
}

TEST_F(EditBoxTest, NumericModeAndPasswordDisplay) {
    box->setInputMode(EditBox::InputMode::Numeric);
    box->setInputFlag(EditBox::InputFlag::Password);
    box->openKeyboard();
    TextInput::insertText("1a2b3");
    EXPECT_EQ(box->getText(), "123");
    EXPECT_EQ(box->getTextLabel()->getString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(EditBoxTest, ATouchOutsideEndsEditingAndIsNotClaimed) {
    ASSERT_TRUE(harness->tap(384, 600));
    ASSERT_TRUE(box->isEditing());
    EXPECT_FALSE(harness->touchBegan(100, 100));
    harness->touchEnded(100, 100);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(recorder.log.back(), "end");
}

TEST_F(EditBoxTest, OnlyOneBoxIsFocusedAndLeavingTheSceneReleasesIt) {
    EditBox* other = EditBox::create(Size(100, 50));
    scene->addChild(other);
    box->openKeyboard();
    other->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(TextInput::getActive(), other);
    other->removeFromParent();
    harness->step();
    EXPECT_EQ(TextInput::getActive(), nullptr);
    TextInput::insertText("x");  // must not reach a dead box
    EXPECT_EQ(box->getText(), "");
}

TEST_F(EditBoxTest, DisabledBoxesDoNotOpen) {
    box->setEnabled(false);
    EXPECT_FALSE(harness->tap(384, 600));
    box->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(recorder.log.empty());
}

}  // namespace
}  // namespace engine
