// SPDX-License-Identifier: GPL-3.0-or-later
// The window: the 640 x 480 picture scaled by a whole number, aspect kept.
//
// Two ways to put the picture on the screen. Where a graphics processor
// draws, an SDL renderer: the frame goes into a texture that is scaled onto
// the window. Where OpenGL would only be a software rasteriser (an X server
// without direct rendering, such as Xvfb, or a GL renderer that says it is
// one) the window's own surface: the host scales the rows itself and hands
// the X server just the rows that changed, without the rasteriser's threads,
// memory and start-up. SDL_RENDER_DRIVER, when set, picks the renderer.
#pragma once

#include "machine/host.h"
#include "pixels.h"
#include "server_side.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace tolu::sdl {

class Screen {
  public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() { close(); }

    // Starts SDL video and opens the window. Returns an empty string, or
    // SDL's reason for failing.
    std::string open();
    // Closes the window and stops SDL video.
    void close();
    bool is_open() const { return window_ != nullptr; }
    SDL_Window* window() const { return window_; }

    // Brings the window up to date with the frame: the rows that changed
    // since the last show are converted and put on the screen, all of them
    // when the window has lost its picture. Nothing changed, nothing is done.
    // drawn: the rows that may have changed since the last show (the
    // graphics kernel's take_drawn); the others are not looked at.
    void show(const host::Frame& frame, Rows drawn = Rows{0, host::HEIGHT});
    // The window's picture is lost (exposed, resized, restored): the next
    // show draws it whole.
    void redraw() { whole_ = true; }
    // How keys and text come from the input method, set once the first frame
    // is on the screen: nothing the user sees waits for it. (SDL 2 opens the
    // X input method itself, with its compose table, when its video starts.)
    void start_input_method();
    // After the renderer lost its textures: makes the texture anew.
    void reset();
    void toggle_fullscreen();

    // The whole-number scale the window opened with.
    int scale() const { return scale_; }
    // The display's refresh period in milliseconds (60 Hz when unknown).
    unsigned refresh_ms() const { return refresh_ms_; }
    // How the picture reaches the window: "window surface", or the name of
    // the SDL renderer.
    std::string way() const;

  private:
    std::string open_renderer();
    void close_renderer();
    bool software_gl() const;
    bool use_surface();
    void show_surface(const host::Frame& frame);
    // A scroll moved on the server, the surface and shown_ along; false when
    // it does not lie wholly on the surface.
    bool move(SDL_Surface* s, const Shift& m);
    void redraw_whole(const host::Frame& frame);
    void show_renderer(const host::Frame& frame);
    // The changed rows into runs_ (all when whole_); false when none.
    bool take(const host::Frame& frame);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr; // null: the window surface
    SDL_Texture* texture_ = nullptr;
    ServerSide mover_; // the window surface's scrolls
    bool video_ = false;
    int windowed_w_ = host::WIDTH, windowed_h_ = host::HEIGHT;
    int scale_ = 1;
    unsigned refresh_ms_ = 17;

    // What the window shows, for finding the rows that changed.
    std::unique_ptr<host::Frame> shown_ = std::make_unique<host::Frame>();
    bool whole_ = true;
    Rows drawn_{0, host::HEIGHT}; // the rows that may differ from shown_
    std::vector<Rows> runs_;
    std::vector<Cols> cols_; // for each run, the columns that changed
    // The window surface: its palette, and the size it was drawn at.
    Palette palette_{};
    int surface_w_ = 0, surface_h_ = 0;
};

} // namespace tolu::sdl
