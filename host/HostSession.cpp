#include "host/HostSession.h"

#include <SDL.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/GLView.h"
#include "engine/core/Ref.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "engine/services/MessageBox.h"
#include "engine/services/Random.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/UserDefault.h"
#include "host/AppBridge.h"
#include "host/AppSide.h"
#include "host/DemoApp.h"
#include "host/GameState.h"
#include "host/NetConfig.h"
#include "host/PlatformCalls.h"
#include "host/Runner.h"
#include "host/SdlAudio.h"
#include "host/SdlWindow.h"
#include "platform/AppEntry.h"

namespace fs = std::filesystem;

namespace lwhost {

namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "lorwick: %s\n", line.c_str());
}

void onStopSignal(int) {
    Runner::stopRequested().store(true);
}

void installSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocking read of the script ends too
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

/// Adds a state provider and gives the step that removes it again.
ScopedUndo provide(const std::string& name, StateReport::Provider provider, bool topLevel = false) {
    if (topLevel)
        StateReport::instance().addTopLevelProvider(name, std::move(provider));
    else
        StateReport::instance().addProvider(name, std::move(provider));
    return ScopedUndo([name] { StateReport::instance().removeProvider(name); });
}

lw::Application* createApplication(bool demo) {
    if (!demo) {
        addGameStateProvider();
        lorwick_app_init(nullptr);
        return lw::Application::getInstance();
    }
    static DemoApp app;
    return &app;
}

int runScriptSteps(Runner& runner, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        std::string error;
        if (!runner.runStep(step, std::cout, error)) {
            if (!error.empty()) {
                say("script line " + std::to_string(step.line) + ": " + error);
                return 1;
            }
            break;
        }
    }
    return 0;
}

int runScriptStream(Runner& runner, std::istream& in) {
    ScriptReader reader(in);
    while (!runner.shouldStop()) {
        auto step = reader.next();
        if (!step) break;
        std::string error;
        if (!runner.runStep(*step, std::cout, error)) {
            if (!error.empty()) {
                say("script line " + std::to_string(step->line) + ": " + error);
                return 1;
            }
            return 0;
        }
    }
    if (reader.error()) {
        say(reader.error()->describe());
        return 2;
    }
    return 0;
}

}  // namespace

void FramePacer::wait(double interval) {
    auto step =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    next_ += step;
    auto now = Clock::now();
    if (next_ > now) {
        std::this_thread::sleep_for(next_ - now);
    } else if (now - next_ > std::chrono::milliseconds(250)) {
        next_ = now;  // far behind (a pause in the debugger, a slow frame): start again
    }
}

HostSession::HostSession(const HostOptions& options) : o_(options) {}

HostSession::~HostSession() = default;

int HostSession::start() {
    int status = 0;
    if (!setUpFolders(status)) return status;
    installSignals();

    // The assets folder is the resource root and the first search path, so that the game's
    // own search path "res" and names relative to the root both find its files.
    auto* files = lw::FileUtils::getInstance();
    files->setResourceRoot(resDir_);
    files->addSearchPath(resDir_, true);
    files->setWritablePath(dataDir_);

    setUpServer();
    const char* serverEnv = std::getenv("LORWICK_SERVER");
    const std::string serverAddress = serverEnv ? serverEnv : "";
    if (o_.seed) lw::setRandomSeed(*o_.seed);
    hostProvider_ = provide("host", [serverAddress, dataDir = dataDir_, resDir = resDir_,
                                     seed = o_.seed](JsonObject& out) {
        out.set("server", serverAddress).set("data", dataDir).set("res", resDir);
        if (seed)
            out.set("seed", static_cast<long long>(*seed));
        else
            out.setNull("seed");
    });

    AppSideConfig appConfig;
    appConfig.dataDir = dataDir_;
    appConfig.versionCode = LW_HOST_VERSION_CODE;
    appConfig.purchase = o_.purchase;
    appConfig.log = [](const std::string& line) { lw::log("%s", line.c_str()); };
    appSide_ = std::make_unique<DesktopAppSide>(appConfig);
    registerAppSide(*appSide_);
    appSideRegistration_ = ScopedUndo([] { unregisterAppSide(); });
    appSideProvider_ =
        provide("appside", [app = appSide_.get()](JsonObject& out) { app->describe(out); });

    // The clock is never destroyed: the game's network thread may read the time of day until
    // the very end of the process.
    if (o_.headless) {
        static SimulatedClock* clock = nullptr;
        if (!clock) {
            clock = new SimulatedClock(o_.clockStart.value_or(kDefaultClockStart));
            clock->install();
        }
        clock_ = clock;
    } else if (!openWindow()) {
        return 1;
    }

    setUpPlatformCalls();
    if (!launchGame()) return 1;
    setUpFrameHooks();
    flushSettings_ = ScopedUndo([] {
        // The end of the last frame: what it made and let go of is freed now (the game may
        // have quit inside it, and no frame drains the pool after that).
        lw::AutoreleasePool::getInstance().clear();
        lw::UserDefault::getInstance()->flush();
    });
    return 0;
}

bool HostSession::setUpFolders(int& status) {
    std::string dataDir = o_.dataDir.empty() ? defaultDataDir() : o_.dataDir;
    if (dataDir.empty()) {
        say("no data folder: give --data DIR (neither XDG_DATA_HOME nor HOME is set)");
        status = 2;
        return false;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir, ec)) {
        say("cannot create the data folder " + dataDir);
        status = 1;
        return false;
    }
    dataDir_ = fs::absolute(dataDir, ec).lexically_normal().string();

    std::string exePath = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) exePath.clear();
    resDir_ = findResDir(o_.resDir, exePath, LW_HOST_RES_DIR, fs::current_path(ec).string());
    if (resDir_.empty()) {
        say(o_.resDir.empty() ? "cannot find the game's res/ folder; give --res DIR"
                              : "no game assets in " + o_.resDir + " (no config/csv folder)");
        status = 2;
        return false;
    }
    return true;
}

// Starts or finds the account server, and tells the game where it is (LORWICK_SERVER).
void HostSession::setUpServer() {
    if (!o_.connectHost.empty()) {
        std::string where = o_.connectHost + ":" + std::to_string(o_.connectPort);
        setenv("LORWICK_SERVER", where.c_str(), 1);
        say("using the account server at " + where);
        return;
    }
    if (o_.noServer) return;
    ServerAddress addr = readNetConfig(resDir_ + "/config/csv/Stage/NetConfig.csv");
    if (o_.serverPort) addr.port = *o_.serverPort;
    std::string where = addr.host + ":" + std::to_string(addr.port);
    if (addr.port != 0 && acceptsConnections(addr.host, addr.port)) {
        say("a server already listens on " + where + "; using it" +
            (o_.headless && o_.clockStart ? " (on its own clock, not --clock)" : ""));
        setenv("LORWICK_SERVER", where.c_str(), 1);
        return;
    }
    std::string exe = findServerExecutable();
    if (exe.empty()) {
        say("no lorwick-server next to the host; running without the account server");
        return;
    }
    // A headless --clock is the server's time of day too, so that a later --clock over the
    // same data folder is a later day for the game and the server alike.
    std::optional<long long> clockOffset;
    if (o_.headless && o_.clockStart) {
        clockOffset = serverClockOffset(*o_.clockStart, static_cast<double>(std::time(nullptr)));
    }
    std::string error;
    if (!server_.start(exe, (fs::path(dataDir_) / "server.db").string(), addr.port, 5.0, error,
                       clockOffset)) {
        say("the account server did not start: " + error);
        return;
    }
    where = server_.address().host + ":" + std::to_string(server_.address().port);
    setenv("LORWICK_SERVER", where.c_str(), 1);
    say("account server listening on " + where);
}

bool HostSession::openWindow() {
    sdl_ = ScopedUndo([] { SDL_Quit(); });
    window_ = std::make_unique<SdlWindow>();
    std::string error;
    if (!window_->open("Lorwick", o_.frameWidth(), o_.frameHeight(), error)) {
        say("cannot open a window (" + error + "); use --headless to run without one");
        return false;
    }
    audio_ = std::make_unique<SdlAudioBackend>();
    lw::SimpleAudio::getInstance()->setBackend(audio_.get());
    audioBackend_ = ScopedUndo([] { lw::SimpleAudio::getInstance()->setBackend(nullptr); });
    return true;
}

// Addresses are recorded, never opened; message boxes go to the window, or headless to
// <data>/messages.jsonl and the state line.
void HostSession::setUpPlatformCalls() {
    PlatformCallsConfig callsConfig;
    callsConfig.dataDir = dataDir_;
    callsConfig.log = [](const std::string& line) { lw::log("%s", line.c_str()); };
    if (SdlWindow* window = window_.get()) {
        callsConfig.show = [window](const std::string& message, const std::string& title) {
            return window->showMessageBox(message, title);
        };
    }
    platformCalls_ = std::make_unique<PlatformCalls>(callsConfig);
    PlatformCalls* calls = platformCalls_.get();
    lw::setUrlHandler([calls](const std::string& address) { calls->openUrl(address); });
    lw::setMessageBoxHandler([calls](const std::string& message, const std::string& title) {
        calls->messageBox(message, title);
    });
    platformHandlers_ = ScopedUndo([] {
        lw::setUrlHandler(nullptr);
        lw::setMessageBoxHandler(nullptr);
    });
    platformProvider_ = provide(
        "platform", [calls](JsonObject& out) { calls->describe(out); }, true);
}

bool HostSession::launchGame() {
    app_ = createApplication(o_.demo);
    if (!app_) {
        say("the game created no application object");
        return false;
    }
    int frameW = o_.frameWidth(), frameH = o_.frameHeight();
    if (window_) window_->outputSize(frameW, frameH);
    app_->initGLContextAttrs();
    lw::GLView* view = lw::GLView::create("Lorwick");
    view->setFrameSize(static_cast<float>(frameW), static_cast<float>(frameH));
    lw::Director::getInstance()->setOpenGLView(view);
    if (!app_->applicationDidFinishLaunching()) {
        say("the game did not launch");
        return false;
    }
    return true;
}

void HostSession::setUpFrameHooks() {
    Runner::Hooks hooks;
    if (SdlWindow* window = window_.get()) {
        WindowEvents events;
        events.touch = [this](int phase, float x, float y) {
            lw::GLView* v = lw::Director::getInstance()->getOpenGLView();
            if (!v || !runner_) return;
            lw::Vec2 world = v->convertFramePointToWorld(x, y);
            runner_->touch(phase == 0   ? Runner::TouchPhase::Began
                           : phase == 1 ? Runner::TouchPhase::Moved
                                        : Runner::TouchPhase::Ended,
                           world);
        };
        events.back = [this] {
            if (runner_) runner_->back();
        };
        events.quit = [] { Runner::stopRequested().store(true); };
        events.minimized = [this] {
            if (runner_) runner_->enterBackground();
        };
        events.restored = [this] {
            if (runner_) runner_->enterForeground();
        };
        events.resized = [](int w, int h) {
            if (lw::GLView* v = lw::Director::getInstance()->getOpenGLView())
                v->setFrameSize(static_cast<float>(w), static_cast<float>(h));
        };
        // Only what changed is drawn and uploaded; an unchanged frame costs its recording.
        hooks.afterFrame = [this, window, events,
                            changed = std::vector<FrameRect>()](Runner& r) mutable {
            window->poll(events);
            if (!r.inBackground()) {
                changed.clear();
                for (const lw::raster::ClipRect& c : r.renderChanges())
                    changed.push_back({c.x0, c.y0, c.x1, c.y1});
                const lw::Framebuffer& fb = r.framebuffer();
                window->present(fb.data(), fb.width(), fb.height(), changed);
            }
            pacer_.wait(r.frameInterval());
        };
    } else if (!o_.script || o_.realtime) {
        // Headless without a script (or asked to): keep the frames at the game's pace.
        hooks.afterFrame = [this](Runner& r) { pacer_.wait(r.frameInterval()); };
    } else {
        // As fast as possible, except while the game waits on something that takes real time:
        // pictures loading on the engine's worker threads, or the account server (the spinner
        // is up or a connect is in progress). Those frames are paced at the frame interval, so
        // that a loading screen lasts about as long in game time as on screen, and the game's
        // network time-outs and the server's replies keep step.
        hooks.afterFrame = [this](Runner& r) {
            bool waits = lw::TextureCache::getInstance()->pendingAsyncCount() > 0;
            if (!o_.demo) waits = waits || gameWaitsOnNetwork();
            if (waits)
                pacer_.wait(r.frameInterval());
            else
                pacer_.restart();
        };
    }
    runner_ = std::make_unique<Runner>(*appSide_, clock_, hooks);
}

int HostSession::run(const std::vector<Step>& steps) {
    if (o_.script && *o_.script == "-") return runScriptStream(*runner_, std::cin);
    if (o_.script) return runScriptSteps(*runner_, steps);
    if (o_.headless) say("running headless; stop with SIGINT or SIGTERM");
    while (!runner_->shouldStop()) runner_->frame();
    return 0;
}

}  // namespace lwhost
