// One run of the desktop host: the data and assets folders, the account server, the app side,
// the window or the headless clock, the platform calls, the game and the frame driver.
//
// Each piece is a member that undoes itself in its destructor, so the session tears down in
// the reverse order of its set-up whether it ran to the end or stopped half-way:
//
//     HostSession session(options);
//     if (int status = session.start()) return status;
//     return session.run(steps);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Options.h"
#include "host/Script.h"
#include "host/ServerLauncher.h"
#include "host/StateReport.h"

namespace lw {
class Application;
}

namespace lwhost {

class DesktopAppSide;
class PlatformCalls;
class Runner;
class SdlAudioBackend;
class SdlWindow;
class SimulatedClock;

/// Runs an action when it goes out of scope (an undo step of the set-up).
class ScopedUndo {
public:
    ScopedUndo() = default;
    explicit ScopedUndo(std::function<void()> undo) : undo_(std::move(undo)) {}
    ScopedUndo(const ScopedUndo&) = delete;
    ScopedUndo& operator=(const ScopedUndo&) = delete;
    ScopedUndo& operator=(ScopedUndo&& other) noexcept {
        if (this != &other) {
            run();
            undo_ = std::move(other.undo_);
            other.undo_ = nullptr;
        }
        return *this;
    }
    ~ScopedUndo() { run(); }

private:
    void run() {
        if (undo_) std::exchange(undo_, nullptr)();
    }
    std::function<void()> undo_;
};

/// Keeps frames at a steady interval of real time.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    /// Paced frames after unpaced ones count from now.
    void restart() { next_ = Clock::now(); }
    /// Sleeps until the next frame is due, `interval` seconds after the last one.
    void wait(double interval);

private:
    Clock::time_point next_ = Clock::now();
};

class HostSession {
public:
    explicit HostSession(const HostOptions& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    /// Sets everything up, ready for the first frame. 0 on success, otherwise the status the
    /// host exits with (after saying why on stderr); what was set up is undone by the destructor.
    int start();
    /// Runs the script steps (`--script FILE`, read in full beforehand), the script read from
    /// standard input (`--script -`), or frames until a stop is asked for. Returns the exit status.
    int run(const std::vector<Step>& steps);

private:
    bool setUpFolders(int& status);
    void setUpServer();
    bool openWindow();
    void setUpPlatformCalls();
    bool launchGame();
    void setUpFrameHooks();

    const HostOptions& o_;
    std::string dataDir_;
    std::string resDir_;

    // In the order of set-up; destroyed in reverse.
    BundledServer server_;
    ScopedUndo hostProvider_;
    std::unique_ptr<DesktopAppSide> appSide_;
    ScopedUndo appSideRegistration_;
    ScopedUndo appSideProvider_;
    SimulatedClock* clock_ = nullptr;
    ScopedUndo sdl_;
    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<SdlAudioBackend> audio_;
    ScopedUndo audioBackend_;
    std::unique_ptr<PlatformCalls> platformCalls_;
    ScopedUndo platformHandlers_;
    ScopedUndo platformProvider_;
    lw::Application* app_ = nullptr;
    FramePacer pacer_;
    std::unique_ptr<Runner> runner_;
    /// Last in, so first out: the settings reach the disk before anything else goes.
    ScopedUndo flushSettings_;
};

}  // namespace lwhost
