#include "transform/preview_draw.h"

#include <cmath>

#include "transform/view_link.h"

namespace {

PreviewShapes g_shapes;
PreviewPixels g_pixels{};

struct ClipRegions {
  int exist = 0;
  int rect[5][4] = {};
};
ClipRegions g_clip;

constexpr int kEdges[12][2] = {{0, 1}, {3, 2}, {4, 5}, {7, 6},   // along X
                               {0, 3}, {1, 2}, {5, 6}, {4, 7},   // along Y
                               {0, 4}, {1, 5}, {2, 6}, {3, 7}};  // along Z
// The face a box shows in an axis view, by view kind; edges i and i + 2 are
// parallel.
constexpr int kFaceEdges[6][4][2] = {{{3, 0}, {3, 7}, {7, 4}, {0, 4}}, {{0, 1}, {1, 5}, {4, 5}, {0, 4}},
                                     {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{1, 2}, {2, 6}, {5, 6}, {1, 5}},
                                     {{2, 3}, {3, 7}, {6, 7}, {2, 6}}, {{4, 5}, {5, 6}, {6, 7}, {7, 4}}};

int px(double v) { return static_cast<int>(v); }

void line(int x0, int y0, int x1, int y1) {
  if (auto f = transform_view_services().draw_line) f(x0, y0, x1, y1);
}

void line(const PanePoint& a, const PanePoint& b) { line(px(a[0]), px(a[1]), px(b[0]), px(b[1])); }

void invert(int on) {
  if (auto f = transform_view_services().set_invert_mode) f(on);
}

bool same(const PanePoint& a, const PanePoint& b, const PanePoint& c, const PanePoint& d) {
  return same_segment(px(a[0]), px(a[1]), px(b[0]), px(b[1]), px(c[0]), px(c[1]), px(d[0]), px(d[1]));
}

bool axis_view(int kind) { return kind >= 0 && kind <= 5; }

// The 12 edges, group by group; a later edge of a group is left out when it
// falls on an earlier one.
void draw_free_edges(const PanePoint c[8]) {
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < 4; ++i) {
      const int* e = kEdges[4 * g + i];
      bool repeat = false;
      for (int j = 0; j < i && !repeat; ++j) {
        const int* f = kEdges[4 * g + j];
        repeat = same(c[e[0]], c[e[1]], c[f[0]], c[f[1]]);
      }
      if (!repeat) line(c[e[0]], c[e[1]]);
    }
}

void draw_face_edges(const PanePoint c[8], int kind) {
  for (const auto& e : kFaceEdges[kind]) line(c[e[0]], c[e[1]]);
}

template <class Fn>
void for_visible_panes_clipped(Fn&& fn) {
  const TransformPanes& p = transform_panes();
  invert(1);
  for (int pane = first_visible_pane(p); pane <= last_visible_pane(p); ++pane) {
    select_pane_clip(pane);
    fn(pane, p.pane[pane].view_kind);
    clear_pane_clip();
  }
  invert(0);
}

template <class Fn>
void for_visible_panes(Fn&& fn) {
  const TransformPanes& p = transform_panes();
  invert(1);
  for (int pane = first_visible_pane(p); pane <= last_visible_pane(p); ++pane) fn(pane);
  invert(0);
}

template <int N>
void project_points(const double (*pts)[3], PanePoint out[5][N]) {
  const TransformPanes& p = transform_panes();
  for (int pane = 0; pane < 5; ++pane)
    for (int i = 0; i < N; ++i) world_to_pane(p.pane[pane], pts[i], out[pane][i].data());
}

// Three lines of two ends each, into every pane.
void project_three_lines(const double lines[3][2][3], PanePoint out[5][3][2]) {
  for (int a = 0; a < 3; ++a) {
    PanePoint at[5][2];
    project_points<2>(lines[a], at);
    for (int pane = 0; pane < 5; ++pane)
      for (int i = 0; i < 2; ++i) out[pane][a][i] = at[pane][i];
  }
}

}  // namespace

PreviewShapes& preview_shapes() { return g_shapes; }
PreviewPixels& preview_pixels() { return g_pixels; }

void preview_draw_reset() {
  g_shapes = PreviewShapes{};
  g_pixels = PreviewPixels{};
  g_clip = ClipRegions{};
}

void project_box_corners(const double corners[8][3], PanePoint out[5][8]) { project_points<8>(corners, out); }
void project_working_box() { project_box_corners(g_shapes.working, g_pixels.working); }
void project_reference_box() { project_box_corners(g_shapes.reference, g_pixels.reference); }
void project_mirrored_box() { project_box_corners(g_shapes.mirrored, g_pixels.mirrored); }

void project_rotation_hands() {
  project_points<3>(g_shapes.working_hand, g_pixels.working_hand);
  project_points<3>(g_shapes.reference_hand, g_pixels.reference_hand);
}

void project_mirror_arrow() { project_points<2>(g_shapes.arrow, g_pixels.arrow); }

void project_fixpoint_axis_lines() { project_three_lines(g_shapes.axis_lines, g_pixels.axis_lines); }

void project_plane_gizmo() {
  project_points<9>(g_shapes.gizmo, g_pixels.gizmo);
  project_three_lines(g_shapes.long_lines, g_pixels.long_lines);
}

void create_pane_clip_regions() {
  const TransformPanes& p = transform_panes();
  for (int pane = 0; pane < 5; ++pane)
    for (int k = 0; k < 4; ++k) g_clip.rect[pane][k] = static_cast<int>(p.pane[pane].viewport[k]);
  g_clip.exist = 1;
}

void delete_pane_clip_regions() { g_clip.exist = 0; }

int pane_clip_regions_exist() { return g_clip.exist; }

void select_pane_clip(int pane) {
  if (!g_clip.exist || pane < 0 || pane > 4) return;
  const int* r = g_clip.rect[pane];
  if (auto f = transform_view_services().set_clip) f(1, r[0], r[1], r[2], r[3]);
}

void clear_pane_clip() {
  if (auto f = transform_view_services().set_clip) f(0, 0, 0, 0, 0);
}

bool same_segment(int a, int b, int c, int d, int e, int f, int g, int h) {
  return (a == e && b == f && c == g && d == h) || (a == g && b == h && c == e && d == f);
}

void draw_preview_box() {
  for_visible_panes_clipped([](int pane, int kind) {
    const PanePoint* c = g_pixels.working[pane];
    if (axis_view(kind))
      draw_face_edges(c, kind);
    else if (kind == -1)
      draw_free_edges(c);
  });
}

void draw_rotation_preview() {
  for_visible_panes_clipped([](int pane, int) {
    const PanePoint* c = g_pixels.working[pane];
    draw_free_edges(c);
    const int k = (g_shapes.rotate_axis_kind == 1 || g_shapes.rotate_axis_kind == 2) ? 2 : 1;
    const PanePoint* wh = g_pixels.working_hand[pane];
    const PanePoint* rh = g_pixels.reference_hand[pane];
    if (!same(wh[0], wh[k], c[0], c[1]) && !same(wh[0], wh[k], c[0], c[4])) line(wh[0], wh[k]);
    if (!same(rh[0], rh[k], wh[0], wh[k])) line(rh[0], rh[k]);
  });
}

void draw_mirror_preview() {
  for_visible_panes_clipped([](int pane, int kind) {
    const PanePoint* r = g_pixels.reference[pane];
    const PanePoint* m = g_pixels.mirrored[pane];
    if (axis_view(kind)) {
      draw_face_edges(r, kind);
      const auto& face = kFaceEdges[kind];
      for (int i = 0; i < 4; ++i) {
        const int* e = face[i];
        const int* p0 = face[i];
        const int* p1 = face[(i + 2) % 4];
        if (!same(m[e[0]], m[e[1]], r[p0[0]], r[p0[1]]) && !same(m[e[0]], m[e[1]], r[p1[0]], r[p1[1]]))
          line(m[e[0]], m[e[1]]);
      }
      return;
    }
    if (kind != -1) return;
    for (const auto& e : kEdges) line(r[e[0]], r[e[1]]);
    for (int g = 0; g < 3; ++g)
      for (int i = 0; i < 4; ++i) {
        const int* e = kEdges[4 * g + i];
        bool shared = false;
        for (int j = 0; j < 4 && !shared; ++j) {
          const int* f = kEdges[4 * g + j];
          shared = same(m[e[0]], m[e[1]], r[f[0]], r[f[1]]);
        }
        if (!shared) line(m[e[0]], m[e[1]]);
      }
  });
}

void draw_arrow(int x0, int y0, int x1, int y1, int length, int half_width, int no_shaft) {
  float u[2] = {static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
  const float len = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  if (len > 0) {
    u[0] /= len;
    u[1] /= len;
  } else {
    u[0] = 0;
    u[1] = 1;
  }
  const float l = static_cast<float>(length), w = static_cast<float>(half_width);
  const float ex = static_cast<float>(x1), ey = static_cast<float>(y1);
  if (!no_shaft) line(x0, y0, x1, y1);
  line(static_cast<int>(ex - l * u[0] - w * u[1]), static_cast<int>(ey - l * u[1] + w * u[0]), x1, y1);
  line(static_cast<int>(ex - l * u[0] + w * u[1]), static_cast<int>(ey - l * u[1] - w * u[0]), x1, y1);
}

void draw_mirror_arrow() {
  bool no_shaft = false;
  if (g_shapes.mirror_pivot_mode == 2)
    for (const auto& c : g_shapes.reference) {
      bool equal = true;
      for (int k = 0; k < 3; ++k) equal = equal && std::fabs(c[k] - g_shapes.shown_fixpoint[k]) <= 0.00001;
      no_shaft = no_shaft || equal;
    }
  for_visible_panes_clipped([no_shaft](int pane, int) {
    const PanePoint* a = g_pixels.arrow[pane];
    draw_arrow(px(a[0][0]), px(a[0][1]), px(a[1][0]), px(a[1][1]), 12, 8, no_shaft ? 1 : 0);
  });
}

void draw_fixpoint_axis_lines(int draw_x, int draw_y, int draw_z) {
  const int flags[3] = {draw_x, draw_y, draw_z};
  for_visible_panes_clipped([&flags](int pane, int) {
    for (int a = 0; a < 3; ++a)
      if (flags[a]) line(g_pixels.axis_lines[pane][a][0], g_pixels.axis_lines[pane][a][1]);
  });
}

void draw_plane_gizmo(int draw_u, int draw_v, int draw_n) {
  for_visible_panes_clipped([=](int pane, int) {
    const PanePoint* g = g_pixels.gizmo[pane];
    const auto& l = g_pixels.long_lines[pane];
    line(g[0], g[2]);
    line(g[0], g[6]);
    line(g[2], g[8]);
    line(g[6], g[8]);
    line(g[3], g[5]);
    line(g[1], g[7]);
    if (draw_u) {
      line(l[0][0], g[7]);
      line(g[1], l[0][1]);
    }
    if (draw_v) {
      line(l[1][0], g[3]);
      line(g[5], l[1][1]);
    }
    if (draw_n) line(l[2][0], l[2][1]);
  });
}

void draw_point_squares(const PanePixel at[5]) {
  for_visible_panes([at](int pane) {
    const int x = at[pane][0], y = at[pane][1];
    line(x - 2, y - 2, x - 2, y + 2);
    line(x - 2, y + 2, x + 2, y + 2);
    line(x + 2, y - 2, x + 2, y + 2);
    line(x - 2, y - 2, x + 2, y - 2);
  });
}

void draw_point_crosses(const PanePixel at[5]) {
  for_visible_panes([at](int pane) {
    const int x = at[pane][0], y = at[pane][1];
    line(x, y, x + 15, y);
    line(x, y, x - 15, y);
    line(x, y, x, y + 15);
    line(x, y, x, y - 15);
  });
}

void draw_pane_segments(const PanePixel first[5], const PanePixel second[5]) {
  for_visible_panes([first, second](int pane) {
    line(first[pane][0], first[pane][1], second[pane][0], second[pane][1]);
  });
}

void draw_single_view_line(int x0, int y0, int x1, int y1) {
  if (transform_panes().four_view) return;
  invert(1);
  line(x0, y0, x1, y1);
  invert(0);
}
