/*
 * Runs frames for one scene at a time and owns the scheduler, the action manager and the event
 * dispatcher. The driver calls mainLoop(), which advances time, runs frame tasks and queued work
 * and empties the autorelease pool, and drawScene(), which visits the running scene. Scene
 * switches, end() and the destructor share one pattern: stop the scene first, drop its reference
 * afterwards. The work queue is guarded by a mutex; the remaining state has no lock and belongs to
 * the engine thread.
 */
#include "engine/core/Director.h"

#include "engine/core/ActionManager.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"

namespace lw {

namespace {
Director* g_director = nullptr;
constexpr Size kDefaultWinSize{870.f, 1430.f};
}  // namespace

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

Director* Director::peekInstance() {
    return g_director;
}

void Director::destroyInstance() {
    if (!g_director) return;
    // g_director stays set during the delete, so code run by the destructor that calls
    // getInstance() reaches this director instead of creating a second one.
    delete g_director;
    g_director = nullptr;
}

Director::Director()
    : scheduler_(new Scheduler()),
      actionManager_(new ActionManager()),
      eventDispatcher_(new EventDispatcher()) {}

Director::~Director() {
    // The pool is drained here and twice more below, since each stage of the teardown may
    // autorelease further objects, and those should go while the services still exist.
    AutoreleasePool::getInstance().clear();
    if (Scene* s = takeRunningScene()) s->release();
    frameTasks_.clear();
    queue_.clear();
    AutoreleasePool::getInstance().clear();
    if (view_) {
        view_->release();
        view_ = nullptr;
    }
    // Services go last, one at a time: objects they release may still call the others.
    actionManager_->removeAllActions();
    scheduler_->unscheduleAll();
    eventDispatcher_->removeAllEventListeners();
    AutoreleasePool::getInstance().clear();
    delete actionManager_;
    actionManager_ = nullptr;
    delete scheduler_;
    scheduler_ = nullptr;
    delete eventDispatcher_;
    eventDispatcher_ = nullptr;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (runningScene_) {
        replaceScene(scene);
        return;
    }
    setScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene || scene == runningScene_) return;
    setScene(scene);
}

void Director::setScene(Scene* scene) {
    // Retained before the old scene is touched, because its exit hooks may drop the last other
    // reference to the incoming scene.
    scene->retain();
    Scene* old = runningScene_;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    // Set before the enter hooks, so that getRunningScene() already gives the new scene inside
    // them.
    runningScene_ = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    // Dropped at the end of the frame: the caller may be a callback of the old scene.
    if (old) old->autorelease();
}

void Director::end() {
    if (ended_) return;
    ended_ = true;
    // Autoreleased because end() may be called from a callback of this very scene. Within a frame,
    // the drain that closes the frame drops it; between frames it waits for a later drain, such as
    // the destructor's.
    if (Scene* s = takeRunningScene()) s->autorelease();
    if (view_) view_->end();
}

Scene* Director::takeRunningScene() {
    Scene* s = runningScene_;
    if (!s) return nullptr;
    // Cleared before the exit hooks run, so a hook that ends up here again gets null and the scene
    // is not stopped twice.
    runningScene_ = nullptr;
    if (s->isRunning()) s->onExit();
    s->cleanup();
    return s;
}

void Director::mainLoop(float dt) {
    // A skipped frame drains neither the queue nor the pool: work queued while stopped waits for
    // the first frame after startAnimation().
    if (ended_ || animationStopped_) return;
    deltaTime_ = dt;
    ++totalFrames_;
    actionManager_->beginFrame();
    scheduler_->update(dt);
    actionManager_->update(dt);
    if (!frameTasks_.empty()) {
        // Iterates over a copy, so a task may add or remove tasks. A task removed by an earlier
        // one still runs in this frame.
        auto tasks = frameTasks_;
        for (auto& [key, fn] : tasks)
            if (fn) fn();
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Swapped out under the lock and run outside it. A queued function can then call
        // runOnEngineThread() without deadlock, and what it adds runs in the next frame.
        work.swap(queue_);
    }
    for (auto& fn : work)
        if (fn) fn();
    AutoreleasePool::getInstance().clear();
}

void Director::drawScene(Renderer& renderer) {
    if (!runningScene_) return;
    const AffineTransform t =
        view_ ? view_->getDesignToFrameTransform() : AffineTransform::IDENTITY;
    runningScene_->visit(renderer, t, 255);
}

void Director::runOnEngineThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(fn));
}

void Director::addFrameTask(const std::string& key, std::function<void()> fn) {
    for (auto& [k, f] : frameTasks_) {
        if (k == key) {
            f = std::move(fn);
            return;
        }
    }
    frameTasks_.emplace_back(key, std::move(fn));
}

void Director::removeFrameTask(const std::string& key) {
    for (auto it = frameTasks_.begin(); it != frameTasks_.end(); ++it) {
        if (it->first == key) {
            frameTasks_.erase(it);
            return;
        }
    }
}

void Director::raiseComeToBackground() {
    eventDispatcher_->dispatchCustomEvent(EVENT_COME_TO_BACKGROUND);
}

void Director::raiseComeToForeground() {
    eventDispatcher_->dispatchCustomEvent(EVENT_COME_TO_FOREGROUND);
}

void Director::setOpenGLView(GLView* view) {
    if (view == view_) return;
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

Size Director::getWinSize() const {
    return view_ ? view_->getDesignResolutionSize() : kDefaultWinSize;
}

Size Director::getVisibleSize() const {
    return view_ ? view_->getVisibleSize() : getWinSize();
}

Vec2 Director::getVisibleOrigin() const {
    return view_ ? view_->getVisibleOrigin() : Vec2::ZERO;
}

}  // namespace lw
