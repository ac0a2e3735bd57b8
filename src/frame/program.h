// The editor as a whole: what a host's main() runs.
#pragma once

namespace tolu {

// Start-up, the key loop and shutdown, on the document at the path file when
// one is given (opened, or a new document of that name when there is no such
// file). Returns the exit status; some exits end the process from inside
// (through sysexit).
int program(const char* file = nullptr);

} // namespace tolu
