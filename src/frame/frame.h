// The spine of the editor: start-up, the key loop, the message boxes, shutdown.
#pragma once

namespace tolu {

extern int ascii;  // character code of the last key the loop read
extern int scan;   // its scan code

int main();        // the key loop; returns 1 when the user confirmed the exit
void maininit();   // display and font start-up
void init();       // graphics mode and memory
void end();        // back to text mode, memory released
int end1();        // the exit question: 1 confirmed (and end has run), 0 declined
void error(int num);  // the error box: 1 a file cannot be opened, else internal
// Waits for one key press and takes all of it: a key without a character code
// comes from the console as two bytes, and both are read.
void anykey();

} // namespace tolu
