// Loading the font and the reference table, and cutting the cursor image.
#include "frame/frame.h"
#include "glyphs/glyphs.h"

#include "platform/pc.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tolu {

letter* strt = nullptr;
data ref[NREFS];
void* icur = nullptr;
std::ifstream fin;

namespace {

std::uint16_t le16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// Opens a font file from the current folder, or else from the data folder
// of an installed program.
bool openfont(const char* name) {
    fin.clear();
    fin.open(name, std::ios::in | std::ios::binary);
    if (fin.is_open()) return true;
    if (*datadir()) {
        fin.clear();
        fin.open(std::string(datadir()) + "/" + name, std::ios::in | std::ios::binary);
    }
    return fin.is_open();
}

[[noreturn]] void missing(const char* message) {
    conputs(message);
    anykey();
    end();
    sysexit(0);
}

} // namespace

void loadfnt16() {
    std::memset(static_cast<void*>(strt), 0, sizeof(letter) * NGLYPHS);
    if (!openfont(FONTFILE)) missing("Error font file not found... ");
    unsigned char rec[22];
    for (int n = 0; n < NGLYPHS; ++n) {
        fin.read(reinterpret_cast<char*>(rec), sizeof rec);
        std::streamsize got = fin.gcount();
        // a short record keeps what it did deliver
        unsigned char full[22] = {};
        std::memcpy(full, rec, static_cast<std::size_t>(got));
        // Painting never goes beyond 16 columns, so neither does the layout:
        // a damaged or foreign font with wider glyphs still lays out as drawn.
        std::uint16_t w = le16(full);
        strt[n].hsize = w > MAXWIDTH ? MAXWIDTH : w;
        for (int i = 0; i < 10; ++i) strt[n].img[i] = le16(full + 2 + 2 * i);
        if (got < static_cast<std::streamsize>(sizeof rec)) break;
    }
    fin.close();
}

void loadref() {
    std::memset(ref, 0, sizeof ref);
    if (!openfont(REFFILE)) missing("Error ref file not found... ");
    unsigned char rec[4];
    for (int i = 0; i < NREFS; ++i) {
        fin.read(reinterpret_cast<char*>(rec), sizeof rec);
        std::streamsize got = fin.gcount();
        unsigned char full[4] = {};
        std::memcpy(full, rec, static_cast<std::size_t>(got));
        ref[i].e = le16(full);
        ref[i].m = le16(full + 2);
        if (got < static_cast<std::streamsize>(sizeof rec)) break;
    }
    fin.close();
}

void ldcur() {
    col = 14;
    strt[CURSOR].paint16(1, 1);
    icur = std::malloc(imagesize(1, 1, 10, 10));
    if (!icur) {
        conputs("Not enough memory for the cursor.\n");
        end();
        sysexit(1);
    }
    getimage(1, 1, 10, 10, icur);
    putimage(1, 1, icur, XOR_PUT);
}

} // namespace tolu
