// SPDX-License-Identifier: GPL-3.0-or-later
// A shell command line for std::system with the system's /dev read-only: as
// root, in a mount namespace of its own where the system allows one. A test
// that hands a tool /dev/stdout (through a link of its own) then cannot have
// the machine's /dev/stdout replaced, however the tool under test resolves
// and writes the name. Another user cannot write /dev in the first place.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tolu::test {

inline std::string dev_sealed(const std::string& line) {
    static const char seal[] = "mount --bind /dev /dev && mount -o remount,bind,ro /dev";
    if (::geteuid() != 0) return line;
    static const bool can =
        std::system(("unshare -m sh -c '" + std::string(seal) + "' >/dev/null 2>&1").c_str()) == 0;
    if (!can) return line;
    std::string quoted = "'";
    for (char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return "unshare -m sh -c '" + std::string(seal) + " && exec sh -c \"$0\"' " + quoted;
}

} // namespace tolu::test
