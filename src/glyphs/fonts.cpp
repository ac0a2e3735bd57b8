// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the font and the reference table, and cutting the cursor image.
#include "frame/frame.h"
#include "glyphs/glyphs.h"

#include "io/datadir.h"
#include "io/files.h"
#include "machine/pc.h"

#include <algorithm>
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

// A font file from the current folder, or else from the data folder of an
// installed program: at most the bytes that are used. Whatever stops the
// start goes to the console, and the program ends after a key.
std::string readfont(const char* name, const char* what, std::size_t most, const char* missingmsg) {
    io::SmallFile file;
    std::string where = io::find_data(name, datadir(), [&](const std::string& path) {
        file = io::read_small_file(path, most);
        return file.status != io::SmallFile::Status::missing;
    });
    if (where.empty()) {
        conputs(missingmsg);
        anykey();
        end();
        sysexit(0);
    }
    if (file.status == io::SmallFile::Status::ok && file.bytes.empty()) file.reason = "empty";
    if (file.status != io::SmallFile::Status::ok || file.bytes.empty()) {
        // not a font at all: a folder, a device, a FIFO, an empty file
        conprintf("Error %s %s is %s... ", what, where.c_str(), file.reason.c_str());
        anykey();
        end();
        sysexit(1);
    }
    return file.bytes;
}

} // namespace

void loadfnt16() {
    std::memset(static_cast<void*>(strt), 0, sizeof(letter) * NGLYPHS);
    std::string bytes = readfont(FONTFILE, "font file", FNTBYTES, "Error font file not found... ");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (int n = 0; n < NGLYPHS; ++n) {
        std::size_t at = static_cast<std::size_t>(n) * GLYPHBYTES;
        if (at >= bytes.size()) break;
        // a short record keeps what it did deliver
        unsigned char full[GLYPHBYTES] = {};
        std::memcpy(full, b + at, std::min(GLYPHBYTES, bytes.size() - at));
        // Painting never goes beyond 16 columns, so neither does the layout:
        // a damaged or foreign font with wider glyphs still lays out as drawn.
        std::uint16_t w = le16(full);
        strt[n].hsize = w > MAXWIDTH ? MAXWIDTH : w;
        for (int i = 0; i < GLYPHROWS; ++i) strt[n].img[i] = le16(full + 2 + 2 * i);
    }
}

void loadref() {
    std::memset(ref, 0, sizeof ref);
    std::string bytes = readfont(REFFILE, "ref file", REFBYTES, "Error ref file not found... ");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (int i = 0; i < NREFS; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * 4;
        if (at >= bytes.size()) break;
        unsigned char full[4] = {};
        std::memcpy(full, b + at, std::min<std::size_t>(4, bytes.size() - at));
        ref[i].e = le16(full);
        ref[i].m = le16(full + 2);
    }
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
