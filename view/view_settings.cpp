#include "view/view_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "core/msgcat.h"
#include "view/shortcuts.h"

namespace {

using Colour = std::array<float, 3>;

constexpr float kDefaultAlpha = 0.7f;

struct GridState {
  int bits = 0;
  int type = 0;
  float minor_step = 10.0f;
  float major_step = 100.0f;
  float number_step = 100.0f;
  std::array<float, 6> extents{-400.0f, 400.0f, -400.0f, 400.0f, -400.0f, 400.0f};
  Colour axis{0.7f, 0.3f, 0.3f};
  Colour minor{0.4f, 0.4f, 0.4f};
  Colour major{0.6f, 0.6f, 0.6f};
  Colour number{0.7f, 0.7f, 0.7f};
  Colour border{0.6f, 0.6f, 0.6f};
  // Alpha of the minor, major and number colours.
  std::array<float, 3> alpha{kDefaultAlpha, kDefaultAlpha, kDefaultAlpha};
};

GridState g_grid;
int g_shortcut_set = 0;

void set_bit(int bit, int flag) {
  if (flag)
    g_grid.bits |= bit;
  else
    g_grid.bits &= ~bit;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads up to n numbers separated by white space, in the C locale, into
// out[0..n); stops at the first text that is no number. Answers the count.
int scan_floats(const char* text, float* out, int n) {
  if (!text) return 0;
  std::string_view s(text);
  int count = 0;
  while (count < n) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    s.remove_prefix(i);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      negative = s.front() == '-';
      s.remove_prefix(1);
      if (!s.empty() && (s.front() == '+' || s.front() == '-')) break;
    }
    float v = 0.0f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc()) break;
    out[count++] = negative ? -v : v;
    s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
  }
  return count;
}

std::string format_one_decimal(const float* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v[i]),
                                 std::chars_format::fixed, 1);
    if (i) out += ' ';
    out.append(buf, r.ptr);
  }
  return out;
}

float unit_clamped(float c) {
  if (!(c >= 0.0f)) return 0.0f;  // also a NaN
  return c > 1.0f ? 1.0f : c;
}

int set_colour_text(Colour& colour, const char* text) {
  float v[3];
  const int n = scan_floats(text, v, 3);
  for (int i = 0; i < n; ++i) colour[static_cast<std::size_t>(i)] = unit_clamped(v[i]);
  return n;
}

}  // namespace

std::size_t settings_count(const SettingsDefaultSet* sets) {
  std::size_t n = 0;
  if (!sets) return 0;
  for (const SettingsDefaultSet* s = sets; s->rows; ++s)
    for (const SettingsDefaultRow* r = s->rows; r->id != -1; ++r) ++n;
  return n;
}

void set_grid_visible(int flag) { set_bit(kGridShown, flag); }
int get_grid_visible() { return (g_grid.bits & kGridShown) ? 1 : 0; }
void set_show_origin(int flag) { set_bit(kOriginShown, flag); }
int get_show_origin() { return (g_grid.bits & kOriginShown) ? 1 : 0; }
void set_show_axes(int flag) { set_bit(kAxesShown, flag); }
int get_show_axes() { return (g_grid.bits & kAxesShown) ? 1 : 0; }

void set_grid_type(int type) {
  if (type == 0 || type == 1) g_grid.type = type;
}
int get_grid_type() { return g_grid.type; }

void set_grid_steps(const float* minor, const float* major, const float* number) {
  if (minor) g_grid.minor_step = *minor;
  if (major) g_grid.major_step = *major;
  if (number) g_grid.number_step = *number;
}

void get_grid_steps(float* minor, float* major, float* number) {
  if (minor) *minor = g_grid.minor_step;
  if (major) *major = g_grid.major_step;
  if (number) *number = g_grid.number_step;
}

int set_grid_extents_text(const char* text) {
  return scan_floats(text, g_grid.extents.data(), 6);
}

std::string format_grid_extents_text() { return format_one_decimal(g_grid.extents.data(), 6); }

int set_grid_axis_color_text(const char* text) { return set_colour_text(g_grid.axis, text); }
int set_grid_minor_color_text(const char* text) { return set_colour_text(g_grid.minor, text); }
int set_grid_major_color_text(const char* text) { return set_colour_text(g_grid.major, text); }
int set_grid_number_color_text(const char* text) { return set_colour_text(g_grid.number, text); }
int set_grid_border_color_text(const char* text) { return set_colour_text(g_grid.border, text); }

std::string format_grid_axis_color_text() { return format_one_decimal(g_grid.axis.data(), 3); }
std::string format_grid_minor_color_text() { return format_one_decimal(g_grid.minor.data(), 3); }
std::string format_grid_major_color_text() { return format_one_decimal(g_grid.major.data(), 3); }
std::string format_grid_number_color_text() {
  return format_one_decimal(g_grid.number.data(), 3);
}
std::string format_grid_border_color_text() {
  return format_one_decimal(g_grid.border.data(), 3);
}

void set_grid_extents(const float* xmin, const float* xmax, const float* ymin, const float* ymax,
                      const float* zmin, const float* zmax) {
  const float* in[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  for (std::size_t i = 0; i < 6; ++i)
    if (in[i]) g_grid.extents[i] = *in[i];
}

void get_grid_extents(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax) {
  float* out[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  for (std::size_t i = 0; i < 6; ++i)
    if (out[i]) *out[i] = g_grid.extents[i];
}

void set_grid_colors(const float* minor, const float* major, const float* number) {
  const float* in[3] = {minor, major, number};
  Colour* rgb[3] = {&g_grid.minor, &g_grid.major, &g_grid.number};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!in[i]) continue;
    for (std::size_t k = 0; k < 3; ++k) (*rgb[i])[k] = unit_clamped(in[i][k]);
    g_grid.alpha[i] = unit_clamped(in[i][3]);
  }
}

void get_grid_colors(float* minor, float* major, float* number) {
  float* out[3] = {minor, major, number};
  const Colour* rgb[3] = {&g_grid.minor, &g_grid.major, &g_grid.number};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!out[i]) continue;
    for (std::size_t k = 0; k < 3; ++k) out[i][k] = (*rgb[i])[k];
    out[i][3] = g_grid.alpha[i];
  }
}

void grid_default_colors(float minor[4], float major[4], float number[4]) {
  const GridState d;
  const Colour* rgb[3] = {&d.minor, &d.major, &d.number};
  float* out[3] = {minor, major, number};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < 3; ++k) out[i][k] = (*rgb[i])[k];
    out[i][3] = kDefaultAlpha;
  }
}

GridDrawValues grid_draw_values() {
  GridDrawValues v;
  v.bits = g_grid.bits;
  v.minor_step = g_grid.minor_step;
  v.major_step = g_grid.major_step;
  std::copy(g_grid.extents.begin(), g_grid.extents.end(), v.extents);
  std::copy(g_grid.axis.begin(), g_grid.axis.end(), v.axis);
  std::copy(g_grid.minor.begin(), g_grid.minor.end(), v.minor);
  std::copy(g_grid.major.begin(), g_grid.major.end(), v.major);
  std::copy(g_grid.border.begin(), g_grid.border.end(), v.border);
  return v;
}

void grid_settings_reset() { g_grid = GridState{}; }

int set_core_language_index() { return select_msg_language(); }

int shortcut_set_for_edition(int edition, int morvel_pro) {
  switch (edition) {
    case 2:
      return morvel_pro ? 6 : 2;
    case 3:
    case 4:
    case 5:
      return edition;
    default:
      return 1;
  }
}

int shortcuts_init(int edition, int morvel_pro) {
  g_shortcut_set = shortcut_set_for_edition(edition, morvel_pro);
  shortcut_table().clear();
  if (!read_shortcut_file(shortcut_file_path(g_shortcut_set))) shortcut_load_builtin_set(g_shortcut_set);
  return 1;
}

int shortcuts_current_set() { return g_shortcut_set; }
