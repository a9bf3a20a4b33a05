// The built lorwick-server under each attacker of the attack tests, for longer: an honest game
// walks its whole road (login, role, account data, one coin change) on a fresh connection every
// 50 ms while the attacker runs. Reported beside the same road with no attacker (the floor):
// the roads' median and slowest seconds, how many failed, the server's resident memory at the
// end, the bytes it logged, and what the attacker sent. A run in which the attacker opened no
// connection, or no road was walked, is an error: it would measure nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/server/Attackers.h"

namespace {

constexpr auto kAttackTime = std::chrono::seconds(5);

void runAttack(benchmark::State& state, const lwtest::Attack* attack) {
    for (auto _ : state) {
        lwtest::TempDir dir;
        std::string err = dir.file("server.err");
        lwtest::ServerProcess server({"--port", "0", "--db", dir.file("a.db")}, err);
        if (server.port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        std::atomic<bool> stop{false};
        lwtest::AttackWork work;
        std::vector<std::thread> threads;
        if (attack) {
            for (int i = 0; i < attack->threads; ++i) {
                threads.emplace_back([&] { attack->body(server.port(), stop, work); });
            }
        }
        usleep(300 * 1000);
        std::vector<double> roads;
        int failed = 0;
        auto end = lwtest::SteadyClock::now() + kAttackTime;
        while (lwtest::SteadyClock::now() < end) {
            double s = lwtest::honestRoad(server.port());
            if (s < 0) {
                ++failed;
            } else {
                roads.push_back(s);
            }
            usleep(50 * 1000);
        }
        long rss = lwtest::residentKiB(std::to_string(server.pid()));
        stop = true;
        for (auto& t : threads) t.join();
        if (attack && work.connections == 0) {
            state.SkipWithError("the attacker never connected");
            return;
        }
        if (roads.empty()) {
            state.SkipWithError("no honest road finished");
            return;
        }
        std::sort(roads.begin(), roads.end());
        state.counters["road_median_ms"] = roads[roads.size() / 2] * 1000;
        state.counters["road_max_ms"] = roads.back() * 1000;
        state.counters["roads"] = static_cast<double>(roads.size());
        state.counters["roads_failed"] = failed;
        state.counters["server_rss_MiB"] = rss / 1024.0;
        std::error_code ec;
        state.counters["log_KiB"] = std::filesystem::file_size(err, ec) / 1024.0;
        state.counters["attack_MiB_sent"] = work.bytes / (1024.0 * 1024.0);
        state.counters["attack_connections"] = static_cast<double>(work.connections);
    }
}

const std::vector<lwtest::Attack>& attacks() {
    static const std::vector<lwtest::Attack> list = lwtest::attackers();
    return list;
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_HonestRoad/NoAttacker", runAttack, nullptr)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const auto& a : attacks()) {
        benchmark::RegisterBenchmark(("BM_HonestRoad/" + std::string(a.name)).c_str(), runAttack,
                                     &a)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
