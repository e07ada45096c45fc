// InviteeListLayer: the players who entered this player's code, one row
// each with the reward of 1 coin and a button to collect it. The list is
// asked for once per opening ("loadInvitee"); rows whose reward is still
// open come first. Collecting asks the server ("getreward") and, once it
// agrees, stores the coin with the invitee's id in one commit
// (invite_rewards) and flies it to the top bar (CoinsPackage); the row then
// shows "Got". A list that shows collected rewards never credited (a reply
// lost, a failed commit) credits them when it loads. Loading a non-empty
// list raises the invite achievement to the number of invitees.
// While a request or a flight is under way closeLocked is set and further
// taps on "Get" are ignored; every failure, a refusal by the server
// included, clears it and shows its tip.
// Depends on LayerPopup, TableView, Player::connect, CoinsPackage,
// Achievement, RapidJSON and CommonUtils.
#pragma once

#include <sys/types.h>

#include <new>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/ui/TableView.h"
#include "game/popups/LayerPopup.h"

namespace engine {
class Label;
}  // namespace engine

class InviteeListLayer : public LayerPopup, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    static constexpr float kHeight = 808.f;
    static constexpr float kCellHeight = 145.f;
    // Tags inside a cell.
    static constexpr int kNameTag = 1;
    static constexpr int kGetButtonTag = 2;
    static constexpr int kCoinTag = 3;

    struct InviteePlayer {
        std::string pid;
        std::string name;
        bool reward = false;  // true once collected
    };

    ENGINE_CREATE_FUNC(InviteeListLayer)
    bool init() override;

    void getBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event);
    void closeBtnTouchUpInside(engine::Ref* sender, engine::ControlEvent event) override;

    engine::Size cellSizeForTable(engine::TableView* table) override;
    ssize_t numberOfCellsInTableView(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, ssize_t idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Replies of the server (ok, decrypted text).
    void listHandler(bool ok, const char* text);
    void rewardHandler(bool ok, const char* text);

    // The invitees of a "loadInvitee" reply; false when the text has no
    // "list" array (entries that are not objects are skipped).
    static bool parseInvitees(const char* text, std::vector<InviteePlayer>& out);
    // Open rewards before collected ones.
    static void sortByReward(std::vector<InviteePlayer>& list);

    const std::vector<InviteePlayer>& getInvitees() const { return invitees_; }
    engine::TableView* getTableView() const { return table_; }
    engine::Label* getMessageLabel() const { return message_; }

protected:
    InviteeListLayer() = default;

private:
    void showMessage(const char* key);
    // Keeps the table's scroll position while it is rebuilt.
    void reloadKeepingOffset();

    std::vector<InviteePlayer> invitees_;
    engine::TableView* table_ = nullptr;
    engine::Label* message_ = nullptr;
    // The row being collected and where its coin icon is on screen.
    ssize_t pendingIndex_ = -1;
    std::string pendingPid_;
    engine::Vec2 pendingCoin_;
};
