// SPDX-License-Identifier: GPL-3.0-or-later
// When the kept copy of the unsaved text is written (see rescue.h): about a
// second after typing pauses, and while typing goes on at least every
// second and a half, so that an end no handler sees (kill -9, a power cut)
// loses at most that much of the typing. A host looks at the text each time
// the editor asks it for a key, and writes the copy when it is due: in its
// wait for a key (its sleep ends then, and only then: once the copy is
// written an idle editor sleeps without a timeout and writes nothing), and
// between keys when they come without a pause. Times are milliseconds on the
// host's own clock.
#pragma once

#include "rescue.h"

#include <cstdint>
#include <string>

namespace tolu::host {

class Keeper {
  public:
    static constexpr std::uint64_t PAUSE = 1000;   // after the last change of the text
    static constexpr std::uint64_t LONGEST = 1500; // after the first change not in the copy

    // The editor asks for a key at now (what it did with the last one is
    // done): a change of its text since the last look is noted. With nothing
    // unsaved (saved, closed, opened afresh) the copy goes at once.
    void look(std::uint64_t now);
    // When the copy is due; 0: it is not (it holds the text, or there is
    // nothing unsaved).
    std::uint64_t due() const;
    // Writes the copy if it is due by now; true when it was.
    bool tick(std::uint64_t now);
    // The host ends the run without the editor having ended (the keys of a
    // script ran out): a copy there is brings the newest text up to date.
    void leave();

  private:
    void write();

    TextMark seen_;         // the text at the last look
    std::string seen_text_; // and the text itself, where its changes are not counted
    std::string kept_;      // the text in the copy
    bool looked_ = false;   // seen_ is the text as it was at a look
    bool pending_ = false;
    std::uint64_t first_ = 0, last_ = 0;
};

} // namespace tolu::host
