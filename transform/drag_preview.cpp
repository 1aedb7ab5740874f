#include "transform/drag_preview.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <variant>

#include "core/shell.h"
#include "core/transform.h"
#include "transform/drag_modes.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/transform_geometry.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace {

constexpr int kScaleFactorsText = 40592;  // IDS_SCALE_FACTORS
constexpr int kRotationText = 40593;      // IDS_ROTATION_DEGR
constexpr int kMirrorText = 40594;        // IDS_MIRROR_DIR

DragPreviewState g_state;
DragPreviewServices g_services;

// printf's %f, %.Nf and %s of a (translated) format, locale-free and whole;
// a conversion without an argument left stays as written.
using Arg = std::variant<double, std::string>;
std::string format_text(std::string_view format, std::initializer_list<Arg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int precision = 6;
    if (format[j] == '.') {
      precision = 0;
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9')
        precision = precision * 10 + (format[j++] - '0');
    }
    if (j >= format.size() || (format[j] != 'f' && format[j] != 's') || next == args.end()) {
      out += c;
      continue;
    }
    if (format[j] == 'f' && std::holds_alternative<double>(*next)) {
      char buf[400];
      const auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(*next), std::chars_format::fixed,
                                   precision < 60 ? precision : 60);
      out.append(buf, r.ec == std::errc() ? r.ptr : buf);
    } else if (format[j] == 's' && std::holds_alternative<std::string>(*next)) {
      out += std::get<std::string>(*next);
    } else {
      out += c;
      continue;
    }
    ++next;
    i = j;
  }
  return out;
}

std::string name_text(const char* key, const char* fallback) {
  return g_services.name_text ? g_services.name_text(key, fallback) : std::string(fallback);
}

std::string show(std::string text) {
  SetStatusText(text.c_str());
  g_state.last_report = text;
  return text;
}

// ---- Geometry ------------------------------------------------------------------------

void apply(const float m[12], double p[3]) {
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
  for (int i = 0; i < 3; ++i) p[i] = r[i];
}

void translate(float m[12], const double p[3], double sign) {
  translate_matrix_3x4(m, static_cast<float>(sign * p[0]), static_cast<float>(sign * p[1]),
                       static_cast<float>(sign * p[2]));
}

bool hands_active() { return drag_mode_state().rotate_preview_active; }

// The box and, while the rotate drag runs, the hands.
void apply_to_working(const float m[12]) {
  PreviewShapes& s = preview_shapes();
  for (auto& c : s.working) apply(m, c);
  if (hands_active())
    for (auto& h : s.working_hand) apply(m, h);
}

void copy_reference_to_working() {
  PreviewShapes& s = preview_shapes();
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) s.working[i][k] = s.reference[i][k];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) s.working_hand[i][k] = s.reference_hand[i][k];
}

void set_box_corners(double c[8][3], const float b[6]) {
  static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = b[k + 3 * kCorner[i][k]];
}

void scale_step(const TransformPreview& r) {
  double f[3] = {0, 0, 0};
  get_scale_fixpoint(f);
  float m[12];
  set_identity_3x4(m);
  translate(m, f, -1);
  scale_matrix_3x4(m, r.sx, r.sy, r.sz);
  translate(m, f, 1);
  apply_to_working(m);
}

void rotate_step(const TransformPreview& r) {
  double f[3] = {0, 0, 0};
  get_rotate_fixpoint(f);
  float m[12];
  set_identity_3x4(m);
  translate(m, f, -1);
  if (r.axis_kind >= 1 && r.axis_kind <= 3)
    rotate_matrix_3x4(m, static_cast<float>(r.angle * std::numbers::pi / 180.0), r.axis_kind);
  else
    rotate_matrix_about_axis(m, r.angle, r.axis);
  translate(m, f, 1);
  apply_to_working(m);
}

void mirror_step(const TransformPreview& r) {
  const DragModeState& d = drag_mode_state();
  float m[12];
  set_identity_3x4(m);
  build_mirror_matrix(m, r.mirror_direction, d.mirror_type, r.mirror_offset, d.mirror_pivot_mode);
  apply_to_working(m);
}

void move_step(const TransformPreview& r) {
  for (auto& c : preview_shapes().working) {
    c[0] += r.dx;
    c[1] += r.dy;
    c[2] += r.dz;
  }
}

// The reference corners turned by the request's angle about its axis through
// its point (the pin cube tilted onto the user plane).
void tilt_reference(const TransformPreview& r) {
  const double p[3] = {r.point[0], r.point[1], r.point[2]};
  float m[12];
  set_identity_3x4(m);
  translate(m, p, -1);
  rotate_matrix_about_axis(m, r.angle, r.axis);
  translate(m, p, 1);
  for (auto& c : preview_shapes().reference) apply(m, c);
}

int fixpoint_of(int mode, double out[3]) {
  switch (mode) {
    case 1: return get_move_fixpoint_for_preview(out);
    case 2: return get_scale_fixpoint(out);
    case 3: return get_rotate_fixpoint(out);
    case 4: return get_mirror_fixpoint(out);
    default: return 0;
  }
}

void set_axis_lines(const double f[3]) {
  PreviewShapes& s = preview_shapes();
  for (int a = 0; a < 3; ++a)
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 3; ++k) s.axis_lines[a][e][k] = f[k] + (k == a ? (e ? 4000.0 : -4000.0) : 0.0);
}

// The gizmo about c, projected, its unit images stored for the drags.
void build_gizmo(const double c[3]) {
  const UserPlane& up = user_plane();
  const TransformPanes& p = transform_panes();
  const int active = p.active_index();
  const double h = 2.0 * p.pane[active].half_height / 2.5;
  static constexpr int kGrid[9][2] = {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 0}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};
  PreviewShapes& s = preview_shapes();
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 3; ++k) s.gizmo[i][k] = c[k] + h * kGrid[i][0] * up.u[k] + h * kGrid[i][1] * up.v[k];
  const double* axes[3] = {up.u, up.v, up.n};
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) {
      s.long_lines[a][0][k] = c[k] - 4000.0 * axes[a][k];
      s.long_lines[a][1][k] = c[k] + 4000.0 * axes[a][k];
    }
  project_plane_gizmo();
  project_gizmo_units(c);
}

void draw_gizmo(const TransformPreview& r) {
  draw_plane_gizmo(r.gizmo_line_u, r.gizmo_line_v, r.gizmo_line_n);
  g_state.gizmo_shown = !g_state.gizmo_shown;
}

// The gizmo drawn again only while it is on the screen, so that a second
// hide does not bring it back.
void hide_gizmo(const TransformPreview& r) {
  if (g_state.gizmo_shown) draw_gizmo(r);
}

void selection_centre(double c[3]) {
  float f[3] = {0, 0, 0};
  if (!get_selection_box_center(f)) f[0] = f[1] = f[2] = 0;
  for (int k = 0; k < 3; ++k) c[k] = f[k];
}

// The gizmo drawn anew about the pin point (pin placement) or the
// selection's centre.
void show_gizmo(const TransformPreview& r, const double pin[3]) {
  hide_gizmo(r);
  double c[3];
  if (r.mode == 5)
    for (int k = 0; k < 3; ++k) c[k] = pin[k];
  else
    selection_centre(c);
  build_gizmo(c);
  draw_gizmo(r);
}

// The viewing-axis hands are drawn in the screen: the reference hand points
// down from the fix point by a quarter of the active pane's height, the
// working hand is that turned by the angle.
void screen_hands(const TransformPreview& r) {
  if (r.axis_kind != 4) return;
  const TransformPanes& p = transform_panes();
  const int active = p.active_index();
  const double q = (p.pane[active].viewport[3] - p.pane[active].viewport[1]) / 4.0;
  const double a = r.angle * std::numbers::pi / 180.0;
  PreviewPixels& px = preview_pixels();
  for (int pane = 0; pane < 5; ++pane) {
    px.reference_hand[pane][1] = px.reference_hand[pane][0];
    px.reference_hand[pane][1][1] += q;
    const PanePoint& w0 = px.working_hand[pane][0];
    px.working_hand[pane][1] = {w0[0] - std::sin(a) * q, w0[1] + std::cos(a) * q, w0[2]};
  }
}

void compute_mirror_arrow(const TransformPreview& r) {
  PreviewShapes& s = preview_shapes();
  const int pivot = drag_mode_state().mirror_pivot_mode;
  const int dir = r.mirror_direction;
  if (dir < 1 || dir > 6) return;
  const int axis = (dir - 1) % 3;
  const double sign = dir >= 4 ? 1.0 : -1.0;
  float b[6] = {0, 0, 0, 0, 0, 0};
  get_selection_box(b);
  double p[3] = {0, 0, 0};
  get_mirror_fixpoint(p);
  double start[3];
  if (pivot == 2) {
    for (int k = 0; k < 3; ++k) start[k] = p[k];
  } else {
    for (int k = 0; k < 3; ++k) start[k] = (b[k] + b[k + 3]) / 2.0;
    start[axis] = dir >= 4 ? b[axis + 3] : b[axis];
  }
  for (int k = 0; k < 3; ++k) {
    s.arrow[0][k] = start[k];
    s.arrow[1][k] = start[k];
    s.shown_fixpoint[k] = p[k];
  }
  s.arrow[1][axis] += sign * (b[axis + 3] - b[axis]) / 2.0;
  s.mirror_pivot_mode = pivot;
}

// The last frame drawn again from its stored pixels (which removes it).
void redraw_frame(const TransformPreview& r, bool with_arrow) {
  if (!g_state.has_box) return;
  switch (r.mode) {
    case 3: draw_rotation_preview(); break;
    case 4:
      draw_mirror_preview();
      if (with_arrow && g_state.arrow_shown) {
        draw_mirror_arrow();
        g_state.arrow_shown = 0;
      }
      break;
    default: draw_preview_box(); break;
  }
}

// The working geometry projected and drawn.
void draw_frame(const TransformPreview& r) {
  if (!g_state.has_box) return;
  PreviewShapes& s = preview_shapes();
  project_working_box();
  switch (r.mode) {
    case 3:
      s.rotate_axis_kind = r.axis_kind;
      project_rotation_hands();
      screen_hands(r);
      draw_rotation_preview();
      break;
    case 4:
      for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) s.mirrored[i][k] = s.working[i][k];
      project_mirrored_box();
      project_reference_box();
      draw_mirror_preview();
      break;
    default: draw_preview_box(); break;
  }
}

// The transform of one step applied to the working box and its report.
void step_and_report(const TransformPreview& r) {
  copy_reference_to_working();
  switch (r.mode) {
    case 1:
    case 5:
      move_step(r);
      report_preview_extents();
      break;
    case 2:
      scale_step(r);
      report_scale_factors(r.sx, r.sy, r.sz, std::fabs(r.sx * g_state.extents[0]),
                           std::fabs(r.sy * g_state.extents[1]), std::fabs(r.sz * g_state.extents[2]));
      break;
    case 3: rotate_step(r); report_rotation(r.axis_kind, r.angle); break;
    case 4:
      mirror_step(r);
      report_mirroring(r.mirror_direction, drag_mode_state().mirror_type, r.mirror_offset);
      break;
    default: break;
  }
}

void begin(const TransformPreview& r) {
  project_world_axes();
  double f[3] = {0, 0, 0};
  const bool has_fix = r.mode != 5 && fixpoint_of(r.mode, f);
  if (r.show_axis_lines) {
    set_axis_lines(f);
    project_fixpoint_axis_lines();
    draw_fixpoint_axis_lines(r.axis_line_x, r.axis_line_y, r.axis_line_z);
  }
  if (r.show_plane_gizmo) show_gizmo(r, drag_mode_state().pin_base);
  if (r.mode != 5 && has_fix) project_point_to_panes(f, g_state.fixpoint);
  float b[6] = {0, 0, 0, 0, 0, 0};
  g_state.has_box = r.mode == 5 ? pin_cube_around_point(r.point, b) : get_selection_box(b);
  g_state.arrow_shown = 0;
  if (!g_state.has_box) return;
  for (int k = 0; k < 3; ++k) g_state.extents[k] = std::fabs(b[k + 3] - b[k]);
  PreviewShapes& s = preview_shapes();
  set_box_corners(s.reference, b);
  if (hands_active()) {
    double rf[3] = {0, 0, 0};
    get_rotate_fixpoint(rf);
    const double half = get_rotate_fixpoint_mode() == 3 ? 0.5 : 1.0;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) s.reference_hand[i][k] = rf[k];
    s.reference_hand[1][0] += g_state.extents[0] * half;
    s.reference_hand[2][2] += g_state.extents[2] * half;
  }
  if (r.mode == 5) tilt_reference(r);
  copy_reference_to_working();
  switch (r.mode) {
    case 1:
    case 5: report_preview_extents(); break;
    case 2:
      report_scale_factors(1, 1, 1, g_state.extents[0], g_state.extents[1], g_state.extents[2]);
      break;
    case 3: report_rotation(r.axis_kind, r.angle); break;
    case 4: report_mirroring(r.mirror_direction, drag_mode_state().mirror_type, r.mirror_offset); break;
    default: break;
  }
  draw_frame(r);
}

void update(const TransformPreview& r) {
  step_and_report(r);
  if (!g_state.has_box) return;
  if (r.mode == 4 && r.redraw_arrow) {
    if (g_state.arrow_shown) draw_mirror_arrow();  // the old arrow off first
    draw_frame(r);
    compute_mirror_arrow(r);
    project_mirror_arrow();
    draw_mirror_arrow();
    g_state.arrow_shown = 1;
    return;
  }
  draw_frame(r);
}

void end(const TransformPreview& r) {
  if (r.show_plane_gizmo) hide_gizmo(r);
  if (r.show_axis_lines) draw_fixpoint_axis_lines(r.axis_line_x, r.axis_line_y, r.axis_line_z);
  copy_reference_to_working();
  redraw_frame(r, true);
  if (!g_state.has_box) return;
  TransformPreview final = r;
  if (r.mode == 3) final.axis_kind = drag_mode_state().rotate_axis_kind;
  step_and_report(final);
}

}  // namespace

int init_transform_preview(TransformPreview* p) {
  if (!p) return 0;
  *p = TransformPreview{};
  return 1;
}

DragPreviewState& drag_preview_state() { return g_state; }

void drag_preview_reset() {
  g_state = DragPreviewState{};
  preview_draw_reset();
}

DragPreviewServices& drag_preview_services() { return g_services; }

void project_world_axes() {
  const TransformPanes& p = transform_panes();
  static constexpr double kPoints[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int pane = 0; pane < 5; ++pane)
    for (int i = 0; i < 4; ++i) world_to_pane(p.pane[pane], kPoints[i], g_state.axis_images[pane][i].data());
}

void run_transform_preview(int phase, int erase, const TransformPreview& r) {
  switch (phase) {
    case PREVIEW_SHOW_GIZMO:
      if (r.show_plane_gizmo) show_gizmo(r, drag_mode_state().pin_position);
      break;
    case PREVIEW_BEGIN:
      if (erase) {
        if (r.show_plane_gizmo) hide_gizmo(r);
      } else {
        begin(r);
      }
      break;
    case PREVIEW_UPDATE:
      if (erase)
        redraw_frame(r, r.redraw_arrow != 0);
      else
        update(r);
      break;
    case PREVIEW_END: end(r); break;
    case PREVIEW_HIDE_GIZMO:
      if (r.show_plane_gizmo) hide_gizmo(r);
      break;
    default: break;
  }
}

int pin_cube_around_point(const float point[3], float out[6]) {
  if (!is_user_plane_defined()) return 0;
  const double r = g_services.pin_size ? g_services.pin_size() : 1.0;
  for (int k = 0; k < 3; ++k) {
    out[k] = static_cast<float>(point[k] - r);
    out[k + 3] = static_cast<float>(point[k] + r);
  }
  return 1;
}

std::string report_preview_extents() {
  const auto& w = preview_shapes().working;
  return show(format_text("X=[%.4f,%.4f] Y=[%.4f,%.4f] Z=[%.4f,%.4f]",
                          {w[0][0], w[6][0], w[0][1], w[6][1], w[0][2], w[6][2]}));
}

std::string report_scale_factors(double sx, double sy, double sz, double ex, double ey, double ez) {
  const std::string f = GetLangTextOr(
      kScaleFactorsText, "Scale factors: (%.4f, %.4f, %.4f) Object extents: (%.4f, %.4f, %.4f)");
  return show(format_text(f, {sx, sy, sz, ex, ey, ez}));
}

std::string report_rotation(int axis_kind, double angle) {
  std::string name;
  switch (axis_kind) {
    case 1: name = name_text("IDS_TAPER_X", "X-axis"); break;
    case 2: name = name_text("IDS_TAPER_Y", "Y-axis"); break;
    case 3: name = name_text("IDS_TAPER_Z", "Z-axis"); break;
    case 4: name = name_text("IDS_VIEWING_AXIS", "viewing axis"); break;
    default: name = "unknown axis"; break;
  }
  const std::string f = GetLangTextOr(kRotationText, "Rotation about %s is %.3f degrees");
  return show(format_text(f, {name, angle}));
}

std::string report_mirroring(int direction, int type, double offset) {
  static constexpr const char* kDirections[6] = {"-X", "-Y", "-Z", "+X", "+Y", "+Z"};
  const std::string dir = direction >= 1 && direction <= 6 ? kDirections[direction - 1] : "unknown";
  std::string kind;
  switch (type) {
    case 1: kind = name_text("IDS_PLANE", "plane"); break;
    case 2: kind = name_text("IDS_LINE", "line"); break;
    case 3: kind = name_text("IDS_POINT", "point"); break;
    default: kind = "unknown"; break;
  }
  const std::string f = GetLangTextOr(kMirrorText, "Mirroring in %s direction, Type: %s, Offset:(%f)");
  return show(format_text(f, {dir, kind, offset}));
}
