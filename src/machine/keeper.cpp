// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The length and the count of changes tell a change without reading
    // the text; where nothing counts the changes, the text is compared.
    TextMark mark = text_mark();
    if (looked_ && mark == seen_ && (mark.edits >= 0 || text_now() == std::string_view(seen_text_)))
        return;
    seen_ = mark;
    if (mark.edits < 0) seen_text_.assign(text_now());
    looked_ = true;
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
    if (has_copy() && text == std::string_view(kept_)) return; // typed back to what it holds
    // a copy that no place takes is tried again at the next change
    keep_copy();
    kept_.assign(text);
}

void Keeper::leave() {
    if (has_copy() && unsaved() && text_now() != std::string_view(kept_)) write();
}

} // namespace tolu::host
