// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the editor as frame/program.h declares it, for the link of
// the host libraries without the editor (see CMakeLists.txt). Never called:
// main only proves that the link was made.
#include "frame/program.h"

namespace tolu {

int program(const char*) {
    return 0;
}
int program(const Made&) {
    return 0;
}

namespace editor {

std::string_view document() {
    return {};
}
const char* document_name() {
    return "";
}
Typing typing() {
    return {};
}
bool unsaved() {
    return false;
}
void show_notice(std::string_view) {}
void clear_notice() {}
ScreenText screen_text() {
    return {};
}

} // namespace editor
} // namespace tolu

int main() {
    return 0;
}
