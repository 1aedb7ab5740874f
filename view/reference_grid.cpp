#include "view/reference_grid.h"

#include <GL/gl.h>

#include <cmath>

#include "transform/view_link.h"

namespace {

void add(std::vector<GridLine>& out, GridLine::Kind kind, float ax, float ay, float az, float bx,
         float by, float bz) {
  out.push_back(GridLine{{ax, ay, az}, {bx, by, bz}, kind});
}

// Multiples of step inside [lo, hi], or none when there would be too many.
bool grid_range(float lo, float hi, float step, long& first, long& last) {
  if (!(step > 0) || !(hi > lo)) return false;
  first = static_cast<long>(std::ceil(lo / step - 1e-6));
  last = static_cast<long>(std::floor(hi / step + 1e-6));
  return last >= first && last - first < kMaxGridLines;
}

bool on_major(float x, float major) {
  if (!(major > 0)) return false;
  const double q = x / major;
  return std::fabs(q - std::round(q)) < 1e-4;
}

void add_grid(std::vector<GridLine>& out, const GridDrawValues& v) {
  const float x0 = v.extents[0], x1 = v.extents[1], y0 = v.extents[2], y1 = v.extents[3];
  if (!(x1 > x0) || !(y1 > y0)) return;
  // Minor lines where they are few enough, else the major lines alone.
  for (int pass = 0; pass < 2; ++pass) {
    const float step = pass == 0 ? v.minor_step : v.major_step;
    long fx, lx, fy, ly;
    if (!grid_range(x0, x1, step, fx, lx) || !grid_range(y0, y1, step, fy, ly)) continue;
    for (long i = fx; i <= lx; ++i) {
      const float x = static_cast<float>(i * static_cast<double>(step));
      if (x <= x0 || x >= x1) continue;  // the border lies there
      add(out, pass == 1 || on_major(x, v.major_step) ? GridLine::kMajor : GridLine::kMinor, x, y0,
          0, x, y1, 0);
    }
    for (long i = fy; i <= ly; ++i) {
      const float y = static_cast<float>(i * static_cast<double>(step));
      if (y <= y0 || y >= y1) continue;
      add(out, pass == 1 || on_major(y, v.major_step) ? GridLine::kMajor : GridLine::kMinor, x0, y,
          0, x1, y, 0);
    }
    break;
  }
  add(out, GridLine::kBorder, x0, y0, 0, x1, y0, 0);
  add(out, GridLine::kBorder, x1, y0, 0, x1, y1, 0);
  add(out, GridLine::kBorder, x1, y1, 0, x0, y1, 0);
  add(out, GridLine::kBorder, x0, y1, 0, x0, y0, 0);
}

}  // namespace

std::vector<GridLine> reference_grid_lines(const GridDrawValues& v, double origin_size) {
  std::vector<GridLine> out;
  if (v.bits & kGridShown) add_grid(out, v);
  if (v.bits & kAxesShown)
    for (int axis = 0; axis < 3; ++axis) {
      float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      a[axis] = v.extents[2 * axis];
      b[axis] = v.extents[2 * axis + 1];
      if (b[axis] > a[axis]) add(out, GridLine::kAxis, a[0], a[1], a[2], b[0], b[1], b[2]);
    }
  if ((v.bits & kOriginShown) && origin_size > 0) {
    const float s = static_cast<float>(origin_size);
    add(out, GridLine::kAxis, -s, 0, 0, s, 0, 0);
    add(out, GridLine::kAxis, 0, -s, 0, 0, s, 0);
    add(out, GridLine::kAxis, 0, 0, -s, 0, 0, s);
  }
  return out;
}

void draw_reference_grid() {
  const GridDrawValues v = grid_draw_values();
  if (!(v.bits & (kGridShown | kOriginShown | kAxesShown))) return;
  const TransformPanes& panes = transform_panes();
  const double origin_size = 0.03 * 2 * panes.active().half_width;
  const std::vector<GridLine> lines = reference_grid_lines(v, origin_size);
  if (lines.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  const float* colour[] = {v.minor, v.major, v.border, v.axis};
  for (int kind = GridLine::kMinor; kind <= GridLine::kAxis; ++kind) {
    glLineWidth(kind == GridLine::kAxis ? 2.0f : 1.0f);
    glColor3fv(colour[kind]);
    glBegin(GL_LINES);
    for (const GridLine& l : lines)
      if (l.kind == kind) {
        glVertex3fv(l.a);
        glVertex3fv(l.b);
      }
    glEnd();
  }
  glPopAttrib();
}
