// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the printed sheets: PNG images and PDF documents, made in
// memory (the program writes them to files).
#pragma once

#include "escp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::escp {

constexpr int MIN_DPI = 10;
constexpr int MAX_DPI = 720;

// The size of a sheet's image at dpi, rounded to the nearest pixel.
int image_width(const Page& page, int dpi);
int image_height(const Page& page, int dpi);

// The names of the PNG files for `pages` pages: OUT.png itself for one page;
// OUT-1.png, OUT-2.png ... for several (the number goes before a ".png" ending,
// or at the end of a name without one).
std::vector<std::string> png_names(const std::string& out, std::size_t pages);
// The name of page `number` (1, 2 ...) when there are several.
std::string png_name(const std::string& out, std::size_t number);

// A sheet as an 8-bit grey image, white paper (255) with black dots (0): a
// pixel is black when its centre lies within a dot (1/72 inch across) or the
// dot's centre lies in it; a dot whose centre lies in the part of the sheet
// that the image's whole pixels round away (at its right or bottom edge)
// blackens the last pixel there, so that every dot shows. Row after row,
// image_width(page, dpi) bytes each.
std::vector<unsigned char> raster(const Page& page, int dpi);

// The sheet as a PNG file's bytes (1 bit a pixel, black on white).
std::string png(const Page& page, int dpi);

// A PDF document made page by page, each dot a round mark 1/72 inch across
// where it lies on the sheet (dots evenly spaced in a row drawn as one dotted
// line); the bytes go to `write` as they are made.
// Upright: each page carries a quarter turn to the left for viewers (the
// editor's page is printed turned a quarter turn to the right), the dots
// staying where they are on the sheet.
class Pdf {
  public:
    using Write = std::function<void(std::string_view)>;
    Pdf(Write write, bool upright);
    void add(const Page& page);
    // The page list, the cross-reference table and the trailer.
    void finish();

  private:
    void put(std::string_view bytes);
    void header();
    int begin_object();

    Write write_;
    bool upright_;
    std::size_t offset_ = 0;
    std::vector<std::size_t> objects_; // offsets, by object number - 1
    std::vector<int> pages_;           // page object numbers
};

} // namespace tolu::escp
