// Pictures of the printed sheets: PNG images and PDF documents, through cairo.
#pragma once

#include "escp.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tolu::escp {

constexpr int kMinDpi = 10;
constexpr int kMaxDpi = 720;

// The size of a sheet's image at dpi, rounded to the nearest pixel.
int image_width(int dpi);
int image_height(int dpi);

// The names of the PNG files for `pages` pages: OUT.png itself for one page;
// OUT-1.png, OUT-2.png ... for several (the number goes before a ".png" ending,
// or at the end of a name without one).
std::vector<std::string> png_names(const std::string& out, std::size_t pages);

// A sheet as an 8-bit grey image, white paper (255) with black dots (0): a
// pixel is black when its centre lies within a dot (1/72 inch across) or the
// dot's centre lies in it. Row after row, image_width(dpi) bytes each.
std::vector<unsigned char> raster(const Page& page, int dpi);

// Each returns "" or a message naming the file that could not be written.
std::string write_png(const Page& page, int dpi, const std::string& path);
// One PDF page per sheet, each dot a round mark 1/72 inch across.
std::string write_pdf(const std::vector<Page>& pages, const std::string& path);

} // namespace tolu::escp
