#include "view/dimension_display.h"

#include <GL/gl.h>

#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/records.h"
#include "model/dimension_records.h"
#include "view/display_values.h"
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
  std::string_view rest = text;
  for (int line = 0;; ++line) {
    const std::size_t cut = rest.find("\r\n");
    glRasterPos3fv(pos);
    if (line > 0) glBitmap(0, 0, 0, 0, 0, -g_line_height * static_cast<GLfloat>(line), nullptr);
    draw_text_lists(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }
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
  const RgbColour& b = display_values().background;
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
