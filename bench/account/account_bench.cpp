// The account screens' hot paths: a sign-in answer of 40 key lines read into the record,
// a ranking of 100 lines read and its rows built, and the frames of the block-screen
// countdown and the support window's slide (allocations counted per frame).
#include <benchmark/benchmark.h>

#include <chrono>

#include "account/kx_data_base_utils.h"
#include "account/kx_login_block_screen.h"
#include "account/kx_ranking_pro.h"
#include "account/kx_user_support.h"
#include "account/login_user_info.h"
#include "account/veyra_answers.h"
#include "account/veyra_crypto.h"
#include "bench/alloc_counter.h"
#include "game/account_scenes.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

std::string signInAnswer40() {
    std::string body =
        "success\nname|bob\nnick|Bob\nid|7\nkills|31\ndeaths|12\nscore|4520\n"
        "coins|1150\nplaytime|86400\nip|10.0.0.7\nstatus|0\nuser_date|2026-12-25\n"
        "meta|{\"rawData\":{\"WeaponsLoadouts\":\"1&2&3&4|5&6&7&8\",\"ClassKit\":2}}\n"
        "friends|ann/cid/dee/eve/fay\nclan|3\nclan_invitations|4,5\n"
        "purchases|0,1-0,4-1,2-\nsession|0123456789abcdef0123456789abcdef\n"
        "roomticket|";
    body += std::string(120, 'T') + "\n";
    for (int i = static_cast<int>(std::count(body.begin(), body.end(), '\n')); i <= 40; ++i)
        body += "saved_" + std::to_string(i) + "|value " + std::to_string(i) + "\n";
    return body;
}

void BM_SignInAnswerToRecord(benchmark::State& state) {
    const std::string body = signInAnswer40();
    for (auto _ : state) {
        auto pairs = VeyraAnswers::SignInPairs(body);
        auto user = LoginUserInfo::FromKeyValues(*pairs);
        benchmark::DoNotOptimize(user);
    }
}
BENCHMARK(BM_SignInAnswerToRecord)->Unit(benchmark::kMicrosecond);

void BM_Ranking100ReadAndRowsBuilt(benchmark::State& state) {
    game::RegisterAccountScenes();
    engine::World world(engine::WorldOptions::ForTest("bench-ranking"));
    engine::World::Scope scope(world);
    engine::GameObject& canvas = engine::ui::CreateCanvas(world, "Login");
    auto& ranking = canvas.AddComponent<kx_RankingPro>();
    ranking.FetchOnStart = false;
    ranking.RankingPanel =
        engine::Handle<engine::GameObject>(&engine::ui::CreatePanel(canvas, "Rows"));
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += "Player" + std::to_string(i) + "|Player" + std::to_string(i) + "|" +
                std::to_string(200 - i) + "|" + std::to_string(i) + "|" +
                std::to_string(10000 - i * 7) + "|" + std::to_string(i % 3) + "\n";
    for (auto _ : state) {
        ranking.Apply(body);
        state.PauseTiming();
        world.step();  // the old rows go at the end of a frame
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Ranking100ReadAndRowsBuilt)->Unit(benchmark::kMicrosecond);

// The frames of a sign-in scene while the countdown runs and the support window slides.
void BM_CountdownAndSlideFrame(benchmark::State& state) {
    game::RegisterAccountScenes();
    engine::World world(engine::WorldOptions::ForTest("bench-frame"));
    engine::World::Scope scope(world);
    kx_VeyraDataBase s;
    s.LocalSalt = Korvo::Veyra::Crypto::toBytes("0123456789abc");
    s.SecretKey = "bench";
    kx_VeyraDataBase::SetInstance(s);
    engine::GameObject& canvas = engine::ui::CreateCanvas(world, "Login");
    engine::GameObject& blocked = engine::ui::CreatePanel(canvas, "Blocked");
    blocked.SetActive(false);
    auto& block = blocked.AddComponent<kx_LoginBlockScreen>();
    block.CountdownText = engine::Handle<engine::ui::Text>(
        &engine::ui::CreateWidget<engine::ui::Text>(blocked, "Countdown"));
    engine::GameObject& window = engine::ui::CreatePanel(canvas, "Support");
    auto& support = window.AddComponent<kx_UserSupport>();
    support.WindowTransform =
        engine::Handle<engine::ui::RectTransform>(window.GetComponent<engine::ui::RectTransform>());
    // A window so wide that it slides for the whole run.
    support.WindowSize = 1e9f;
    support.WindowTransform->anchoredPosition.x = 1e9f;
    kx_DataBaseUtils::BlockLoginFor(10000000);
    s.waitTimeAfterFailAttempts = 10000000;
    kx_VeyraDataBase::SetInstance(s);
    blocked.SetActive(true);
    support.Show();
    world.stepFrames(120);  // warm-up: buffers reach their sizes
    if (block.remaining <= 0.0 || block.CountdownText->text().empty()) {
        state.SkipWithError("the countdown does not run");
        return;
    }
    // Counted over plain frames too, outside the benchmark's own loop (which allocates a
    // little as it starts and stops).
    const long plainBefore = bench::allocations.load();
    world.stepFrames(100000);
    state.counters["allocs_in_100k_frames"] =
        static_cast<double>(bench::allocations.load() - plainBefore);
    long frames = 0;
    const long before = bench::allocations.load();
    for (auto _ : state) {
        world.step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(bench::allocations.load() - before) / static_cast<double>(frames));
    state.counters["allocs"] = static_cast<double>(bench::allocations.load() - before);
    state.counters["still_sliding"] = support.Sliding() ? 1 : 0;
    state.counters["countdown_s"] = block.remaining;
}
BENCHMARK(BM_CountdownAndSlideFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
