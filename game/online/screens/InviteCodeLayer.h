// InviteCodeLayer: the player's own invitation code in a framed strip, a
// button that copies it to the clipboard and one that shares the
// invitation text (app name and code; the share page address is added by
// the share bridge). Closing goes back to a new hub.
// Opened by the hub only once an ID code exists.
// Depends on LayerPopup, Player, CommonUtils (clipboard, share, tips).
#pragma once

#include <new>

#include "engine/base/Ref.h"
#include "game/popups/LayerPopup.h"

namespace engine {
class ControlButton;
class Label;
}  // namespace engine

class InviteCodeLayer : public LayerPopup {
public:
    static constexpr float kHeight = 600.f;

    ENGINE_CREATE_FUNC(InviteCodeLayer)
    bool init() override;

    void inviteCodeCopyBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void inviteConfirmBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void closeBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event) override;

    // The nodes a player sees, for lookups.
    engine::Label* getCodeLabel() const { return codeLabel_; }
    engine::ControlButton* getCopyButton() const { return copyButton_; }
    engine::ControlButton* getInviteButton() const { return inviteButton_; }

protected:
    InviteCodeLayer() = default;

private:
    engine::Label* codeLabel_ = nullptr;
    engine::ControlButton* copyButton_ = nullptr;
    engine::ControlButton* inviteButton_ = nullptr;
};
