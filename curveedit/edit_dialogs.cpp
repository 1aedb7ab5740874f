#include "curveedit/edit_dialogs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/expression.h"
#include "curveedit/fillets.h"
#include "curveedit/tool_window.h"

namespace {

constexpr float kDegree = 3.1415927f / 180.0f;

std::size_t at(int i) { return static_cast<std::size_t>(i); }
bool valid_curve(int c) { return c >= 0 && c < curve_count(); }
std::vector<SelectedPoint>& selection() { return ce_state().point_selection; }
std::array<float, 3>& fixed() { return ce_block().fixed_point; }

void (*g_help_opener)(const char*) = nullptr;
CeDialogRunner g_runner = nullptr;

struct HelpRow {
  int id;
  const char* page;
};

// Searched from the start: the ids both transform dialogs share find the
// screen transform's page.
constexpr HelpRow kHelp[] = {
    {5022, "Curve_Edit_Input_State.htm"}, {5036, "Curve_Edit_Cancel.htm"}, {5035, "Curve_Edit_Save.htm"},
    {5216, ""}, {5034, "Curve_Edit_Undo.htm"}, {5153, "Curve_Settings.htm"}, {5029, "Curve_Edit_Settings.htm"},
    {5037, "Edit_Fixed_Point.htm"}, {5023, "Curve_Edit_Close.htm"}, {5021, "Curve_Edit_Direction.htm"},
    {5030, "Curve_Edit_First_Point.htm"}, {5033, "Curve_Edit_Point.htm"}, {5032, "Curve_Edit_Weight.htm"},
    {5031, "Curve_Edit_Transform_3D.htm"}, {5028, "Curve_Edit_Transform_2D.htm"},
    {5027, "Curve_Edit_Radius.htm"}, {5020, "Curve_Edit_Delete.htm"},
    {5025, "Curve_Edit_Mirror_Vertically.htm"}, {5024, "Curve_Edit_Mirror_Horizontally.htm"},
    {5017, "Curve_Edit_Align_Horizontally.htm"}, {5019, "Curve_Edit_Align_Vertically.htm"},
    {5018, "Curve_Edit_Align_Orthogonally.htm"}, {5215, "Curve_Edit_Arc.htm"},
    {5217, "Curve_Edit_Offset.htm"}, {5192, "Curve_Edit_Advanced.htm"}, {5214, ""},
    // The tool window's coordinate texts.
    {5213, "Curve_Edit_Coordinates.htm"}, {5212, "Curve_Edit_Coordinates.htm"},
    {5211, "Curve_Edit_Coordinates.htm"}, {5210, "Curve_Edit_Coordinates.htm"}, {5209, ""},
    {5208, "Curve_Edit_Coordinates.htm"}, {5207, "Curve_Edit_Coordinates.htm"},
    {5206, "Curve_Edit_Coordinates.htm"}, {5205, "Curve_Edit_Coordinates.htm"},
    {5204, "Curve_Edit_Coordinates.htm"}, {5203, "Curve_Edit_Coordinates.htm"},
    {5202, "Curve_Edit_Coordinates.htm"}, {5201, "Curve_Edit_Coordinates.htm"},
    {5200, "Curve_Edit_Coordinates.htm"}, {5199, "Curve_Edit_Coordinates.htm"},
    {5198, "Curve_Edit_Coordinates.htm"}, {5197, "Curve_Edit_Coordinates.htm"},
    {5196, "Curve_Edit_Coordinates.htm"}, {5195, "Curve_Edit_Coordinates.htm"},
    {5194, "Curve_Edit_Coordinates.htm"}, {5193, "Curve_Edit_Coordinates.htm"},
    // Curve settings.
    {5145, "Curve_Settings.htm"}, {5064, "Curve_Settings.htm"}, {5069, "Curve_Settings.htm"},
    {5058, "Curve_Settings.htm"}, {5071, "Curve_Settings.htm"}, {5057, "Curve_Settings.htm"},
    {5072, "Curve_Settings.htm"}, {5070, "Curve_Settings.htm"}, {5060, "Curve_Settings.htm"},
    {5056, "Curve_Settings.htm"}, {5059, "Curve_Settings.htm"}, {5062, "Curve_Settings.htm"},
    // Fixed point.
    {5160, "Edit_Fixed_Point.htm"}, {5161, "Edit_Fixed_Point.htm"}, {5162, "Edit_Fixed_Point.htm"},
    {5163, "Edit_Fixed_Point.htm"},
    // Point values.
    {5049, "Curve_Edit_Point.htm"}, {5041, "Curve_Edit_Point.htm"}, {5040, "Curve_Edit_Point.htm"},
    {5043, "Curve_Edit_Point.htm"}, {5046, "Curve_Edit_Point.htm"}, {5047, "Curve_Edit_Point.htm"},
    {5048, "Curve_Edit_Point.htm"}, {5045, "Curve_Edit_Point.htm"}, {5044, "Curve_Edit_Point.htm"},
    {5042, "Curve_Edit_Point.htm"},
    // Fillet.
    {5053, "Curve_Edit_Radius.htm"}, {5051, "Curve_Edit_Radius.htm"}, {5038, ""},
    {5039, "Curve_Edit_Radius.htm"}, {5052, "Curve_Edit_Radius.htm"}, {5159, "Curve_Edit_Radius.htm"},
    {5181, "Curve_Edit_Radius.htm"}, {5050, "Curve_Edit_Radius.htm"},
    // Screen transform.
    {5055, "Curve_Edit_Transform_2D.htm"}, {5082, "Curve_Edit_Transform_2D.htm"},
    {5083, "Curve_Edit_Transform_2D.htm"}, {5085, "Curve_Edit_Transform_2D.htm"},
    {5088, "Curve_Edit_Transform_2D.htm"}, {5089, "Curve_Edit_Transform_2D.htm"},
    {5090, "Curve_Edit_Transform_2D.htm"}, {5076, "Curve_Edit_Transform_2D.htm"},
    {5077, "Curve_Edit_Transform_2D.htm"}, {5078, "Curve_Edit_Transform_2D.htm"},
    {5079, "Curve_Edit_Transform_2D.htm"}, {5080, "Curve_Edit_Transform_2D.htm"},
    // General settings.
    {5073, "Curve_Edit_Settings.htm"}, {5065, "Curve_Edit_Settings.htm"}, {5066, "Curve_Edit_Settings.htm"},
    {5067, "Curve_Edit_Settings.htm"}, {5061, "Curve_Edit_Settings.htm"}, {5068, "Curve_Edit_Settings.htm"},
    {5063, "Curve_Edit_Settings.htm"}, {5151, "Curve_Edit_Settings.htm"}, {5150, "Curve_Edit_Settings.htm"},
    {5146, "Curve_Edit_Settings.htm"}, {5147, "Curve_Edit_Settings.htm"}, {5148, "Curve_Edit_Settings.htm"},
    {5149, "Curve_Edit_Settings.htm"}, {5152, "Curve_Edit_Settings.htm"}, {5154, "Curve_Edit_Settings.htm"},
    {5156, "Curve_Edit_Settings.htm"}, {5157, "Curve_Edit_Settings.htm"}, {5158, "Curve_Edit_Settings.htm"},
    {5167, "Curve_Edit_Settings.htm"},
    // Model transform.
    {5092, "Curve_Edit_Transform_3D.htm"}, {5082, "Curve_Edit_Transform_3D.htm"},
    {5083, "Curve_Edit_Transform_3D.htm"}, {5084, "Curve_Edit_Transform_3D.htm"},
    {5086, "Curve_Edit_Transform_3D.htm"}, {5087, "Curve_Edit_Transform_3D.htm"},
    {5088, "Curve_Edit_Transform_3D.htm"}, {5089, "Curve_Edit_Transform_3D.htm"},
    {5090, "Curve_Edit_Transform_3D.htm"}, {5091, "Curve_Edit_Transform_3D.htm"},
    {5076, "Curve_Edit_Transform_3D.htm"}, {5077, "Curve_Edit_Transform_3D.htm"},
    {5078, "Curve_Edit_Transform_3D.htm"}, {5079, "Curve_Edit_Transform_3D.htm"},
    {5080, "Curve_Edit_Transform_3D.htm"}, {5081, "Curve_Edit_Transform_3D.htm"},
    // Offset.
    {5182, "Curve_Edit_Offset.htm"}, {5183, "Curve_Edit_Offset.htm"}, {5185, "Curve_Edit_Offset.htm"},
    {5184, "Curve_Edit_Offset.htm"}, {5186, "Curve_Edit_Offset.htm"}, {5187, "Curve_Edit_Offset.htm"},
};

void normalise(int curve) { move_point(curve, -1, 0.0f, 0.0f, 0.0f); }

void move_to(const SelectedPoint& s, const ModelPoint& p) { move_point(s.curve, s.entry, p[0], p[1], p[2]); }

}  // namespace

std::string ce_fixed_text(float v, int places) {
  if (v == 0.0f) v = 0.0f;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

float ce_evaluated(std::string_view text, float fallback) { return evaluate(text).value_or(fallback); }

const char* curveedit_help_page(int id) {
  for (const HelpRow& r : kHelp)
    if (r.id == id) return r.page;
  return nullptr;
}

void set_ce_help_opener(void (*open)(const char*)) { g_help_opener = open; }

void curveedit_show_help(int id) {
  const char* page = id == -999 ? "Curve_edit.htm" : curveedit_help_page(id);
  if (!page) return;
  if (*page) {
    if (g_help_opener) g_help_opener(page);
    return;
  }
  ce_message(tool_text(id, false).c_str());
}

void set_ce_dialog_runner(CeDialogRunner runner) { g_runner = runner; }
CeDialogRunner ce_dialog_runner() { return g_runner; }

// ---- Fixed point -------------------------------------------------------------------

FixedPointEdit::FixedPointEdit() : saved_(fixed()) {}

std::string FixedPointEdit::text(int axis) const { return ce_fixed_text(fixed()[at(axis)]); }

void FixedPointEdit::set(int axis, std::string_view typed) {
  float& c = fixed()[at(axis)];
  c = ce_evaluated(typed, c);
  redraw_views(1);
}

void FixedPointEdit::cancel() {
  fixed() = saved_;
  redraw_views(1);
}

// ---- Point values ----------------------------------------------------------------------

namespace {

int first_editable_with_points(int from, int step) {
  const int n = curve_count();
  for (int k = 0; k < n; ++k) {
    const int c = ((from + step * k) % n + n) % n;
    if ((curve_at(c).flags & kCurveEditable) && curve_at(c).count() > 0) return c;
  }
  return -1;
}

// The last point of the base unit.
int last_walk_point(const EditorCurve& c) {
  if (c.repeat) return previous_point_index(c, c.repeat_length);
  if (c.spline()) return previous_point_index(c, c.closed == 1 ? c.count() - 3 : c.count());
  return c.count() - 1;
}

}  // namespace

PointValuesEdit::PointValuesEdit(int position) : position_(position) {
  if (!selection_is_valid()) selection().clear();
  if (!selection().empty()) {
    position_ = std::clamp(position_, 0, static_cast<int>(selection().size()) - 1);
    take_pair();
  } else {
    highlight_curve = first_editable_with_points(0, 1);
    highlight_point = 0;
  }
  redraw_views(0);
}

PointValuesEdit::~PointValuesEdit() {
  highlight_curve = -1;
  highlight_point = -1;
  redraw_views(1);
}

void PointValuesEdit::take_pair() {
  const SelectedPoint& s = selection()[at(position_)];
  highlight_curve = s.curve;
  highlight_point = s.entry;
}

bool PointValuesEdit::valid() const {
  return valid_curve(highlight_curve) && highlight_point >= 0 && highlight_point < curve_at(highlight_curve).count();
}

std::string PointValuesEdit::title() const {
  if (selection().empty()) return "Editing all points";
  return "Editing point " + std::to_string(position_ + 1) + " of " + std::to_string(selection().size()) +
         " selected";
}

std::string PointValuesEdit::point_text() const {
  if (!valid()) return "No point to edit";
  return std::string(selection().empty() ? "Editing point" : "Point") + " " + std::to_string(highlight_point + 1) +
         " of curve " + std::to_string(highlight_curve + 1);
}

std::string PointValuesEdit::text(int axis) const {
  if (!valid()) return {};
  const float v = position(curve_at(highlight_curve), highlight_point)[at(axis)];
  return ce_fixed_text(measure_ ? v - fixed()[at(axis)] : v);
}

int PointValuesEdit::weight() const {
  return valid() ? std::max(1, curve_at(highlight_curve).points[at(highlight_point)].weight) : 1;
}

bool PointValuesEdit::weight_enabled() const {
  if (!valid()) return false;
  const EditorCurve& c = curve_at(highlight_curve);
  if ((c.flags & kCurveLocked) || !c.spline()) return false;
  return c.closed == 1 || (highlight_point != 0 && highlight_point != c.count() - 3);
}

bool PointValuesEdit::stepping_enabled() const { return selection().size() != 1; }
bool PointValuesEdit::measure_shown() const { return ce_block().OrigVis != 0; }

void PointValuesEdit::next() {
  if (!selection().empty()) {
    position_ = (position_ + 1) % static_cast<int>(selection().size());
    take_pair();
  } else if (valid()) {
    const EditorCurve& c = curve_at(highlight_curve);
    const int n = highlight_point + run_length(c, highlight_point);
    const int limit = c.spline() && c.closed == 1 ? c.count() - 3 : c.count();
    if (n < limit && (!c.repeat || n < c.repeat_length) && !(c.spline() && c.closed != 1 && n >= c.count() - 2)) {
      highlight_point = n;
    } else {
      highlight_curve = first_editable_with_points(highlight_curve + 1, 1);
      highlight_point = 0;
    }
  }
  redraw_views(0);
}

void PointValuesEdit::previous() {
  if (!selection().empty()) {
    const int n = static_cast<int>(selection().size());
    position_ = (position_ + n - 1) % n;
    take_pair();
  } else if (valid()) {
    if (highlight_point > 0) {
      highlight_point = previous_point_index(curve_at(highlight_curve), highlight_point);
    } else {
      highlight_curve = first_editable_with_points(highlight_curve - 1, -1);
      if (highlight_curve >= 0) highlight_point = last_walk_point(curve_at(highlight_curve));
    }
  }
  redraw_views(0);
}

void PointValuesEdit::set(int axis, std::string_view typed) {
  if (!valid()) return;
  ModelPoint p = position(curve_at(highlight_curve), highlight_point);
  const float shift = measure_ ? fixed()[at(axis)] : 0.0f;
  const float v = ce_evaluated(typed, p[at(axis)] - shift) + shift;
  if (v != p[at(axis)]) {
    p[at(axis)] = v;
    move_to({highlight_point, highlight_curve}, p);
  }
  redraw_views(0);
}

bool PointValuesEdit::set_weight(int w) {
  if (w < 1 || w > 3 || !valid()) return false;
  if (w == weight()) return true;
  // Later entries move: the selection is kept by ordinals meanwhile.
  for (SelectedPoint& s : selection()) s.entry = point_ordinal(s.curve, s.entry);
  const int ordinal = point_ordinal(highlight_curve, highlight_point);
  set_point_weight(highlight_curve, highlight_point, w);
  for (SelectedPoint& s : selection()) s.entry = point_index_of_ordinal(s.curve, s.entry);
  highlight_point = point_index_of_ordinal(highlight_curve, ordinal);
  redraw_views(0);
  return true;
}

void PointValuesEdit::step_weight(int delta) { set_weight(std::clamp(weight() + delta, 1, 3)); }

void PointValuesEdit::to_grid() {
  if (!valid()) return;
  const EditorBlock& b = ce_block();
  CeMatrix f, back;
  matrix_identity(f);
  matrix_identity(back);
  if (view_count() == 1 && b.views[0].axis_view == 0) view_frame(0, f, &back);
  ModelPoint p = position(curve_at(highlight_curve), highlight_point);
  transform_point(f, p);
  if (b.grid_step > 0.0f)
    for (float& v : p) v = std::floor(v / b.grid_step + 0.5f) * b.grid_step;
  transform_point(back, p);
  move_to({highlight_point, highlight_curve}, p);
  redraw_views(0);
}

void PointValuesEdit::cancel() { undo_step(); }

// ---- Fillet ----------------------------------------------------------------------------

FilletValues& fillet_values() {
  static FilletValues v;
  return v;
}

FilletEdit::FilletEdit(int mode) : mode_(mode), saved_selection_(selection()) {
  const auto& sel = selection();
  if (mode_ == 1 && sel.size() >= 2 && valid_curve(sel[0].curve) && valid_curve(sel[1].curve)) {
    distance_ = model_distance(position(curve_at(sel[0].curve), sel[0].entry),
                               position(curve_at(sel[1].curve), sel[1].entry));
    set_radius(fillet_values().radius_text);
  }
}

float FilletEdit::least_radius() const { return distance_ / 2.0f + 0.01f; }

void FilletEdit::set_radius(std::string_view typed) {
  float r = ce_evaluated(typed);
  if (mode_ == 1 && !(r > least_radius())) r = least_radius();
  fillet_values().radius_text = ce_fixed_text(r);
}

void FilletEdit::step_radius(bool up) {
  const float r = ce_evaluated(fillet_values().radius_text);
  float n = up ? std::floor(r) + 1.0f : std::ceil(r) - 1.0f;
  if (n <= 0.0f) n = 1.0f;
  if (mode_ == 1 && n < least_radius()) n = least_radius();
  fillet_values().radius_text = ce_fixed_text(n);
}

void FilletEdit::step_count(bool up) {
  int& n = fillet_values().point_count;
  n = std::clamp(n + (up ? 1 : -1), 5, 99);
}

void FilletEdit::restore() {
  EditorState& s = ce_state();
  s.point_selection = saved_selection_;
  if (s.undo_position <= 0) return;
  const EditorBlock& checkpoint = s.undo_stack[at(s.undo_position - 1)].block;
  for (const SelectedPoint& p : saved_selection_) {
    if (!valid_curve(p.curve) || at(p.curve) >= checkpoint.curves.size()) continue;
    free_span_cache(p.curve);
    curve_for_edit(p.curve).points = checkpoint.curves[at(p.curve)]->points;
  }
}

void FilletEdit::apply() {
  if (!nothing_applied_) restore();
  const float r = std::fabs(ce_evaluated(fillet_values().radius_text));
  const int n = fillet_values().point_count;
  const auto& sel = selection();
  if (mode_ == 0) {
    // round_corner shifts the later pairs of its curve itself.
    for (std::size_t i = 0; i < sel.size(); ++i) round_corner(sel[i].curve, sel[i].entry, r, n);
  } else if (mode_ == 1 && sel.size() >= 2) {
    fillet_between_points(sel[0].curve, sel[0].entry, sel[1].entry, r, n, invert_);
  } else if (mode_ == 2 && sel.size() >= 3) {
    arc_through_points(sel[0].curve, sel[0].entry, sel[1].entry, sel[2].entry, n);
  }
  redraw_views(0);
  nothing_applied_ = false;
}

void FilletEdit::invert() {
  invert_ = 1 - invert_;
  apply();
}

void FilletEdit::cancel() {
  if (nothing_applied_) return;
  restore();
  nothing_applied_ = true;
  redraw_views(1);
}

void FilletEdit::ok(std::string_view typed_radius) {
  const std::string before = fillet_values().radius_text;
  fillet_values().radius_text = std::string(typed_radius);
  if (nothing_applied_ || before != fillet_values().radius_text) apply();
  clear_point_selection();
  refresh_tool_fields();
}

// ---- Offset ---------------------------------------------------------------------------

OffsetEdit::OffsetEdit(int source_index, int source, int target) : source_(source), target_(target) {
  if (source_ < 0 || target_ < 0) target_given_ = false;
  if (source_ < 0) source_ = std::clamp(source_index, 0, std::max(0, curve_count() - 1));
  if (!valid_curve(source_)) return;
  if (target_ >= 0) {
    const EditorCurve& s = curve_at(source_);
    const EditorCurve copy = s;
    free_span_cache(target_);
    EditorCurve& t = curve_for_edit(target_);
    t.closed = copy.closed;
    t.lock_mode = copy.lock_mode;
    t.repeat = copy.repeat;
    t.mirror_repeats = copy.mirror_repeats;
    t.repeat_length = copy.repeat_length;
    t.type = copy.type;
    t.points = copy.points;
  } else {
    target_ = duplicate_curve(source_) - 1;
    EditorCurve& t = curve_for_edit(target_);
    t.red = 1.0f - t.red;
    t.green = 1.0f - t.green;
    t.blue = 1.0f - t.blue;
  }
  distance_ = std::fabs(distance_);
  preview(ce_fixed_text(distance_));
  modified_ = true;
}

bool OffsetEdit::open_source() const { return valid_curve(source_) && curve_at(source_).closed != 1; }

void OffsetEdit::preview(std::string_view typed) {
  if (!valid_curve(source_) || !valid_curve(target_)) return;
  distance_ = std::max(0.0f, ce_evaluated(typed));
  const EditorCurve src = curve_at(source_);
  for (int b = 0; b < src.count(); b += run_length(src, b))
    if (b < curve_at(target_).count()) move_point(target_, b, src.points[at(b)].x, src.points[at(b)].y, src.points[at(b)].z);
  offset_curve(target_, static_cast<float>(direction_) * distance_, 0, 0);
  redraw_views(0);
  modified_ = false;
}

void OffsetEdit::invert(std::string_view typed) {
  direction_ = -direction_;
  preview(typed);
}

void OffsetEdit::step(std::string_view typed, bool up) {
  distance_ = std::max(0.0f, ce_evaluated(typed) + (up ? 1.0f : -1.0f));
  modified_ = true;
}

void OffsetEdit::ok(std::string_view typed, bool join1, bool join2) {
  if (modified_ || typed != ce_fixed_text(distance_)) preview(typed);
  if (join1 || join2) {
    discard_target();
    offset_curve(source_, static_cast<float>(direction_) * distance_, join1 ? 1 : 0, join2 ? 1 : 0);
    redraw_views(1);
  }
  close_steps();
}

void OffsetEdit::cancel() {
  discard_target();
  redraw_views(1);
  close_steps();
}

void OffsetEdit::discard_target() {
  if (!valid_curve(target_)) return;
  free_span_cache(target_);
  EditorCurve& t = curve_for_edit(target_);
  t.points.clear();
  t.closed = 0;
  if (!target_given_ && target_ == curve_count() - 1) ce_block().curves.pop_back();
  target_ = -1;
}

void OffsetEdit::close_steps() {
  ce_block().edit_state = 0;
  ce_state().band_state = 0;
  refresh_tool_buttons();
}

// ---- Transforms ------------------------------------------------------------------------

TransformEdit::TransformEdit() : saved_fixed_(fixed()) {
  if (!selection_is_valid()) selection().clear();
  for (const SelectedPoint& s : selection()) saved_.push_back(curve_at(s.curve).points[at(s.entry)]);
}

std::string TransformEdit::centre_text(int axis) const { return ce_fixed_text(fixed()[at(axis)]); }

void TransformEdit::set_centre(int axis, std::string_view typed) {
  float& c = fixed()[at(axis)];
  const float v = ce_evaluated(typed, c);
  if (v != c) {
    c = v;
    redraw_views(1);
  }
}

void TransformEdit::place(const CeMatrix& m) const {
  const std::vector<SelectedPoint> sel = selection();
  for (const SelectedPoint& s : sel) {
    ModelPoint p = position(curve_at(s.curve), s.entry);
    transform_point(m, p);
    move_to(s, p);
  }
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const bool first = std::none_of(sel.begin(), sel.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const SelectedPoint& o) { return o.curve == sel[i].curve; });
    if (first) normalise(sel[i].curve);
  }
  redraw_views(1);
}

void TransformEdit::apply_model(const TransformValues& t) const {
  const std::array<float, 3>& c = fixed();
  CeMatrix m;
  matrix_identity(m);
  matrix_translate(m, t.move[0], t.move[1], t.move[2]);
  matrix_translate(m, -c[0], -c[1], -c[2]);
  matrix_rotate(m, t.rotate[0] * kDegree, 1);
  matrix_rotate(m, t.rotate[1] * kDegree, 2);
  matrix_rotate(m, t.rotate[2] * kDegree, 3);
  matrix_scale(m, t.mirror[0] ? -t.scale[0] : t.scale[0], t.mirror[1] ? -t.scale[1] : t.scale[1],
               t.mirror[2] ? -t.scale[2] : t.scale[2]);
  matrix_translate(m, c[0], c[1], c[2]);
  place(m);
}

void TransformEdit::apply_screen(const TransformValues& t) const {
  if (view_count() < 1) return;
  CeMatrix f, back;
  view_frame(0, f, &back);
  const auto& axes = ce_block().views[0].axes;
  auto framed = [&](int k, float s) {
    ModelPoint v{axes[at(k)][0] * s, axes[at(k)][1] * s, axes[at(k)][2] * s};
    // A direction: no translation.
    float w[4] = {v[0], v[1], v[2], 0.0f};
    vector_times_matrix(w, f);
    return ModelPoint{w[0], w[1], w[2]};
  };
  const float sh = t.mirror[0] ? -t.scale[0] : t.scale[0];
  const float sv = t.mirror[1] ? -t.scale[1] : t.scale[1];
  const ModelPoint mh = framed(0, t.move[0]), mv = framed(1, t.move[1]);
  const ModelPoint s1a = framed(0, sh), s1b = framed(1, sv), s1c = framed(2, 1.0f);
  const ModelPoint s2a = framed(0, 1.0f), s2b = framed(1, 1.0f), s2c = framed(2, 1.0f);
  ModelPoint c{fixed()[0], fixed()[1], fixed()[2]};
  transform_point(f, c);
  CeMatrix m = f;
  matrix_translate(m, mh[0] + mv[0], mh[1] + mv[1], mh[2] + mv[2]);
  matrix_translate(m, -c[0], -c[1], -c[2]);
  matrix_scale(m, s1a[0] + s1b[0] + s1c[0], s1a[1] + s1b[1] + s1c[1], s1a[2] + s1b[2] + s1c[2]);
  matrix_scale(m, s2a[0] + s2b[0] + s2c[0], s2a[1] + s2b[1] + s2c[1], s2a[2] + s2b[2] + s2c[2]);
  // Counter-clockwise on the screen: x toward y.
  matrix_rotate(m, -t.rotate[2] * kDegree, 3);
  matrix_translate(m, c[0], c[1], c[2]);
  matrix_multiply(m, back);
  place(m);
}

void TransformEdit::cancel() const {
  const std::vector<SelectedPoint> sel = selection();
  for (std::size_t i = 0; i < sel.size() && i < saved_.size(); ++i) {
    move_point(sel[i].curve, sel[i].entry, saved_[i].x, saved_[i].y, saved_[i].z);
    normalise(sel[i].curve);
  }
  fixed() = saved_fixed_;
  redraw_views(1);
}

// ---- Curve settings ---------------------------------------------------------------------

int curve_step_count(int curve) {
  if (!valid_curve(curve)) return 0;
  const EditorCurve& k = curve_at(curve);
  const int s = k.spline() ? 1 : 0, c = k.closed == 1 ? 1 : 0;
  const int e = std::max(0, k.count() - 3 * s - c);
  return point_ordinal(curve, e) + c - (!k.spline() && c == 0 ? 1 : 0);
}

bool repeat_suitable(int p, int steps, bool half) {
  if (p < 1 || steps < 1) return false;
  return steps % p == 0 && (!half || p <= steps / 2);
}

int suggested_repeat(int p, int steps) {
  if (p < 1 || steps < 2) return 1;
  const float u = static_cast<float>(steps) / static_cast<float>(p);
  const int a = static_cast<int>(u + 1.0f), b = static_cast<int>(u + 2.0f);
  return std::max(1, steps / a < steps / 2 ? steps / b : steps / 2);
}

int stepped_repeat(int p, int delta, int steps) {
  if (steps < 1) return 1;
  do {
    p += delta;
  } while (p >= 1 && p <= steps && steps % p != 0);
  if (p < 1 || p > steps) p = std::clamp(p, 1, steps);
  p = steps / (steps / p);
  const int m = std::min(p, steps / 2);
  return m < 1 ? 1 : m;
}

CurveSettingsValues load_curve_settings(int curve) {
  CurveSettingsValues v;
  if (!valid_curve(curve)) return v;
  const EditorCurve& k = curve_at(curve);
  v.points_per_repeat = k.repeat ? point_ordinal(curve, k.repeat_length) : 1;
  const char* form = k.closed != 0 ? "a closed" : "an open";
  if (k.spline()) {
    const int c = k.closed == 1 ? 1 : 0;
    v.info = std::string("This is ") + form + " B-Spline curve with " +
             std::to_string(point_ordinal(curve, std::max(0, k.count() - 3 - c)) + 1) +
             " points and a total weight of " + std::to_string(k.count());
  } else {
    v.info = std::string("This is ") + form + " polygon with " + std::to_string(k.count()) + " points";
  }
  v.red = k.red;
  v.green = k.green;
  v.blue = k.blue;
  v.editable = (k.flags & kCurveEditable) != 0;
  v.lockable = (k.flags & kCurveLockable) != 0;
  v.repeat = k.repeat != 0;
  v.mirror = k.mirror_repeats != 0;
  v.repeat_enabled = k.count() > 0;
  v.editable_enabled = !(k.flags & kCurveFixedEditability);
  return v;
}

void store_curve_settings(int curve, const CurveSettingsValues& v) {
  if (!valid_curve(curve)) return;
  const EditorCurve before = curve_at(curve);
  const int length = point_index_of_ordinal(curve, std::max(1, v.points_per_repeat));
  {
    EditorCurve& k = curve_for_edit(curve);
    k.red = v.red;
    k.green = v.green;
    k.blue = v.blue;
    k.flags = (k.flags & (kCurveFixedEditability | kCurveLocked)) | (v.lockable ? kCurveLockable : 0u) |
              (v.editable ? kCurveEditable : 0u);
    k.repeat = v.repeat ? 1 : 0;
    k.mirror_repeats = v.mirror ? 1 : 0;
    k.repeat_length = std::max(1, length);
  }
  const bool changed = (before.repeat != 0) != v.repeat || (before.mirror_repeats != 0) != v.mirror ||
                       before.repeat_length != curve_at(curve).repeat_length;
  if (!v.repeat || !changed) {
    redraw_views(0);
    return;
  }
  const EditorCurve& k = curve_at(curve);
  const int rl = k.repeat_length;
  const bool open = k.closed != 1;
  if (k.spline()) {
    for (int f = rl; f < curve_at(curve).count() - 3;) {
      const EditorCurve& c = curve_at(curve);
      int g = f % rl;
      if (c.mirror_repeats && (f / rl) % 2 == 1) g = rl + 3 * (open ? 1 : 0) - g - 1;
      g = std::clamp(g, 0, c.count() - 1);
      while (g > 0 && c.points[at(g)].weight == 0) --g;
      const int w = f % rl == 0 && open ? 3 : std::max(1, c.points[at(g)].weight);
      set_entry_multiplicity(curve, f, w);
      f += std::max(1, curve_at(curve).points[at(f)].weight);
    }
  }
  for (int i = 0; i < v.points_per_repeat && i < curve_at(curve).count(); ++i) {
    const EditorPoint p = curve_at(curve).points[at(i)];
    move_point(curve, i, p.x, p.y, p.z);
  }
  redraw_views(0);
}

// ---- General settings -------------------------------------------------------------------

namespace {

int spacing_places(double v) { return v < 1.0 && v > 0.0 ? static_cast<int>(std::ceil(std::log10(1.0 / v) - 1e-9)) : 0; }

std::string spacing_text_of(double v) { return ce_fixed_text(static_cast<float>(v), spacing_places(v)); }

std::array<int32_t*, 16> setting_boxes(EditorBlock& b) {
  return {&b.OrigVis,    &b.PointVis,   &b.PolyVis,    &b.KnotVis,    &b.RadVis,         &b.GridOn,
          &b.SnapOn,     &b.LockOn,     &b.LockZero,   &b.LockFixed,  &b.LockPoints,     &b.LockEnds,
          &b.LockNeighbours, &b.LockTangency, &b.LockAngular, &b.LockCurve};
}

}  // namespace

std::string grid_spacing_text(float spacing) { return spacing_text_of(spacing); }

std::string stepped_grid_spacing(std::string_view typed, bool up) {
  const double v = ce_evaluated(typed);
  if (!(v > 0.0) || !std::isfinite(v)) return "1";
  double e = std::floor(std::log10(v));
  double m = v / std::pow(10.0, e);
  // Rounding of the logarithm near a power of ten.
  if (m >= 9.9999) {
    m /= 10.0;
    e += 1.0;
  } else if (m < 1.0) {
    m *= 10.0;
    e -= 1.0;
  }
  double f;
  const double tol = 1e-4;
  if (up)
    f = m < 1.0 - tol ? 1.0 : m < 2.0 - tol ? 2.0 : m < 5.0 - tol ? 5.0 : 10.0;
  else
    f = m > 5.0 + tol ? 5.0 : m > 2.0 + tol ? 2.0 : m > 1.0 + tol ? 1.0 : 0.5;
  return spacing_text_of(std::pow(10.0, e) * f);
}

bool grid_controls_enabled() {
  const EditorBlock& b = ce_block();
  return view_count() != 1 || b.views[0].axis_view != 0 || b.GridOblique != 0;
}

GeneralSettingsValues load_general_settings() {
  GeneralSettingsValues v;
  EditorBlock& b = ce_block();
  v.spacing = grid_spacing_text(b.grid_step);
  const auto boxes = setting_boxes(b);
  for (std::size_t i = 0; i < boxes.size(); ++i) v.boxes[i] = *boxes[i] != 0;
  return v;
}

bool store_general_settings(const GeneralSettingsValues& v) {
  const std::optional<float> spacing = evaluate(v.spacing);
  if (spacing && !(*spacing > 0.0f)) {
    ce_message("The grid spacing must be above 0.");
    return false;
  }
  EditorBlock& b = ce_block();
  b.grid_step = spacing ? *spacing : 10.0f;
  const auto boxes = setting_boxes(b);
  for (std::size_t i = 0; i < boxes.size(); ++i) *boxes[i] = v.boxes[i] ? 1 : 0;
  redraw_views(1);
  return true;
}
