#include "model/ops/op_support.h"

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "model/io/file_input.h"

namespace {

intptr_t g_pick_quiet = 0;
PickHooks g_pick_hooks;
TextPlacement g_text;
TextMarkerDraw g_marker_draw = nullptr;
double (*g_view_width)() = nullptr;
DisplayStringState g_display_string;

constexpr int32_t kMsgPickFailed = 3317;

void normalise(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

// v turned by a about the axis (0 X, 1 Y, 2 Z), right-handed.
void turn(double v[3], int axis, double a) {
  const double c = std::cos(a), s = std::sin(a);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  const double p = v[i], q = v[j];
  v[i] = p * c - q * s;
  v[j] = p * s + q * c;
}

double clamp_acos(double x) { return std::acos(x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x); }

}  // namespace

int read_stl_as_model(const std::filesystem::path& path) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return 0;
  if (!mesh_read_stl_file(path.string(), ctx, 0, 0, kind_colours[0])) {
    mesh_context_free(ctx);
    if (!progress_stop_flag) report_file_open_error2(path);
    return 0;
  }
  const int32_t group_head = get_header_length_for_subtype(ICKTXT);
  const int32_t face_head = get_header_length_for_subtype(ICSURF);
  const std::size_t need = static_cast<std::size_t>(group_head + face_head) + 16;
  if (!work_buffer || work_buffer_capacity < need) {
    std::size_t want = model_buffer_capacity / 2;
    if (want < need) want = need;
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, want);
  }
  std::vector<int32_t> face(static_cast<std::size_t>(face_head), 0);
  init_record(face.data(), NODE, ICSURF);
  set_record_word34(face.data(), 0);
  set_record_word35(face.data(), -1);
  init_record(work_buffer, NODE, ICKTXT);
  work_buffer[W_DATALEN] = 0;
  std::copy(face.begin(), face.end(), work_buffer + rec_headlen(work_buffer));
  work_buffer[W_DATALEN] = rec_totlen(face.data());
  set_record_word26_ptr(work_buffer, mesh_context_handle(ctx));
  return 1;
}

intptr_t get_pick_quiet() { return g_pick_quiet; }
intptr_t set_pick_quiet(intptr_t value) { return g_pick_quiet = value; }
PickHooks& pick_hooks() { return g_pick_hooks; }

int pick_model_point(double* x, double* y, double* z, int with_normal, double* nx, double* ny,
                     double* nz) {
  double p[3] = {}, n[3] = {};
  if (with_normal) {
    if (!g_pick_hooks.pick_surface_point_normal || !g_pick_hooks.pick_surface_point_normal(p, n)) {
      if (!g_pick_quiet) show_message(kMsgPickFailed);
      return 0;
    }
    if (nx) *nx = n[0];
    if (ny) *ny = n[1];
    if (nz) *nz = n[2];
  } else {
    int wx = 0, wy = 0;
    if (!g_pick_hooks.run_locate_pick || !g_pick_hooks.run_locate_pick(&wx, &wy)) return 0;
    bool found = g_pick_hooks.pick_nearest_surface_point &&
                 g_pick_hooks.pick_nearest_surface_point(wx, wy, p);
    if (!found && g_pick_hooks.pick_point_from_buffer) {
      const int h = g_pick_hooks.pane_height ? g_pick_hooks.pane_height() : 0;
      found = g_pick_hooks.pick_point_from_buffer(wx, h - wy, p) != 0;
    }
    if (!found) return 0;  // nothing under the pick
  }
  if (x) *x = p[0];
  if (y) *y = p[1];
  if (z) *z = p[2];
  return 1;
}

TextPlacement& text_placement() { return g_text; }

int text_marker_lines(double view_width, double lines[4][6]) {
  if (!g_text.marker || !g_text.start_set) return 0;
  const double h = view_width / 50.0;
  const double* s = g_text.start;
  int n = 0;
  for (int axis = 0; axis < 3; ++axis, ++n)
    for (int k = 0; k < 3; ++k) {
      lines[n][k] = s[k] - (k == axis ? h : 0.0);
      lines[n][3 + k] = s[k] + (k == axis ? h : 0.0);
    }
  if (g_text.direction_set) {
    for (int k = 0; k < 3; ++k) {
      lines[n][k] = s[k];
      lines[n][3 + k] = g_text.direction[k];
    }
    ++n;
  }
  return n;
}

void set_text_marker_draw(TextMarkerDraw draw, double (*view_width)()) {
  g_marker_draw = draw;
  g_view_width = view_width;
}

void draw_text_marker() {
  if (!g_marker_draw || !g_view_width) return;
  double lines[4][6];
  const int n = text_marker_lines(g_view_width(), lines);
  if (n) g_marker_draw(lines, n);
}

void text_orientation_angles(const double d[3], const double s[3], const double* /*normal*/,
                             double* ax, double* ay, double* az) {
  double a_z = 0.0, a_y = 0.0;
  if (std::fabs(d[0]) < 1e-6 && std::fabs(d[1]) < 1e-6) {
    a_y = 1.5707964;
  } else {
    double v[3] = {d[0], d[1], 0.0};
    normalise(v);
    a_z = clamp_acos(v[0]);
    // (v x X).z = -v.y
    if (-v[1] < 0) a_z = -a_z;
    double e[3] = {d[0], d[1], d[2]};
    turn(e, 2, a_z);
    normalise(e);
    a_y = clamp_acos(e[0]);
    // (e x X).y = e.z
    if (e[2] < 0) a_y = -a_y;
  }
  double t[3] = {s[0], s[1], s[2]};
  turn(t, 2, a_z);
  turn(t, 1, a_y);
  normalise(t);
  double a_x = clamp_acos(t[1]);
  // (t x Y).x = -t.z
  if (-t[2] < 0) a_x = -a_x;
  if (ax) *ax = a_x;
  if (ay) *ay = a_y;
  if (az) *az = a_z;
}

DisplayStringState& display_string_state() { return g_display_string; }

int display_string_set_recording(int flag) { return g_display_string.recording = flag; }

int display_string_frame_release() {
  DisplayStringState& d = g_display_string;
  if (d.keep == 0 && !d.recording) return 0;
  if (d.recording) return 1;
  --d.keep;
  if (d.free_string) d.free_string();
  return 1;
}
