// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/filec.h"

#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "editor/screen.h"
#include "frame/frame.h"
#include "frame/program.h"
#include "io/datadir.h"
#include "io/files.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "machine/rescue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tolu {

filec f;

namespace {

namespace fs = std::filesystem;

bool sameletters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The file that the typed name means: the name itself when it exists,
// otherwise the one file of its folder whose name differs only in case
// (documents from DOS disks are often upper case). Empty: none.
std::string findfile(const std::string& typed) {
    std::error_code ec;
    if (fs::exists(typed, ec)) return fs::is_regular_file(typed, ec) ? typed : std::string();
    fs::path p(typed);
    fs::path dir = p.parent_path();
    std::string want = p.filename().string();
    std::string found;
    for (const auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
        std::string n = e.path().filename().string();
        if (!sameletters(n, want) || !e.is_regular_file(ec)) continue;
        if (!found.empty()) return {}; // more than one: none is the one meant
        found = (dir / n).string();
    }
    return found;
}

// How wide s is on the page in English (a character without a glyph as
// wide as a space).
int width(const std::string& s) {
    int w = 0;
    for (char c : s)
        w += keycode(static_cast<unsigned char>(c)) ? glyph(c, ENGLISH)->hsize + GLYPHGAP
                                                    : SPACEWIDTH;
    return w;
}

// s, cut with "~" where it would be wider than room.
std::string fitting(std::string s, int room) {
    if (width(s) <= room) return s;
    while (!s.empty() && width(s + "~") > room) s.pop_back();
    return s + "~";
}

} // namespace

filec& filec::operator=(filec&& other) noexcept {
    std::memcpy(fname, other.fname, sizeof fname);
    name = other.name;
    saved = other.saved;
    ondisk = other.ondisk;
    disk = std::move(other.disk);
    return *this;
}

// The name as the box gives it; a path from the command line by its last
// part, cut ("~") where it would reach the notices of the status bar, with
// a "?" for each character the bar has no glyph for (a control byte, or a
// whole UTF-8 sequence).
void filec::showname(int colour) {
    std::string shown;
    for (const char* p = fname; *p; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (keycode(b) || b == SPACE)
            shown += *p;
        else if (b < 0x80 || b >= 0xC0 || shown.empty() || shown.back() != '?')
            shown += '?'; // a continuation byte goes with the "?" of its lead
    }
    if (shown.size() > NAMELEN + sizeof EXTENSION - 1) {
        shown = fs::path(shown).filename().string();
        constexpr int ROOM = 200 - 15 - 5; // up to the notices, at x 200
        shown = fitting(shown, ROOM);
    }
    scr.scrprint(15, statusy(), shown.c_str(), ENGLISH, colour, ONBAR);
}

void filec::begin() {
    rescuepath();
    showname(10);
    scr.cur();
}

void filec::rescuepath() {
    host::rescue_file(std::string(fname) + RESCUE);
}

void filec::tellkept() {
    std::string notice = host::tell_kept(fname);
    if (!notice.empty()) editor::show_notice(notice);
}

int filec::getname(const char* title, char* want) {
    scr.eraseall();
    rectangle(150, 80, 500, 240);
    scr.scrprint(200, 100, title, ENGLISH, TITLECOL, INPAGE);
    scr.scrprint(200, 120, "File name should be less than 8 words.", ENGLISH, HINTCOL, INPAGE);
    scr.scrprint(200, 140, "Extentions not allowed.", ENGLISH, HINTCOL, INPAGE);
    int x = scr.scrprint(200, 160, "Enter file name : ", ENGLISH, HINTCOL, INPAGE);
    showname(8);
    // The name is typed aside: until it is taken the document keeps its own
    // (a rescue in the meantime must not go to a half-typed name).
    char typed[NAMELEN + 1] = {};
    int end = scr.scrgetstr(x, 160, typed, ENGLISH, HINTCOL, NAMELEN);
    if (end == 0 || typed[0] == 0) { // Esc, or Enter with nothing typed
        scr.redraw();
        showname(10);
        scr.cur();
        return 0;
    }
    std::strcpy(want, typed);
    std::strcat(want, EXTENSION);
    scr.scrprint(end, 160, EXTENSION, ENGLISH, HINTCOL, INPAGE);
    return 1;
}

int filec::load(const std::string& path, const char* as) {
    // The size is looked at before anything is read: a huge file costs
    // nothing, and a folder, a device or a FIFO is never waited on.
    io::SmallFile file;
    if (!path.empty()) file = io::read_small_file(path, static_cast<std::size_t>(MAXTEXT));
    const std::string& bytes = file.bytes;
    int fault = file.status == io::SmallFile::Status::ok ? 0 : 1;
    if (!fault && file.longer) fault = 3;
    // The editor writes nothing but markers, tabs, line breaks, spaces and
    // key codes; a file holding anything else was not made by it (a text file
    // with line feeds, a file in another encoding) and is not taken as it is.
    if (!fault && !std::all_of(bytes.begin(), bytes.end(),
                               [](char c) { return textbyte(static_cast<unsigned char>(c)); }))
        fault = 4;
    if (fault) {
        error(fault);
        showname(10);
        scr.cur();
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), buff);
    saved = 1;
    name = 1;
    ondisk = 1;
    disk = bytes;
    bufsize = static_cast<int>(bytes.size());
    buff[bufsize] = 0;
    // from now on the document carries the name the file has on the disk
    std::strcpy(fname, as);
    rescuepath();
    return 1;
}

void filec::open() {
    char want[sizeof fname];
    if (!getname("OPEN FILE ", want)) return;

    // The help document opens from any folder: the installed copy. It keeps
    // the typed name, so that saving it writes to this folder.
    std::string path;
    std::string place = io::find_data(want, sameletters(want, HELPFILE) ? datadir() : "",
                                      [&](const std::string& p) {
                                          path = findfile(p);
                                          return !path.empty();
                                      });
    bool installed = !place.empty() && place != want;
    if (!load(path, !installed && path != want && path.size() < sizeof fname ? path.c_str() : want))
        return;
    scr.scrprint(200, 200, "PRESS ANY KEY TO OPEN.", ENGLISH, TITLECOL, INPAGE);
    anykey();
    showname(10);
    scr.redraw();
    tellkept();
}

void filec::start(const char* path) {
    if (std::strlen(path) >= sizeof fname) {
        error(1);
        return;
    }
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        showname(8);
        std::strcpy(fname, path);
        name = 1;
        saved = 1; // nothing to keep until something is typed
        ondisk = 0;
        disk.clear();
        rescuepath();
        showname(10);
        scr.cur();
        tellkept();
        return;
    }
    showname(8);
    if (!load(path, path)) return;
    showname(10);
    scr.redraw();
    tellkept();
}

void filec::made(const Made& m) {
    if (!m.refused.empty() || m.name.size() >= sizeof fname ||
        m.bytes.size() > static_cast<std::size_t>(MAXTEXT)) {
        errorbox(m.refused.empty() ? "ERROR OPENING FILE ! " : m.refused.c_str());
        showname(10);
        scr.cur();
        return;
    }
    showname(8);
    std::copy(m.bytes.begin(), m.bytes.end(), buff);
    bufsize = static_cast<int>(m.bytes.size());
    buff[bufsize] = 0;
    std::strcpy(fname, m.name.c_str());
    name = m.named ? 1 : 0;
    saved = bufsize == 0 ? 1 : 0; // the text is on no disk as a document
    rescuepath();
    showname(10);
    scr.redraw();
    if (!m.notice.empty()) editor::show_notice(m.notice);
}

int filec::write(const char* to) {
    // The document's own file is looked at first: what another program
    // wrote there since is not lost. Another file of that name (Save as) is
    // replaced as it is.
    bool own = name && std::strcmp(to, fname) == 0;
    io::Known before;
    before.exists = ondisk != 0;
    before.bytes = disk;
    kept.clear();
    io::SaveResult r =
        own ? io::save_document(to, buff, static_cast<std::size_t>(bufsize), before, kept,
                                host::current().files())
            : io::save_file(to, buff, static_cast<std::size_t>(bufsize), host::current().files());
    switch (r) {
    case io::SaveResult::ok:
        ondisk = 1;
        disk.assign(buff, static_cast<std::size_t>(bufsize));
        return 1;
    case io::SaveResult::cannot_create:
        error(1);
        return 0;
    case io::SaveResult::cannot_write:
        error(2);
        return 0;
    }
    return 0;
}

void filec::save() {
    if (name == 0) {
        saveas();
        return;
    }
    if (saved == 1) {
        scr.cur();
        return;
    }
    if (!write(fname)) {
        showname(10);
        scr.cur();
        return;
    }
    saved = 1;
    // Another program's text was found in the file: where it went, until a key.
    std::string said = kept.empty() ? "SAVED" : fitting("SAVED; OTHER TEXT IN " + keptname(), 345);
    int colour = kept.empty() ? HINTCOL : ERRCOL;
    scr.scrprint(200, statusy(), said.c_str(), ENGLISH, colour, ONBAR);
    anykey();
    scr.scrprint(200, statusy(), said.c_str(), ENGLISH, BARCOL, ONBAR);
    scr.cur();
}

void filec::saveas() {
    scr.endi = static_cast<std::int16_t>(bufsize - 1);
    char want[sizeof fname];
    if (!getname("SAVE TO FILE ", want)) return;
    if (!write(want)) {
        showname(10);
        scr.cur();
        return;
    }
    std::strcpy(fname, want);
    rescuepath();
    saved = 1;
    name = 1;
    scr.scrprint(200, 180, "\tSAVED. ", ENGLISH, TITLECOL, INPAGE);
    scr.scrprint(200, 200, "PRESS ANY KEY TO RETURN.", ENGLISH, TITLECOL, INPAGE);
    if (!kept.empty())
        scr.scrprint(200, 220, fitting("OTHER TEXT IN " + keptname(), 295).c_str(), ENGLISH, ERRCOL,
                     INPAGE);
    anykey();
    showname(10);
    scr.redraw();
}

// The file that took another program's text at the last save, by its own
// name (standard error has the whole path), with a "?" for each character
// the page has no glyph for.
std::string filec::keptname() const {
    std::string shown;
    for (unsigned char b : fs::path(kept).filename().string())
        shown += keycode(b) || b == SPACE ? static_cast<char>(b) : '?';
    return shown;
}

void filec::close() {
    showname(8);
    std::strcpy(fname, NONAME);
    rescuepath();
    showname(10);
    scr.eraseall();
    bufc = 0;
    bufsize = 0;
    lnendno = 0;
    crlnno = 0;
    scr.curx = scr.minx;
    scr.cury = scr.miny;
    scr.startno = 0;
    scr.start[0] = 0;
    scr.moredn = 0; // nothing below the page of an empty document
    name = 0;
    ondisk = 0;
    disk.clear();
    if (scr.lang == 0) scr.altlan();
    scr.cur();
    buff[0] = 0;
    temp[0] = 0;
}

void rescue() {
    if (host::keep_unsaved(false) == host::Kept::kept) f.saved = 1;
}

} // namespace tolu
