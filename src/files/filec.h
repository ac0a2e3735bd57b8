// SPDX-License-Identifier: GPL-3.0-or-later
// The document file: its name, its state towards the disk, and the file
// commands Open, Save, Save as and Close.
#pragma once

#include "format.h"

#include <fstream>
#include <string>

namespace tolu {

struct Made;

constexpr int NAMELEN = 10;   // typed characters of a name, before ".tlu"
constexpr int PATHLEN = 4096; // a document named on the command line may be any path

class filec {
  public:
    char fname[PATHLEN] = "Noname.tlu";
    int name = 0;  // 1 once Open or Save as gave the document a name
    int saved = 0; // 1 while the text is as it was opened or saved
    // The document's file as the editor last read or wrote it: whether there
    // was one (ondisk), and its bytes. A save compares the file with them.
    int ondisk = 0;
    std::string disk;
    // Where the last save kept another program's text that it found in the
    // file ("": none was found).
    std::string kept;
    std::ofstream fout;
    std::ifstream fin;

    filec() = default;
    filec& operator=(filec&& other) noexcept;

    void begin(); // shows the name in the status bar, and the cursor
    // The document named on the command line: read as Open reads it (the
    // same refusals, in the same box); a name that is no file yet starts a
    // new document of that name.
    void start(const char* path);
    // A new document a host made (text converted): its bytes under its
    // name, unsaved; or, when it was not made, the error box with the reason
    // and the document as it was.
    void made(const Made& m);
    void open();
    void save();
    void saveas();
    void close();

    // The name entry of Open and Save as. Returns 1 with the typed name and
    // ".tlu" in want (fname is taken by the caller once the file is read or
    // written); 0 when cancelled or nothing was typed, the page redrawn.
    int getname(const char* title, char* want);
    // Reads the file at path into the buffer, the document then being
    // called as; 0 with the error box (the document as it was) when Open
    // would refuse the file.
    int load(const std::string& path, const char* as);
    // Writes the buffer to the file to; shows the error box when that fails.
    // Over the document's own file, another program's text found there in
    // place of what the editor last read or wrote is kept beside it first
    // (named on the status bar until a key).
    int write(const char* to);
    // A crash rescues the text beside the document, under its name.
    void rescuepath();
    // Text kept for this document and not taken back (a copy newer than
    // it, the old text of a save cut short) is said on the status bar.
    void tellkept();
    void showname(int colour);
    std::string keptname() const;
};

extern filec f;

// Writes unsaved text to a recovery file beside the document ("<name>.save",
// or with a number added), before the process is ended from outside.
void rescue();

} // namespace tolu
