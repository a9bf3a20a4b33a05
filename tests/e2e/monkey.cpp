// lorwick-monkey: a bounded random player for the built `lorwick`.
//
// For each seed it starts the host headless (with the bundled account server, a fresh data
// folder and `--seed`), then plays a bounded number of random steps through the host's
// standard input, reading a state line after each: taps (mostly on what the state line shows
// as pressable: dialog buttons, visible buttons, the wheel, the level-complete popup's Next),
// swipes over the wheel (now and then spelling a board word), random swipes and taps, the
// back key, going to the background and back, and waits. A run fails when the host ends
// with a status other than 0, stops answering, prints a line that is not a state, or its
// standard error holds a sanitizer report. Each failure is reported with its seed and step,
// and the steps sent are written to a script that replays the run:
//
//   lorwick --headless --seed SEED --server-port 0 --data EMPTY_DIR --script FILE
//
// Usage: lorwick-monkey --host EXE [--seeds FIRST-LAST] [--steps N] [--jobs N]
//                       [--budget SECONDS] [--out DIR]
// Exit status: 0 when every run passed, 1 when one failed, 2 for bad arguments.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Json.h"
#include "tests/support/Child.h"

namespace fs = std::filesystem;
using lwe2e::Json;

namespace {

// Real time one step may take before the host counts as stuck (sanitizers are slow).
constexpr int kStepTimeoutMs = 60000;
// Real time the host may take to end after its input is closed.
constexpr int kExitTimeoutMs = 60000;

struct Options {
    std::string host;
    unsigned firstSeed = 1, lastSeed = 20;
    int steps = 150;
    int jobs = 4;
    double budget = 0;  // seconds; 0 = no limit
    std::string out = "monkey-out";
};

struct Outcome {
    unsigned seed = 0;
    bool ran = false;
    bool failed = false;
    int steps = 0;
    std::string reason;
    std::string script;
    std::string seen;  // the scenes and dialog kinds the run went through
    bool quit = false;
};

const char* const kSanitizerMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                       "runtime error:", "ERROR: ThreadSanitizer",
                                       "WARNING: ThreadSanitizer"};

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

class Player {
public:
    Player(unsigned seed) : rng_(seed) {}

    // The next steps (lines, each ending in a newline), chosen from the last state.
    /// `mayQuit`: the run is far enough along to end it through a quit button.
    std::string next(const Json& s, bool mayQuit, bool& quits) {
        quits = false;
        const double w = s["visible"]["w"].num(), h = s["visible"]["h"].num();
        const double ox = s["origin"]["x"].num(), oy = s["origin"]["y"].num();
        visW_ = w > 0 ? w : 870;
        visH_ = h > 0 ? h : 1430;
        ox_ = ox;
        oy_ = oy;
        const int roll = pick(100);

        // A dialog: mostly press one of its buttons.
        const Json& dialog = s["dialog"];
        if (!dialog.isNull() && roll < 70) {
            const auto buttons = dialog["buttons"].items();
            if (!buttons.empty()) {
                const Json& b = buttons[pick(static_cast<int>(buttons.size()))];
                const std::string caption = b["caption"].str();
                if (caption == "Yes" || caption == "Quit") {
                    // Quitting ends the run: only now and then, and late.
                    if (!mayQuit || pick(3) != 0) return waitStep();
                    quits = true;
                }
                return tap(b["x"].num(), b["y"].num()) + waitStep();
            }
        }
        // The level-complete popup's Next.
        const Json& next = s["stage_clear"]["next"];
        if (next.has("x") && roll < 60) return tap(next["x"].num(), next["y"].num()) + waitStep();

        const auto wheel = s["wheel"].items();
        const auto words = s["words_left"].strings();
        const auto buttons = s["buttons"].items();
        if (roll < 30 && !wheel.empty()) {
            // Spell a board word now and then, else any run of wheel letters.
            if (!words.empty() && pick(2) == 0) {
                std::string sw = spell(words[pick(static_cast<int>(words.size()))], wheel);
                if (!sw.empty()) return sw + waitStep();
            }
            return wheelSwipe(wheel) + waitStep();
        }
        if (roll < 58 && !buttons.empty()) {
            const Json& b = buttons[pick(static_cast<int>(buttons.size()))];
            return tap(b["x"].num(), b["y"].num()) + waitStep();
        }
        if (roll < 68) return tap(randX(), randY()) + waitStep();
        if (roll < 76) return randomSwipe() + waitStep();
        if (roll < 83) return "back\n" + waitStep();
        if (roll < 87)
            return "background\nwait " + fmt(0.2 + uniform() * 3) + "\nforeground\n" + waitStep();
        if (roll < 89) {
            // The game's time-outs; rarely past the idle limit, which raises the connection
            // dialog.
            if (pick(8) == 0) return "wait 1001\n";
            return "wait " + fmt(6 + uniform() * 20) + "\n";
        }
        return waitStep();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    double randX() { return ox_ + uniform() * visW_; }
    double randY() { return oy_ + uniform() * visH_; }

    std::string waitStep() {
        switch (pick(4)) {
            case 0:
                return "frames " + std::to_string(1 + pick(3)) + "\n";
            case 1:
                return "wait " + fmt(0.1 + uniform() * 0.4) + "\n";
            default:
                return "wait " + fmt(0.5 + uniform() * 2) + "\n";
        }
    }

    static std::string point(double x, double y) { return fmt(x) + " " + fmt(y); }

    std::string tap(double x, double y) {
        return "down " + point(x, y) + "\nup " + point(x, y) + "\nframes 1\n";
    }

    std::string spell(const std::string& word, const std::vector<Json>& wheel) {
        std::vector<bool> used(wheel.size(), false);
        std::string out = "swipe";
        for (char c : word) {
            bool found = false;
            for (size_t i = 0; i < wheel.size() && !found; ++i) {
                if (used[i] || wheel[i]["letter"].str() != std::string(1, c)) continue;
                used[i] = found = true;
                out += " " + point(wheel[i]["x"].num(), wheel[i]["y"].num());
            }
            if (!found) return "";
        }
        return out + "\n";
    }

    std::string wheelSwipe(const std::vector<Json>& wheel) {
        std::vector<size_t> order(wheel.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng_);
        const size_t n = 1 + static_cast<size_t>(pick(static_cast<int>(order.size())));
        std::string out = "swipe";
        for (size_t i = 0; i < n; ++i)
            out += " " + point(wheel[order[i]]["x"].num(), wheel[order[i]]["y"].num());
        if (n == 1) out += " " + point(wheel[order[0]]["x"].num(), wheel[order[0]]["y"].num());
        // Now and then the finger wanders off the wheel, or off the screen, before it lifts.
        if (pick(5) == 0) out += " " + point(randX() * 3 - visW_, randY() * 3 - visH_);
        return out + "\n";
    }

    std::string randomSwipe() {
        std::string out = "swipe";
        const int n = 2 + pick(3);
        for (int i = 0; i < n; ++i) out += " " + point(randX(), randY());
        return out + "\n";
    }

    std::mt19937 rng_;
    double visW_ = 870, visH_ = 1430, ox_ = 0, oy_ = 0;
};

Outcome runSeed(const Options& o, unsigned seed) {
    Outcome r;
    r.seed = seed;
    r.ran = true;
    const fs::path dir = fs::path(o.out) / ("seed-" + std::to_string(seed));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "data", ec);
    lwtest::Child host(o.host, {"--headless", "--script", "-", "--seed", std::to_string(seed),
                                "--server-port", "0", "--data", (dir / "data").string()});
    if (!host.started()) {
        r.failed = true;
        r.reason = "the host did not start";
        return r;
    }
    Player player(seed);
    std::string script = "# lorwick-monkey seed " + std::to_string(seed) + "\n";
    auto send = [&](const std::string& steps) {
        script += steps + "state\n";
        host.write(steps + "state\n");
    };
    auto readState = [&](Json& s, std::string& why) {
        std::string line;
        if (!host.readLineWithin(line, kStepTimeoutMs)) {
            why = "no state line";
            return false;
        }
        s = Json::parse(line);
        if (!s.valid()) {
            why = "not a state line: " + line.substr(0, 200);
            return false;
        }
        return true;
    };

    Json s;
    std::string why;
    send("wait 3\n");  // through the loading scene
    bool quit = false;
    bool ok = readState(s, why);
    for (int i = 0; ok && !quit && i < o.steps; ++i) {
        r.steps = i + 1;
        bool quits = false;
        send(player.next(s, i >= o.steps / 2, quits));
        ok = readState(s, why);
        if (ok) {
            const std::string mark =
                "s" + std::to_string(s["scene"].integer()) +
                (s["tip"].integer() ? "t" + std::to_string(s["tip"].integer()) : "");
            if (r.seen.find(mark + " ") == std::string::npos) r.seen += mark + " ";
        }
        if (!ok && quits) {
            ok = true;  // the game quit itself through its dialog
            quit = r.quit = true;
        }
    }
    const int status = host.finishWithin(kExitTimeoutMs);
    if (!ok) {
        r.failed = true;
        r.reason = why;
    }
    if (status != 0) {
        r.failed = true;
        r.reason +=
            (r.reason.empty() ? "" : "; ") + std::string("exit status ") + std::to_string(status);
    }
    for (const char* mark : kSanitizerMarks) {
        if (host.err().find(mark) != std::string::npos) {
            r.failed = true;
            r.reason += (r.reason.empty() ? "" : "; ") + std::string("sanitizer: ") + mark;
            break;
        }
    }
    if (r.failed) {
        r.script = (fs::path(o.out) / ("seed-" + std::to_string(seed) + ".script")).string();
        std::ofstream(r.script) << script;
        std::ofstream(fs::path(o.out) / ("seed-" + std::to_string(seed) + ".stderr")) << host.err();
    } else {
        fs::remove_all(dir, ec);
    }
    return r;
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--host") {
            o.host = v;
        } else if (a == "--seeds") {
            if (std::sscanf(v.c_str(), "%u-%u", &o.firstSeed, &o.lastSeed) != 2) return false;
        } else if (a == "--steps") {
            o.steps = std::atoi(v.c_str());
        } else if (a == "--jobs") {
            o.jobs = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--budget") {
            o.budget = std::atof(v.c_str());
        } else if (a == "--out") {
            o.out = v;
        } else {
            return false;
        }
    }
    return !o.host.empty() && o.firstSeed <= o.lastSeed && o.steps > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: lorwick-monkey --host EXE [--seeds FIRST-LAST] [--steps N] "
                     "[--jobs N] [--budget SECONDS] [--out DIR]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::error_code ec;
    fs::create_directories(o.out, ec);
    o.out = fs::absolute(o.out, ec).string();

    const auto start = std::chrono::steady_clock::now();
    std::atomic<unsigned> nextSeed{o.firstSeed};
    std::mutex mutex;
    std::vector<Outcome> outcomes;
    auto worker = [&] {
        for (;;) {
            if (o.budget > 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
                    o.budget)
                return;
            const unsigned seed = nextSeed.fetch_add(1);
            if (seed > o.lastSeed || seed < o.firstSeed) return;
            Outcome r = runSeed(o, seed);
            std::lock_guard<std::mutex> lock(mutex);
            std::printf("monkey: seed %u: %s after %d steps%s (saw %s)%s%s\n", r.seed,
                        r.failed ? "FAILED" : "passed", r.steps, r.quit ? ", quit" : "",
                        r.seen.c_str(), r.failed ? ": " : "", r.reason.c_str());
            if (r.failed)
                std::printf(
                    "monkey:   replay: lorwick --headless --seed %u --server-port 0 --data "
                    "$(mktemp -d) --script %s\n",
                    r.seed, r.script.c_str());
            std::fflush(stdout);
            outcomes.push_back(std::move(r));
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < o.jobs; ++i) threads.emplace_back(worker);
    for (auto& t : threads) t.join();

    int passed = 0, failed = 0, steps = 0;
    for (const Outcome& r : outcomes) {
        (r.failed ? failed : passed) += 1;
        steps += r.steps;
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("monkey: %d seeds, %d steps in %.0f s\n", passed + failed, steps, secs);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed || outcomes.empty() ? 1 : 0;
}
