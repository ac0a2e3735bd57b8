#include "keeper.h"

#include "rescue.h"

#include <algorithm>

namespace tolu::host {

void Keeper::look(std::uint64_t now) {
    if (!unsaved()) {
        pending_ = false;
        looked_ = false;
        drop_copy();
        return;
    }
    std::string_view text = text_now();
    if (looked_ && text == std::string_view(seen_)) return; // no change
    seen_.assign(text);
    looked_ = true;
    if (has_copy() && text == std::string_view(kept_)) { // back to what the copy holds
        pending_ = false;
        return;
    }
    if (!pending_) first_ = now;
    pending_ = true;
    last_ = now;
}

std::uint64_t Keeper::due() const {
    return pending_ ? std::max<std::uint64_t>(1, std::min(last_ + PAUSE, first_ + LONGEST)) : 0;
}

bool Keeper::tick(std::uint64_t now) {
    if (!pending_ || now < due()) return false;
    write();
    return true;
}

void Keeper::write() {
    pending_ = false;
    std::string_view text = text_now();
    // a copy that no place takes is tried again at the next change
    keep_copy();
    kept_.assign(text);
    seen_.assign(text);
    looked_ = true;
}

void Keeper::leave() {
    if (has_copy() && unsaved() && text_now() != std::string_view(kept_)) write();
}

} // namespace tolu::host
