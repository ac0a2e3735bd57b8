// SPDX-License-Identifier: GPL-3.0-or-later
// What the PC services keep between calls, for the installed host: the
// picture, the graphics kernel's state, the console's half-read key and the
// rescue. Only the machine's own services see it; install() resets it all.
#pragma once

#include "host.h"

#include <atomic>
#include <string>

namespace tolu::host {

struct Kernel {
    bool on = false;
    int result = 0; // grOk
    std::string reason;
    int color = 15;
    int fill = 15;
};

struct Machine {
    Host* host = nullptr;
    Frame frame;
    Drawn drawn{0, HEIGHT}; // see take_drawn()
    Kernel kernel;
    int pending_scan = -1; // a key read by getch whose scan code is still to come
    void (*rescue)() = nullptr;
    // The editor's calls into the host now running (see SignalWatch): the
    // editor waits for them, its data whole.
    std::atomic<int> in_host{0};
};

Machine& machine();

// Whether the editor waits for a call into the host now.
bool in_host_call();

} // namespace tolu::host
