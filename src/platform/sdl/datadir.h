// Where an installed program finds its data: <prefix>/share/tolu beside the
// <prefix>/bin that holds the executable.
#pragma once

#include <filesystem>
#include <string>

namespace tolu::sdl {

// The running executable's own path (empty when the system does not tell).
std::filesystem::path self_exe();

// prefix/rel for an executable in prefix/bin, when that folder holds the
// font file qzxmal1.fnt; else empty.
std::string installed_datadir(const std::filesystem::path& exe, const std::filesystem::path& rel);

} // namespace tolu::sdl
