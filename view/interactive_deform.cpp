#include "view/interactive_deform.h"

#include <wx/app.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "surfaces/deform_surface.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_mouse.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTwist = 10, kTaper = 11, kBend = 12, kStretch = 13;
// The header word of a record's modification stamp.
constexpr int kStampWord = 21;

struct DeformRun {
  bool running = false;
  InteractiveDeform d;
  DeformDone done;
  std::ptrdiff_t record = 0;          // the record's offset in the model buffer
  std::vector<int32_t> saved;         // its words before the drag
  std::vector<int32_t> shown;         // its and its children's stamps as the drag last left them
  bool pressed = false;
  int press_y = 0, last_y = 0;
  bool frame_queued = false, move_waiting = false;
  CShellView* view = nullptr;
};

DeformRun g_run;
std::optional<InteractiveDeform> g_answer;

int32_t* record_at() { return model_buffer + g_run.record; }

// The modification stamps of a record and of the records below it.
void collect_stamps(const int32_t* r, std::vector<int32_t>& out) {
  out.push_back(rec_headlen(r) > kStampWord ? r[kStampWord] : 0);
  if (rec_listtype(r) == NODE) rec_for_each_child(const_cast<int32_t*>(r), [&](int32_t* c) {
      collect_stamps(c, out);
      return true;
    });
}

// Whether the words at the record's offset are still the record the drag
// left there: nothing inserted before it, nothing deleted, and no other
// record of its kind and length in its place (their stamps differ).
bool record_in_place() {
  if (!model_buffer || g_run.saved.empty()) return false;
  const auto size = static_cast<std::ptrdiff_t>(g_run.saved.size());
  if (g_run.record + size > rec_totlen(model_buffer)) return false;
  const int32_t* r = record_at();
  const int32_t* s = g_run.saved.data();
  if (rec_totlen(r) != size || rec_listtype(r) != rec_listtype(s) || rec_subtype(r) != rec_subtype(s))
    return false;
  std::vector<int32_t> now;
  collect_stamps(r, now);
  return now == g_run.shown;
}

void note_shown() {
  g_run.shown.clear();
  collect_stamps(record_at(), g_run.shown);
}

void restore_record() {
  if (!record_in_place()) return;
  std::copy(g_run.saved.begin(), g_run.saved.end(), record_at());
  note_shown();
}

// New stamps for the record and its children, so that cached tessellations
// follow the shown shape; restoring the words brings the old stamps back.
void restamp(int32_t* r) {
  stamp_record_modified(r, 0);
  if (rec_listtype(r) == NODE) rec_for_each_child(r, [](int32_t* c) {
      restamp(c);
      return true;
    });
}

int active_pane_index() { return std::clamp(view_panes().active_pane, 0, 4); }

int pane_height() {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(active_pane_index())];
  const int h = static_cast<int>(vp[3] - vp[1]);
  return h > 0 ? h : std::max(v.height, 1);
}

// The axis a bend goes round: of the two axes other than the bend's, the
// one nearer the viewing direction, so that the record curls in the
// screen's plane; the given one when both are as near.
int bend_axis_facing_view(int along, int given) {
  const PaneCamera& c = view_panes().camera[static_cast<std::size_t>(active_pane_index())];
  int best = 0;
  double best_part = -1;
  bool tie = false;
  for (int a = 1; a <= 3; ++a) {
    if (a == along) continue;
    const double part = std::fabs(c.eye[static_cast<std::size_t>(a - 1)] - c.target[static_cast<std::size_t>(a - 1)]);
    if (part > best_part + 1e-9) {
      best = a, best_part = part, tie = false;
    } else if (std::fabs(part - best_part) <= 1e-9) {
      tie = true;
    }
  }
  return tie || best_part <= 0 ? given : best;
}

// The record's words from before the drag, deformed by the values of a drag
// to window row y.
void show_at(int y) {
  if (!record_in_place()) return;
  restore_record();
  interactive_deform_values(g_run.d, g_run.press_y - y, pane_height());
  const InteractiveDeform& d = g_run.d;
  const int axis = std::clamp(d.axis, 1, 3);
  const float length = d.box[axis + 2] - d.box[axis - 1];
  if (length > 0) {
    int32_t* r = record_at();
    float fix[3];
    for (int k = 0; k < 3; ++k) fix[k] = 0.5f * (d.box[k] + d.box[k + 3]);
    fix[axis - 1] = d.box[axis - 1];
    get_record_vector23(r, fix, 3);
    // The parts the command moves; a bend wraps the whole record.
    const std::vector<int32_t*> parts = d.mode == kBend ? std::vector<int32_t*>{r} : deformed_trees(r, d.mode == kStretch);
    const int a = axis - 1, c1 = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
    for (int32_t* part : parts) {
      if (d.mode == kBend)
        bend_points(part, axis, d.second_axis, static_cast<float>(d.angle));
      else if (d.mode == kStretch)
        stretch_points(part, d.position[axis - 1], static_cast<float>(d.distance), axis);
      else if (d.mode == kTwist)
        twist_points(part, axis, fix, length, d.angle);
      else
        taper_points(part, axis, fix, length, static_cast<float>(d.factors[c1]), static_cast<float>(d.factors[c2]));
    }
    restamp(r);
    note_shown();
  }
  redraw_all_views("interactive deformation");
}

void end_run(int ended) {
  if (!g_run.running) return;
  if (g_run.pressed) {
    g_run.pressed = false;
    if (CShellView* v = get_active_view())
      if (ViewWindowPort* port = v->window_port(); port && port->HasCapture()) port->ReleaseMouse();
  }
  restore_record();
  DeformRun run = std::move(g_run);
  g_run = DeformRun{};
  if (get_view_state() == STATE_SURFACE_DEFORMATION) pop_view_state();
  redraw_all_views("interactive deformation ended");
  if (!run.done) return;
  // After the event that ended it: the command may open its dialog.
  if (wxTheApp)
    wxTheApp->CallAfter([done = std::move(run.done), ended, d = run.d] { done(ended, d); });
  else
    run.done(ended, run.d);
}

}  // namespace

void interactive_deform_values(InteractiveDeform& d, int dy, int h) {
  const double t = h > 0 ? double(dy) / h : 0.0;
  if (d.mode == kTwist) d.angle = 720 * t * kPi / 180;
  if (d.mode == kBend) d.angle = 720 * t;
  if (d.mode == kTaper)
    for (double& f : d.factors) f = 1 + 4 * t;
  if (d.mode == kStretch) {
    const int axis = std::clamp(d.axis, 1, 3);
    d.distance = t * (d.box[axis + 2] - d.box[axis - 1]);
  }
}

bool begin_interactive_deform(const InteractiveDeform& d, DeformDone done) {
  if (g_run.running || !get_active_view() || !model_buffer || !d.record) return false;
  if (d.mode < kTwist || d.mode > kStretch) return false;
  const std::ptrdiff_t at = d.record - model_buffer;
  if (at < 0 || at >= rec_totlen(model_buffer)) return false;
  g_run = DeformRun{};
  g_run.running = true;
  g_run.d = d;
  g_run.done = std::move(done);
  g_run.record = at;
  g_run.saved.assign(d.record, d.record + rec_totlen(d.record));
  note_shown();
  g_run.d.record = nullptr;  // the buffer may move before done runs
  if (d.mode == kBend) g_run.d.second_axis = bend_axis_facing_view(d.axis, d.second_axis);
  push_view_state(STATE_SURFACE_DEFORMATION);
  return true;
}

bool interactive_deform_running() { return g_run.running; }

void interactive_deform_mouse(CShellView& view, int message, int, int y) {
  if (!g_run.running) {
    if (is_release(message)) pop_view_state();
    return;
  }
  if (message == MSG_LBUTTONDOWN && !g_run.pressed) {
    ViewWindowPort* port = view.window_port();
    if (port && !port->HasCapture()) port->CaptureMouse();
    g_run.pressed = port && port->HasCapture();
    g_run.press_y = g_run.last_y = y;
  } else if (message == MSG_MOUSEMOVE && g_run.pressed) {
    g_run.last_y = y;
    g_run.move_waiting = true;
    if (!g_run.frame_queued && wxTheApp) {
      g_run.frame_queued = true;
      wxTheApp->CallAfter([] { interactive_deform_frame(); });
    }
  } else if (message == MSG_LBUTTONUP && g_run.pressed) {
    interactive_deform_values(g_run.d, g_run.press_y - y, pane_height());
    end_run(record_in_place() ? 1 : 0);
  } else if (message == MSG_RBUTTONUP) {
    end_run(0);
  }
}

void interactive_deform_cancel() { end_run(0); }

void interactive_deform_frame() {
  g_run.frame_queued = false;
  if (!g_run.running || !g_run.move_waiting) return;
  g_run.move_waiting = false;
  // The model changed under the drag: it ends without touching the model.
  if (!record_in_place()) {
    end_run(0);
    return;
  }
  show_at(g_run.last_y);
}

void arm_interactive_deform_answer(const InteractiveDeform& values) { g_answer = values; }
void disarm_interactive_deform_answer() { g_answer.reset(); }

int view_run_interactive_deform(InteractiveDeform& d) {
  if (!g_answer) return 0;
  const InteractiveDeform a = *g_answer;
  g_answer.reset();
  d.angle = a.angle;
  std::copy(a.factors, a.factors + 3, d.factors);
  if (a.second_axis) d.second_axis = a.second_axis;
  d.distance = a.distance;
  return 1;
}
