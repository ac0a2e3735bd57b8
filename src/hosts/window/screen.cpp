// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen.h"

#include "icon.h"

#include <SDL.h>

#ifdef TOLU_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tolu::sdl {
namespace {

using host::HEIGHT;
using host::WIDTH;

// Twice the size where the usable screen holds it with room for a title bar.
int scale_for_display() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return usable.w >= 2 * WIDTH && usable.h >= 2 * HEIGHT + 40 ? 2 : 1;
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

// True on an X server through which no OpenGL can reach a graphics
// processor: none of the extensions for direct rendering (DRI3, DRI2, the
// NVIDIA driver's own) is there. Xvfb is such a server, and so is a display
// forwarded over the network.
bool x11_without_direct_rendering(SDL_Window* window) {
#ifdef TOLU_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    int opcode = 0, event = 0, error = 0;
    for (const char* ext : {"DRI3", "DRI2", "NV-GLX"})
        if (XQueryExtension(info.info.x11.display, ext, &opcode, &event, &error)) return false;
    return true;
#else
    (void)window;
    return false;
#endif
}

// Text from the input method (ibus, fcitx, XIM and its compose sequences,
// any character xdotool types) comes as SDL text events beside the key
// presses, which come as before; the host takes both (sdl_host.cpp).
void start_text_input() {
    SDL_StartTextInput();
}

// The window's surface, as SDL gives it; only 32-bit pixels are drawn into.
SDL_Surface* window_surface(SDL_Window* window) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    return s && s->format->BytesPerPixel == 4 ? s : nullptr;
}

} // namespace

std::string Screen::open() {
    if (window_) return {};
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_APP_NAME, "TOLU");
    // The window surface is the window system's own image (on X11 shared
    // memory), not a texture of an OpenGL renderer made for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!init_video()) return SDL_GetError();
    video_ = true;
    scale_ = scale_for_display();
    window_ =
        SDL_CreateWindow("TOLU", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH * scale_,
                         HEIGHT * scale_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    std::string why;
    if (!window_) {
        why = SDL_GetError();
    } else if (chosen || !x11_without_direct_rendering(window_) || !window_surface(window_)) {
        why = open_renderer();
        // OpenGL that turns out to be a software rasteriser costs more than
        // the window surface.
        if (why.empty() && !chosen && software_gl()) {
            close_renderer();
            if (!window_surface(window_)) why = open_renderer();
        }
    }
    if (!why.empty()) {
        close();
        return why;
    }
    if (!renderer_) mover_.open(window_);
    if (SDL_Surface* s = renderer_ ? nullptr : window_surface(window_)) {
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t c = host::vga_palette[i];
            palette_[i] = SDL_MapRGB(s->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    }
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        refresh_ms_ = static_cast<unsigned>((1000 + mode.refresh_rate - 1) / mode.refresh_rate);
    SDL_SetWindowMinimumSize(window_, WIDTH, HEIGHT);
    set_window_icon(window_);
    SDL_ShowWindow(window_);
    whole_ = true;
    return {};
}

std::string Screen::open_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    std::string why;
    if (!renderer_) {
        why = SDL_GetError();
    } else if (SDL_RenderSetLogicalSize(renderer_, WIDTH, HEIGHT) != 0 ||
               SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
        why = SDL_GetError();
    } else if (!(texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT))) {
        why = SDL_GetError();
    }
    if (!why.empty()) close_renderer();
    whole_ = true;
    return why;
}

void Screen::start_input_method() {
    start_text_input();
}

void Screen::close_renderer() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
}

bool Screen::software_gl() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    std::string n(reinterpret_cast<const char*>(name));
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (n.find(soft) != std::string::npos) return true;
    return false;
}

void Screen::close() {
    mover_.close();
    close_renderer();
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window_ = nullptr;
    video_ = false;
    surface_w_ = surface_h_ = 0;
    whole_ = true;
}

std::string Screen::way() const {
    SDL_RendererInfo info;
    if (!renderer_) return "window surface";
    return SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "renderer";
}

void Screen::show(const host::Frame& frame, Rows drawn) {
    if (drawn.first < drawn.last) {
        drawn_.first = std::min(drawn_.first, drawn.first);
        drawn_.last = std::max(drawn_.last, drawn.last);
    }
    if (!window_) return;
    if (renderer_)
        show_renderer(frame);
    else
        show_surface(frame);
}

bool Screen::take(const host::Frame& frame) {
    if (whole_) {
        *shown_ = frame;
        runs_.assign(1, Rows{0, HEIGHT});
        cols_.assign(1, Cols{});
    } else {
        take_changes(frame, *shown_, runs_, drawn_, &cols_);
    }
    drawn_ = Rows{HEIGHT, 0};
    return !runs_.empty();
}

void Screen::show_renderer(const host::Frame& frame) {
    if (!texture_ || !take(frame)) return;
    for (const Rows& r : runs_) {
        const SDL_Rect rect{0, r.first, WIDTH, r.last - r.first};
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &rect, &px, &pitch) != 0) {
            whole_ = true;
            return;
        }
        put_rows(frame, r.first, r.last, argb_palette(),
                 Image{px, static_cast<std::size_t>(pitch), WIDTH, rect.h},
                 Placement{1, 0, -r.first});
        SDL_UnlockTexture(texture_);
    }
    whole_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void Screen::show_surface(const host::Frame& frame) {
    SDL_Surface* s = window_surface(window_);
    if (!s) return;
    if (s->w != surface_w_ || s->h != surface_h_) {
        surface_w_ = s->w;
        surface_h_ = s->h;
        whole_ = true;
    }
    if (whole_) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    // A scroll: the server moves what it shows, the rows that are new follow.
    bool moved = false;
    if (!whole_ && mover_.ready() && !SDL_MUSTLOCK(s))
        if (std::optional<Shift> m = find_shift(frame, *shown_, drawn_)) moved = move(s, *m);
    if (!take(frame)) {
        if (moved && !mover_.done(false)) redraw_whole(frame);
        return;
    }
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) {
        whole_ = true;
        return;
    }
    const Placement at = place(s->w, s->h);
    const Image image{s->pixels, static_cast<std::size_t>(s->pitch), s->w, s->h};
    // Only the columns that changed are drawn and sent (a typed letter is a
    // few pixels wide). Runs a few rows apart go to the screen as one
    // rectangle: fewer requests, and the pixels between are there already.
    constexpr int GAP = 16;
    std::vector<SDL_Rect> rects;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const Rows& r = runs_[i];
        const Cols& c = cols_[i];
        put_rows(frame, r.first, r.last, palette_, image, at, c.left, c.right);
        const int top = std::max(0, at.y + r.first * at.scale);
        const int bottom = std::min(s->h, at.y + r.last * at.scale);
        const int left = std::max(0, at.x + c.left * at.scale);
        const int right = std::min(s->w, at.x + c.right * at.scale);
        if (top >= bottom || left >= right) continue;
        SDL_Rect* last = rects.empty() ? nullptr : &rects.back();
        if (last && top - (last->y + last->h) <= GAP * at.scale) {
            const int l = std::min(last->x, left), rt = std::max(last->x + last->w, right);
            *last = SDL_Rect{l, last->y, rt - l, bottom - last->y};
        } else {
            rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole_) {
        SDL_UpdateWindowSurface(window_);
        whole_ = false;
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    // (SDL's update ends with a round trip.)
    if (moved && !mover_.done(whole_ || !rects.empty())) redraw_whole(frame);
}

bool Screen::move(SDL_Surface* s, const Shift& m) {
    const Placement at = place(s->w, s->h);
    const int w = WIDTH * at.scale, h = (m.rows.last - m.rows.first) * at.scale;
    const int to = at.y + m.rows.first * at.scale, from = to + m.by * at.scale;
    if (at.x < 0 || at.x + w > s->w || std::min(to, from) < 0 || std::max(to, from) + h > s->h)
        return false;
    mover_.copy(at.x, from, w, h, to);
    // The surface and what it shows follow, while the server copies.
    auto* px = static_cast<unsigned char*>(s->pixels);
    const auto pitch = static_cast<std::size_t>(s->pitch);
    std::memmove(px + to * pitch, px + from * pitch, h * pitch);
    std::memmove(shown_->px + m.rows.first * WIDTH, shown_->px + (m.rows.first + m.by) * WIDTH,
                 static_cast<std::size_t>(m.rows.last - m.rows.first) * WIDTH);
    return true;
}

// The copy missed what another window covered: everything again.
void Screen::redraw_whole(const host::Frame& frame) {
    whole_ = true;
    drawn_ = Rows{0, HEIGHT};
    show_surface(frame);
}

void Screen::reset() {
    if (!renderer_) return;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 WIDTH, HEIGHT);
    whole_ = true;
}

void Screen::toggle_fullscreen() {
    if (!window_) return;
    whole_ = true;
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
