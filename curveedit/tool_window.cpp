#include "curveedit/tool_window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_view.h"
#include "curveedit/operations.h"
#include "curveedit/painter.h"

const std::array<ToolButtonRow, kToolButtonCount> kToolButtons = {{
    {5022, "Toggle between select and draw modes\nSelect/draw"},
    {5216, "Open help\nHelp"},
    {5034, "Undo the previous operation\nUndo"},
    {5153, "Alter curve edit settings\nCurve Settings"},
    {5029, "Alter general settings\nGeneral Settings"},
    {5037, "Enter values to position the fixed point\nSet Fixed Point"},
    {5023, "Open or close a curve\nOpen/Close"},
    {5021, "Reverse the direction of a curve\nReverse"},
    {5030, "Set the start point of a closed curve\nSet Start"},
    {5033, "Enter values to position control points\nEdit Points"},
    {5032, "Alter the weight of selected control points\nWeight"},
    {5031, "Transform selected points in 3D\nTransform 3D"},
    {5028, "Transform selected points relative to the screen\nTransform 2D"},
    {5027, "Add radius to selected points\nFillet"},
    {5020, "Delete selected points\nDelete"},
    {5025, "Mirror selected points verticaly\nMirror Vertical"},
    {5024, "Mirror selected points horizontaly\nMirror Horizontal"},
    {5017, "Align selected points horizontaly\nAlign Horizontal"},
    {5019, "Align selected points verticaly\nAlign Vertical"},
    {5018, "Align selected points orthogonaly\nAlign Orthogonal"},
    {5215, "Draws an arc thro selected points\nArc"},
    {5217, nullptr},
    {5036, "Exit curve edit mode discarding changes\nCancel"},
    {5035, "Exit curve edit mode keeping changes\nSave"},
    {5192, "Show/hide advanced buttons\nShow/hide advanced buttons"},
    {5214, "Open help\nHelp"},
}};

namespace {

ToolWindowState g_tools;
ToolWindowHost g_host;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

EditorState& state() { return ce_state(); }
EditorBlock& block() { return ce_state().block; }
int selected() { return static_cast<int>(state().point_selection.size()); }

bool drawing(int s) { return s == kStateDrawPick || s == kStateDrawPrepend || s == kStateDrawAppend; }

void set_button(int id, bool enabled, bool disabled_look) {
  const int r = tool_button_row(id);
  if (r < 0) return;
  g_tools.look.buttons[at(r)].enabled = enabled;
  g_tools.look.buttons[at(r)].disabled_look = disabled_look;
}

void rule(int id, bool enabled) { set_button(id, enabled, !enabled); }

void checkpoint() { curveedit_push_undo(); }

// The guide lines of view 0 hidden.
void hide_view_guides() {
  if (view_count() == 0) return;
  overlay_drawing(1, 0);
  hide_guides();
  overlay_drawing(0, 0);
}

void operation(int id, int extra = 0) { curveedit_operation(id, g_tools.pick_view, extra); }

int editable_curves() {
  int n = 0;
  for (int c = 0; c < curve_count(); ++c)
    if (curve_at(c).flags & kCurveEditable) ++n;
  return n;
}

// The curve for a command on one curve: the last editable one, or a pick
// when several are.
void with_editable_curve(int id) {
  checkpoint();
  int last = 0;
  for (int c = 0; c < curve_count(); ++c)
    if (curve_at(c).flags & kCurveEditable) last = c;
  if (editable_curves() > 1) {
    pick_curve_by_click([id](int c) {
      if (c >= 0) operation(id, c);
    });
    return;
  }
  operation(id, last);
}

// Curve 0, or a pick among two or more curves.
void with_any_curve(int id) {
  checkpoint();
  if (curve_count() >= 2) {
    pick_curve_by_click([id](int c) {
      if (c >= 0) operation(id, c);
    });
    return;
  }
  operation(id, 0);
}

void with_reference(int id) {
  if (selected() < 1) return;
  checkpoint();
  pick_selected_point_by_click([id](int r) {
    if (r >= 0) operation(id, r);
  });
}

void select_or_draw() {
  EditorState& s = state();
  EditorBlock& b = block();
  if (b.edit_state != kStateSelect) {
    b.edit_state = kStateSelect;
    // The band of the drawing ends with it.
    if (s.band_state > 0) DoBand(nullptr);
    s.band_state = 0;
  } else {
    checkpoint();
    clear_point_selection();
    if (editable_curves() == 1 && curve_count() > 0 && curve_at(0).count() == 0) {
      b.edit_state = kStateDrawAppend;
      s.current_curve = 0;
    } else {
      b.edit_state = kStateDrawPick;
    }
  }
  refresh_tool_buttons();
}

void arc() {
  const auto& sel = state().point_selection;
  const int n = selected();
  if (n != 2 && n != 3) return;
  const int32_t c = sel[0].curve;
  for (const SelectedPoint& p : sel)
    if (p.curve != c) {
      ce_message("All selected points must\nbe in the same curve");
      return;
    }
  std::vector<int> entries;
  for (const SelectedPoint& p : sel) entries.push_back(p.entry);
  std::sort(entries.begin(), entries.end());
  const EditorCurve& k = curve_at(c);
  const int count = k.count();
  const int first = point_ordinal(c, entries[0]);
  for (int i = 1; i < n; ++i) {
    const int e = entries[at(i)];
    bool ok = false;
    if (k.closed == 1 && (e == count - 4 || (n == 3 && count >= 4 && e == previous_point_index(k, count - 4))))
      ok = true;
    else
      ok = point_ordinal(c, e) == first + i;
    if (!ok) {
      ce_message("All selected points\nmust be consecutive");
      return;
    }
  }
  checkpoint();
  operation(5191);
}

void cancel() {
  EditorState& s = state();
  if (s.band_state > 0) DoBand(nullptr);
  s.band_state = 0;
  hide_view_guides();
  if (!s.document_callback) return;
  if (s.undo_position == 0 || (g_host.ask && g_host.ask("Do you really want to discard\nany changes to the curve(s)?")))
    s.document_callback(0);
}

void show_hide_advanced() {
  EditorBlock& b = block();
  if (g_tools.hide_tools_at_first_toggle < 0) g_tools.hide_tools_at_first_toggle = b.HideTools;
  b.advanced_tools = b.advanced_tools ? 0 : 1;
  b.HideTools = b.advanced_tools ? 0 : g_tools.hide_tools_at_first_toggle;
  if (g_host.show) {
    g_host.show(false);
    if (!b.HideTools) g_host.show(true);
  }
}

void start_pick(int kind, std::function<void(int)> done) {
  // A pick still under way ends first.
  cancel_pick();
  g_tools.pick_done = std::move(done);
  g_tools.pick_kind = kind;
  block().edit_state = kStatePickReference;
  EditorInputHost& h = editor_input_host();
  if (view_count() > 0 && h.capture_mouse) h.capture_mouse(block().views[0].window);
  if (h.set_cursor) h.set_cursor(kCursorPick);
}

// Ends the pick: the state and capture back, the continuation run with r.
void end_pick(int r) {
  auto done = std::move(g_tools.pick_done);
  g_tools.pick_done = nullptr;
  g_tools.pick_kind = 0;
  block().edit_state = kStateSelect;
  EditorInputHost& h = editor_input_host();
  if (view_count() > 0 && h.release_mouse) h.release_mouse(block().views[0].window);
  if (h.set_cursor) h.set_cursor(kCursorArrow);
  if (done) done(r);
  refresh_tool_buttons();
}

BandPixel pixel_of(int v, const EditorPoint& p) {
  BandPixel px{};
  model_to_pixel(v, {p.x, p.y, p.z}, &px);
  return px;
}

BandPixel pixel_of(int v, const std::array<float, 3>& p) {
  BandPixel px{};
  model_to_pixel(v, {p[0], p[1], p[2]}, &px);
  return px;
}

void consider(int& best, int& result, int curve, BandPixel a, BandPixel click) {
  const int d = pixel_distance(a, click);
  if (d < best) best = d, result = curve;
}

void consider_segment(int& best, int& result, int curve, BandPixel a, BandPixel b, BandPixel click) {
  BandPixel foot{};
  if (segment_foot(a, b, click, &foot)) consider(best, result, curve, foot, click);
}

int nearest_curve(int v, BandPixel click) {
  int best = INT_MAX, result = 0;
  for (int k = 0; k < curve_count(); ++k) {
    const EditorCurve& c = curve_at(k);
    if (c.count() == 0) continue;
    const int n = c.count();
    if (c.type == 1) {
      const bool cached = alloc_span_cache(k) != 0;
      for (int j = 0; j < std::max(n - 3, n == 3 ? 1 : 0); ++j) {
        consider(best, result, k, pixel_of(v, c.points[at(j)]), click);
        if (!cached || j >= static_cast<int>(c.span_cache.size())) continue;
        if (!c.span_cache[at(j)]) evaluate_span(k, j);
        const auto& slot = c.span_cache[at(j)];
        if (!slot) continue;
        for (std::size_t s = 0; s < 9; ++s)
          consider_segment(best, result, k, pixel_of(v, (*slot)[s]), pixel_of(v, (*slot)[s + 1]), click);
      }
    } else {
      const int limit = c.closed == 1 ? n : n - 1;
      for (int j = 0; j < limit; ++j) {
        const BandPixel a = pixel_of(v, c.points[at(j)]);
        consider(best, result, k, a, click);
        consider_segment(best, result, k, a, pixel_of(v, c.points[at((j + 1) % n)]), click);
      }
      consider(best, result, k, pixel_of(v, c.points[at(n - 1)]), click);
    }
  }
  return result;
}

int nearest_selected(int v, BandPixel click) {
  const auto& sel = state().point_selection;
  int best = INT_MAX, result = 0;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const SelectedPoint& s = sel[i];
    if (s.curve < 0 || s.curve >= curve_count() || s.entry >= curve_at(s.curve).count()) continue;
    const int d = pixel_distance(pixel_of(v, curve_at(s.curve).points[at(s.entry)]), click);
    if (d < best) best = d, result = static_cast<int>(i);
  }
  return result;
}

}  // namespace

int tool_button_row(int id) {
  for (std::size_t r = 0; r < kToolButtons.size(); ++r)
    if (kToolButtons[r].id == id) return static_cast<int>(r);
  return -1;
}

int tool_field_of(int id) {
  for (std::size_t f = 0; f < kFieldIds.size(); ++f)
    if (kFieldIds[f] == id) return static_cast<int>(f);
  return -1;
}

ToolWindowState& tool_window_state() { return g_tools; }
ToolWindowHost& tool_window_host() { return g_host; }
void tool_window_host_reset() { g_host = ToolWindowHost{}; }
bool tool_window_exists() { return g_host.exists && g_host.exists(); }

void enable_tool_window(bool enabled) {
  if (tool_window_exists() && g_host.enable) g_host.enable(enabled);
}

CE_DB_Tools* create_tool_window() {
  CE_DB_Tools* w = g_host.create ? g_host.create() : nullptr;
  refresh_tool_buttons();
  if (w && g_host.show && !block().HideTools) g_host.show(true);
  return w;
}

void destroy_tool_window() {
  if (tool_window_exists() && g_host.destroy) g_host.destroy();
}

void refresh_tool_buttons() {
  const EditorState& s = state();
  const EditorBlock& b = block();
  int unlocked = 0, editable_points = 0, closable = 0, reversible = 0;
  for (int k = 0; k < curve_count(); ++k) {
    const EditorCurve& c = curve_at(k);
    if (!(c.flags & kCurveLocked)) ++unlocked;
    if (c.flags & kCurveEditable) editable_points += c.count();
    if (c.type == 0 ? c.count() > 2 : c.count() > 6 - c.closed) ++closable;
    if (c.type == 0 ? c.count() >= 2 : c.count() >= 6) ++reversible;
  }
  const int n = selected();
  for (int id : {5035, 5036}) {
    const int r = tool_button_row(id);
    g_tools.look.buttons[at(r)].enabled = true;
    g_tools.look.buttons[at(r)].shown = s.document_callback != nullptr;
  }
  set_button(5022, true, !drawing(b.edit_state));
  rule(5034, s.undo_position > 0);
  rule(5153, curve_count() > 0);
  rule(5037, true);
  rule(5021, reversible > 0);
  rule(5023, closable > 0 && unlocked > 0);
  rule(5030, n > 0);
  rule(5031, n > 0);
  rule(5033, editable_points > 0);
  for (int id : {5032, 5027, 5020}) rule(id, n > 0 && unlocked > 0);
  rule(5028, n > 0 && view_count() == 1);
  for (int id : {5017, 5019, 5018, 5024, 5025}) rule(id, n > 1);
  rule(5215, (n == 2 || n == 3) && unlocked > 0);
  set_button(5217, reversible > 0, curve_count() < 1);
  const int hidden = tool_button_row(5217);
  g_tools.look.buttons[at(hidden)].shown = false;
  refresh_tool_fields();
}

void press_tool_button(int id) {
  if (!selection_is_valid()) state().point_selection.clear();
  const int n = selected();
  switch (id) {
    case 5022: select_or_draw(); break;
    case 5034: undo_step(); break;
    case 5153: with_any_curve(5144); break;
    case 5029: operation(5100); break;
    case 5037:
      checkpoint();
      operation(5164);
      break;
    case 5021: with_editable_curve(5099); break;
    case 5023: with_editable_curve(5098); break;
    case 5033:
      checkpoint();
      operation(5107);
      break;
    case 5032:
      if (n > 0) {
        checkpoint();
        curveedit_operation(5190, 0, 0);
      }
      break;
    case 5030:
    case 5020:
    case 5028:
    case 5031:
    case 5027:
    case 5018:
      if (n > 0) {
        checkpoint();
        const int op = id == 5030 ? 5111 : id == 5020 ? 5106 : id == 5028 ? 5112 : id == 5031 ? 5113
                       : id == 5027 ? 5108 : 5104;
        operation(op);
      }
      break;
    case 5017: with_reference(5103); break;
    case 5019: with_reference(5105); break;
    case 5024: with_reference(5109); break;
    case 5025: with_reference(5110); break;
    case 5215: arc(); break;
    case 5217: with_any_curve(5189); break;
    case 5035:
      if (state().document_callback) state().document_callback(1);
      break;
    case 5036: cancel(); break;
    case 5192: show_hide_advanced(); break;
    case 5214:
    case 5216: curveedit_show_help(-999); break;
    default: break;
  }
}

void place_tool_window(int views_right, int views_top, int w, int h, int desktop_left, int desktop_top,
                       int desktop_right, int desktop_bottom) {
  int32_t& left = g_tools.rect_left;
  int32_t& top = g_tools.rect_top;
  if (views_right - w < left) left = views_right - w;
  if (top < views_top) top = views_top;
  if (left + w > desktop_right) left = desktop_right - w;
  left = std::max(left, desktop_left);
  if (top + h > desktop_bottom) top = desktop_bottom - h;
  top = std::max(top, desktop_top);
  g_tools.rect_right = left + w;
  g_tools.rect_bottom = top + h;
}

void tool_window_mouse_over() {
  EditorState& s = state();
  if (s.band_state > 0) DoBand(nullptr);
  s.band_state = -std::abs(s.band_state);
  hide_view_guides();
}

void pick_curve_by_click(std::function<void(int)> done) { start_pick(1, std::move(done)); }
void pick_selected_point_by_click(std::function<void(int)> done) { start_pick(2, std::move(done)); }

int view_at_window_pixel(EditorWindow window, int x, int y) {
  for (int v = 0; v < view_count(); ++v) {
    const EditorView& w = block().views[at(v)];
    if (w.window == window && w.left <= x && x <= w.right && w.top <= y && y <= w.bottom) return v;
  }
  return -1;
}

int complete_pick(EditorWindow window, int x, int y) {
  if (!g_tools.pick_done) return 0;
  const int v = view_at_window_pixel(window, x, y);
  g_tools.pick_view = v;
  if (v < 0) {
    end_pick(-1);
    return 1;
  }
  end_pick(g_tools.pick_kind == 1 ? nearest_curve(v, {x, y}) : nearest_selected(v, {x, y}));
  return 1;
}

int cancel_pick() {
  if (!g_tools.pick_done) return 0;
  end_pick(-1);
  return 1;
}
