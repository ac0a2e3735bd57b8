// The document file: its name, its state towards the disk, and the file
// commands Open, Save, Save as and Close.
#pragma once

#include "files/format.h"

#include <fstream>
#include <string>

namespace tolu {

constexpr int NAMELEN = 10; // typed characters of a name, before ".tlu"

class filec {
  public:
    char fname[NAMELEN + sizeof EXTENSION] = "Noname.tlu";
    int name = 0;  // 1 once Open or Save as gave the document a name
    int saved = 0; // 1 while the text is as it was opened or saved
    std::ofstream fout;
    std::ifstream fin;

    filec() = default;
    filec& operator=(filec&& other) noexcept;

    void begin(); // shows the name in the status bar, and the cursor
    void open();
    void save();
    void saveas();
    void close();

    // The name entry of Open and Save as. Returns 1 with the typed name and
    // ".tlu" in want (fname is taken by the caller once the file is read or
    // written); 0 when cancelled or nothing was typed, the page redrawn.
    int getname(const char* title, char* want);
    // Writes the buffer to the file to; shows the error box when that fails.
    int write(const char* to);
    // A crash rescues the text beside the document, under its name.
    void rescuepath();
    void showname(int colour);
};

extern filec f;

// Writes unsaved text to a recovery file beside the document ("<name>.save",
// or with a number added), before the process is ended from outside.
void rescue();

} // namespace tolu
