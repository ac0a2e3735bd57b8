// The editor as a whole: what a host's main() runs.
#pragma once

namespace tolu {

// Start-up, the key loop and shutdown. Returns the exit status; some exits
// end the process from inside (through sysexit).
int program();

} // namespace tolu
