// The window's input handling, fed with synthetic SDL events on the dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/SdlWindow.h"

namespace {

// Opens a window without a display and turns every callback into a line of text in log. Comparing
// the whole log checks the order of the calls and that no extra ones were made, not just that the
// expected ones arrived.
class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before open(), since SDL picks its video driver when the video subsystem
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(window.open("test", 200, 300, error)) << error;
        // Coordinates are cut to whole numbers so that the log text compares exactly.
        events.touch = [this](int phase, float x, float y) {
            log.push_back("touch " + std::to_string(phase) + " " + std::to_string(int(x)) + " " +
                          std::to_string(int(y)));
        };
        events.back = [this] { log.push_back("back"); };
        events.quit = [this] { log.push_back("quit"); };
        events.minimized = [this] { log.push_back("minimized"); };
        events.restored = [this] { log.push_back("restored"); };
        events.resized = [this](int w, int h) {
            log.push_back("resized " + std::to_string(w) + "x" + std::to_string(h));
        };
        // Opening a window can queue events of its own. They are drained and their log lines
        // dropped here, so that each test starts from an empty log.
        window.poll(events);
        log.clear();
    }

    // SDL_Event is a union, so the position has to go into the member that matches the type. The
    // button argument has no effect on motion events.
    static void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        // SDL copies the event into its queue, so the local variable may go out of scope before
        // poll() runs.
        SDL_PushEvent(&e);
    }
    static void key(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    static void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    lwhost::SdlWindow window;
    lwhost::WindowEvents events;
    std::vector<std::string> log;
};

// Phase 0 is press, 1 is move and 2 is release. Seven events go in and three come out, because
// motion counts only between a left press and its release.
TEST_F(WindowInput, LeftButtonIsTheFinger) {
    mouse(SDL_MOUSEMOTION, 5, 5);                          // not pressed: ignored
    mouse(SDL_MOUSEBUTTONUP, 6, 6);                        // up without down: ignored
    mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT);  // other buttons: ignored
    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    mouse(SDL_MOUSEMOTION, 30, 40);
    mouse(SDL_MOUSEBUTTONUP, 50, 60);
    mouse(SDL_MOUSEMOTION, 70, 80);  // released: ignored
    window.poll(events);
    EXPECT_EQ(log, (std::vector<std::string>{"touch 0 10 20", "touch 1 30 40", "touch 2 50 60"}));
}

// Three releases give two entries: the press of Escape adds nothing, and neither does the letter
// key.
TEST_F(WindowInput, EscapeAndBackspaceAreTheBackKeyOnRelease) {
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_a);
    window.poll(events);
    EXPECT_EQ(log, (std::vector<std::string>{"back", "back"}));
}

// Each pair of window events describes one change of state, so four of them give a single
// minimized and a single restored.
TEST_F(WindowInput, MinimiseRestoreAndQuit) {
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_HIDDEN);  // already in the background: once only
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_EXPOSED);  // already back
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    window.poll(events);
    EXPECT_EQ(log, (std::vector<std::string>{"minimized", "restored", "quit"}));
}

}  // namespace

TEST_F(WindowInput, AnUnchangedFrameIsShownAgainOnlyAfterTheWindowWasExposed) {
    // Four bytes per pixel at the 200x300 size the fixture opened: 240000 bytes.
    std::vector<uint8_t> frame(200 * 300 * 4, 255);
    window.present(frame.data(), 200, 300);  // the first frame: whole
    // Later counts are compared with this baseline, so the test doesn't depend on how many frames
    // the first call shows.
    const unsigned long shown = window.presentedFrames();
    EXPECT_GE(shown, 1u);
    window.present(frame.data(), 200, 300, {lwhost::FrameRect{0, 10, 200, 20}});
    EXPECT_EQ(window.presentedFrames(), shown + 1) << "a changed band is shown";
    // An empty list says that nothing changed, unlike the first call, which passes no list and
    // shows the whole frame.
    window.present(frame.data(), 200, 300, {});
    window.present(frame.data(), 200, 300, {});
    EXPECT_EQ(window.presentedFrames(), shown + 1) << "an unchanged frame is not shown again";
    windowEvent(SDL_WINDOWEVENT_EXPOSED);
    window.poll(events);
    // The expose allows one repeat and is then used up: this call raises the count to shown + 2,
    // and the same call after it leaves the count there.
    window.present(frame.data(), 200, 300, {});
    EXPECT_EQ(window.presentedFrames(), shown + 2) << "an exposed window is shown again";
    window.present(frame.data(), 200, 300, {});
    EXPECT_EQ(window.presentedFrames(), shown + 2);
}
