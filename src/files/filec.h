// The document file: its name, its state towards the disk, and the file
// commands Open, Save, Save as and Close.
#pragma once

#include <fstream>

namespace tolu {

class filec {
  public:
    char fname[15] = "Noname.tlu";
    int name = 0;   // 1 once Open or Save as gave the document a name
    int saved = 0;  // 1 while the text is as it was opened or saved
    std::ofstream fout;
    std::ifstream fin;

    filec() = default;
    filec& operator=(filec&& other) noexcept;

    void begin();  // shows the name in the status bar, and the cursor
    void open();
    void save();
    void saveas();
    void close();
};

extern filec f;

} // namespace tolu
