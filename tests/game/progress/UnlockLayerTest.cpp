// The unlock popups: what they offer and its price, buying with too few
// coins (the shop opens, nothing moves), a successful purchase, the close
// button, a failed unlock write (refund) and a failed payment.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/FileUtils.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/Label.h"
#include "game/core/RoundLinks.h"
#include "game/device/screens/ShopLayer.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/Player.h"
#include "game/progress/screens/UnlockChapterLayer.h"
#include "game/progress/screens/UnlockLevelLayer.h"
#include "../device/ShopStage.h"

using namespace engine;

namespace {

class Unlock : public shop_test::ShopStage {
protected:
    void SetUp() override {
        ShopStage::SetUp();
        // The shell hands the shop to the popups at start-up.
        round_links::setShopLayer([]() -> Node* { return ShopLayer::create(); });
    }
    void TearDown() override {
        round_links::clear();
        FileUtils::setWriteFaultHook(nullptr);
        ShopStage::TearDown();
    }
    void setCoins(int64_t coins) { ASSERT_TRUE(Player::changeCoins(static_cast<int>(coins - Player::getCoins()))); }
    // Opens the level popup of `chapter` offering the level after the
    // current one, with onUnlocked counted.
    template <class Popup>
    Popup* show(Popup* popup) {
        if (!popup) return nullptr;
        popup->onUnlocked = [this] { ++unlockedRuns; };
        scene->addChild(popup);
        h.advance(0.25f);
        return popup;
    }
    void tapUnlock(UnlockPopup* popup) {
        ControlButton* button = popup->getUnlockButton();
        const Vec2 at = button->getParent()->convertToWorldSpace(button->getPosition());
        h.tap(at.x, at.y);
    }
    static bool hasShop(Node* popup) {
        for (Node* child : popup->getChildren())
            if (dynamic_cast<ShopLayer*>(child)) return true;
        return false;
    }
    std::string tipText() const {
        Node* tip = scene->getChildByName(CommonUtils::kTipName);
        std::string found;
        if (tip) tip->enumerateChildren([&](Node* n) {
            if (auto* l = dynamic_cast<Label*>(n)) found = l->getString();
            return !found.empty();
        });
        return found;
    }
    int unlockedRuns = 0;
};

TEST_F(Unlock, LevelPopupShowsTheOfferedNumberAndThePrice) {
    auto* popup = show(UnlockLevelLayer::create(2, 5));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->price(), 4);
    EXPECT_EQ(popup->getTitleLabel()->getString(), text("LevelUnlock"));
    const std::string tip = popup->getTipLabel()->getString();
    EXPECT_NE(tip.find("第 6 关"), std::string::npos) << tip;
    EXPECT_NE(tip.find(" 4 "), std::string::npos) << tip;
    // The tip and the coin fit the window side by side.
    const Rect tipBox = popup->getTipLabel()->getBoundingBox();
    EXPECT_GT(tipBox.getMinX(), 0.f);
    EXPECT_LT(tipBox.getMaxX(), popup->contentNode->getContentSize().width);
}

TEST_F(Unlock, ChapterPopupOffersTheChapterByName) {
    auto* popup = show(UnlockChapterLayer::create(3));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->price(), LevelInfo::getUnlockChapterNeed(3));
    EXPECT_EQ(popup->getTitleLabel()->getString(), text("ChapterUnlock"));
    EXPECT_NE(popup->getTipLabel()->getString().find(text("Chapter_3")), std::string::npos);
}

TEST_F(Unlock, TooFewCoinsOpensTheShopAndKeepsTheBalance) {
    setCoins(7);
    auto* popup = show(UnlockLevelLayer::create(6, 1));
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->price(), 8);
    tapUnlock(popup);
    EXPECT_TRUE(hasShop(popup));
    EXPECT_EQ(Player::getCoins(), 7);
    EXPECT_EQ(popup->getParent(), scene);
    EXPECT_EQ(unlockedRuns, 0);
    EXPECT_EQ(tipText(), "");
    EXPECT_EQ(LevelInfo::getNowLevelIdx(6), 0);
}

TEST_F(Unlock, PurchaseUnlocksRunsTheActionOnceAndGoesAtOnce) {
    struct Case {
        bool chapterPopup;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        setCoins(30);
        UnlockPopup* popup = c.chapterPopup ? static_cast<UnlockPopup*>(show(UnlockChapterLayer::create(1)))
                                            : static_cast<UnlockPopup*>(show(UnlockLevelLayer::create(0, 1)));
        ASSERT_NE(popup, nullptr);
        const int price = popup->price();
        const int chapterBefore = LevelInfo::getNowChapterIdx();
        const int levelBefore = LevelInfo::getNowLevelIdx(0);
        unlockedRuns = 0;
        tapUnlock(popup);
        EXPECT_EQ(unlockedRuns, 1);
        EXPECT_EQ(scene->getChildrenCount(), 0u) << "removed without the fade";
        EXPECT_EQ(Player::getCoins(), 30 - price);
        if (c.chapterPopup) {
            EXPECT_EQ(LevelInfo::getNowChapterIdx(), chapterBefore + 1);
        } else {
            EXPECT_EQ(LevelInfo::getNowLevelIdx(0), levelBefore + 1);
        }
        h.step();
    }
}

TEST_F(Unlock, ClosingRunsNothing) {
    auto* popup = show(UnlockLevelLayer::create(0, 1));
    ASSERT_NE(popup, nullptr);
    popup->closeBtnTouchUpInside(nullptr, ControlEvent::TouchUpInside);
    h.advance(0.5f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(unlockedRuns, 0);
    EXPECT_EQ(Player::getCoins(), 10);
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 0);
}

// Fails the n-th write of the "Base" section (1-based): each begins with its
// side file.
void failBaseWrite(int n) {
    auto count = std::make_shared<int>(0);
    FileUtils::setWriteFaultHook([count, n](FileUtils::WriteStep step, const std::string& path) {
        if (step != FileUtils::WriteStep::Open || path.find("ProverbInfoBase.plist.new") == std::string::npos) return false;
        return ++*count == n;
    });
}

// Payment and unlock are one write: the purchase needs exactly one.
TEST_F(Unlock, PaymentAndUnlockAreOneWrite) {
    auto* popup = show(UnlockLevelLayer::create(0, 1));
    ASSERT_NE(popup, nullptr);
    ASSERT_GT(popup->price(), 0);
    failBaseWrite(2);  // a second write would fail
    tapUnlock(popup);
    FileUtils::setWriteFaultHook(nullptr);
    EXPECT_EQ(Player::getCoins(), 10 - popup->price());
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 1);
    EXPECT_EQ(unlockedRuns, 1);
    // What is on disk agrees.
    InfoUtils::destroyInstance();
    EXPECT_EQ(Player::getCoins(), 10 - LevelInfo::getUnlockLevelNeed(0));
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 1);
}

TEST_F(Unlock, FailedPaymentShowsFailedAndKeepsTheBalance) {
    auto* popup = show(UnlockLevelLayer::create(0, 1));
    ASSERT_NE(popup, nullptr);
    ASSERT_GT(popup->price(), 0);
    failBaseWrite(1);
    tapUnlock(popup);
    FileUtils::setWriteFaultHook(nullptr);
    EXPECT_EQ(tipText(), text("Failed"));
    EXPECT_EQ(Player::getCoins(), 10);
    EXPECT_EQ(unlockedRuns, 0);
    EXPECT_EQ(popup->getParent(), scene);
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 0);
    // Nothing of the failed purchase reaches the disk with a later write.
    ASSERT_TRUE(Player::changeCoins(0));
    InfoUtils::destroyInstance();
    EXPECT_EQ(Player::getCoins(), 10);
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 0);
}

}  // namespace
