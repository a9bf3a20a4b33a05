// The desktop window: shows the engine's framebuffer and turns mouse, keys and window events
// into the host's input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace lwhost {

struct WindowEvents {
    /// Mouse button or motion while pressed, in output pixels with y down from the top.
    std::function<void(int phase, float x, float y)> touch;  // phase 0 down, 1 move, 2 up
    std::function<void()> back;
    std::function<void()> quit;
    std::function<void()> minimized;
    std::function<void()> restored;
    /// The drawable size changed (pixels).
    std::function<void(int w, int h)> resized;
};

/// A rectangle of the frame, in pixels: columns x0..x1-1, rows y0..y1-1 (row 0 at the top).
struct FrameRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    /// Opens a resizable window of w x h; false with a message when there is no display.
    bool open(const std::string& title, int w, int h, std::string& error);
    /// The size of the drawing area in pixels.
    void outputSize(int& w, int& h) const;
    /// Handles every pending event.
    void poll(const WindowEvents& events);
    /// Shows `w` x `h` premultiplied RGBA pixels (row 0 at the top), stretched to the window.
    void present(const uint8_t* rgba, int w, int h);
    /// The same when only `changed` differs from the frame shown last: only those rectangles
    /// are uploaded, and with none the window is shown again only when it needs it (it was
    /// exposed or resized).
    void present(const uint8_t* rgba, int w, int h, const std::vector<FrameRect>& changed);
    /// Frames shown and rectangles uploaded so far.
    unsigned long presentedFrames() const { return presented_; }
    /// Shows a modal information box over the window and returns once it is closed; false
    /// when it could not be shown.
    bool showMessageBox(const std::string& message, const std::string& title);

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    bool needsShow_ = true;  // exposed or resized since the last frame shown
    unsigned long presented_ = 0;
    bool pressed_ = false;
    bool minimized_ = false;
};

}  // namespace lwhost
