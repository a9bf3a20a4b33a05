#pragma once
// The scene runner: running scene, frame loop, clocks and the engine's shared services.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Geometry.h"

namespace lw {

class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;

/// The one scene runner.
///
/// A frame, mainLoop(dt), does in this order: the scheduler (per-node update steps, then
/// timers in registration order), the actions, the frame tasks (texture-load completions
/// and the like, in the order they were added), the work queued with runOnEngineThread(),
/// then the drain of the autorelease pool. Nothing runs while the animation is stopped or
/// after end(). The driver (host or test) owns the loop: it calls mainLoop() and
/// drawScene() itself.
///
/// Scenes: runWithScene() and replaceScene() switch at once. The outgoing scene exits and is
/// cleaned up (its actions and timers stop, recursively; nodes and listeners stay); the
/// director's reference to it is dropped at the end of the frame. The incoming scene
/// enters, so work started on it before the switch begins.
class Director {
public:
    static Director* getInstance();
    /// Destroys the director and everything it owns (tests use it between cases).
    static void destroyInstance();
    /// The director if it exists, without creating it.
    static Director* peekInstance();

    // ---- scenes ----
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_; }

    // ---- frame loop ----
    void mainLoop(float dt);
    void mainLoop() { mainLoop(animationInterval_); }
    void stopAnimation() { animationStopped_ = true; }
    void startAnimation() { animationStopped_ = false; }
    bool isAnimationStopped() const { return animationStopped_; }
    /// Ends the loop: the running scene exits and is released; the host then quits.
    void end();
    bool isEnded() const { return ended_; }
    void setAnimationInterval(float seconds) { animationInterval_ = seconds; }
    float getAnimationInterval() const { return animationInterval_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }
    /// Frames run so far.
    unsigned long getTotalFrames() const { return totalFrames_; }
    float getDeltaTime() const { return deltaTime_; }

    /// Draws the running scene through the view's design-to-frame transform.
    void drawScene(Renderer& renderer);

    /// Queues `fn` to run on the engine thread in the next frame. Thread-safe.
    void runOnEngineThread(std::function<void()> fn);
    /// A function run every frame after the actions, before the queued work. Keys are unique:
    /// adding a key again replaces its function in place.
    void addFrameTask(const std::string& key, std::function<void()> fn);
    void removeFrameTask(const std::string& key);

    // ---- the app leaving and returning (the driver calls these) ----
    /// Dispatches the custom event "event_come_to_background".
    void raiseComeToBackground();
    /// Dispatches the custom event "event_come_to_foreground".
    void raiseComeToForeground();

    // ---- view and sizes ----
    GLView* getOpenGLView() const { return view_; }
    void setOpenGLView(GLView* view);
    /// The design size (870 x 1430 while no view is set).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getDPI() const { return dpi_; }
    void setDPI(float dpi) { dpi_ = dpi; }

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }

private:
    Director();
    ~Director();
    void setScene(Scene* scene);
    /// Stops the running scene (exit hooks, actions and timers) and hands over its reference;
    /// null when none runs.
    Scene* takeRunningScene();

    Scene* runningScene_ = nullptr;
    GLView* view_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    float animationInterval_ = 1.f / 60.f;
    float deltaTime_ = 0.f;
    float dpi_ = 160.f;
    bool animationStopped_ = false;
    bool ended_ = false;
    bool displayStats_ = false;
    unsigned long totalFrames_ = 0;
    std::vector<std::pair<std::string, std::function<void()>>> frameTasks_;
    std::mutex queueMutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace lw
