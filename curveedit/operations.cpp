#include "curveedit/operations.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "curveedit/context_menus.h"
#include "curveedit/curve_core.h"
#include "curveedit/edit_dialogs.h"
#include "curveedit/editor_view.h"
#include "curveedit/tool_window.h"

namespace {

constexpr const char* kNotEditable = "Curve is not editable and\nso cannot be modified";
constexpr const char* kRepeating = "Operation not valid\nfor repeating curves";

uint32_t keep_colour(uint32_t start) { return start; }
ColourChooser g_chooser = keep_colour;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool valid_curve(int c) { return c >= 0 && c < curve_count(); }

void repaint() { redraw_views(1); }

uint32_t colour_byte(float c) { return static_cast<uint32_t>(truncate_to_int(c * 255.0f)) & 0xFFu; }

void normalise(int32_t curve) { move_point(curve, -1, 0.0f, 0.0f, 0.0f); }

// The view's frame F and its inverse B (identity for a bad view).
struct Frame {
  CeMatrix f, b;
  explicit Frame(int v) {
    matrix_identity(f);
    matrix_identity(b);
    if (v >= 0 && v < view_count()) view_frame(v, f, &b);
  }
  ModelPoint in(const SelectedPoint& s) const {
    ModelPoint p = position(curve_at(s.curve), s.entry);
    transform_point(f, p);
    return p;
  }
  // Moves the selected point to B(p).
  void move(const SelectedPoint& s, ModelPoint p) const {
    transform_point(b, p);
    move_point(s.curve, s.entry, p[0], p[1], p[2]);
  }
};

std::vector<SelectedPoint>& selection() { return ce_state().point_selection; }

int distinct_points(const EditorCurve& c) {
  int n = 0;
  for (int i = 0; i < c.count(); i += run_length(c, i)) ++n;
  return n;
}

// Messages of a curve command on a curve that cannot take it; true when it can.
bool curve_command_allowed(int curve) {
  if (!valid_curve(curve)) return false;
  const EditorCurve& c = curve_at(curve);
  if (!(c.flags & kCurveEditable)) {
    ce_message(kNotEditable);
    return false;
  }
  if (c.repeat) {
    ce_message(kRepeating);
    return false;
  }
  return true;
}

void choose_colour(int curve) {
  if (!valid_curve(curve)) return;
  const EditorCurve& c = curve_at(curve);
  const uint32_t start = colour_byte(c.red) | colour_byte(c.green) << 8 | colour_byte(c.blue) << 16;
  enable_tool_window(false);
  const uint32_t rgb = g_chooser(start);
  enable_tool_window(true);
  EditorCurve& e = curve_for_edit(curve);
  e.red = static_cast<float>(rgb & 0xFFu) / 255.0f;
  e.green = static_cast<float>(rgb >> 8 & 0xFFu) / 255.0f;
  e.blue = static_cast<float>(rgb >> 16 & 0xFFu) / 255.0f;
  repaint();
}

void open_or_close(int curve) {
  if (!curve_command_allowed(curve)) return;
  const EditorCurve& c = curve_at(curve);
  if (c.closed != 1 && distinct_points(c) <= 2) {
    ce_message("Cannot close curves\nwith less than 3 corners");
    return;
  }
  toggle_curve_closed(curve);
  repaint();
}

void reverse(int curve) {
  if (!curve_command_allowed(curve)) return;
  reverse_curve(curve);
  repaint();
}

void align(int view, int reference, bool horizontal) {
  auto& sel = selection();
  if (sel.size() < 2 || reference < 0 || at(reference) >= sel.size()) return;
  const Frame fr(view);
  const ModelPoint r = fr.in(sel[at(reference)]);
  for (const SelectedPoint& s : std::vector<SelectedPoint>(sel)) {
    ModelPoint p = fr.in(s);
    (horizontal ? p[1] : p[0]) = horizontal ? r[1] : r[0];
    fr.move(s, p);
  }
  repaint();
}

void align_orthogonal(int view) {
  const std::vector<SelectedPoint> sel = selection();
  if (sel.size() < 3) return;
  const Frame fr(view);
  std::vector<ModelPoint> pts;
  for (const SelectedPoint& s : sel) pts.push_back(fr.in(s));
  const ModelPoint a = pts.front(), z = pts.back();
  float k = 0.0f, d = 0.0f;
  if (z[0] == a[0]) {
    k = FLT_MAX;
  } else if (z[1] != a[1]) {
    k = (z[1] - a[1]) / (z[0] - a[0]);
    d = a[1] - k * a[0];
  }
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    ModelPoint p = pts[i];
    if (k == 0.0f) {
      p[1] = a[1];
    } else if (k == FLT_MAX) {
      p[0] = a[0];
    } else {
      const float t = p[0] / k + p[1] - d;
      p[0] = t / (k + 1.0f / k);
      p[1] = k * t / (k + 1.0f / k) + d;
    }
    fr.move(sel[i], p);
  }
  repaint();
}

struct Sided {
  ModelPoint p;
  std::size_t position;
  bool used = false;
};

// The unused point of the side with the largest rank coordinate, ties within
// 0.001 going to the one nearer the mirror line's image.
Sided* best_of(std::vector<Sided>& side, int rank, int across, float line) {
  Sided* best = nullptr;
  float best_rank = -FLT_MAX, best_distance = FLT_MAX;
  for (Sided& s : side) {
    if (s.used) continue;
    const float r = s.p[at(rank)];
    if (r < best_rank) continue;
    const float dist = std::fabs(2.0f * line - s.p[at(across)]);
    if (r - best_rank >= 0.001f || dist < best_distance) {
      best = &s;
      best_rank = r;
      best_distance = dist;
    }
  }
  return best;
}

// across: the coordinate mirrored (1 about the horizontal, 0 the vertical).
void mirror(int view, int reference, int across) {
  const std::vector<SelectedPoint> sel = selection();
  if (sel.empty() || reference < 0 || at(reference) >= sel.size()) return;
  const int rank = 1 - across;
  const Frame fr(view);
  ModelPoint fixed = ce_block().fixed_point;
  transform_point(fr.f, fixed);
  const float line = fixed[at(across)];
  const float ref = fr.in(sel[at(reference)])[at(across)];
  const float h = pixel_length(view);
  std::vector<Sided> same, other;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const ModelPoint p = fr.in(sel[i]);
    if (std::fabs(p[at(across)] - line) < h / 2.0f) continue;
    ((p[at(across)] - line) * (ref - line) >= 0.0f ? same : other).push_back({p, i});
  }
  if (same.size() != other.size()) {
    ce_message("You must select an equal\nnumber of points on\neach side of the origin");
    return;
  }
  for (std::size_t k = 0; k < same.size(); ++k) {
    Sided* s = best_of(same, rank, across, line);
    Sided* t = best_of(other, rank, across, line);
    if (!s || !t) break;
    ModelPoint q = s->p;
    q[at(across)] = 2.0f * line - s->p[at(across)];
    fr.move(sel[t->position], q);
    s->used = t->used = true;
  }
  repaint();
}

// Selection entries' point indexes to ordinals and back.
void selection_to_ordinals() {
  for (SelectedPoint& s : selection()) s.entry = point_ordinal(s.curve, s.entry);
}
void selection_to_entries() {
  for (SelectedPoint& s : selection()) s.entry = point_index_of_ordinal(s.curve, s.entry);
}

void delete_selected() {
  selection_to_ordinals();
  auto& sel = selection();
  bool kept = false;
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const SelectedPoint s = sel[i];
    if (!valid_curve(s.curve)) continue;
    const EditorCurve& c = curve_at(s.curve);
    if (c.closed == 1 && c.repeat && s.entry == 0) {
      kept = true;
      continue;
    }
    for (std::size_t j = i + 1; j < sel.size(); ++j)
      if (sel[j].curve == s.curve && sel[j].entry > s.entry) --sel[j].entry;
    delete_point(s.curve, point_index_of_ordinal(s.curve, s.entry));
    normalise(s.curve);
  }
  for (const SelectedPoint& s : sel) {
    if (!valid_curve(s.curve)) continue;
    const EditorCurve& c = curve_at(s.curve);
    if (c.closed == 1 && c.count() < (c.spline() ? 6 : 2)) toggle_curve_closed(s.curve);
  }
  sel.clear();
  refresh_tool_buttons();
  repaint();
  if (kept)
    ce_message(
        "Some points were not deleted because they\nwere the first point in a repeated curve\nor they were in the "
        "wrong type of curve");
}

void set_start() {
  bool refused = false;
  for (const SelectedPoint& s : std::vector<SelectedPoint>(selection())) {
    if (!valid_curve(s.curve)) continue;
    const EditorCurve& c = curve_at(s.curve);
    if (c.closed != 1 || c.repeat) {
      refused = true;
      continue;
    }
    const int t = c.spline() ? 3 : 0;
    if (s.entry <= 0 || s.entry >= c.count() - t) continue;
    free_span_cache(s.curve);
    EditorCurve& e = curve_for_edit(s.curve);
    std::vector<EditorPoint> next(e.points.begin() + s.entry, e.points.end() - t);
    next.insert(next.end(), e.points.begin(), e.points.begin() + s.entry);
    // The wrap entries, which normalising fills.
    next.insert(next.end(), e.points.end() - t, e.points.end());
    e.points.swap(next);
    normalise(s.curve);
  }
  if (refused) ce_message("Operation not valid for\nrepeating or open curves");
  selection().clear();
  refresh_tool_buttons();
  repaint();
}

void weight(int w) {
  auto& sel = selection();
  if (sel.empty()) return;
  if (w == 0) {
    const SelectedPoint& f = sel.front();
    w = valid_curve(f.curve) ? curve_at(f.curve).points[at(f.entry)].weight + 1 : 1;
    if (w > 3) w = 1;
  }
  selection_to_ordinals();
  for (const SelectedPoint& s : sel) {
    const int i = point_index_of_ordinal(s.curve, s.entry);
    set_point_weight(s.curve, i, w);
    normalise(s.curve);
  }
  selection_to_entries();
  repaint();
  refresh_tool_fields();
}

int not_available(int id) {
  ce_message((operation_name(id) + " is not available.").c_str());
  return 0;
}

// The command's dialog, when the application has it.
int run_dialog(int id, int view, int extra) {
  const CeDialogRunner run = ce_dialog_runner();
  return run && run(id, view, extra) ? 1 : not_available(id);
}

struct Named {
  int id;
  const char* name;
};

// Tool buttons whose commands no menu offers.
constexpr Named kButtonNames[] = {
    {5100, "General Settings"}, {5107, "Edit Points"}, {5112, "Transform 2D"}, {5113, "Transform 3D"},
    {5188, "Offset"},           {5189, "Offset"},      {5190, "Weight"},       {5191, "Arc"},
    {5111, "Set Start"},        {5103, "Align Horizontal"}, {5104, "Align Orthogonal"},
    {5105, "Align Vertical"},   {5170, "Lock Points"}, {5171, "Lock Ends"},    {5172, "Lock Neighbours"},
};

}  // namespace

int first_editable_curve(bool with_points) {
  for (int c = 0; c < curve_count(); ++c)
    if ((curve_at(c).flags & kCurveEditable) && (curve_at(c).count() > 0) == with_points) return c;
  return -1;
}

void set_ce_colour_chooser(ColourChooser chooser) { g_chooser = chooser ? chooser : keep_colour; }

std::string operation_name(int id) {
  const std::string menu = menu_item_name(id);
  if (!menu.empty()) return menu;
  for (const Named& n : kButtonNames)
    if (n.id == id) return n.name;
  return "Command " + std::to_string(id);
}

int curveedit_operation(int id, int view, int extra) {
  EditorBlock& b = ce_block();
  // The point commands work on a selection of existing points only.
  if (!selection_is_valid()) selection().clear();
  switch (id) {
    case 5097: choose_colour(extra); return 1;
    case 5098: open_or_close(extra); return 1;
    case 5099: reverse(extra); return 1;
    case 5103: align(view, extra, true); return 1;
    case 5104: align_orthogonal(view); return 1;
    case 5105: align(view, extra, false); return 1;
    case 5106: delete_selected(); return 1;
    case 5109: mirror(view, extra, 1); return 1;
    case 5110: mirror(view, extra, 0); return 1;
    case 5111: set_start(); return 1;
    case 5114:
    case 5115:
    case 5116: weight(id - 5113); return 1;
    case 5190: weight(0); return 1;
    case 5168: b.LockFixed = 1 - b.LockFixed; return 1;
    case 5169: b.LockZero = 1 - b.LockZero; return 1;
    case 5170: b.LockPoints = 1 - b.LockPoints; return 1;
    case 5171: b.LockEnds = 1 - b.LockEnds; return 1;
    case 5172: b.LockNeighbours = 1 - b.LockNeighbours; return 1;
    case 5173: b.LockCurve = 1 - b.LockCurve; return 1;
    case 5188:
      if (first_editable_curve(true) < 0) {
        ce_message("No curve with points to be offset");
        return 1;
      }
      if (first_editable_curve(false) < 0) {
        ce_message("No empty curve to receive offset");
        return 1;
      }
      return run_dialog(id, view, extra);
    case 5189:
      if (valid_curve(extra) && !(curve_at(extra).flags & kCurveEditable)) {
        ce_message(kNotEditable);
        return 1;
      }
      return run_dialog(id, view, extra);
    case 5100:
    case 5107:
    case 5108:
    case 5112:
    case 5113:
    case 5144:
    case 5164:
    case 5191: return run_dialog(id, view, extra);
    default: return 0;
  }
}
