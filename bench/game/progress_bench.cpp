// Player data benchmarks: one crash-safe write of the "Collect" section
// holding 1,538 idioms (plist writing, MD5, the side file rewritten and
// waited for, the token flush, the section file rewritten), and one
// Player::changeCoins (a "Base" section write plus its sound and event).
// Back to back, each write also waits for the section file of the one
// before. Files go to a fresh temporary directory on the machine's disk.
// Run: bench_progress_bench (medians over 5 repetitions).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/StringUtils.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/Player.h"
#include "game/progress/ProgressKeys.h"

// The server client is not linked here and these benchmarks never ask for
// the ID code.
void Player::me() {}

namespace {

constexpr int kIdioms = 1538;

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "proverb-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(path_);
        engine::UserDefault::resetForTests();
        InfoUtils::destroyInstance();
    }
    ~ScratchDir() {
        InfoUtils::destroyInstance();
        engine::UserDefault::resetForTests();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::string path_;
};

// Entries shaped like the real ones: a four-character word, a meaning of a
// few dozen characters and a short source (the shipped lists average about
// 114 bytes per idiom).
engine::ValueVector syntheticCollection() {
    static const char* const kChars[] = {"一", "心", "意", "画", "蛇", "添", "足", "守", "株", "待", "兔", "掩"};
    engine::ValueVector list;
    list.reserve(kIdioms);
    for (int i = 0; i < kIdioms; ++i) {
        std::string word;
        for (int k = 0; k < 4; ++k) word += kChars[(i / (k + 1) + k * 5) % 12];
        std::string meaning = engine::format("第%d条：", i);
        for (int k = 0; k < 3; ++k) meaning += "比喻做事专心致志";
        list.push_back(engine::ValueVector{word, meaning, "《战国策·齐策二》"});
    }
    return list;
}

void BM_CollectSectionWrite(benchmark::State& state) {
    ScratchDir dir;
    const engine::Value collection(syntheticCollection());
    InfoUtils* info = InfoUtils::getInstance();
    for (auto _ : state) {
        const bool ok = info->setValueForKey(progress_keys::kCollect, progress_keys::kCollection, collection);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_CollectSectionWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChangeCoins(benchmark::State& state) {
    ScratchDir dir;
    int delta = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Player::changeCoins(delta));
        delta = -delta;
    }
}
BENCHMARK(BM_ChangeCoins)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
