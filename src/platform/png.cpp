/*
 * Saves pixels held in memory as 8-bit PNG files and loads PNG files into an Image, through
 * libpng. Both writers go through one routine that differs only in colour type, bytes per pixel
 * and palette; the reader turns what it finds into either one palette index or three RGB bytes per
 * pixel. Results come back as text: an empty string is success, anything else the message. libpng
 * reports its errors by jumping back to the setjmp point, so whatever needs cleaning up is created
 * before it.
 */
#include "png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tolu::png {
namespace {

// The early returns, including those after a libpng error, close the file through this destructor.
// The result of that fclose is not looked at.
struct File {
    std::FILE* f;
    explicit File(std::FILE* file) : f(file) {}
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

std::string write_rows(const std::string& path, int width, int height, int color_type,
                       const std::uint8_t* pixels, int bytes_per_pixel,
                       const std::uint32_t* palette, int colours) {
    File out(std::fopen(path.c_str(), "wb"));
    if (!out.f) return "cannot create " + path;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p) return "out of memory";
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_write_struct(&p, nullptr);
        return "out of memory";
    }
    // Declared before setjmp, though filled after it: a jump back over the life of a vector would
    // skip its destructor, which C++ does not allow.
    std::vector<png_color> pal;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return "cannot write " + path;
    }
    png_init_io(p, out.f);
    png_set_IHDR(p, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        // Palette entries are 0xRRGGBB: 0x102030 gives red 16, green 32, blue 48.
        for (int i = 0; i < colours; ++i)
            pal.push_back({static_cast<png_byte>(palette[i] >> 16),
                           static_cast<png_byte>(palette[i] >> 8),
                           static_cast<png_byte>(palette[i])});
        png_set_PLTE(p, info, pal.data(), colours);
    }
    png_write_info(p, info);
    // Rows are packed without padding: at width 640, row 2 starts at byte 1280 for indices and
    // 3840 for RGB. The casts keep the product from overflowing int.
    for (int y = 0; y < height; ++y)
        png_write_row(p, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(bytes_per_pixel));
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    // The last bytes may still sit in the stdio buffer, so a full disk may show only here.
    if (std::fflush(out.f) != 0) return "cannot write " + path;
    return {};
}

} // namespace

std::string write_indexed(const std::string& path, int width, int height,
                          const std::uint8_t* pixels, const std::uint32_t* palette, int colours) {
    return write_rows(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, 1, palette, colours);
}

std::string write_rgb(const std::string& path, int width, int height, const std::uint8_t* pixels) {
    return write_rows(path, width, height, PNG_COLOR_TYPE_RGB, pixels, 3, nullptr, 0);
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
    // p and info are set before this point and not changed after it, so they are still good to
    // destroy after a jump. By then out may be partly filled, and callers should not use it.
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
        // Spreads 1, 2 and 4-bit indices to one byte each; their values do not change.
        if (depth < 8) png_set_packing(p);
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(p, info, &pal, &n);
        out.palette.clear();
        for (int i = 0; i < n; ++i)
            out.palette.push_back((static_cast<std::uint32_t>(pal[i].red) << 16) |
                                  (static_cast<std::uint32_t>(pal[i].green) << 8) | pal[i].blue);
    } else {
        // An empty palette marks the pixels as RGB. The steps below bring grey, 16-bit and alpha
        // images to three 8-bit channels.
        out.palette.clear();
        if (depth == 16) png_set_strip_16(p);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(p);
        if (depth < 8 && type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(p);
        if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(p);
    }
    // Must follow the chosen conversions and come before png_get_rowbytes, which then tells the
    // converted size: 1920 bytes for 640 RGB pixels.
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

} // namespace tolu::png
