/*
 * Shows RGBA frames in a resizable window through one streaming texture and turns SDL events into
 * callbacks. After open() succeeds, the caller runs poll() for input and present() for output. The
 * two meet in needsShow_: poll() sets it when the window's content may be lost, and present() then
 * draws again even if no pixel changed. pressed_ and minimized_ carry state between polls so that
 * callbacks come in matched pairs.
 */
#include "host/SdlWindow.h"

#include <SDL.h>

#include <algorithm>

namespace lwhost {

// Releases in reverse order of creation. window_ also tells whether the video subsystem is still
// held, since open() gives it back itself when no window could be made.
SdlWindow::~SdlWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::open(const std::string& title, int w, int h, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // The default driver may be unavailable, so the software renderer is tried before giving up.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        // window_ stays set on this failure, and the destructor releases it together with the
        // video subsystem.
        error = SDL_GetError();
        return false;
    }
    return true;
}

void SdlWindow::outputSize(int& w, int& h) const {
    // Without a renderer the size is reported as 0 x 0.
    w = h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
}

void SdlWindow::poll(const WindowEvents& ev) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                if (ev.quit) ev.quit();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
                    if (e.button.button != SDL_BUTTON_LEFT) break;
                }
                // Moves and releases count only after a press seen here, so touch gets a down,
                // then moves, then one up.
                if (e.type == SDL_MOUSEMOTION && !pressed_) break;
                if (e.type == SDL_MOUSEBUTTONUP && !pressed_) break;
                // Window coordinates to output pixels (they differ on high-density screens).
                int ww = 1, wh = 1, ow = 1, oh = 1;
                SDL_GetWindowSize(window_, &ww, &wh);
                outputSize(ow, oh);
                int mx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                int my = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
                // In a window 800 wide with an output 1600 wide, a mouse x of 100 becomes 100 *
                // 1600 / 800 = 200. The test on ww avoids a division by zero.
                float x = static_cast<float>(mx) * ow / (ww > 0 ? ww : 1);
                float y = static_cast<float>(my) * oh / (wh > 0 ? wh : 1);
                int phase = e.type == SDL_MOUSEBUTTONDOWN ? 0 : e.type == SDL_MOUSEMOTION ? 1 : 2;
                // Updated before the callback and even when no touch handler is set, so the press
                // state stays right.
                pressed_ = e.type != SDL_MOUSEBUTTONUP;
                if (ev.touch) ev.touch(phase, x, y);
                break;
            }
            // Acting on release gives one call per key press, because a held key repeats only its
            // down event.
            case SDL_KEYUP:
                if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                     e.key.keysym.sym == SDLK_AC_BACK) &&
                    ev.back)
                    ev.back();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        // Minimizing and hiding can both be reported for one change; the flag lets
                        // only the first through.
                        if (!minimized_) {
                            minimized_ = true;
                            if (ev.minimized) ev.minimized();
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                        // These events can arrive while the window is still minimized, so the
                        // window's real state is asked as well.
                        if (minimized_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
                            minimized_ = false;
                            if (ev.restored) ev.restored();
                        }
                        break;
                    default:
                        break;
                }
                // Whatever was shown may be gone: show the frame again.
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        needsShow_ = true;
                        break;
                    default:
                        break;
                }
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        int w = 0, h = 0;
                        outputSize(w, h);
                        // An empty drawing area is not passed on.
                        if (ev.resized && w > 0 && h > 0) ev.resized(w, h);
                        break;
                    }
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}

void SdlWindow::present(const uint8_t* rgba, int w, int h) {
    present(rgba, w, h, {FrameRect{0, 0, w, h}});
}

void SdlWindow::present(const uint8_t* rgba, int w, int h, const std::vector<FrameRect>& changed) {
    if (!renderer_ || w <= 0 || h <= 0) return;
    bool whole = false;
    // A new texture has no defined content, so the whole frame is uploaded and `changed` is
    // ignored. If creation fails, texture_ stays null and the next call tries again.
    if (!texture_ || texW_ != w || texH_ != h) {
        whole = true;
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
        texW_ = w;
        texH_ = h;
        if (!texture_) return;
        // The frame is shown as it is: opaque, no blending with what was there.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    // When only needsShow_ is set, nothing is uploaded below and the texture, which still holds
    // the last frame, is drawn again.
    if (!whole && changed.empty() && !needsShow_) return;  // the window shows this frame
    // RGBA32 is R, G, B, A in memory whatever the byte order.
    if (whole) {
        SDL_UpdateTexture(texture_, nullptr, rgba, w * 4);
    } else {
        for (const FrameRect& r : changed) {
            // Clips to the frame: columns -5..10 become 0..10. A rectangle left empty or inverted
            // is skipped.
            const int x0 = std::max(0, r.x0), y0 = std::max(0, r.y0);
            const int x1 = std::min(w, r.x1), y1 = std::min(h, r.y1);
            if (x1 <= x0 || y1 <= y0) continue;
            const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
            // The source starts at the rectangle's first pixel, but the pitch stays that of a full
            // row. With w = 100, x0 = 3 and y0 = 2 the offset is (200 + 3) * 4 = 812 bytes.
            SDL_UpdateTexture(texture_, &area,
                              rgba + (static_cast<size_t>(y0) * static_cast<size_t>(w) +
                                      static_cast<size_t>(x0)) *
                                         4,
                              w * 4);
        }
    }
    // SDL does not keep the back buffer after a present, so each frame is cleared and drawn in
    // full, however little was uploaded.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    // Cleared only here, so a call that returned early leaves the request standing.
    needsShow_ = false;
    ++presented_;
}

bool SdlWindow::showMessageBox(const std::string& message, const std::string& title) {
    // A null window_ is allowed and gives a box without a parent.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(),
                                    window_) == 0;
}

}  // namespace lwhost
