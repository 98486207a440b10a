// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/chart_png.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "app/png_writer.hpp"

namespace td {
namespace {

// Turns an SVG picture into the bytes of a PNG: librsvg parses it and draws it on a cairo image
// surface, the finished pixels are freed of cairo's alpha multiplication, and the PNG encoder gets
// them in one vector, top row first. The release types are deleters for std::unique_ptr, so
// librsvg's and cairo's objects are given back on return and also when fail throws
// ChartNotRendered.
struct HandleRelease {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoRelease {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// Takes ownership of error and frees it once its message is copied into the line; null is accepted
// for steps that give no GError.
[[noreturn]] void fail(GError* error, const char* doing) {
  std::string line = std::string("--report: cannot ") + doing;
  if (error != nullptr) {
    line += std::string(": ") + error->message;
    g_error_free(error);
  }
  throw ChartNotRendered(line);
}

// Cairo's pixels (0xAARRGGBB, the colour multiplied by alpha) as plain RGBA.
std::uint32_t unpremultiplied(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  // Full alpha needs no division, and zero alpha must not reach one. For alpha 128 a stored 64
  // becomes (64 * 255 + 64) / 128 = 128.
  if (alpha == 0xFF || alpha == 0) return pixel;
  const auto channel = [&](int shift) {
    const std::uint32_t value = (pixel >> shift) & 0xFF;
    return std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
  };
  return alpha << 24 | channel(16) | channel(8) | channel(0);
}

}  // namespace

bool chart_png_built_in() { return true; }

std::vector<unsigned char> chart_png(std::string_view svg) {
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, HandleRelease> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) fail(error, "read the chart's picture");
  double width = 0;
  double height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    fail(nullptr, "find the chart's size");
  }
  const int columns = static_cast<int>(std::ceil(width));
  const int rows = static_cast<int>(std::ceil(height));
  const std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    fail(nullptr, "make room for the chart's pixels");
  }
  {
    const std::unique_ptr<cairo_t, CairoRelease> cairo(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &error)) {
      fail(error, "draw the chart");
    }
  }
  // Cairo requires the flush before its pixel memory is read directly.
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    // The stride is in bytes and may be wider than the row's pixels, so each row is found from it
    // and not from columns.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < columns; ++x) pixels.push_back(unpremultiplied(row[x]));
  }
  return encode_rgba_png(columns, rows, pixels);
}

}  // namespace td
