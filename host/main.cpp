// lorwick: the desktop host. See host/README.md for the flags and the script language.
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/GLView.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "engine/services/MessageBox.h"
#include "engine/services/Random.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/TextureCache.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/UserDefault.h"
#include "host/AppBridge.h"
#include "host/AppSide.h"
#include "host/DemoApp.h"
#include "host/Options.h"
#include "host/PlatformCalls.h"
#include "host/Runner.h"
#include "host/Script.h"
#include "host/SdlAudio.h"
#include "host/SdlWindow.h"
#include "host/ServerLauncher.h"
#include "host/StateReport.h"
#if LW_HOST_WITH_GAME
#include "host/GameState.h"
#include "platform/AppEntry.h"
#endif

namespace fs = std::filesystem;
using namespace lwhost;

namespace {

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

void say(const std::string& line) {
    std::fprintf(stderr, "lorwick: %s\n", line.c_str());
}

// Starts or finds the account server, and tells the game where it is (LORWICK_SERVER).
void setUpServer(const HostOptions& o, const std::string& dataDir, const std::string& resDir,
                 BundledServer& server) {
    if (!o.connectHost.empty()) {
        std::string where = o.connectHost + ":" + std::to_string(o.connectPort);
        setenv("LORWICK_SERVER", where.c_str(), 1);
        say("using the account server at " + where);
        return;
    }
    if (o.noServer) return;
    ServerAddress addr = readNetConfig(resDir + "/config/csv/Stage/NetConfig.csv");
    if (o.serverPort) addr.port = *o.serverPort;
    std::string where = addr.host + ":" + std::to_string(addr.port);
    if (addr.port != 0 && acceptsConnections(addr.host, addr.port)) {
        say("a server already listens on " + where + "; using it");
        setenv("LORWICK_SERVER", where.c_str(), 1);
        return;
    }
    std::string exe = findServerExecutable();
    if (exe.empty()) {
        say("no lorwick-server next to the host; running without the account server");
        return;
    }
    std::string error;
    if (!server.start(exe, (fs::path(dataDir) / "server.db").string(), addr.port, 5.0, error)) {
        say("the account server did not start: " + error);
        return;
    }
    where = server.address().host + ":" + std::to_string(server.address().port);
    setenv("LORWICK_SERVER", where.c_str(), 1);
    say("account server listening on " + where);
}

lw::Application* createApplication(bool demo) {
#if LW_HOST_WITH_GAME
    if (!demo) {
        addGameStateProvider();
        lorwick_app_init(nullptr);
        return lw::Application::getInstance();
    }
#else
    (void)demo;
#endif
    static DemoApp app;
    return &app;
}

struct Pacer {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    /// Paced frames after unpaced ones count from now.
    void restart() { next = Clock::now(); }
    void wait(double interval) {
        auto step =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
        next += step;
        auto now = Clock::now();
        if (next > now) {
            std::this_thread::sleep_for(next - now);
        } else if (now - next > std::chrono::milliseconds(250)) {
            next = now;  // far behind (a pause in the debugger, a slow frame): start again
        }
    }
};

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

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    OptionsResult parsed = parseOptions(args);
    if (parsed.error) {
        say(*parsed.error);
        std::fprintf(stderr, "%s", usageText().c_str());
        return 2;
    }
    const HostOptions& o = parsed.options;
    if (o.help) {
        std::printf("%s", usageText().c_str());
        return 0;
    }

    // A script file is read and checked in full before anything starts.
    std::vector<Step> steps;
    if (o.script && *o.script != "-") {
        std::ifstream in(*o.script, std::ios::binary);
        if (!in) {
            say("cannot read the script " + *o.script);
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        ScriptParseResult script = parseScript(text.str());
        if (script.error) {
            say(script.error->describe());
            return 2;
        }
        steps = std::move(script.steps);
    }

    std::string dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    if (dataDir.empty()) {
        say("no data folder: give --data DIR (neither XDG_DATA_HOME nor HOME is set)");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir, ec)) {
        say("cannot create the data folder " + dataDir);
        return 1;
    }
    dataDir = fs::absolute(dataDir, ec).lexically_normal().string();

    std::string exePath = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) exePath.clear();
    const std::string resDir =
        findResDir(o.resDir, exePath, LW_HOST_RES_DIR, fs::current_path(ec).string());
    if (resDir.empty()) {
        say(o.resDir.empty() ? "cannot find the game's res/ folder; give --res DIR"
                             : "no game assets in " + o.resDir + " (no config/csv folder)");
        return 2;
    }

    installSignals();

    // The assets folder is the resource root and the first search path, so that the game's
    // own search path "res" and names relative to the root both find its files.
    auto* files = lw::FileUtils::getInstance();
    files->setResourceRoot(resDir);
    files->addSearchPath(resDir, true);
    files->setWritablePath(dataDir);

    BundledServer server;
    setUpServer(o, dataDir, resDir, server);
    const char* serverEnv = std::getenv("LORWICK_SERVER");
    const std::string serverAddress = serverEnv ? serverEnv : "";
    if (o.seed) lw::setRandomSeed(*o.seed);
    const std::optional<uint32_t> seed = o.seed;
    StateReport::instance().addProvider(
        "host", [serverAddress, dataDir, resDir, seed](JsonObject& out) {
            out.set("server", serverAddress).set("data", dataDir).set("res", resDir);
            if (seed)
                out.set("seed", static_cast<long long>(*seed));
            else
                out.setNull("seed");
        });

    AppSideConfig appConfig;
    appConfig.dataDir = dataDir;
    appConfig.versionCode = LW_HOST_VERSION_CODE;
    appConfig.purchase = o.purchase;
    appConfig.log = [](const std::string& line) { lw::log("%s", line.c_str()); };
    DesktopAppSide appSide(appConfig);
    registerAppSide(appSide);
    StateReport::instance().addProvider("appside",
                                        [&appSide](JsonObject& out) { appSide.describe(out); });

    // The clock is never destroyed: the game's network thread may read the time of day until
    // the very end of the process.
    static SimulatedClock* clock = nullptr;
    if (o.headless) {
        clock = new SimulatedClock(o.clockStart.value_or(kDefaultClockStart));
        clock->install();
    }

    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<SdlAudioBackend> audio;
    int frameW = o.frameWidth(), frameH = o.frameHeight();
    if (!o.headless) {
        window = std::make_unique<SdlWindow>();
        std::string error;
        if (!window->open("Lorwick", frameW, frameH, error)) {
            say("cannot open a window (" + error + "); use --headless to run without one");
            unregisterAppSide();
            return 1;
        }
        window->outputSize(frameW, frameH);
        audio = std::make_unique<SdlAudioBackend>();
        lw::SimpleAudio::getInstance()->setBackend(audio.get());
    }

    // Addresses are recorded, never opened; message boxes go to the window, or headless to
    // <data>/messages.jsonl and the state line.
    PlatformCallsConfig callsConfig;
    callsConfig.dataDir = dataDir;
    callsConfig.log = [](const std::string& line) { lw::log("%s", line.c_str()); };
    if (window) {
        callsConfig.show = [&window](const std::string& message, const std::string& title) {
            return window && window->showMessageBox(message, title);
        };
    }
    PlatformCalls platformCalls(callsConfig);
    lw::setUrlHandler(
        [&platformCalls](const std::string& address) { platformCalls.openUrl(address); });
    lw::setMessageBoxHandler(
        [&platformCalls](const std::string& message, const std::string& title) {
            platformCalls.messageBox(message, title);
        });
    StateReport::instance().addTopLevelProvider(
        "platform", [&platformCalls](JsonObject& out) { platformCalls.describe(out); });

    lw::Application* app = createApplication(o.demo);
    if (!app) {
        say("the game created no application object");
        return 1;
    }
    auto* director = lw::Director::getInstance();
    app->initGLContextAttrs();
    lw::GLView* view = lw::GLView::create("Lorwick");
    view->setFrameSize(static_cast<float>(frameW), static_cast<float>(frameH));
    director->setOpenGLView(view);
    if (!app->applicationDidFinishLaunching()) {
        say("the game did not launch");
        return 1;
    }

    Pacer pacer;
    Runner::Hooks hooks;
    WindowEvents events;
    Runner* runnerPtr = nullptr;
    if (window) {
        events.touch = [&](int phase, float x, float y) {
            lw::GLView* v = lw::Director::getInstance()->getOpenGLView();
            if (!v || !runnerPtr) return;
            lw::Vec2 world = v->convertFramePointToWorld(x, y);
            runnerPtr->touch(phase == 0   ? Runner::TouchPhase::Began
                             : phase == 1 ? Runner::TouchPhase::Moved
                                          : Runner::TouchPhase::Ended,
                             world);
        };
        events.back = [&] {
            if (runnerPtr) runnerPtr->back();
        };
        events.quit = [] { Runner::stopRequested().store(true); };
        events.minimized = [&] {
            if (runnerPtr) runnerPtr->enterBackground();
        };
        events.restored = [&] {
            if (runnerPtr) runnerPtr->enterForeground();
        };
        events.resized = [](int w, int h) {
            if (lw::GLView* v = lw::Director::getInstance()->getOpenGLView())
                v->setFrameSize(static_cast<float>(w), static_cast<float>(h));
        };
        hooks.afterFrame = [&](Runner& r) {
            window->poll(events);
            if (!r.inBackground()) {
                lw::Framebuffer& fb = r.render();
                window->present(fb.data(), fb.width(), fb.height());
            }
            pacer.wait(r.frameInterval());
        };
    } else if (!o.script || o.realtime) {
        // Headless without a script (or asked to): keep the frames at the game's pace.
        hooks.afterFrame = [&](Runner& r) { pacer.wait(r.frameInterval()); };
    } else {
        // As fast as possible, except while the game waits on something that takes real time:
        // pictures loading on the engine's worker threads, or the account server (the spinner
        // is up or a connect is in progress). Those frames are paced at the frame interval, so
        // that a loading screen lasts about as long in game time as on screen, and the game's
        // network time-outs and the server's replies keep step.
        hooks.afterFrame = [&pacer, &o](Runner& r) {
            bool waits = lw::TextureCache::getInstance()->pendingAsyncCount() > 0;
#if LW_HOST_WITH_GAME
            if (!o.demo) waits = waits || gameWaitsOnNetwork();
#else
            (void)o;
#endif
            if (waits)
                pacer.wait(r.frameInterval());
            else
                pacer.restart();
        };
    }
    Runner runner(appSide, clock, hooks);
    runnerPtr = &runner;

    int status = 0;
    if (o.script && *o.script == "-") {
        status = runScriptStream(runner, std::cin);
    } else if (o.script) {
        status = runScriptSteps(runner, steps);
    } else {
        if (o.headless) say("running headless; stop with SIGINT or SIGTERM");
        while (!runner.shouldStop()) runner.frame();
    }

    lw::UserDefault::getInstance()->flush();
    lw::SimpleAudio::getInstance()->setBackend(nullptr);
    StateReport::instance().removeProvider("appside");
    StateReport::instance().removeProvider("platform");
    lw::setUrlHandler(nullptr);
    lw::setMessageBoxHandler(nullptr);
    unregisterAppSide();
    server.stop();
    audio.reset();
    window.reset();
    if (!o.headless) SDL_Quit();
    return status;
}
