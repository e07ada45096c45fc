// Player actions over the info store: winning a level, buying a level or a
// chapter, claiming an achievement and spending coins. A failed write changes
// nothing, also after a later successful write and a restart; a crash at any
// step of an action leaves it whole or not done at all; a save torn by the
// old two-write order is repaired by a replay of the level.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProgressFixture.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/progress/Achievement.h"
#include "game/progress/CommonUtils.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LevelInfo.h"
#include "game/progress/Player.h"
#include "game/progress/ProgressKeys.h"

namespace {

using engine::FileUtils;
using engine::UserDefault;
namespace keys = progress_keys;

// Everything the actions below can change, as a restart reads it.
struct Progress {
    int64_t coins;
    int chapter;
    int level0;
    std::vector<int> finished0;
    int shareRewarded;

    bool operator==(const Progress& o) const {
        return coins == o.coins && chapter == o.chapter && level0 == o.level0 && finished0 == o.finished0 &&
               shareRewarded == o.shareRewarded;
    }
};

std::ostream& operator<<(std::ostream& out, const Progress& p) {
    out << "{coins " << p.coins << ", chapter " << p.chapter << ", level " << p.level0 << ", finished [";
    for (int l : p.finished0) out << l << " ";
    return out << "], share rewarded " << p.shareRewarded << "}";
}

Progress read() {
    int rewarded = 0;
    for (const AchievementRealized& r : Player::getAchievementRealizeds())
        if (r.type == AchievementType::Share) rewarded = r.rewarded;
    return {Player::getCoins(), LevelInfo::getNowChapterIdx(), LevelInfo::getNowLevelIdx(0), LevelInfo::getOverLevels(0),
            rewarded};
}

struct Action {
    const char* name;
    std::function<void()> setUp;   // the state before, stored
    std::function<bool()> act;
    Progress before;
    Progress after;
};

void storeLevel(int unlocked) {
    ASSERT_TRUE(InfoUtils::getInstance()->setStringForKey(keys::kBase, (std::string(keys::kUnlockedLevelPrefix) + "0").c_str(),
                                                          std::to_string(unlocked).c_str()));
}

std::vector<Action> everyAction() {
    return {
        {"win the newest level", [] {}, [] { return LevelInfo::overLevel(0, 0); }, {10, 0, 0, {}, 0},
         {10, 0, 1, {0}, 0}},
        {"win the chapter's last level", [] { storeLevel(11); }, [] { return LevelInfo::overLevel(0, 11); },
         {10, 0, 11, {}, 0}, {10, 1, 12, {11}, 0}},
        {"buy a level", [] {}, [] { return LevelInfo::buyNextLevel(0, LevelInfo::getUnlockLevelNeed(0)); },
         {10, 0, 0, {}, 0}, {9, 0, 1, {}, 0}},
        {"buy a chapter", [] {}, [] { return LevelInfo::buyNextChapter(LevelInfo::getUnlockChapterNeed(1)); },
         {10, 0, 0, {}, 0}, {0, 1, 0, {}, 0}},
        {"claim an achievement",
         [] { Achievement::getInstance()->realizeForceSetAchievement(AchievementType::Share, 2); },
         [] { return Achievement::getInstance()->rewardAchievement(AchievementType::Share); }, {10, 0, 0, {}, 0},
         {11, 0, 0, {}, 1}},
        {"spend coins", [] {}, [] { return Player::changeCoins(-3); }, {10, 0, 0, {}, 0}, {7, 0, 0, {}, 0}},
    };
}

// The ways a section write can fail and be reported.
struct Failure {
    const char* name;
    std::function<void()> arm;
};

std::vector<Failure> everyFailure() {
    using Step = FileUtils::WriteStep;
    auto sideFile = [](Step at) {
        return [at] {
            FileUtils::setWriteFaultHook([at](Step step, const std::string& path) {
                return step == at && path.find("ProverbInfoBase.plist.new") != std::string::npos;
            });
        };
    };
    return {
        {"side file open", sideFile(Step::Open)},
        {"side file write", sideFile(Step::Write)},
        {"side file flush", sideFile(Step::Flush)},
        {"side file rename (a link in its place)", [] {
             const std::string side = FileUtils::getInstance()->getWritablePath() + "ProverbInfoBase.plist.new";
             std::filesystem::remove(side);
             std::filesystem::create_symlink(side + ".elsewhere", side);
             FileUtils::setWriteFaultHook([side](Step step, const std::string& path) {
                 return step == Step::Rename && path == side;
             });
         }},
        {"token flush refused", [] { UserDefault::setFlushFaultHook([] { return true; }); }},
        {"token store write", [] {
             FileUtils::setWriteFaultHook([](Step step, const std::string& path) {
                 return step == Step::Write && path.find(UserDefault::kFileName) != std::string::npos;
             });
         }},
    };
}

void disarm() {
    FileUtils::setWriteFaultHook(nullptr);
    UserDefault::setFlushFaultHook(nullptr);
    InfoUtils::setCommitAbortHook(nullptr);
}

class PlayerActionsTest : public progress_test::ProgressFixture {
protected:
    void SetUp() override {
        ProgressFixture::SetUp();
        disarm();
    }
    void TearDown() override {
        disarm();
        ProgressFixture::TearDown();
    }
    void freshPlayer(const Action& action) {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        restart();
        action.setUp();
        restart();
    }
};

// {failing write -> a later successful write -> restart -> nothing changed},
// then the action again goes through whole.
TEST_F(PlayerActionsTest, FailedActionChangesNothingEvenAfterALaterWrite) {
    for (const Action& action : everyAction()) {
        for (const Failure& failure : everyFailure()) {
            SCOPED_TRACE(std::string(action.name) + " / " + failure.name);
            freshPlayer(action);
            ASSERT_EQ(read(), action.before);
            coinEvents = 0;
            failure.arm();
            EXPECT_FALSE(action.act());
            disarm();
            EXPECT_EQ(read(), action.before) << "in memory";
            EXPECT_EQ(coinEvents, 0);
            ASSERT_TRUE(Player::setIDCode("LATER"));   // any later write of the section
            restart();
            EXPECT_EQ(read(), action.before) << "after the restart";
            EXPECT_TRUE(action.act());
            restart();
            EXPECT_EQ(read(), action.after) << "after doing it again";
        }
    }
}

// A crash at every step of every write of the action (the hook stops the
// write there and the process "dies"): the restart reads it whole or not at
// all, never half.
TEST_F(PlayerActionsTest, CrashAtAnyStepLeavesTheActionWholeOrNotDone) {
    for (const Action& action : everyAction()) {
        for (int crashAt = 1;; ++crashAt) {
            SCOPED_TRACE(std::string(action.name) + " / crash at step " + std::to_string(crashAt));
            freshPlayer(action);
            auto steps = std::make_shared<int>(0);
            InfoUtils::setCommitAbortHook(
                [steps, crashAt](InfoUtils::CommitStep, const std::string&) { return ++*steps == crashAt; });
            action.act();
            disarm();
            const bool crashed = *steps >= crashAt;
            restart();
            const Progress now = read();
            EXPECT_TRUE(now == action.before || now == action.after) << now;
            if (!crashed) {
                EXPECT_EQ(now, action.after);
                break;
            }
        }
    }
}

// A save torn by the old order (the won level recorded, its unlock lost):
// replaying the level gives the unlock; replaying an older one gives nothing.
TEST_F(PlayerActionsTest, ReplayOfATornWinUnlocksTheNextLevel) {
    InfoUtils* info = InfoUtils::getInstance();
    const std::string finishedKey = std::string(keys::kFinishedLevelsPrefix) + "0";
    ASSERT_TRUE(info->setValueForKey(keys::kBase, finishedKey.c_str(),
                                     engine::ValueVector{CommonUtils::encrypt("0"), CommonUtils::encrypt("1")}));
    storeLevel(1);
    restart();
    EXPECT_TRUE(LevelInfo::overLevel(0, 0));
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 1);   // an older level: nothing
    EXPECT_TRUE(LevelInfo::overLevel(0, 1));
    restart();
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 2);
    EXPECT_EQ(LevelInfo::getOverLevels(0), (std::vector<int>{0, 1}));
    EXPECT_TRUE(LevelInfo::overLevel(0, 1));   // the replay of a healthy save
    EXPECT_EQ(LevelInfo::getNowLevelIdx(0), 2);
}

}  // namespace
