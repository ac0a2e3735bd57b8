// SPDX-License-Identifier: GPL-3.0-or-later
// Where TOLU keeps what has no other place: the per-user state folder and the
// temporary folder (the unsaved text of a rescue, the old text of a document
// written in place).
#pragma once

#include <string>

namespace tolu::io {

// $XDG_STATE_HOME/tolu (when XDG_STATE_HOME is an absolute path), else
// ~/.local/state/tolu; "" when there is no home folder.
std::string state_path();

// $TMPDIR (when it is an absolute path to a folder), else /tmp.
std::string temp_path();

// Makes dir and the folders above it that are missing, private. Only system
// calls: a signal handler may use it.
void make_folders(const char* dir);

// The state folder, made when missing; "" when it cannot be had.
std::string state_folder();

} // namespace tolu::io
