// EditBox and TextInput: focus, text editing and the delegate calls.
#include "engine/ui/EditBox.h"

#include "engine/core/Touch.h"
#include "engine/ui/Font.h"
#include "engine/ui/Label.h"
#include "engine/ui/Scale9Sprite.h"

namespace engine {

namespace {
constexpr float kPadding = 8.f;  // text inset from the left edge

struct InputState {
    WeakRef<EditBox> active;
    TextInput::PlatformHook hook;
};
InputState& input() {
    static InputState s;
    return s;
}

bool accepted(EditBox::InputMode mode, char32_t c) {
    if (c == U'\n' || c == U'\r' || c < 0x20) return false;
    switch (mode) {
        case EditBox::InputMode::Numeric: return c >= U'0' && c <= U'9';
        case EditBox::InputMode::Decimal: return (c >= U'0' && c <= U'9') || c == U'.';
        case EditBox::InputMode::PhoneNumber:
            return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U' ' || c == U'(' || c == U')';
        default: return true;
    }
}
}  // namespace

// --- TextInput -------------------------------------------------------------------

void TextInput::setPlatformHook(PlatformHook hook) { input().hook = std::move(hook); }

TextInput::PlatformHook TextInput::getPlatformHook() { return input().hook; }

EditBox* TextInput::getActive() { return input().active.get(); }

std::string TextInput::replaceText(const std::string& utf8) {
    EditBox* b = getActive();
    if (!b) return std::string();
    b->retain();
    b->replace(utf8);
    std::string now = b->getText();
    b->release();
    return now;
}

void TextInput::insertText(const std::string& utf8) {
    if (EditBox* b = getActive()) b->insert(utf8);
}

void TextInput::deleteBackward() {
    if (EditBox* b = getActive()) b->backspace();
}

void TextInput::pressReturn() {
    if (EditBox* b = getActive()) b->pressedReturn();
}

void TextInput::detach() {
    if (EditBox* b = getActive()) b->endEditing();
}

void TextInput::attach(EditBox* box) {
    EditBox* old = getActive();
    if (old && old != box) old->endEditing();
    input().active = box;
    if (input().hook) input().hook(true, box->getNodeToWorldTransform().applyToRect(Rect(Vec2::ZERO, box->getContentSize())));
}

void TextInput::release(EditBox* box) {
    if (getActive() != box) return;
    input().active = WeakRef<EditBox>();
    if (input().hook) input().hook(false, Rect::ZERO);
}

// --- EditBox ---------------------------------------------------------------------

EditBox* EditBox::create(const Size& size, Node* background) {
    EditBox* b = new (std::nothrow) EditBox();
    if (b && b->initWithSize(size, background)) {
        b->autorelease();
        return b;
    }
    delete b;
    return nullptr;
}

bool EditBox::initWithSize(const Size& size, Node* background) {
    if (!Control::init()) return false;
    Node::setContentSize(size);
    if (background) {
        background_ = background;
        background->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        background->setPosition(size.width * 0.5f, size.height * 0.5f);
        if (dynamic_cast<Scale9Sprite*>(background)) background->setContentSize(size);
        addChild(background, -1);
    }
    textLabel_ = Label::createWithSystemFont("", "", 24.f);
    placeholderLabel_ = Label::createWithSystemFont("", "", 24.f);
    if (!textLabel_ || !placeholderLabel_) return false;
    for (Label* l : {textLabel_, placeholderLabel_}) {
        l->setAnchorPoint(Vec2(0.f, 0.5f));
        l->setPosition(kPadding, size.height * 0.5f);
        addChild(l);
    }
    placeholderLabel_->setTextColor(Color4B(170, 170, 170, 255));
    refresh();
    return true;
}

EditBox::~EditBox() {
    if (TextInput::getActive() == this) TextInput::release(this);
}

void EditBox::refresh() {
    std::string shown = text_;
    if (inputFlag_ == InputFlag::Password) {
        shown.clear();
        const size_t n = decodeUtf8(text_).size();
        for (size_t i = 0; i < n; ++i) shown += "\xE2\x80\xA2";  // U+2022 bullet
    }
    textLabel_->setString(shown);
    textLabel_->setVisible(!text_.empty());
    placeholderLabel_->setString(placeholder_);
    placeholderLabel_->setVisible(text_.empty());
}

void EditBox::setText(const std::string& text) {
    std::vector<char32_t> cps;
    for (char32_t c : decodeUtf8(text))
        if (c != U'\n' && c != U'\r') cps.push_back(c);
    if (maxLength_ > 0 && cps.size() > size_t(maxLength_)) cps.resize(size_t(maxLength_));
    text_ = encodeUtf8(cps, 0, cps.size());
    refresh();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void EditBox::setMaxLength(int length) {
    maxLength_ = std::max(0, length);
    if (maxLength_ > 0) setText(text_);
}

void EditBox::setInputFlag(InputFlag f) {
    inputFlag_ = f;
    refresh();
}

void EditBox::setFontSize(float size) { textLabel_->setSystemFontSize(size); }
void EditBox::setFontColor(const Color3B& color) { textLabel_->setTextColor(Color4B(color, 255)); }
void EditBox::setPlaceholderFontSize(float size) { placeholderLabel_->setSystemFontSize(size); }
void EditBox::setPlaceholderFontColor(const Color3B& color) {
    placeholderLabel_->setTextColor(Color4B(color, 255));
}

void EditBox::openKeyboard() {
    if (editing_ || !enabled_) return;
    retain();
    TextInput::attach(this);
    editing_ = true;
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
    release();
}

void EditBox::closeKeyboard() { endEditing(); }

void EditBox::endEditing() {
    if (!editing_) return;
    retain();
    editing_ = false;
    TextInput::release(this);
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
    release();
}

void EditBox::insert(const std::string& utf8) {
    if (!editing_) return;
    std::vector<char32_t> cps = decodeUtf8(text_);
    const size_t before = cps.size();
    for (char32_t c : decodeUtf8(utf8)) {
        if (maxLength_ > 0 && cps.size() >= size_t(maxLength_)) break;
        if (accepted(inputMode_, c)) cps.push_back(c);
    }
    if (cps.size() == before) return;
    text_ = encodeUtf8(cps, 0, cps.size());
    refresh();
    retain();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
    release();
}

void EditBox::replace(const std::string& utf8) {
    if (!editing_) return;
    std::vector<char32_t> cps;
    for (char32_t c : decodeUtf8(utf8)) {
        if (maxLength_ > 0 && cps.size() >= size_t(maxLength_)) break;
        if (accepted(inputMode_, c)) cps.push_back(c);
    }
    std::string text = encodeUtf8(cps, 0, cps.size());
    if (text == text_) return;
    text_ = std::move(text);
    refresh();
    retain();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
    release();
}

void EditBox::backspace() {
    if (!editing_ || text_.empty()) return;
    std::vector<char32_t> cps = decodeUtf8(text_);
    cps.pop_back();
    text_ = encodeUtf8(cps, 0, cps.size());
    refresh();
    retain();
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
    release();
}

void EditBox::pressedReturn() {
    if (!editing_) return;
    retain();
    if (delegate_) delegate_->editBoxReturn(this);
    endEditing();
    release();
}

bool EditBox::onTouchBegan(Touch* touch, Event* event) {
    if (!Control::onTouchBegan(touch, event)) {
        // A touch elsewhere ends editing; it still goes on to what lies below.
        if (editing_) endEditing();
        return false;
    }
    pressedInside_ = true;
    return true;
}

void EditBox::onTouchEnded(Touch* touch, Event*) {
    const bool pressed = pressedInside_;
    pressedInside_ = false;
    if (pressed && isTouchInside(touch)) openKeyboard();
}

void EditBox::onExit() {
    endEditing();
    Control::onExit();
}

}  // namespace engine
