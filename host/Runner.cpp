/*
 * Steps the engine frame by frame and turns script steps into frames, input and output. In
 * runStep(), waits, frame counts and swipes go through frame(), which moves the app side, the
 * simulated clock and the engine by the same dt; single touches, the back key and background
 * changes are dispatched at once and run no frame of their own. Snapshots and incremental drawing
 * share one framebuffer and one redraw record. The frame count and elapsed time kept here go into
 * the state line beside the engine's own figures.
 */
#include "host/Runner.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "host/StateReport.h"

namespace lwhost {
namespace {

constexpr int kSwipeSteps = 4;  // moves (and frames) per segment of a swipe path

std::string kindOf(const lw::Node& node) {
    const char* mangled = typeid(node).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free below. On
    // failure it returns null, the mangled name is used instead, and free(nullptr) does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return out;
}

JsonObject describeNode(const lw::Node& node) {
    JsonObject o;
    o.set("kind", kindOf(node));
    o.set("tag", node.getTag());
    if (!node.getName().empty()) o.set("name", node.getName());
    return o;
}

}  // namespace

SimulatedClock::SimulatedClock(double startSeconds) : start_(startSeconds) {}

// Only the engine thread advances the clock; other threads (the network) may read it.
void SimulatedClock::advance(double seconds) {
    // A separate load and store is enough with a single writer. A second advancing thread could
    // lose an addition.
    elapsed_.store(elapsed_.load() + seconds);
}

double SimulatedClock::now() const {
    return start_ + elapsed_.load();
}

void SimulatedClock::install() {
    // The provider captures this, so the clock must outlive its installation: call uninstall()
    // before destroying it.
    lw::TimeSource::setProvider([this](long& s, long& us) {
        double whole = std::floor(start_);
        // Adds the elapsed time to the fraction of the start only, keeping the large whole seconds
        // out of the sum. Near 1767225600 a double resolves only about 0.24 microseconds.
        double fraction = (start_ - whole) + elapsed_.load();
        double more = std::floor(fraction);
        long micro = static_cast<long>(std::llround((fraction - more) * 1e6));
        whole += more;
        // Rounding can reach a full second: a fraction of 0.9999996 gives 1000000 microseconds,
        // which becomes one more second and 0, keeping us below 1000000.
        if (micro >= 1000000) {
            whole += 1;
            micro -= 1000000;
        }
        s = static_cast<long>(whole);
        us = micro;
    });
}

void SimulatedClock::uninstall() {
    lw::TimeSource::setProvider({});
}

Runner::Runner(DesktopAppSide& appSide, SimulatedClock* clock, Hooks hooks)
    : appSide_(appSide), clock_(clock), hooks_(std::move(hooks)) {}

std::atomic<bool>& Runner::stopRequested() {
    static std::atomic<bool> flag{false};
    return flag;
}

bool Runner::shouldStop() const {
    // Combines the flag shared by the whole process with the engine's own end, so either one stops
    // a script.
    return stopRequested().load() || lw::Director::getInstance()->isEnded();
}

double Runner::frameInterval() const {
    double dt = lw::Director::getInstance()->getAnimationInterval();
    // Written as !(dt > 0) so that NaN is caught along with zero and negative values; framesFor()
    // can then divide by the result.
    if (!(dt > 0) || !std::isfinite(dt)) return 1.0 / 60;
    // The engine keeps the interval as a float; 1/60 s there is 0.0166666675. Take the exact
    // 1/n when it is one, so that 60 frames are exactly one second of game time.
    double perSecond = std::round(1.0 / dt);
    // With 0.0166666675, 1/dt rounds to 60 and 1/60 differs by under 1e-9, so the exact 1/60 is
    // used. For 0.03 the candidate 1/33 is about 0.0003 off, so dt stays. The first test also
    // prevents division by zero for long intervals.
    if (perSecond >= 1 && std::fabs(1.0 / perSecond - dt) < 1e-6) return 1.0 / perSecond;
    return dt;
}

void Runner::frame() {
    frame(frameInterval());
}

void Runner::frame(double dt) {
    // The app side's simulated work and the time of day advance even while the engine's
    // animation is stopped in the background.
    appSide_.advance(dt);
    if (clock_) clock_->advance(dt);
    lw::Director::getInstance()->mainLoop(static_cast<float>(dt));
    ++frames_;
    elapsed_ += dt;
    // Runs last, so the hook sees the counters with this frame already included.
    if (hooks_.afterFrame) hooks_.afterFrame(*this);
}

void Runner::touch(TouchPhase phase, lw::Vec2 world) {
    using Code = lw::EventTouch::EventCode;
    Code code = phase == TouchPhase::Began   ? Code::BEGAN
                : phase == TouchPhase::Moved ? Code::MOVED
                                             : Code::ENDED;
    lw::Director::getInstance()->getEventDispatcher()->dispatchTouch(code, 0, world);
}

void Runner::back() {
    auto* d = lw::Director::getInstance()->getEventDispatcher();
    d->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, true);
    d->dispatchKey(lw::EventKeyboard::KeyCode::KEY_BACK, false);
}

void Runner::enterBackground() {
    // The flag makes repeated calls harmless: the application and the director are told once per
    // change, not once per call.
    if (background_) return;
    background_ = true;
    if (auto* app = lw::Application::getInstance()) app->applicationDidEnterBackground();
    lw::Director::getInstance()->raiseComeToBackground();
}

void Runner::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (auto* app = lw::Application::getInstance()) app->applicationWillEnterForeground();
    lw::Director::getInstance()->raiseComeToForeground();
}

const std::vector<lw::raster::ClipRect>& Runner::renderChanges() {
    auto* director = lw::Director::getInstance();
    int w = 870, h = 1430;
    if (auto* view = director->getOpenGLView()) {
        lw::Size fs = view->getFrameSize();
        // Rounds the view's size to whole pixels and keeps at least one each way, so the
        // framebuffer never gets a zero dimension. Without a view, 870 by 1430 is used.
        w = std::max(1, static_cast<int>(std::lround(fs.width)));
        h = std::max(1, static_cast<int>(std::lround(fs.height)));
    }
    if (fb_.width() != w || fb_.height() != h) fb_.resize(w, h);
    return redraw_.draw(fb_, lw::Color4B(0, 0, 0, 255));
}

lw::Framebuffer& Runner::render() {
    // Snapshots draw the frame whole.
    redraw_.invalidate();
    renderChanges();
    return fb_;
}

bool Runner::snapshot(const std::string& path, std::string& error) {
    lw::Framebuffer& fb = render();
    std::string why;
    if (!lw::saveImageFile(path, fb.toImage(), lw::ImageFormat::PNG, &why)) {
        error = "cannot write the snapshot " + path + (why.empty() ? "" : ": " + why);
        return false;
    }
    return true;
}

std::string Runner::stateLine() const {
    auto* director = lw::Director::getInstance();
    JsonObject o;
    if (lw::Scene* scene = director->getRunningScene()) {
        JsonObject s = describeNode(*scene);
        std::vector<JsonObject> children;
        // Goes one level deep: the scene's direct children are listed, their own children are not.
        for (const lw::Node* child : scene->getChildren())
            if (child) children.push_back(describeNode(*child));
        s.set("children", children);
        o.set("nodes", s);
    } else {
        o.setNull("nodes");
    }
    lw::Size vs = director->getVisibleSize();
    lw::Vec2 vo = director->getVisibleOrigin();
    o.set("visible", JsonObject().set("w", vs.width).set("h", vs.height));
    o.set("origin", JsonObject().set("x", vo.x).set("y", vo.y));
    o.set("frame", static_cast<long long>(director->getTotalFrames()));
    o.set("hostFrames", static_cast<long long>(frames_));
    // Both to the microsecond, the resolution of the time of day.
    auto micro = [](double v) { return std::round(v * 1e6) / 1e6; };
    o.set("time", micro(lw::TimeSource::nowSeconds()));
    o.set("elapsed", micro(elapsed_));
    o.set("background", background_);
    o.set("animationStopped", director->isAnimationStopped());
    StateReport::instance().fill(o);
    return o.str();
}

bool Runner::runStep(const Step& step, std::ostream& out, std::string& error) {
    auto framesFor = [this](double seconds) {
        // Rounds to the nearest frame: at 1/60 s, 0.5 seconds is 30 frames, while 0.005 seconds is
        // 0.3 of a frame and runs none.
        return static_cast<long>(std::llround(seconds / frameInterval()));
    };
    auto runFrames = [this](long n) {
        // Checks for a stop before each frame, so a long wait ends early.
        for (long i = 0; i < n && !shouldStop(); ++i) frame();
    };
    switch (step.kind) {
        case StepKind::Wait:
            runFrames(framesFor(step.seconds));
            break;
        case StepKind::Frames:
            runFrames(step.frames);
            break;
        case StepKind::Down:
            touch(TouchPhase::Began, {step.path[0].x, step.path[0].y});
            break;
        case StepKind::Move:
            touch(TouchPhase::Moved, {step.path[0].x, step.path[0].y});
            break;
        case StepKind::Up:
            touch(TouchPhase::Ended, {step.path[0].x, step.path[0].y});
            break;
        case StepKind::Swipe: {
            const auto& p = step.path;
            touch(TouchPhase::Began, {p[0].x, p[0].y});
            // Each touch event gets its own frame, so the game sees the path over time rather than
            // all at once. A path of n points takes 2 + 4(n - 1) frames: 6 for two points, 10 for
            // three.
            frame();
            for (size_t i = 1; i < p.size(); ++i) {
                for (int k = 1; k <= kSwipeSteps; ++k) {
                    // From (0,0) to (100,0) the moves land at x = 25, 50, 75 and 100. Counting k
                    // from 1 avoids repeating the segment's start, and t = 1 reaches its end.
                    float t = static_cast<float>(k) / kSwipeSteps;
                    touch(TouchPhase::Moved, {p[i - 1].x + (p[i].x - p[i - 1].x) * t,
                                              p[i - 1].y + (p[i].y - p[i - 1].y) * t});
                    frame();
                }
            }
            touch(TouchPhase::Ended, {p.back().x, p.back().y});
            frame();
            break;
        }
        case StepKind::Back:
            back();
            break;
        case StepKind::Background:
            enterBackground();
            break;
        case StepKind::Foreground:
            enterForeground();
            break;
        case StepKind::Snapshot:
            if (!snapshot(step.file, error)) return false;
            break;
        case StepKind::State:
            out << stateLine() << '\n';
            // Flushed at once so that a program reading the output through a pipe gets the line
            // before the next step runs.
            out.flush();
            break;
        case StepKind::Quit:
            // Leaves error untouched, which is how the caller tells a normal end from a failed
            // snapshot.
            return false;
    }
    return !shouldStop();
}

}  // namespace lwhost
