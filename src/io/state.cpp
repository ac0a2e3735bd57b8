// SPDX-License-Identifier: GPL-3.0-or-later
#include "state.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolu::io {

// Works out the per-user state folder and the temporary folder, taking a path from the environment
// only when it is absolute, so the result does not depend on the current folder. state_folder()
// runs state_path() and make_folders(), then checks with stat, because make_folders() reports no
// failure.
std::string state_path() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tolu";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            h = pw->pw_dir;
    return h.empty() ? std::string() : h + "/.local/state/tolu";
}

std::string temp_path() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat st;
    if (tmp && tmp[0] == '/' && ::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
    return "/tmp";
}

void make_folders(const char* dir) {
    char part[4096];
    std::size_t len = std::strlen(dir);
    if (len >= sizeof part) return;
    std::memcpy(part, dir, len + 1);
    // Cuts the path at each slash and at its end: /a/b makes /a, then /a/b. Starting at 1 avoids
    // an empty path; mkdir simply fails on folders that exist.
    for (std::size_t i = 1; i <= len; ++i) {
        if (part[i] != '/' && part[i] != 0) continue;
        char c = part[i];
        part[i] = 0;
        ::mkdir(part, 0700);
        part[i] = c;
    }
}

std::string state_folder() {
    std::string dir = state_path();
    if (dir.empty()) return dir;
    make_folders(dir.c_str());
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

} // namespace tolu::io
