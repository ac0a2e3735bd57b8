// SPDX-License-Identifier: GPL-3.0-or-later
#include "png.h"

#include "output.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tolu::io::png {
namespace {

// Encodes grey and palette images as PNG through libpng, and reads PNG files back as palette
// indices or 8-bit RGB. The encoders copy or pack the caller's pixels into rows of the file's
// format and pass them to encoded(), which builds the row pointers and calls encode(); the output
// grows in a string through append(). write_indexed() gives that string to io::write_file, while
// read() works straight from a stdio stream. libpng reports errors by longjmp, so both directions
// set a jump target before they touch image data.
struct File {
    std::FILE* f;
    explicit File(std::FILE* file) : f(file) {}
    ~File() {
        if (f) std::fclose(f);
    }
    // A copy would close the same stream a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

} // namespace

std::string write_indexed(const std::string& path, int width, int height,
                          const std::uint8_t* pixels, const std::uint32_t* palette, int colours) {
    try {
        // The image is encoded completely before the file is touched. Only io::Error becomes the
        // returned text; other exceptions, such as std::bad_alloc, go on to the caller.
        io::write_file(path, encode_indexed(width, height, pixels, palette, colours),
                       io::Opening::at_once);
        return {};
    } catch (const io::Error& e) {
        return e.what();
    }
}

std::string read(const std::string& path, Image& out) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in.f) return "cannot open " + path;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p) return "out of memory";
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        return "out of memory";
    }
    // A failing libpng call below jumps back here, so both structs must exist by now. By then out
    // may be partly overwritten: its contents count only when the returned string is empty.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return "not a readable PNG: " + path;
    }
    png_init_io(p, in.f);
    png_read_info(p, info);
    int type = png_get_color_type(p, info);
    int depth = png_get_bit_depth(p, info);
    bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        // Spreads 1, 2 or 4-bit indices to one per byte without scaling their values.
        if (depth < 8) png_set_packing(p);
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(p, info, &pal, &n);
        out.palette.clear();
        // Red 0x12, green 0x34 and blue 0x56 become 0x123456.
        for (int i = 0; i < n; ++i)
            out.palette.push_back((static_cast<std::uint32_t>(pal[i].red) << 16) |
                                  (static_cast<std::uint32_t>(pal[i].green) << 8) | pal[i].blue);
    } else {
        out.palette.clear();
        if (depth == 16) png_set_strip_16(p);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(p);
        if (depth < 8 && type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(p);
        if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(p);
    }
    // Must follow the transformations and precede png_get_rowbytes, which would otherwise give the
    // size of the file's own rows: 60 bytes instead of 30 for ten 16-bit RGB pixels.
    png_read_update_info(p, info);
    out.width = static_cast<int>(png_get_image_width(p, info));
    out.height = static_cast<int>(png_get_image_height(p, info));
    std::size_t rowbytes = png_get_rowbytes(p, info);
    out.pixels.assign(rowbytes * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        png_read_row(p, out.pixels.data() + rowbytes * static_cast<std::size_t>(y), nullptr);
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    return {};
}

// ---- in memory ----------------------------------------------------------------

namespace {

void append(png_structp p, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(p));
    bool ok = true;
    try {
        out->append(reinterpret_cast<const char*>(data), size);
    } catch (...) {
        ok = false;
    }
    // png_error leaves by longjmp, so it waits until the handler has ended; the exception itself
    // must not travel through libpng's C frames.
    if (!ok) png_error(p, "out of memory");
}

// An empty function rather than null: libpng replaces null with its default, which would take the
// string for a stdio stream.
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
    // An error in the block returns here with a nonzero value and leaves ok false. The string, the
    // rows and ok belong to encoded(), whose frame the jump does not cross, so their destructors
    // still run.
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
    if (!ok) throw io::Error("", 0, "cannot encode the PNG image");
    return out;
}

} // namespace

std::string encode_grey(int width, int height, const std::uint8_t* pixels, int bits) {
    auto w = static_cast<std::size_t>(width);
    auto h = static_cast<std::size_t>(height);
    // Any value of bits other than 1 gives 8 bits per pixel.
    if (bits != 1) {
        std::vector<std::uint8_t> copy(pixels, pixels + w * h);
        return encoded(width, height, {PNG_COLOR_TYPE_GRAY, 8, nullptr, 0}, copy, w);
    }
    // Rows are padded to whole bytes: width 10 gives (10 + 7) / 8 = 2.
    std::size_t row_bytes = (w + 7) / 8;
    std::vector<std::uint8_t> packed(row_bytes * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels + y * w;
        std::uint8_t* out = packed.data() + y * row_bytes;
        // The leftmost pixel is the highest bit: x = 9 sets 0x80 >> 1 = 0x40 in byte 1. Dark
        // pixels keep the zero the buffer started with.
        for (std::size_t x = 0; x < w; ++x)
            if (in[x] >= 128) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return encoded(width, height, {PNG_COLOR_TYPE_GRAY, 1, nullptr, 0}, packed, row_bytes);
}

std::string encode_indexed(int width, int height, const std::uint8_t* pixels,
                           const std::uint32_t* palette, int colours) {
    auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> copy(pixels, pixels + w * static_cast<std::size_t>(height));
    return encoded(width, height, {PNG_COLOR_TYPE_PALETTE, 8, palette, colours}, copy, w);
}

} // namespace tolu::io::png
