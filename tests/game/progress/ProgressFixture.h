// A clean player for each test: a fresh writable directory, a new user store,
// no loaded sections, no achievement singleton, the recording audio player
// and a counter of the custom events the profile sends. It can also count
// the section files written and stop them from being written.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestDir.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioPlayer.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/device/AudioEngine.h"
#include "game/progress/Achievement.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"

namespace progress_test {

// How often the server registration was started: the fixture installs a
// counting ID-code source in place of the server client's.
inline int& meCalls() {
    static int calls = 0;
    return calls;
}

class ProgressFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        engine::UserDefault::resetForTests();
        InfoUtils::destroyInstance();
        Achievement::destroyInstance();
        AudioEngine::destroyInstance();
        clockNow = 10'000'000;
        AudioEngine::setClock([this] { return clockNow; });
        engine::AudioPlayer::setCurrent(&audio);
        meCalls() = 0;
        Player::setIdCodeSource([] { ++meCalls(); });
        auto* events = engine::Director::getInstance()->getEventDispatcher();
        events->addCustomEventListener("CoinChanged", [this](engine::EventCustom*) { ++coinEvents; });
        events->addCustomEventListener("Achievement", [this](engine::EventCustom*) { ++achievementEvents; });
        engine::FileUtils::setWriteFaultHook([this](engine::FileUtils::WriteStep step, const std::string& path) {
            const bool section = path.find("ProverbInfo") != std::string::npos;
            // Every section write begins with its side file.
            const bool side = path.size() > 10 && path.compare(path.size() - 10, 10, ".plist.new") == 0;
            if (step == engine::FileUtils::WriteStep::Open && side) ++sectionWrites;
            return section && failSectionWrites;
        });
    }
    void TearDown() override {
        Player::setIdCodeSource(nullptr);
        engine::FileUtils::setWriteFaultHook(nullptr);
        engine::Director::destroyInstance();
        engine::AudioPlayer::setCurrent(nullptr);
        AudioEngine::setClock(nullptr);
        AudioEngine::destroyInstance();
        Achievement::destroyInstance();
        InfoUtils::destroyInstance();
        engine::UserDefault::resetForTests();
        engine::FileUtils::destroyInstance();
    }
    // A new process reading what is on disk.
    void restart() {
        Achievement::destroyInstance();
        InfoUtils::destroyInstance();
        engine::UserDefault::resetForTests();
    }

    TestDir dir;
    engine::RecordingAudioPlayer audio;
    long long clockNow = 0;
    int coinEvents = 0;
    int achievementEvents = 0;
    int sectionWrites = 0;
    bool failSectionWrites = false;
};

}  // namespace progress_test
