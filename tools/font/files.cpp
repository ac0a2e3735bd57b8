// Reading and writing whole files, and the compile and decode commands.
#include "font.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tolu::font {

// Converts a font between its source text and its two binary files, holding each file in memory as
// one byte string. compile and decode read and convert all their input first and only then hand
// finished bytes to write_files, so input that fails leaves the outputs untouched. write_files
// fills a temporary beside each target and renames them in a second pass.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path, 0, std::string("cannot open: ") + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw Error(path, 0, "cannot read");
    return bytes.str();
}

void write_files(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> temps;
    auto discard = [&temps] {
        for (const std::string& t : temps) std::remove(t.c_str());
    };
    for (const auto& [path, bytes] : files) {
        std::string temp = path + ".tmp";
        temps.push_back(temp);
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a write that fails late still shows in the test
        // below.
        if (out) out.close();
        if (!out) {
            // errno is kept first, since the removals in discard may change it before the message
            // is built.
            int err = errno;
            discard();
            throw Error(path, 0, std::string("cannot write: ") + std::strerror(err));
        }
    }
    // temps[i] belongs to files[i], as the first loop adds one temporary per file in the same
    // order.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (std::rename(temps[i].c_str(), files[i].first.c_str()) != 0) {
            int err = errno;
            discard();
            throw Error(files[i].first, 0, std::string("cannot write: ") + std::strerror(err));
        }
}

void compile(const std::string& source, const std::string& fnt, const std::string& ref) {
    Font font = read_source(source);
    write_files({{fnt, fnt_bytes(font)}, {ref, ref_bytes(font)}});
}

void decode(const std::string& fnt, const std::string& ref, const std::string& source,
            const std::string& names_source) {
    Font font = from_binary(read_file(fnt), read_file(ref), fnt, ref);
    if (names_source.empty()) {
        name_glyphs(font, nullptr);
    } else {
        Font names = read_source(names_source);
        name_glyphs(font, &names);
    }
    write_files({{source, to_source(font)}});
}

} // namespace tolu::font
