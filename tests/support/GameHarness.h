// The headless game every game suite's fixture stands on: a fresh writable folder, the files
// found in the shipped assets (with a folder of fixture files before them), a wall clock the
// test moves by hand, the app side's calls recorded, the window, the sprite sheets, the three
// retained scenes as the loading scene builds them, and the connection back to idle. stop()
// lets go of every engine and game singleton a test may have made, so the next test of the
// same process starts from nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/services/StaticBridge.h"

class GamePlay;
class MainScene;
class PickScnene;
class UiManager;
namespace lw {
class Scene;
class UserDefault;
}  // namespace lw
namespace msg {
class msgPocket;
}

namespace lwtest {

class ServerProcess;
class TempDir;

/// The shipped assets (LW_RES_DIR).
const char* resDir();

/// One recorded call of the app side: method name and its arguments.
struct BridgeCall {
    std::string method;
    std::vector<lw::StaticBridge::Arg> args;
};

/// A request the game queued for the server: its id and its body.
struct SentFrame {
    int16_t id = 0;
    std::string body;
};

/// A received frame: big-endian length (body + 2), big-endian id, body.
msg::msgPocket* makeFrame(short id, const std::string& body);

/// The requests queued since the last call, oldest first, taken off the queue.
std::vector<SentFrame> takeSent();

/// The connection back to idle with nothing queued and no callbacks. With `threadRuns` the
/// network thread carries out the close itself (and closes its socket): it is given up to 2 s.
void resetConnection(bool threadRuns = false);

/// Points the connection at "127.0.0.1:<port>" (port 9: nothing serves it).
void pointConnectionAt(int port);

/// Every sheet the loading scene loads ("Loading/LoadingListImage"), with its texture.
::testing::AssertionResult loadShippedSheets();

/// The sheets named, e.g. "sheets/Common.sheet".
::testing::AssertionResult loadSheets(const std::vector<std::string>& sheets);

/// A window of `frame` pixels over the game's 870 x 1430 design, cropped (no border).
void openWindow(lw::Size frame);

/// Builds the three retained scenes (home, play, level select) as the loading scene does and
/// hands them to the manager.
void installScenes();

/// The manager's retained scenes and their layers (null when a scene is not installed).
MainScene* homeLayer();
GamePlay* playLayer();
PickScnene* pickLayer();

/// The world centre of the n-th wheel letter showing `letter` (in wheel order) of a play
/// layer; a failure when there is none.
lw::Vec2 wheelLetterAt(GamePlay* play, const std::string& letter, int nth = 0);

/// Touches the centres of the word's wheel letters in turn (each wheel letter used once),
/// gliding between them in four moves, and lifts the finger.
void swipeWord(GamePlay* play, const std::string& word, int touchId = 1);

/// Runs frames of 1/60 s until the play layer's wheel intro is over (at most `maxFrames`).
::testing::AssertionResult waitForIntro(GamePlay* play, int maxFrames = 200);

/// Runs the engine's frames.
void runFrame(float dt = 1.f / 60.f);
void runFrames(int n, float dt = 1.f / 60.f);

/// One test's game. A fixture holds one (or derives from it), calls start() in SetUp and
/// stop() in TearDown.
class GameHarness {
public:
    GameHarness();
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    /// Where the game finds its files and how its clock starts:
    /// `start(Config("lw-thing").realClock().writableIn("data"))`.
    struct Config {
        explicit Config(std::string folderTag = "lw-game") : tag(std::move(folderTag)) {}
        /// Searched before the shipped assets.
        Config& overlay(const std::string& folder) {
            overlays.push_back(folder);
            return *this;
        }
        /// The game runs on the real clock (clockMs_ is not read).
        Config& realClock() {
            injectClock = false;
            return *this;
        }
        Config& writableIn(const std::string& below) {
            writable = below;
            return *this;
        }
        /// A fixture file (a path below the assets) written to `<folder>/res`, which is then
        /// searched first.
        Config& file(const std::string& path, const std::string& bytes) {
            files.emplace_back(path, bytes);
            return *this;
        }

        /// Prefix of the temporary folder.
        std::string tag;
        /// Folders searched before the shipped assets; none: no search paths, the shipped
        /// assets are the resource root (which a test may move).
        std::vector<std::string> overlays;
        /// The wall clock starts here (ms since the epoch) and moves only with advanceMs().
        long long clockMs = 1'700'000'000'000LL;
        bool injectClock = true;
        /// The writable folder is `<folder>/<writable>` when not empty.
        std::string writable;
        std::vector<std::pair<std::string, std::string>> files;
    };

    /// The folder, the files, the clock, a fresh settings store and app side, the connection
    /// idle. A game this harness runs already is stopped first.
    void start(const Config& config);
    /// Quits the game as the shipped build quits (the manager's frame, then Destroy()), then
    /// lets go of the engine, the settings store, the app side, the sound, the popup links,
    /// the platform's message box and URL handlers, the connection and the clock; removes
    /// the folder.
    void stop();

    /// Quits the game as quitting does (the manager's frame, Destroy(), the engine and the
    /// settings store let go); the folder stays, for a next run of the game on the same data.
    void quitGame();

    /// Starts the real server in the folder (its database there) with `extraConfig` in its
    /// settings and its clock `clockOffset` seconds ahead, and points the connection at it.
    ::testing::AssertionResult startServer(ServerProcess& server,
                                           const std::string& extraConfig = "",
                                           long long clockOffset = 0);
    /// Starts the game as the loading scene leaves it: the retained scenes, the home scene
    /// open, the connection callbacks bound and the connection opening.
    void startGame();
    /// Opens the home scene, binds the connection callbacks as the loading scene binds them
    /// (ConnectFailed, ConnectSucceed) and opens the connection.
    void connectAtHome();
    /// Runs frames of `dt`, each `stepMs` later on the wall clock, with a short real pause
    /// between them, until `done` holds (at most ~10 s).
    bool pumpUntil(const std::function<bool()>& done, long long stepMs = 0, float dt = 1.f / 60.f);

    /// Records every call of a void app-side method into calls_.
    void record(const std::string& method, const std::string& signature);
    /// The recorded calls of `method`, in order.
    std::vector<BridgeCall> callsOf(const std::string& method) const;
    /// The int arguments of every recorded call of `method`, in order.
    std::vector<int> intCalls(const std::string& method) const;

    /// Builds the three retained scenes as the loading scene does and hands them over.
    void installScenes();

    /// One frame of the engine.
    void frame(float dt = 1.f / 60.f) { runFrame(dt); }
    void frames(int n) { runFrames(n); }
    /// From now on the wall clock stands at `startMs` (ms since the epoch) and moves only with
    /// advanceMs().
    void injectClock(long long startMs);
    /// Moves the wall clock (and with it the game clock at the next frame).
    void advanceMs(long long ms) { clockMs_ += ms; }
    /// Advances the game by at least `seconds` in frames of 1/`perSecond` s (a power of two:
    /// exact in binary, so frame times add up without drift), the wall clock moving the whole
    /// milliseconds just above a frame's time with each.
    void runFor(float seconds, int perSecond = 64);

    UiManager* ui() const;
    lw::UserDefault* store() const;

protected:
    std::unique_ptr<TempDir> folder_;
    std::string dataDir_;
    long long clockMs_ = 0;
    /// The network thread runs in this test: stop() waits for it to close its socket.
    bool threadInUse_ = false;
    std::vector<BridgeCall> calls_;
};

}  // namespace lwtest
