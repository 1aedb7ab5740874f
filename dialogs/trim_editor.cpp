#include "dialogs/trim_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/language.h"
#include "dialogs/trim_editor_view.h"
#include "view/trimcrved.h"

namespace {

TrimEditorState g;
TrimEditorSink g_quiet;
TrimEditorSink* g_sink = &g_quiet;

constexpr int kModeNames = 41218;  // + mode
constexpr int kModes = 18;

// Prompts.
constexpr const char* kReady = "Ready";
constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kProject2 = "Left: Select project line endpoint. Right: Cancel.";
constexpr const char* kArc2End = "Left: Select arc end point. Right: Cancel.";
constexpr const char* kArc2Centre = "Left: Select arc center position. Right: Cancel.";
constexpr const char* kArc3Middle = "Left: Select arc middle point. Right: Cancel.";
constexpr const char* kArc3End = "Left: Select arc end point. Right: Cancel.";

struct ModeRow {
  const char* prompt;
  int cursor;
  int drag;  // index of its drag flag, -1 none
};
constexpr ModeRow kModeRows[kModes] = {
    {"Left: Select current point.", kTceCursorArrow, -1},
    {"Left: Drag to pan the viewing area. Right: Cancel.", kTceCursorMove, 1},
    {"Left: Drag to pan the viewing area. Right: Cancel.", kTceCursorCross, 2},
    {"Left: Drag to zoom the viewing area. Right: Cancel.", kTceCursorMagnifier, 3},
    {"Left: Drag to select viewing area. Right: Cancel.", kTceCursorCross, 4},
    {"Left: Select project line startpoint. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Drag selected points around fixpoint. Right: Cancel.", kTceCursorCross, 0},
    {"Left: Select new fixpoint position. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Select position for a new point. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Drag points to a new position. Right: Cancel.", kTceCursorCross, 5},
    {"Left: Drag points in axis directions. Right: Cancel.", kTceCursorCross, 6},
    {"Left: Select mirroring reference point. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Select leveling reference point. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Drag to move points along project line. Right: Cancel.", kTceCursorCross, 7},
    {"Left: Drag to move points in fixpoint direction. Right: Cancel.", kTceCursorCross, 8},
    {"Left: Drag to move points in grid snap positions. Right: Cancel.", kTceCursorCross, 9},
    {"Left: Select arc start point. Right: Cancel.", kTceCursorCross, -1},
    {"Left: Select arc start point. Right: Cancel.", kTceCursorCross, -1},
};
constexpr int kAxisNotChosen = 10;

constexpr TrimEditorCommandInfo kCommands[kTceCommandCount] = {
    {kTceOpenCurve, 30056, 'O', "Open curve", "Open closed curve"},
    {kTceCloseCurve, 30170, 'C', "Close curve", "Close open curve"},
    {kTceSetFirstPoint, 30172, 'F', "Set first point", "Make the current point the first point"},
    {kTceDoublePoints, 30174, 'D', "Double points", "Add a point between every two points"},
    {kTceProjectPoints, 30176, 'P', "Project points", "Project selected points onto a line"},
    {kTceTwistPoints, 30178, 'T', "Twist points", "Twist selected points around the fixpoint"},
    {kTceToggleKnots, 30180, 'K', "Show knotpoints", "Show or hide the knotpoints"},
    {kTceToggleFixpoint, 30182, 'Y', "Show fixpoint", "Show or hide the fixpoint"},
    {kTceSetFixpoint, 30184, 'X', "Set fixpoint", "Select a new fixpoint position"},
    {kTceToggleGrid, 30208, 'G', "Show grid", "Show or hide the grid"},
    {kTceSettings, 30210, 'S', "Settings", "Trimcurve edit settings"},
    {kTceFitObject, 30188, 'f', "Fit object", "Fit the edited curve into the window"},
    {kTceFitAll, 30190, 'A', "Fit all", "Fit all curves into the window"},
    {kTceContinuousPan, 30192, 'j', "Continuous pan", "Pan the viewing area by dragging"},
    {kTceDrawlinePan, 30194, 'J', "Drawline pan", "Pan the viewing area along a line"},
    {kTceContinuousZoom, 30196, 'z', "Continuous zoom", "Zoom the viewing area by dragging"},
    {kTceRubberbandZoom, 30198, 'Z', "Rubberband zoom", "Zoom to a dragged rectangle"},
    {kTceZoomIn, 30200, 'v', "Zoom in", "Zoom in by two"},
    {kTceZoomOut, 30202, 'V', "Zoom out", "Zoom out by two"},
    {kTceUndo, 30186, 'u', "Undo", "Undo last command"},
    {kTceExitAndSave, 30204, 'w', "Exit and save", "Save the curve and end the edit"},
    {kTceExitAndDiscard, 30206, 'q', "Exit and discard", "Discard the changes and end the edit"},
    {kTceNextPoint, 32052, '+', "Select next point", "Make the next point current"},
    {kTcePrevPoint, 32053, '-', "Select previous point", "Make the previous point current"},
    {kTceSelectPoint, 32055, 0, "Select point", "Select the current point"},
    {kTceSelectMultiple, 32057, 0, "Select multiple points", "Select a range of points"},
    {kTceInsertPoint, 32059, 'i', "Insert point", "Insert a new point after the current point"},
    {kTceDeletePoints, 32061, 'd', "Delete points", "Delete the selected points"},
    {kTceMovePoints, 32063, 'h', "Move points", "Drag the selected points"},
    {kTceMoveAlongAxis, 32067, 'x', "Move along axis", "Drag the selected points along u or v"},
    {kTceMirrorPoints, 32071, 'm', "Mirror points", "Mirror the selected points about the fixpoint"},
    {kTceLevelPoints, 32074, 'l', "Level points", "Level the selected points with a reference point"},
    {kTceProjectMovePoints, 32077, 'p', "Project and move points",
     "Move the selected points along their project line"},
    {kTceMovePolar, 32079, 'o', "Move polar", "Move the selected points towards the fixpoint"},
    {kTcePointCoordinates, 32081, 'n', "Point coordinates", "Enter point coordinates"},
    {kTceMoveToGrid, 32083, 'g', "Move to grid", "Drag the current point in grid steps"},
    {kTceDuplicatePoint, 32085, 'c', "Duplicate points", "Copy the current point after it"},
    {kTceAddMidpoints, 32087, 'b', "Add midpoints", "Add midpoints between the selected points"},
    {kTceTwoPointArc, 32089, 's', "Two point arc", "Replace points by an arc of two points and a centre"},
    {kTceThreePointArc, 32091, 'r', "Three point arc", "Replace points by an arc through three points"},
};

std::string fixed4(double d) {
  char b[48];
  auto r = std::to_chars(b, b + sizeof b - 1, d, std::chars_format::fixed, 4);
  *r.ptr = 0;
  return b;
}

void prompt(const char* text) {
  g.texts.prompt = text;
  g_sink->StatusChanged();
}

void show_mode_name() {
  g.texts.mode = tce_text(kModeNames + (g.mode >= 0 && g.mode < kModes ? g.mode : 0));
  g_sink->StatusChanged();
}

void set_cursor(int index) {
  g.cursor = index;
  g_sink->SetCursor(index);
}

void redraw(bool curve_changed) {
  trim_editor_update_status();
  g_sink->Redraw(curve_changed);
}

void clear_drags() {
  for (int& f : g.drag_active) f = 0;
  g_sink->Feedback(0, 0, 0, 0, 0);
}

void enter_mode(int mode, bool keep_cursor = false) {
  clear_drags();
  g.mode = mode;
  show_mode_name();
  if (!keep_cursor) set_cursor(kModeRows[mode].cursor);
  if (mode == 5) g.project_step = 1;
  if (mode == 16) g.arc2_step = 1;
  if (mode == 17) g.arc3_step = 1;
  prompt(kModeRows[mode].prompt);
}

void to_rest() {
  clear_drags();
  set_cursor(kTceCursorArrow);
  g.mode = 0;
  show_mode_name();
}

void finish() {
  to_rest();
  redraw(true);
  prompt(kReady);
}

void cancel() {
  to_rest();
  prompt(kCancelled);
}

// The curve or view changed: redraw, "Ready".
void done(bool curve_changed) {
  redraw(curve_changed);
  prompt(kReady);
}

void fit_to(int (*box)(float*, float*, float*, float*)) {
  float b[4];
  if (box(&b[0], &b[1], &b[2], &b[3])) tev_fit_to_box(trim_editor_view(), b[0], b[1], b[2], b[3]);
}

void save_and(void (*op)()) {
  trimcrved_save_undo();
  op();
  done(true);
}

void point_coordinates() {
  trimcrved_save_undo();
  const bool several = trimcrved_has_range() != 0;
  float u = 0, v = 0;
  if (!several) trimcrved_get_current_point(&u, &v);
  if (g_sink->NumericDialog(several, &u, &v)) {
    if (several)
      trimcrved_offset_points(u, v);
    else
      trimcrved_set_current_point(u, v);
    redraw(true);
  }
  prompt(kReady);
}

void settings() {
  TceSettings s = trim_editor_settings();
  if (g_sink->SettingsDialog(&s)) {
    trimcrved_set_show_knots(s.show_knots);
    trimcrved_set_show_fixpoint(s.show_fixpoint);
    trimcrved_set_show_grid(s.show_grid);
    trimcrved_set_grid_step(s.grid_step);
    redraw(false);
  }
  prompt(kReady);
}

void exit_and_save() {
  trimcrved_apply_edit();
  trimcrved_refresh_surface();
  g_sink->MarkDocumentModified();
  trim_editor_end();
}

// A drag step of the point-moving modes from a to b.
void drag_op(int mode, int ax, int ay, int bx, int by) {
  switch (mode) {
    case 9: trimcrved_move_points(ax, ay, bx, by); break;
    case 10: trimcrved_move_points_axis(ax, ay, bx, by); break;
    case 13: trimcrved_project_move(ax, ay, bx, by); break;
    case 14: trimcrved_move_polar(ax, ay, bx, by); break;
    case 15: trimcrved_move_to_grid(ax, ay, bx, by); break;
    default: break;
  }
}

void start_drag(int x, int y) {
  g.press_x = g.last_x = x;
  g.press_y = g.last_y = y;
  const int d = kModeRows[g.mode].drag;
  if (d >= 0) g.drag_active[d] = 1;
  if (g.mode == 10) g.drag_active[kAxisNotChosen] = 1;
  if (g.mode == 1 || g.mode == 3) tev_begin_drag(trim_editor_view());
}

bool dragging() {
  const int d = kModeRows[g.mode].drag;
  return d >= 0 && g.drag_active[d];
}

void navigation_step(int x, int y) {
  TrimEditorView& t = trim_editor_view();
  switch (g.mode) {
    case 1: tev_continuous_pan(t, g.press_x, g.press_y, x, y); redraw(false); break;
    case 2: g_sink->Feedback(1, g.press_x, g.press_y, x, y); break;
    case 3: tev_continuous_zoom(t, g.press_x, g.press_y, x, y); redraw(false); break;
    case 4: g_sink->Feedback(2, g.press_x, g.press_y, x, y); break;
    default: break;
  }
}

void navigation_release(int x, int y) {
  TrimEditorView& t = trim_editor_view();
  g_sink->Feedback(0, 0, 0, 0, 0);
  switch (g.mode) {
    case 1: tev_continuous_pan(t, g.press_x, g.press_y, x, y); break;
    case 2: tev_drawline_pan(t, g.press_x, g.press_y, x, y); break;
    case 3: tev_continuous_zoom(t, g.press_x, g.press_y, x, y); break;
    case 4: tev_rubber_band_zoom(t, g.press_x, g.press_y, x, y); break;
    default: break;
  }
  to_rest();
  redraw(false);
  prompt(kReady);
}

void left_down(int x, int y) {
  switch (g.mode) {
    case 0:
      trimcrved_select_point(x, y);
      done(false);
      return;
    case 1: case 2: case 3: case 4: case 6: case 9: case 10: case 13: case 14: case 15:
      start_drag(x, y);
      return;
    case 5:
      if (g.project_step == 1) {
        trimcrved_project_pick_start(x, y);
        g.project_step = 2;
        redraw(false);
        prompt(kProject2);
      } else {
        trimcrved_project_pick_end(x, y);
        g.project_step = 1;
        finish();
      }
      return;
    case 7: trimcrved_set_fixpoint(x, y); finish(); return;
    case 8: trimcrved_insert_point(x, y); finish(); return;
    case 11: trimcrved_mirror_points(x, y); finish(); return;
    case 12: trimcrved_level_points(x, y); finish(); return;
    case 16:
      if (g.arc2_step == 1) {
        trimcrved_arc2_pick_start(x, y);
        g.arc2_step = 2;
        redraw(false);
        prompt(kArc2End);
      } else if (g.arc2_step == 2) {
        trimcrved_arc2_pick_end(x, y);
        g.arc2_step = 3;
        redraw(false);
        prompt(kArc2Centre);
      } else {
        trimcrved_arc2_centre(x, y);
        g.arc2_step = 1;
        finish();
      }
      return;
    case 17:
      if (g.arc3_step == 1) {
        trimcrved_arc3_pick_start(x, y);
        g.arc3_step = 2;
        redraw(false);
        prompt(kArc3Middle);
      } else if (g.arc3_step == 2) {
        trimcrved_arc3_pick_middle(x, y);
        g.arc3_step = 3;
        redraw(false);
        prompt(kArc3End);
      } else {
        trimcrved_arc3_pick_end(x, y);
        g.arc3_step = 1;
        finish();
      }
      return;
    default:
      return;
  }
}

void move(int x, int y) {
  if (g.mode == 0) {
    double u = 0, v = 0;
    tev_pixel_to_uv(trim_editor_view(), x, y, &u, &v);
    g.texts.cursor = std::string("Cursor position: (") + fixed4(u) + ", " + fixed4(v) + ")";
    g_sink->StatusChanged();
    return;
  }
  if (!dragging() || (x == g.last_x && y == g.last_y)) return;
  if (g.mode >= 1 && g.mode <= 4) {
    navigation_step(x, y);
  } else if (g.mode == 6) {
    trimcrved_twist(g.press_x, g.press_y, x, y);
    redraw(true);
  } else {
    if (g.mode == 10 && g.drag_active[kAxisNotChosen]) {
      const int dx = x - g.last_x, dy = y - g.last_y;
      trimcrved_set_move_axis(std::abs(dy) < std::abs(dx) ? 1 : 2);
      g.drag_active[kAxisNotChosen] = 0;
    }
    drag_op(g.mode, g.last_x, g.last_y, x, y);
    redraw(true);
  }
  g.last_x = x;
  g.last_y = y;
}

void left_up(int x, int y) {
  if (!dragging()) return;
  if (g.mode >= 1 && g.mode <= 4) {
    navigation_release(x, y);
    return;
  }
  if (g.mode == 6) {
    trimcrved_twist(g.press_x, g.press_y, x, y);
  } else {
    if (g.mode == 10 && g.drag_active[kAxisNotChosen] && (x != g.last_x || y != g.last_y)) {
      const int dx = x - g.last_x, dy = y - g.last_y;
      trimcrved_set_move_axis(std::abs(dy) < std::abs(dx) ? 1 : 2);
    }
    if (x != g.last_x || y != g.last_y) drag_op(g.mode, g.last_x, g.last_y, x, y);
  }
  finish();
}

void right_down(int x, int y) {
  switch (g.mode) {
    case 0:
      trimcrved_select_range_end(x, y);
      done(false);
      return;
    case 5: g.project_step = 1; redraw(false); cancel(); return;
    case 16: g.arc2_step = 1; redraw(false); cancel(); return;
    case 17: g.arc3_step = 1; redraw(false); cancel(); return;
    default:
      if (g.mode >= 1 && g.mode <= 4 && dragging()) g_sink->Feedback(0, 0, 0, 0, 0);
      cancel();
      if (g.mode == 0) redraw(false);
      return;
  }
}

}  // namespace

const TrimEditorCommandInfo& trim_editor_command_info(int command) {
  return kCommands[std::clamp(command, 0, kTceCommandCount - 1)];
}

int trim_editor_command_of_button(int button) {
  for (const TrimEditorCommandInfo& c : kCommands)
    if (c.button == button) return c.command;
  return -1;
}

void trim_editor_set_sink(TrimEditorSink* sink) { g_sink = sink ? sink : &g_quiet; }
const TrimEditorState& trim_editor_state() { return g; }
int trim_editor_is_open() { return g.open; }

std::string tce_text(int id) { return id < 0 ? std::string() : GetLangString(id, 1); }

void trim_editor_begin(int width, int height, const TceSettings& s) {
  g = TrimEditorState{};
  g.open = 1;
  trimcrved_begin_edit();
  trimcrved_set_show_knots(s.show_knots);
  trimcrved_set_show_fixpoint(s.show_fixpoint);
  trimcrved_set_show_grid(s.show_grid);
  trimcrved_set_grid_step(s.grid_step);
  static constexpr double kTrim[3] = {1, 0.75, 0}, kSelected[3] = {0, 1, 0};
  trimcrved_set_colours(kTrim, kSelected);
  trim_edit_hooks().pixel_to_uv = trimcrved_pixel_to_uv;
  TrimDrawHooks& d = trim_draw_hooks();
  d.uv_to_pixel = trimcrved_uv_to_pixel;
  d.shown_picks = trim_editor_shown_picks;

  TrimEditorView& t = trim_editor_view();
  trim_editor_view_reset();
  t.width = std::max(width, 1);
  t.height = std::max(height, 1);
  t.view[0] = 0, t.view[1] = t.width, t.view[2] = 0, t.view[3] = t.height;
  float b[4];
  if (trimcrved_domain_box(&b[0], &b[1], &b[2], &b[3])) t.min_extent = tev_min_extent(b[1] - b[0], b[3] - b[2]);
  trim_editor_fit_all();
  show_mode_name();
  trim_editor_update_status();
  prompt(kReady);
}

TceSettings trim_editor_settings() {
  TceSettings s;
  s.show_knots = trimcrved_get_show_knots();
  s.show_fixpoint = trimcrved_get_show_fixpoint();
  s.show_grid = trimcrved_get_show_grid();
  s.grid_step = static_cast<float>(trimcrved_get_grid_step());
  return s;
}

void trim_editor_end() {
  if (!g.open) return;
  clear_drags();
  g.open = 0;
  g.mode = 0;
  trimcrved_end_edit();
  g_sink->Ended();
}

void trim_editor_fit_all() {
  float b[4];
  if (trimcrved_all_box(&b[0], &b[1], &b[2], &b[3]) || trimcrved_domain_box(&b[0], &b[1], &b[2], &b[3]))
    tev_fit_to_box(trim_editor_view(), b[0], b[1], b[2], b[3]);
}

void trim_editor_fit_object() { fit_to(trimcrved_object_box); }

void trim_editor_command(int command) {
  if (!g.open) return;
  switch (command) {
    case kTceOpenCurve: save_and(trimcrved_open_curve); return;
    case kTceCloseCurve: save_and(trimcrved_close_curve); return;
    case kTceSetFirstPoint: save_and(trimcrved_set_first_point); return;
    case kTceDoublePoints: save_and(trimcrved_double_points); return;
    case kTceProjectPoints: trimcrved_save_undo(); enter_mode(5); return;
    case kTceTwistPoints: trimcrved_save_undo(); enter_mode(6); return;
    case kTceToggleKnots: trimcrved_toggle_knots(); done(false); return;
    case kTceToggleFixpoint: trimcrved_toggle_fixpoint(); done(false); return;
    case kTceSetFixpoint: trimcrved_save_undo(); enter_mode(7); return;
    case kTceToggleGrid: trimcrved_toggle_grid(); done(false); return;
    case kTceSettings: settings(); return;
    case kTceFitObject: trim_editor_fit_object(); done(false); return;
    case kTceFitAll: trim_editor_fit_all(); done(false); return;
    case kTceContinuousPan: enter_mode(1); return;
    case kTceDrawlinePan: enter_mode(2); return;
    case kTceContinuousZoom: enter_mode(3); return;
    case kTceRubberbandZoom: enter_mode(4); return;
    case kTceZoomIn: tev_zoom_in(trim_editor_view()); done(false); return;
    case kTceZoomOut: tev_zoom_out(trim_editor_view()); done(false); return;
    case kTceUndo: trimcrved_undo(); done(true); return;
    case kTceExitAndSave: exit_and_save(); return;
    case kTceExitAndDiscard: trim_editor_end(); return;
    case kTceNextPoint: trimcrved_next_point(); done(false); return;
    case kTcePrevPoint: trimcrved_prev_point(); done(false); return;
    case kTceSelectPoint: enter_mode(0, true); return;
    case kTceSelectMultiple:
      enter_mode(0, true);
      prompt("Right: Select multiselection endpoint.");
      return;
    case kTceInsertPoint: trimcrved_save_undo(); enter_mode(8); return;
    case kTceDeletePoints: save_and(trimcrved_delete_points); return;
    case kTceMovePoints: trimcrved_save_undo(); enter_mode(9); return;
    case kTceMoveAlongAxis: trimcrved_save_undo(); enter_mode(10); return;
    case kTceMirrorPoints: trimcrved_save_undo(); enter_mode(11); return;
    case kTceLevelPoints: trimcrved_save_undo(); enter_mode(12); return;
    case kTceProjectMovePoints:
      trimcrved_save_undo();
      enter_mode(13);
      trimcrved_project_setup();
      redraw(true);
      return;
    case kTceMovePolar: trimcrved_save_undo(); enter_mode(14); return;
    case kTcePointCoordinates: point_coordinates(); return;
    case kTceMoveToGrid: trimcrved_save_undo(); enter_mode(15); return;
    case kTceDuplicatePoint: save_and(trimcrved_duplicate_point); return;
    case kTceAddMidpoints: save_and(trimcrved_add_midpoints); return;
    case kTceTwoPointArc: trimcrved_save_undo(); enter_mode(16); return;
    case kTceThreePointArc: trimcrved_save_undo(); enter_mode(17); return;
    default: return;
  }
}

void trim_editor_char(int ch) {
  if (!g.open || g.mode != 0 || ch <= 0) return;
  for (const TrimEditorCommandInfo& c : kCommands)
    if (c.key != 0 && c.key == ch) {
      trim_editor_command(c.command);
      return;
    }
}

void trim_editor_mouse(int event, int x, int y) {
  if (!g.open) return;
  switch (event) {
    case kTceLeftDown: left_down(x, y); return;
    case kTceLeftUp: left_up(x, y); return;
    case kTceRightDown: right_down(x, y); return;
    case kTceMove: move(x, y); return;
    case kTceMiddleDown:
      if (g.mode != 0) return;
      trimcrved_save_undo();
      enter_mode(9);
      start_drag(x, y);
      return;
    case kTceMiddleUp:
      if (g.mode == 9) left_up(x, y);
      return;
    default: return;
  }
}

void trim_editor_capture_lost() {
  if (g.open && dragging()) right_down(g.last_x, g.last_y);
}

void trim_editor_resize(int width, int height) {
  TrimEditorView& t = trim_editor_view();
  tev_resize(t, tev_w(t), tev_h(t), width, height);
}

void trim_editor_update_status() {
  int number = 0, count = 0, closed = 0;
  trimcrved_trim_info(&number, &count, &closed);
  char b[256];
  std::snprintf(b, sizeof b, "%s %d.   %d %s.  %s.", "Trimcurve", number, count,
                "points", closed ? "Closed" : "Open");
  g.texts.curve = b;
  float fu = 0, fv = 0;
  trimcrved_get_fixpoint(&fu, &fv);
  g.texts.fixpoint = std::string("Fixpoint: (") + fixed4(fu) + ", " + fixed4(fv) + ")";
  float cu = 0, cv = 0;
  trimcrved_get_current_point(&cu, &cv);
  g.texts.selected = "Selected point: " + std::to_string(trimcrved_current_index()) + ". (" +
                     fixed4(cu) + ", " + fixed4(cv) + ")";
  g_sink->StatusChanged();
}

int trimcrved_get_mode() { return g.open ? g.mode : 0; }
int trimcrved_get_project_step() { return g.open ? g.project_step : 0; }
int trimcrved_get_arc2_step() { return g.open ? g.arc2_step : 0; }
int trimcrved_get_arc3_step() { return g.open ? g.arc3_step : 0; }

int trimcrved_pixel_to_uv(int x, int y, float uv[2]) {
  if (!g.open) return 0;
  double u = 0, v = 0;
  tev_pixel_to_uv(trim_editor_view(), x, y, &u, &v);
  uv[0] = static_cast<float>(u);
  uv[1] = static_cast<float>(v);
  return 1;
}

int trimcrved_uv_to_pixel(double u, double v, double* x, double* y) {
  if (!g.open) return 0;
  tev_uv_to_pixel(trim_editor_view(), u, v, x, y);
  return 1;
}

int trim_editor_shown_picks() {
  if (!g.open) return 0;
  if (g.mode == 5) return g.project_step == 2 ? 1 : 0;
  const int step = g.mode == 16 ? g.arc2_step : g.mode == 17 ? g.arc3_step : 1;
  return step - 1;
}
