// InviteLayer: the invitation hub. A picture, the reward line with its coin,
// and three buttons that open the code entry, the own code and the invitee
// list. The hub gives its place to the chosen popup (no stacking, no fade);
// the sub-popups come back to a new hub the same way. Only the hub's own
// close fades out.
// The sub-popups need the player's ID code; without one the hub shows
// "NeedServer" and stays (asking for the code starts a new registration).
// Leaves out: the server requests (made by the sub-popups).
// Depends on LayerPopup, Player, CommonUtils (click, tips) and the strings.
#pragma once

#include <new>

#include "engine/base/Ref.h"
#include "game/popups/LayerPopup.h"

class InviteLayer : public LayerPopup {
public:
    static constexpr float kHeight = 600.f;
    // Tags of the three buttons, left to right.
    static constexpr int kInputButtonTag = 1;
    static constexpr int kInviteButtonTag = 2;
    static constexpr int kInvitedButtonTag = 3;

    ENGINE_CREATE_FUNC(InviteLayer)
    bool init() override;

    void inputBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void inviteBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void invitedBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    // Always fades out, even when the hub was shown without a fade.
    void closeBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event) override;

protected:
    InviteLayer() = default;

private:
    // Replaces the hub by a popup made with `create` once an ID code exists.
    void openSubPopup(LayerPopup* (*create)());
};
