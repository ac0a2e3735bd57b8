#include "screen.h"

#include "pixels.h"

#include <SDL.h>

#include <cstdlib>

namespace tolu::sdl {
namespace {

// Twice the size where the usable screen holds it with room for a title bar.
int scale_for_display() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return usable.w >= 2 * host::WIDTH && usable.h >= 2 * host::HEIGHT + 40 ? 2 : 1;
}

// Starts SDL video on a real display. SDL falls back on its offscreen and
// dummy drivers when no display is there; those count as failure unless
// SDL_VIDEODRIVER names them.
bool init_video() {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    bool ok = false;
    for (int i = 0; !ok && i < SDL_GetNumVideoDrivers(); ++i) {
        std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Without either variable Wayland cannot be there, and its library
        // says so on stderr.
        if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("XDG_RUNTIME_DIR"))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!ok) SDL_SetError("No available video device");
    return ok;
}

} // namespace

std::string Screen::open() {
    if (window_) return {};
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_APP_NAME, "TOLU");
    if (!init_video()) return SDL_GetError();
    video_ = true;
    scale_ = scale_for_display();
    window_ = SDL_CreateWindow("TOLU", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               host::WIDTH * scale_, host::HEIGHT * scale_, SDL_WINDOW_RESIZABLE);
    std::string why;
    if (!window_) {
        why = SDL_GetError();
    } else if (!(renderer_ = SDL_CreateRenderer(window_, -1, 0))) {
        why = SDL_GetError();
    } else if (SDL_RenderSetLogicalSize(renderer_, host::WIDTH, host::HEIGHT) != 0 ||
               SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
        why = SDL_GetError();
    } else {
        why = make_texture();
    }
    if (!why.empty()) {
        close();
        return why;
    }
    SDL_SetWindowMinimumSize(window_, host::WIDTH, host::HEIGHT);
    return {};
}

std::string Screen::make_texture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 host::WIDTH, host::HEIGHT);
    return texture_ ? std::string() : std::string(SDL_GetError());
}

void Screen::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    video_ = false;
}

void Screen::upload(const host::Frame& frame) {
    if (!texture_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    to_argb(frame, pixels, static_cast<std::size_t>(pitch));
    SDL_UnlockTexture(texture_);
}

void Screen::render() {
    if (!renderer_) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void Screen::reset() {
    if (renderer_) make_texture();
}

void Screen::toggle_fullscreen() {
    if (!window_) return;
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
        SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    // Back to the size it had, also where no window manager restores it.
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
}

} // namespace tolu::sdl
