#include "files/filec.h"

#include "display/qz256a.h"
#include "editor/screen.h"

#include <cstring>

namespace tolu {

filec f;

filec& filec::operator=(filec&& other) noexcept {
    std::memcpy(fname, other.fname, sizeof fname);
    name = other.name;
    saved = other.saved;
    return *this;
}

void filec::begin() {
    scr.scrprint(15, maxY - 12, fname, 0, 10, 0);
    scr.cur();
}

void filec::open() {}
void filec::save() {}
void filec::saveas() {}
void filec::close() {}

} // namespace tolu
