// PNG images encoded in memory with libpng.
#include "tool.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace tolu::tool {

namespace {

// Encodes grey and palette pixels as a PNG held in a string. png_grey and png_indexed lay the
// pixels out as the file wants them, encoded points libpng at each row, and encode drives the
// writer, whose output arrives piece by piece in append. libpng leaves a failed call by longjmp,
// so the string and vectors live in encoded, outside the jump, and encode reports success only
// through ok. For the same reason append lets no C++ exception into libpng and calls png_error
// after its catch block has ended.
void append(png_structp p, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(p));
    bool ok = true;
    try {
        out->append(reinterpret_cast<const char*>(data), size);
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(p, "out of memory");
}

// Does nothing, but must be passed: given a null flush function, libpng may use its own, which
// takes the io pointer for a FILE.
void flush(png_structp) {}

struct Format {
    int colour_type;
    int bits;
    const std::uint32_t* palette;
    int colours;
};

// Encodes rows, each `row_bytes` long, already in the file's pixel format.
void encode(std::string& out, int width, int height, const Format& f,
            const std::vector<png_bytep>& rows, bool& ok) {
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p) return;
    png_infop info = png_create_info_struct(p);
    png_color palette[256];
    // An error in the calls below returns here with a nonzero value, so the block is skipped and
    // ok stays false. p and info are not changed after this point and still hold for the clean-up.
    if (info && setjmp(png_jmpbuf(p)) == 0) {
        png_set_write_fn(p, &out, append, flush);
        png_set_IHDR(p, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     f.bits, f.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (f.palette) {
            for (int i = 0; i < f.colours && i < 256; ++i)
                palette[i] = {static_cast<png_byte>(f.palette[i] >> 16),
                              static_cast<png_byte>(f.palette[i] >> 8),
                              static_cast<png_byte>(f.palette[i])};
            png_set_PLTE(p, info, palette, f.colours);
        }
        png_write_info(p, info);
        png_write_image(p, const_cast<png_bytepp>(rows.data()));
        png_write_end(p, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&p, info ? &info : nullptr);
}

std::string encoded(int width, int height, const Format& f, std::vector<std::uint8_t>& packed,
                    std::size_t row_bytes) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = packed.data() + y * row_bytes;
    std::string out;
    bool ok = false;
    encode(out, width, height, f, rows, ok);
    if (!ok) throw Error("", 0, "cannot encode the PNG image");
    return out;
}

} // namespace

std::string png_grey(int width, int height, const std::uint8_t* pixels, int bits) {
    auto w = static_cast<std::size_t>(width);
    auto h = static_cast<std::size_t>(height);
    if (bits != 1) {
        // Copied because libpng's row pointers are not const.
        std::vector<std::uint8_t> copy(pixels, pixels + w * h);
        return encoded(width, height, {PNG_COLOR_TYPE_GRAY, 8, nullptr, 0}, copy, w);
    }
    std::size_t row_bytes = (w + 7) / 8;
    std::vector<std::uint8_t> packed(row_bytes * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels + y * w;
        std::uint8_t* out = packed.data() + y * row_bytes;
        // The leftmost pixel is the highest bit: in a row 10 wide (2 bytes), x = 9 sets 40h in
        // byte 1. Black pixels and the padding keep the zeros.
        for (std::size_t x = 0; x < w; ++x)
            if (in[x] >= 128) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return encoded(width, height, {PNG_COLOR_TYPE_GRAY, 1, nullptr, 0}, packed, row_bytes);
}

std::string png_indexed(int width, int height, const std::uint8_t* pixels,
                        const std::uint32_t* palette, int colours) {
    auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> copy(pixels, pixels + w * static_cast<std::size_t>(height));
    return encoded(width, height, {PNG_COLOR_TYPE_PALETTE, 8, palette, colours}, copy, w);
}

} // namespace tolu::tool
