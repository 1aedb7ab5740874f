#include "texture/texture_forms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/header_fields.h"
#include "texture/image_files.h"
#include "texture/marker_values.h"
#include "texture/texture_cache.h"

namespace {

TextureFormState g_form;

int sign(int v) { return v < 0 ? -1 : 1; }

int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

TextureFormState& texture_form_state() { return g_form; }

int get_circle_line_width() { return marker_values().circle_width; }
int set_circle_line_width(int width) {
  g_form.pen_width = width;
  return set_marker_circle_width(width);
}
int get_arrow_line_width() { return marker_values().arrow_width; }
int set_arrow_line_width(int width) { return set_marker_arrow_width(width); }
int get_arrowhead_length() { return marker_values().arrowhead_length; }
int set_arrowhead_length(int length) { return set_marker_arrowhead_length(length); }

void form_drag_end(int kind, const int start[2], const int cursor[2], int out[2]) {
  if (kind != kFormCircle && kind != kFormSquare) {
    out[0] = cursor[0], out[1] = cursor[1];
    return;
  }
  const int dx = cursor[0] - start[0], dy = cursor[1] - start[1];
  const int m = std::max(std::abs(dx), std::abs(dy));
  out[0] = start[0] + sign(dx) * m;
  out[1] = start[1] + sign(dy) * m;
}

bool arrow_polygon(int x0, int y0, int x1, int y1, int out[7][2]) {
  if (x0 == x1 && y0 == y1) return false;
  double d[2] = {static_cast<double>(x1 - x0), static_cast<double>(y1 - y0)};
  const double len = std::hypot(d[0], d[1]);
  d[0] /= len, d[1] /= len;
  const double q[2] = {-d[1], d[0]};
  const double s = marker_values().arrow_width / 2.0, k = marker_values().arrowhead_length;
  double p[7][2];
  p[0][0] = x0 - s * q[0], p[0][1] = y0 - s * q[1];
  p[1][0] = x0 + s * q[0], p[1][1] = y0 + s * q[1];
  for (int c = 0; c < 2; ++c) {
    p[2][c] = p[1][c] + (len - k) * d[c];
    p[6][c] = p[0][c] + (len - k) * d[c];
    p[3][c] = p[2][c] + s * q[c];
    p[5][c] = p[6][c] - s * q[c];
  }
  p[4][0] = x1, p[4][1] = y1;
  for (int i = 0; i < 7; ++i) out[i][0] = rounded(p[i][0]), out[i][1] = rounded(p[i][1]);
  return true;
}

bool form_image_layout(const TextureFormState& form, const int first[2], const int second[2],
                       FormImageLayout* out) {
  FormImageLayout l;
  if (form.kind == kFormArrow) {
    int poly[7][2];
    if (!arrow_polygon(first[0], first[1], second[0], second[1], poly)) return false;
    int lo[2] = {poly[0][0], poly[0][1]}, hi[2] = {poly[0][0], poly[0][1]};
    for (const auto& p : poly)
      for (int c = 0; c < 2; ++c) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
    l.width = hi[0] - lo[0] + 1, l.height = hi[1] - lo[1] + 1;
    l.pen_width = 0;
    // The points move with the outline's corner to the image's origin.
    for (int c = 0; c < 2; ++c) l.first[c] = first[c] - lo[c], l.second[c] = second[c] - lo[c];
  } else if (form.kind >= kFormCircle && form.kind <= kFormRectangle) {
    const int pen = std::max(0, form.pen_width);
    l.pen_width = pen;
    l.width = (form.box[2] - form.box[0]) + 2 * pen;
    l.height = (form.box[3] - form.box[1]) + 2 * pen;
    const int size[2] = {l.width, l.height};
    for (int c = 0; c < 2; ++c) {
      const bool rising = first[c] < second[c];
      l.first[c] = rising ? 0 : size[c];
      l.second[c] = rising ? size[c] : 0;
    }
  } else {
    return false;
  }
  if (l.width <= 0 || l.height <= 0) return false;
  *out = l;
  return true;
}

void form_key_colour(const uint8_t foreground[3], uint8_t key[3]) {
  for (int c = 0; c < 3; ++c) key[c] = foreground[c] == 0 ? 1 : static_cast<uint8_t>(foreground[c] - 1);
}

std::vector<uint8_t> form_pixels_with_alpha(const uint8_t* rgb, int width, int height, const uint8_t key[3]) {
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<uint8_t> out(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgb + 3 * i;
    std::copy(p, p + 3, &out[4 * i]);
    out[4 * i + 3] = p[0] == key[0] && p[1] == key[1] && p[2] == key[2] ? 0 : 255;
  }
  return out;
}

std::filesystem::path create_form_image_file(const std::filesystem::path& folder, uint32_t first) {
  if (folder.empty()) return {};
  for (uint32_t n = first, tries = 0; tries < 100000; ++n, ++tries) {
    char name[32];
    std::snprintf(name, sizeof name, "tx%u.png", n);
    const std::filesystem::path p = folder / name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      if (::close(fd) != 0) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
        return {};
      }
      return p;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::filesystem::path write_form_image(const std::vector<uint8_t>& rgba, int width, int height,
                                       const std::filesystem::path& path) {
  if (width <= 0 || height <= 0 || rgba.size() < 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  if (!path.empty()) return write_png_file(rgba.data(), width, height, 4, path) ? path : std::filesystem::path();
  const std::filesystem::path made = create_form_image_file(get_texture_cache_dir(), next_modification_stamp(nullptr, 0));
  if (made.empty()) return {};
  // The reserved name is replaced whole by the image.
  if (write_png_file(rgba.data(), width, height, 4, made)) return made;
  std::error_code ec;
  std::filesystem::remove(made, ec);
  return {};
}
