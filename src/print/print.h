// SPDX-License-Identifier: GPL-3.0-or-later
// The print command: the visible page to the printer.
#pragma once

namespace tolu {

void print();

} // namespace tolu
