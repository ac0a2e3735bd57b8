// SPDX-License-Identifier: GPL-3.0-or-later
// Running a piece of a test as an ordinary user, for the cases that depend on
// file permissions (root may write any file).
#pragma once

#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace tolu::test {

// The user the child becomes when the tests run as root: nobody.
constexpr uid_t ordinary_uid = 65534;
constexpr gid_t ordinary_gid = 65534;
// Another user and a group of theirs, by number only.
constexpr uid_t other_uid = 4242;
constexpr gid_t other_gid = 4242;

// The exit status of a child that could not stop being root.
constexpr int cannot_drop_root = 77;

bool running_as_root();

// Runs work in a child process and returns its result (0..255), or -1 when
// the child did not end normally. When this process runs as root the child
// becomes ordinary_uid with ordinary_gid and the extra groups given first.
int as_ordinary_user(const std::function<int()>& work, const std::vector<gid_t>& groups = {});

// Whether the ordinary user may run this build's programs: not when the
// build lies in a folder only root may enter (a build as root in /root).
bool ordinary_user_runs_the_build();

// Makes a folder the ordinary user's (when running as root), so the child
// can create files in it.
void give_to_ordinary_user(const std::filesystem::path& dir);

} // namespace tolu::test
