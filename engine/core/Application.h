#pragma once
// The application object the host drives.

namespace lw {

/// Base of the game's application object. The host creates nothing itself: the game creates
/// one instance (getInstance() then returns it) and the host calls, in order,
/// initGLContextAttrs(), applicationDidFinishLaunching(), and later
/// applicationDidEnterBackground() / applicationWillEnterForeground() around each trip to the
/// background. Virtual slots after the destructor are in that order: launch, background,
/// foreground, context attributes.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Returns false to abort the start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void initGLContextAttrs() {}

    /// The most recently constructed live application, or null.
    static Application* getInstance();

private:
    static Application* instance_;
};

}  // namespace lw
