// The host's frame driver: runs the engine's frames, injects input, executes script steps,
// takes snapshots and reports the state.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/Geometry.h"
#include "engine/render/DamageRedraw.h"
#include "engine/render/Raster.h"
#include "host/AppSide.h"
#include "host/Options.h"
#include "host/Script.h"

namespace lwhost {

/// The time of day the game reads while headless: it starts at a fixed moment and advances
/// only with the frames, so that runs repeat exactly. Safe to read from any thread.
class SimulatedClock {
public:
    explicit SimulatedClock(double startSeconds);
    void advance(double seconds);
    double now() const;
    /// Makes lw::TimeSource read this clock (until uninstall()).
    void install();
    static void uninstall();

private:
    const double start_;
    std::atomic<double> elapsed_{0};  ///< kept apart from the start so that it adds up exactly
};

/// The default headless start of the day: 2026-01-01 00:00:00 UTC.
inline constexpr double kDefaultClockStart = 1767225600.0;

class Runner {
public:
    struct Hooks {
        /// Called after each frame (the window presents and paces here).
        std::function<void(Runner&)> afterFrame;
    };

    Runner(DesktopAppSide& appSide, SimulatedClock* clock, Hooks hooks);

    /// Runs one frame of dt seconds: app side, clock, engine.
    void frame(double dt);
    /// One frame of the frame interval the game set.
    void frame();
    double frameInterval() const;

    enum class TouchPhase { Began, Moved, Ended };
    /// A finger event at a world (design) point, touch id 0.
    void touch(TouchPhase phase, lw::Vec2 world);
    /// The back key: pressed and released.
    void back();
    void enterBackground();
    void enterForeground();
    bool inBackground() const { return background_; }

    /// Draws the running scene whole into the framebuffer (the frame size of the view).
    lw::Framebuffer& render();
    /// Draws into the framebuffer only what changed since the last drawing; the rectangles
    /// redrawn (framebuffer pixels), none when the picture is unchanged.
    const std::vector<lw::raster::ClipRect>& renderChanges();
    const lw::Framebuffer& framebuffer() const { return fb_; }
    /// Renders and writes the framebuffer as a PNG file.
    bool snapshot(const std::string& path, std::string& error);
    /// One JSON line (without the newline) of what the game shows.
    std::string stateLine() const;

    /// Executes one script step. Returns false when the run should end (quit, or the engine
    /// ended); on a failure also sets `error`.
    bool runStep(const Step& step, std::ostream& out, std::string& error);

    /// Set by a signal handler or the window: the run ends at the next frame.
    static std::atomic<bool>& stopRequested();
    bool shouldStop() const;

    unsigned long framesStepped() const { return frames_; }
    double elapsed() const { return elapsed_; }

private:
    DesktopAppSide& appSide_;
    SimulatedClock* clock_;
    Hooks hooks_;
    lw::Framebuffer fb_;
    lw::DamageRedraw redraw_;
    unsigned long frames_ = 0;
    double elapsed_ = 0;
    bool background_ = false;
};

}  // namespace lwhost
