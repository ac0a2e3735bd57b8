// The window: the 640 x 480 picture scaled by a whole number, aspect kept.
#pragma once

#include "platform/host.h"

#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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

    // Converts the frame into the texture.
    void upload(const host::Frame& frame);
    // Draws the texture into the window and shows it.
    void render();
    void show(const host::Frame& frame) {
        upload(frame);
        render();
    }
    // After the renderer lost its textures: makes the texture anew.
    void reset();
    void toggle_fullscreen();
    // The whole-number scale the window opened with.
    int scale() const { return scale_; }

  private:
    std::string make_texture();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool video_ = false;
    int windowed_w_ = host::WIDTH, windowed_h_ = host::HEIGHT;
    int scale_ = 1;
};

} // namespace tolu::sdl
