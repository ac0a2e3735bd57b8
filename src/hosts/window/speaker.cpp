// SPDX-License-Identifier: GPL-3.0-or-later
#include "speaker.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace tolu::sdl {
namespace {
constexpr std::int16_t AMPLITUDE = 4000;

// ALSA's library writes each step of a failed open to standard error (eight
// lines on a machine without a sound card); its messages are dropped here
// and the failure is said once, in one line (Speaker::ready). The library is
// the one SDL has loaded already; nothing is loaded for this.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_messages() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(quiet_alsa);
    dlclose(alsa);
}

// Once per run: the beeps are silent, and why.
void say_silent(const char* why) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "tolu: no sound (%s): the beeps are silent\n", why);
}
} // namespace

bool Speaker::ready() {
    if (device_) return true;
    if (failed_) return false;
    silence_alsa_messages();
    if (!audio_ && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say_silent(SDL_GetError());
        failed_ = true;
        return false;
    }
    audio_ = true;
    SDL_AudioSpec want{}, got{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        say_silent(SDL_GetError());
        failed_ = true;
        return false;
    }
    rate_ = got.freq;
    return true;
}

void Speaker::fill(void* self, std::uint8_t* stream, int len) {
    auto& s = *static_cast<Speaker*>(self);
    const int hz = s.hz_.load();
    const int n = len / static_cast<int>(sizeof(std::int16_t));
    if (hz <= 0) {
        std::memset(stream, 0, static_cast<std::size_t>(len));
        s.phase_ = 0;
        return;
    }
    const double step = static_cast<double>(hz) / s.rate_;
    for (int i = 0; i < n; ++i) {
        std::int16_t v = s.phase_ < 0.5 ? AMPLITUDE : static_cast<std::int16_t>(-AMPLITUDE);
        std::memcpy(stream + i * sizeof v, &v, sizeof v);
        s.phase_ += step;
        if (s.phase_ >= 1) s.phase_ -= 1;
    }
}

void Speaker::tone(int hz) {
    hz_.store(hz > 0 ? hz : 0);
    if (hz <= 0) {
        // Pausing stops the audio thread's callbacks: silence costs no CPU.
        if (device_) SDL_PauseAudioDevice(device_, 1);
        return;
    }
    if (ready()) SDL_PauseAudioDevice(device_, 0);
}

void Speaker::rest() {
    if (device_ && hz_.load() == 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
}

void Speaker::close() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    audio_ = false;
    failed_ = false;
    hz_.store(0);
}

} // namespace tolu::sdl
