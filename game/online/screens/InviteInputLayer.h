// InviteInputLayer: entering a friend's invitation code. A framed edit box
// with its own placeholder label and a confirm button that sends the code
// to the server ("acceptInvitation") and tells the outcome in a tip; the
// popup stays open whatever the answer. While the keyboard is up the
// window moves to the upper third of the screen.
// Accepting gives the entering player nothing locally.
// Spaces around the entry are dropped; a blank entry counts as empty.
// Leaves out: checking the code's form (the server answers "no").
// Depends on LayerPopup, Player::connect, RapidJSON, CommonUtils.
#pragma once

#include <new>
#include <string>

#include "engine/base/Ref.h"
#include "engine/ui/EditBox.h"
#include "game/popups/LayerPopup.h"

namespace engine {
class ControlButton;
class Label;
}  // namespace engine

class InviteInputLayer : public LayerPopup, public engine::EditBoxDelegate {
public:
    static constexpr float kHeight = 600.f;
    static constexpr float kMoveTime = 0.1f;

    ENGINE_CREATE_FUNC(InviteInputLayer)
    bool init() override;

    void inputConfirmBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void closeBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event) override;

    void editBoxEditingDidBegin(engine::EditBox* box) override;
    void editBoxEditingDidEnd(engine::EditBox* box) override;
    void editBoxReturn(engine::EditBox* box) override;

    // The reply to "acceptInvitation": the tip the player gets.
    void acceptHandler(bool ok, const char* text);
    // The tip text for a reply, "" when none is shown.
    static std::string acceptMessage(bool ok, const char* text);

    engine::EditBox* getEditBox() const { return editBox_; }
    engine::Label* getPlaceholderLabel() const { return placeholder_; }
    engine::ControlButton* getConfirmButton() const { return confirmButton_; }

protected:
    InviteInputLayer() = default;

private:
    engine::EditBox* editBox_ = nullptr;
    engine::Label* placeholder_ = nullptr;
    engine::ControlButton* confirmButton_ = nullptr;
};
