// SPDX-License-Identifier: GPL-3.0-or-later
// Where an installed program finds its data: <prefix>/share/tolu beside the
// <prefix>/bin that holds the executable.
#pragma once

#include "format.h"

#include <filesystem>
#include <functional>
#include <string>

namespace tolu::io {

// The running executable's own path (empty when the system does not tell).
std::filesystem::path self_exe();

// prefix/rel for an executable in prefix/bin, when that folder holds the
// file name (the font file unless told); else empty.
std::string installed_datadir(const std::filesystem::path& exe, const std::filesystem::path& rel,
                              const std::string& name = FONTFILE);

// A data file as every program looks for it: `name` in the current folder,
// else in the folder `installed` (as installed_datadir gives it; "" none).
// `there` is asked of each path in turn whether it holds the file; returns
// the first that does, "" when neither.
std::string find_data(const std::string& name, const std::string& installed,
                      const std::function<bool(const std::string& path)>& there);
// The same for a regular file.
std::string find_data(const std::string& name, const std::string& installed);

// `name` in the running program's own folder, "" when it is not there: the
// build puts the data it makes beside the programs, so that a program run
// from the build tree finds them there where nothing is installed. (No path
// of the build is kept in the programs: the same sources built anywhere
// make the same programs.)
std::string beside_program(const std::string& name);

} // namespace tolu::io
