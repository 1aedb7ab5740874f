#include "view/dimension_display.h"

#include <GL/gl.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/records.h"
#include "model/dimension_records.h"
#include "view/display_values.h"
#include "view/scene.h"
#include "view/text_lists.h"

namespace {

int g_display = 1;
void (*g_extra)(DimensionVisitor) = nullptr;
GLfloat g_line_height = 14.0f;

template <class Fn>
void for_each_shown(Fn&& fn) {
  if (!g_display) return;
  if (int32_t* list = get_dimensioning_list(0))
    rec_for_each_child(list, [&](int32_t* c) {
      if (dimension_kind(c) && dimension_visible(c)) fn(c);
      return true;
    });
}

MarkupLineMeasure g_measure = nullptr;

MarkupTextSize font_measure(std::string_view line) {
  wxMemoryDC dc;
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(wxString::FromUTF8(line.data(), line.size()), &w, &h);
  return {w, h};
}

template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  for (;;) {
    const std::size_t cut = text.find("\r\n");
    fn(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 2);
  }
}

void draw_one(const int32_t* rec) {
  std::string text;
  float pos[3], ref[3];
  if (!get_dimension_text(rec, text)) return;
  if (get_dimension_points(rec, pos, ref)) {
    glBegin(GL_LINES);
    glVertex3fv(ref);
    glVertex3fv(pos);
    glEnd();
  }
  // One raster position per line, each the line height below the last.
  int line = 0;
  for_each_line(text, [&](std::string_view part) {
    glRasterPos3fv(pos);
    if (line > 0) glBitmap(0, 0, 0, 0, 0, -g_line_height * static_cast<GLfloat>(line), nullptr);
    draw_text_lists(part);
    ++line;
  });
}

}  // namespace

int markup_display() { return g_display; }
void set_markup_display(int on) { g_display = on ? 1 : 0; }

void set_extra_dimension_source(void (*source)(DimensionVisitor)) { g_extra = source; }

void draw_dimension_records() {
  if (!g_display) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  // Against the background: its complement.
  const RgbColour& b = display_values().background();
  glColor3f(1.0f - b[0], 1.0f - b[1], 1.0f - b[2]);
  for_each_shown([](const int32_t* rec) { draw_one(rec); });
  if (g_extra) g_extra(draw_one);
  glPopAttrib();
}

int count_drawn_dimension_records() {
  static int n = 0;
  n = 0;
  for_each_shown([](const int32_t*) { ++n; });
  if (g_extra && g_display) g_extra([](const int32_t*) { ++n; });
  return n;
}

void set_markup_line_measure(MarkupLineMeasure measure) { g_measure = measure; }

void measure_markup_text(std::string_view text, MarkupTextSize& line, MarkupTextSize& total) {
  line = total = MarkupTextSize{};
  for_each_line(text, [&](std::string_view part) {
    const MarkupTextSize s = g_measure ? g_measure(part) : font_measure(part);
    line.width = std::max(line.width, s.width);
    line.height = std::max(line.height, s.height);
    total.width = line.width;
    total.height += s.height;
  });
}

void dimension_window_point(const float pos[3], int out[2]) {
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(get_active_pane())];
  double w[2];
  for (int i = 0; i < 2; ++i)
    w[i] = t[4 * i] * pos[0] + t[4 * i + 1] * pos[1] + t[4 * i + 2] * pos[2] + t[4 * i + 3];
  out[0] = static_cast<int>(std::lround(w[0]));
  out[1] = v.height - static_cast<int>(std::lround(w[1]));
}

int32_t* dimension_record_at(int x, int y) {
  int32_t* found = nullptr;
  for_each_shown([&](int32_t* rec) {
    std::string text;
    float pos[3], ref[3];
    if (!get_dimension_text(rec, text) || text.empty()) return;
    get_dimension_points(rec, pos, ref);
    int at[2];
    dimension_window_point(pos, at);
    MarkupTextSize line, total;
    measure_markup_text(text, line, total);
    // The first line stands on the text position, the others below it.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const int step = static_cast<int>(g_line_height);
    constexpr int kSlack = 2;
    if (x >= at[0] - kSlack && x <= at[0] + total.width + kSlack &&
        y >= at[1] - std::max(line.height, step) - kSlack && y <= at[1] + (lines - 1) * step + kSlack)
      found = rec;
  });
  return found;
}
