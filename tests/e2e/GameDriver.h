// Drives the built `lorwick` as a child process: headless, steps on its standard input, one
// state line read back after each batch of steps. Every wait is bounded, in game time by the
// number of steps a loop may take and in real time by the read timeout.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Json.h"
#include "tests/support/Child.h"

namespace lwe2e {

/// Real time that one batch of steps may take before the run counts as stuck.
inline constexpr int kStepTimeoutMs = 60000;

class GameDriver {
public:
    /// Starts `lorwick --headless --script - --data <data>` plus `extra`.
    GameDriver(const std::string& dataDir, std::vector<std::string> extra)
        : child_(LW_HOST_EXE, arguments(dataDir, std::move(extra))) {}

    bool started() const { return child_.started(); }

    /// Sends `steps` (lines), then `state`, and returns the state line read back; an invalid
    /// value when none came in time or the line is not JSON.
    Json step(const std::string& steps) {
        child_.write(steps + (steps.empty() || steps.back() == '\n' ? "" : "\n") + "state\n");
        std::string line;
        if (!child_.readLineWithin(line, kStepTimeoutMs)) return Json();
        last_ = line;
        return Json::parse(line);
    }
    Json state() { return step(""); }

    /// Repeats `each` (with a state after it) until `done` holds for the state, at most
    /// `limit` times. Returns the last state read (check `done` again on it).
    Json until(const std::string& each, int limit, const std::function<bool(const Json&)>& done) {
        Json s;
        for (int i = 0; i < limit; ++i) {
            s = step(each);
            if (!s.valid() || done(s)) return s;
        }
        return s;
    }

    /// A tap: the finger down and up at one point, then one frame.
    static std::string tap(double x, double y) {
        std::ostringstream o;
        o << "down " << x << ' ' << y << "\nup " << x << ' ' << y << "\nframes 1\n";
        return o.str();
    }

    /// A drag from (x, y1) to (x, y2) through `moves` evenly spaced points, a frame after
    /// each, then the finger up and one frame.
    static std::string drag(double x, double y1, double y2, int moves) {
        std::ostringstream o;
        o << "down " << x << ' ' << y1 << "\nframes 1\n";
        for (int i = 1; i <= moves; ++i)
            o << "move " << x << ' ' << y1 + (y2 - y1) * i / moves << "\nframes 1\n";
        o << "up " << x << ' ' << y2 << "\nframes 1\n";
        return o.str();
    }

    /// The swipe step that spells `word` over the wheel of a play-scene state: each letter
    /// at a wheel letter not used before in the word. "" when the wheel cannot spell it.
    static std::string swipeFor(const std::string& word, const Json& wheel) {
        std::vector<bool> used(wheel.size(), false);
        std::ostringstream o;
        o << "swipe";
        for (char c : word) {
            bool found = false;
            for (size_t i = 0; i < wheel.size() && !found; ++i) {
                if (used[i] || wheel[i]["letter"].str() != std::string(1, c)) continue;
                used[i] = true;
                found = true;
                o << ' ' << wheel[i]["x"].num() << ' ' << wheel[i]["y"].num();
            }
            if (!found) return "";
        }
        return o.str() + "\n";
    }

    /// The centre of the dialog button captioned `caption`; false when the dialog shows none.
    static bool dialogButton(const Json& state, const std::string& caption, double& x, double& y) {
        for (const Json& b : state["dialog"]["buttons"].items()) {
            if (b["caption"].str() != caption) continue;
            x = b["x"].num();
            y = b["y"].num();
            return true;
        }
        return false;
    }

    /// Closes the input and waits (bounded) for the host to end; its exit status.
    int finish() { return child_.finishWithin(kStepTimeoutMs); }
    /// Sends steps without reading anything back.
    void send(const std::string& steps) { child_.write(steps); }

    const std::string& lastLine() const { return last_; }
    const std::string& err() const { return child_.err(); }
    const std::string& out() const { return child_.out(); }

private:
    static std::vector<std::string> arguments(const std::string& dataDir,
                                              std::vector<std::string> extra) {
        std::vector<std::string> a = {"--headless", "--script", "-", "--data", dataDir};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    lwtest::Child child_;
    std::string last_;
};

}  // namespace lwe2e
