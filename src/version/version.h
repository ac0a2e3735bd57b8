// SPDX-License-Identifier: GPL-3.0-or-later
// The version of the programs: the project's, and where they were built from
// a git checkout what `git describe` said of it, e.g. "0.1.0 (git 7a7518b)".
#pragma once

namespace tolu {

const char* version();

} // namespace tolu
