// EditBox: a single-line text field. A tap (touch up inside) starts editing;
// while editing, the backend feeds typed text through TextInput (SDL text
// input events on the desktop, the soft keyboard elsewhere); the return key
// or a touch outside the box ends it. The text is limited to the maximum
// length in characters (code points); line breaks are dropped. A password
// field shows one bullet per character. The placeholder shows while the
// text is empty.
// Delegate calls: editBoxEditingDidBegin, editBoxTextChanged (after each
// change), editBoxReturn (return key), editBoxEditingDidEnd (always last).
// Depends on Control, Label, Scale9Sprite.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Control.h"

namespace engine {

class EditBox;
class Label;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    virtual void editBoxEditingDidEnd(EditBox* box) {}
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    virtual void editBoxReturn(EditBox* box) {}
};

// The bridge between the focused edit box and the platform's text input.
// Main thread only.
class TextInput {
public:
    // The backend's switch for its keyboard / IME: called with true and the
    // box's rectangle in scene space when editing starts, false when it ends.
    using PlatformHook = std::function<void(bool active, const Rect& sceneRect)>;
    static void setPlatformHook(PlatformHook hook);
    // The hook set now (a backend that adds its own part keeps this one).
    static PlatformHook getPlatformHook();

    // Backend entry points; they do nothing without a focused box.
    static void insertText(const std::string& utf8);
    static void deleteBackward();
    static void pressReturn();
    // The whole text at once, as a platform text field holds it (an on-screen
    // keyboard's edits, a finished composition): filtered and cut to the
    // box's rules as typed text is; one change notice when it differs.
    // Answers the box's text afterwards ("" without a focused box).
    static std::string replaceText(const std::string& utf8);
    // Ends editing (focus lost, back key).
    static void detach();

    // The box being edited, or null.
    static EditBox* getActive();

private:
    friend class EditBox;
    static void attach(EditBox* box);
    static void release(EditBox* box);
};

class EditBox : public Control {
public:
    enum class InputMode { Any, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };
    enum class InputFlag { Password, Sensitive, InitialCapsWord, InitialCapsSentence, InitialCapsAllCharacters };
    enum class KeyboardReturnType { Default, Done, Send, Search, Go };

    // background: a nine-slice sprite (or null for none), stretched to size.
    static EditBox* create(const Size& size, Node* background = nullptr);
    bool initWithSize(const Size& size, Node* background);

    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    // 0 = unlimited.
    void setMaxLength(int length);
    int getMaxLength() const { return maxLength_; }
    void setInputMode(InputMode m) { inputMode_ = m; }
    InputMode getInputMode() const { return inputMode_; }
    void setInputFlag(InputFlag f);
    InputFlag getInputFlag() const { return inputFlag_; }
    void setReturnType(KeyboardReturnType t) { returnType_ = t; }
    KeyboardReturnType getReturnType() const { return returnType_; }

    void setFontSize(float size);
    void setFontColor(const Color3B& color);
    void setPlaceholderFontSize(float size);
    void setPlaceholderFontColor(const Color3B& color);
    Label* getTextLabel() const { return textLabel_; }
    Label* getPlaceholderLabel() const { return placeholderLabel_; }

    EditBoxDelegate* getDelegate() const { return delegate_; }
    // Not retained.
    void setDelegate(EditBoxDelegate* d) { delegate_ = d; }

    bool isEditing() const { return editing_; }
    void openKeyboard();
    void closeKeyboard();

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onExit() override;

protected:
    EditBox() = default;
    ~EditBox() override;
    template <class T, class... A> friend T* createAndInit(A&&...);
    friend class TextInput;

    void insert(const std::string& utf8);
    void replace(const std::string& utf8);
    void backspace();
    void pressedReturn();
    void endEditing();
    void refresh();

    std::string text_;
    std::string placeholder_;
    int maxLength_ = 0;
    InputMode inputMode_ = InputMode::SingleLine;
    InputFlag inputFlag_ = InputFlag::InitialCapsSentence;
    KeyboardReturnType returnType_ = KeyboardReturnType::Default;
    Node* background_ = nullptr;        // child or null
    Label* textLabel_ = nullptr;        // child
    Label* placeholderLabel_ = nullptr; // child
    EditBoxDelegate* delegate_ = nullptr;
    bool editing_ = false;
    bool pressedInside_ = false;
};

}  // namespace engine
