#include "dialogs/split_tool.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/input_lock.h"
#include "app/menus.h"
#include "app/message_boxes.h"
#include "app/placement_tools.h"
#include "app/undo_history.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "dialogs/boolean_dialog.h"
#include "view/model_lines_overlay.h"
#include "dialogs/view_corner.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "view/curve_edit.h"
#include "view/cutter_curves.h"
#include "view/display_lists.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"

namespace {

constexpr const char* kAcceptLine = "Accept this split line?";
constexpr const char* kPointOutside = "Point outside the object.";
constexpr const char* kValueOutside = "Value outside the object.";
constexpr const char* kEditProblem = "Problem with curve edit exit...";
constexpr const char* kStrangeCurves = "Something strange with curves...";
constexpr const char* kEmptySplit =
    "Empty Split result, please make sure the split line cuts the shell(s) fully.";
constexpr const char* kStopped =
    "Command stopped by the user, you may try 'Edit>Undo' to\r\nrestore the previous situation.";
constexpr const char* kEditHint = "Left mouse: add point, right: end edit, K: open toolbar";
constexpr float kLineColour[3] = {1.0f, 0.0f, 0.0f};
constexpr float kCurveGrey[3] = {0.847f, 0.847f, 0.847f};
constexpr int kSliderMiddle = 500;
constexpr float kSliderScale = 980.0f;

SplitToolState g_state;

void redraw(const char* why) { redraw_all_views(why); }

bool modified_flag() {
  wxDocument* doc = get_active_document();
  return doc && doc->IsModified();
}
void set_modified(bool on) {
  if (wxDocument* doc = get_active_document()) doc->Modify(on);
}

int active_view_kind() {
  const ViewPanes& v = view_panes();
  return v.view_kind[static_cast<std::size_t>(std::clamp(v.active_pane, 0, 4))];
}
bool axis_view(int kind) { return kind >= 0 && kind <= 5; }
// The axis along the view's vertical: z for kinds 0, 1, 3, 4; y for 2, 5.
int vertical_axis(int kind) { return kind == 2 || kind == 5 ? 1 : 2; }
// The axis the line runs along: Y for kinds 0 and 3, else X.
int line_axis(int kind) { return kind == 0 || kind == 3 ? 1 : 0; }

// Part 1 from the selection: the selected nodes as its list when several
// are selected, else the current node; its appearance saved.
void take_part1() {
  OperandSlots& s = operand_slots();
  s.list1.clear();
  s.shell[0].node = nullptr;
  s.shell[0].saved.clear();
  if (selection_count() > 1) {
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (n->selected > 0) s.list1.push_back(n);
    std::stable_sort(s.list1.begin(), s.list1.end(),
                     [](const ModelNode* a, const ModelNode* b) { return a->selected < b->selected; });
  } else {
    s.shell[0].node = current_node;
  }
  ModelNode* shown = s.list1.empty() ? s.shell[0].node : s.list1.back();
  if (int32_t* rec = model_node_entity(shown)) s.shell[0].saved = entity_save_appearances(rec);
}

// The first cutting curve from the current node on, among the nodes whose
// records lie inside the current one.
std::ptrdiff_t find_cutting_curve() {
  const int32_t* top = model_node_entity(current_node);
  if (!top) return -1;
  const int32_t* end = top + rec_totlen(top);
  for (ModelNode* n = current_node; n; n = n->next) {
    const int32_t* rec = model_node_entity(n);
    if (!rec || rec < top || rec >= end) break;
    if (entity_get_kind(rec) == kCutterCurveKind) return model_offset_of(rec);
  }
  return -1;
}

void reset_sliders() {
  g_state.low = 0;
  g_state.high = kSplitSliderMax;
  g_state.last_low = g_state.last_high = -1;
}

// The window shows the state.
void refresh_window();
void show_window(bool on);

// The box of the current node widened over the selection.
bool split_box(float lo[3], float hi[3]) {
  bool any = false;
  if (int32_t* rec = model_node_entity(current_node)) {
    float box[6];
    if (get_record_bbox3d(rec, box, 0)) {
      for (int k = 0; k < 3; ++k) lo[k] = box[k], hi[k] = box[k + 3];
      any = true;
    }
  }
  if (selection_count() > 0) {
    float slo[3], shi[3];
    int32_t* first = nullptr;
    selection_box(slo, shi, &first);
    if (first) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = any ? std::min(lo[k], slo[k]) : slo[k];
        hi[k] = any ? std::max(hi[k], shi[k]) : shi[k];
      }
      any = true;
    }
  }
  return any;
}

// Offers the line at the coordinate across the box, widened by a tenth of
// its extents.
void offer_line(int kind, float lo[3], float hi[3], double coordinate) {
  const int along = line_axis(kind), up = vertical_axis(kind);
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) a[k] = b[k] = (lo[k] + hi[k]) / 2;
  const float margin = (hi[along] - lo[along]) / 10;
  a[along] = lo[along] - margin;
  b[along] = hi[along] + margin;
  a[up] = b[up] = static_cast<float>(coordinate);
  std::copy(a, a + 3, g_state.line.begin());
  std::copy(b, b + 3, g_state.line.begin() + 3);
  g_state.line_offered = true;
}

// The two-point line as an open 3D point list.
std::vector<int32_t> line_record() {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), POLYL3, PDATA);
  for (float v : g_state.line) r.push_back(float_word(v));
  r[W_DATALEN] = 6;
  return r;
}

// The coordinate along the view's vertical axis of a click in the view.
double click_coordinate(int kind, int x, int y) {
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.window_to_world[static_cast<std::size_t>(std::clamp(v.active_pane, 0, 4))];
  const double w[3] = {static_cast<double>(x), v.height - static_cast<double>(y), 0.0};
  const int r = vertical_axis(kind);
  return t[4 * r] * w[0] + t[4 * r + 1] * w[1] + t[4 * r + 2] * w[2] + t[4 * r + 3];
}

// The line between the ends of the offered line, split at once; false with
// its message when the coordinate lies outside the box.
bool accept_line(int kind, const float lo[3], const float hi[3], const char* outside) {
  const int up = vertical_axis(kind);
  const float c = g_state.line[static_cast<std::size_t>(up)];
  if (c < lo[up] || c > hi[up]) {
    MsgBoxOk(outside);
    split_end(true);
    return false;
  }
  take_part1();
  const std::vector<int32_t> line = line_record();
  g_state.curve = -1;
  g_state.line_offered = false;
  split_accept_curve(line.data());
  return true;
}

// The start of a straight or value split: registered, the modified flag
// saved; false (the tool ended) unless the active pane is an axis view and
// there is a box to cut.
bool begin_line_split(int* kind, float lo[3], float hi[3]) {
  g_state = SplitToolState{};
  g_state.saved_modified = modified_flag();
  g_state.running = true;
  *kind = active_view_kind();
  if (axis_view(*kind) && split_box(lo, hi)) return true;
  split_end(true);
  return false;
}

void draw_split_line() {
  show_model_lines(kOverlaySplitLine, split_line_segments(), kLineColour);
}

void changes_to_model_tree(int32_t* rec) {
  if (placement_tool_hooks().changes_to_model_tree)
    placement_tool_hooks().changes_to_model_tree(rec);
  else
    selection_rebuild_top_level(rec);
}

// The models to split: the selection, else the current node.
std::vector<std::ptrdiff_t> split_targets() {
  std::vector<std::ptrdiff_t> out;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected > 0 && model_node_entity(n)) out.push_back(n->entity);
  if (out.empty() && model_node_entity(current_node)) out.push_back(current_node->entity);
  std::sort(out.begin(), out.end());
  return out;
}

int curve_edit_exit(int ended) { return split_curve_edit_exit(ended); }

class CCutterDialog;
CCutterDialog* g_window = nullptr;

class CCutterDialog : public wxDialog {
 public:
  CCutterDialog()
      : wxDialog(nullptr, IDD_CUTTERDIALOG, "Split", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU) {
    auto* body = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    draw_ = new wxButton(this, IDC_CUTTER_INPUT, "Draw curve...");
    top->Add(draw_, 0, wxALL, 4);
    bounded_ = new wxCheckBox(this, IDC_CUTTER_DEPTH, "Bounded");
    top->Add(bounded_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    body->Add(top);
    auto* depth = new wxStaticBoxSizer(wxVERTICAL, this, "Depth control");
    wxWindow* box = depth->GetStaticBox();
    low_ = new wxSlider(box, IDC_CUTTER_SLIDER, 0, 0, kSplitSliderMax, wxDefaultPosition, wxSize(260, -1));
    high_ = new wxSlider(box, IDC_CUTTER_SLIDER_HIGH, kSplitSliderMax, 0, kSplitSliderMax, wxDefaultPosition,
                         wxSize(260, -1));
    depth->Add(low_, 0, wxEXPAND);
    depth->Add(high_, 0, wxEXPAND);
    auto* label = new wxBoxSizer(wxHORIZONTAL);
    label->Add(new wxStaticText(box, 31683, "Depth:"), 0, wxALL, 2);
    depth_ = new wxStaticText(box, IDC_CUTTER_DEPTH_V, "", wxDefaultPosition, wxSize(120, -1));
    label->Add(depth_, 0, wxALL, 2);
    depth->Add(label);
    body->Add(depth, 0, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_ = new wxButton(this, wxID_OK, "OK");
    cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
    buttons->Add(ok_, 0, wxALL, 4);
    buttons->Add(cancel_, 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_CUTTER_HELP, "Help"), 0, wxALL, 4);
    body->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(body);

    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { split_run(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { split_cancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpTopic(); }, IDC_CUTTER_HELP);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { split_draw_curve(); }, IDC_CUTTER_INPUT);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { split_set_bounded(bounded_->GetValue()); }, IDC_CUTTER_DEPTH);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSlider(); }, IDC_CUTTER_SLIDER);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSlider(); }, IDC_CUTTER_SLIDER_HIGH);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { split_cancel(); });
  }

  void ToControls() {
    const SplitToolState& s = g_state;
    low_->SetValue(s.low);
    high_->SetValue(s.high);
    low_->Enable(s.slider_enabled);
    high_->Enable(s.slider_enabled);
    bounded_->SetValue(s.bounded);
    bounded_->Enable(s.bounded_enabled);
    ok_->Enable(s.ok_enabled);
    cancel_->Enable(s.cancel_enabled);
    draw_->Enable(s.draw_enabled);
    depth_->SetLabel(wxString::FromUTF8(s.depth_label));
  }

 private:
  void OnSlider() {
    const int a = low_->GetValue(), b = high_->GetValue();
    split_set_range(std::min(a, b), std::max(a, b));
  }

  wxButton* draw_ = nullptr;
  wxCheckBox* bounded_ = nullptr;
  wxSlider* low_ = nullptr;
  wxSlider* high_ = nullptr;
  wxStaticText* depth_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* cancel_ = nullptr;
};

CCutterDialog* window() {
  if (!g_window) g_window = new CCutterDialog();
  return g_window;
}

void refresh_window() {
  if (g_window) g_window->ToControls();
}

void show_window(bool on) {
  g_state.shown = on;
  // Without the toolkit (driven from tests) the state stands alone.
  if (!wxTheApp || (!g_window && !on)) return;
  CCutterDialog* w = window();
  w->ToControls();
  if (on) {
    place_at_view_corner(w);
    w->Show();
  } else {
    w->Hide();
  }
}

}  // namespace

int split_slider_of_depth(float depth) {
  return std::clamp(static_cast<int>(std::lround(depth * kSliderScale + kSliderMiddle)), 0, kSplitSliderMax);
}

float split_depth_of_slider(int position) {
  return static_cast<float>(position - kSliderMiddle) / kSliderScale;
}

SplitToolState& split_tool_state() { return g_state; }

int32_t* split_cutting_curve() {
  int32_t* rec = g_state.curve >= 0 ? model_record_at(g_state.curve) : nullptr;
  return rec && entity_get_kind(rec) == kCutterCurveKind ? rec : nullptr;
}

bool split_start() {
  g_state = SplitToolState{};
  take_part1();
  g_state.curve = find_cutting_curve();
  g_state.saved_modified = modified_flag();
  reset_sliders();
  if (int32_t* curve = split_cutting_curve()) {
    float n = 0, f = 0;
    if (get_cutter_depths(curve, &n, &f)) {
      g_state.low = split_slider_of_depth(n);
      g_state.high = split_slider_of_depth(f);
      g_state.bounded = true;
      split_update_depth();
    }
  }
  const bool have = split_cutting_curve() != nullptr;
  g_state.ok_enabled = g_state.bounded_enabled = have;
  g_state.cancel_enabled = g_state.draw_enabled = true;
  g_state.slider_enabled = g_state.bounded;
  g_state.running = true;
  if (have) {
    show_window(true);
    return true;
  }
  split_draw_curve();
  return false;
}

void split_set_range(int low, int high) {
  g_state.low = std::clamp(low, 0, kSplitSliderMax);
  g_state.high = std::clamp(high, g_state.low, kSplitSliderMax);
  split_update_depth();
}

void split_update_depth() {
  SplitToolState& s = g_state;
  if (s.low == s.last_low && s.high == s.last_high) return;
  int32_t* curve = split_cutting_curve();
  if (!curve) return;
  const bool untouched = s.low == 0 && s.high == kSplitSliderMax && s.last_low < 0 && s.last_high < 0;
  if (!untouched) set_cutter_depths(curve, true, split_depth_of_slider(s.low), split_depth_of_slider(s.high));
  float n = 0, f = 0, a[3], b[3];
  cutter_depth_offsets(curve, 2, &n, &f, a, b);
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])));
  s.depth_label = text;
  s.last_low = s.low;
  s.last_high = s.high;
  refresh_window();
  redraw("CCutterDialog depth");
}

void split_set_bounded(bool on) {
  int32_t* curve = split_cutting_curve();
  if (!curve) return;
  g_state.bounded = on;
  if (on) {
    g_state.slider_enabled = true;
    gl_capture_frame(1);
    split_update_depth();
  } else {
    gl_capture_frame(2);
    g_state.slider_enabled = false;
    set_cutter_depths(curve, false, 0.0f, -1.0f);
    g_state.last_low = g_state.last_high = -1;
  }
  refresh_window();
  redraw("CCutterDialog bounded");
}

void split_straight_line() {
  int kind = 0;
  float lo[3], hi[3];
  if (!begin_line_split(&kind, lo, hi)) return;
  for (;;) {
    int x = 0, y = 0;
    if (!placement_tool_hooks().pick_point || !placement_tool_hooks().pick_point(&x, &y)) {
      split_end(true);
      return;
    }
    offer_line(kind, lo, hi, click_coordinate(kind, x, y));
    redraw("CCutterDialog::StraightLineSplit");
    const int answer = MsgBoxYesNoCancel(kAcceptLine);
    if (answer == IDNO) continue;
    if (answer != IDYES) {
      split_end(true);
      return;
    }
    accept_line(kind, lo, hi, kPointOutside);
    return;
  }
}

void split_value(double coordinate) {
  int kind = 0;
  float lo[3], hi[3];
  if (!begin_line_split(&kind, lo, hi)) return;
  offer_line(kind, lo, hi, coordinate);
  accept_line(kind, lo, hi, kValueOutside);
}

bool split_draw_curve() {
  CurveEditorHooks& h = curve_editor_hooks();
  if (int32_t* curve = split_cutting_curve()) {
    // The outline into the active view's frame, at its own depth.
    int32_t* outline = curve + rec_headlen(curve);
    if (rec_datalen(curve) > 0 && get_record_point_dim(outline) == 3) {
      std::vector<int32_t> copy(outline, rec_end(outline));
      cutter_curve_to_view(copy, cutter_curve_depth(nullptr));
      std::copy(copy.begin(), copy.end(), outline);
    }
  }
  if (h.curveedit_set_edit_param && g_window) {
    const wxRect r = g_window->GetScreenRect();
    const int32_t rect[4] = {r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom()};
    h.curveedit_set_edit_param(12, rect);
  }
  push_view_state(kStateCurveEdit);
  int32_t* curve = split_cutting_curve();
  int32_t* outline = curve && rec_datalen(curve) > 0 ? curve + rec_headlen(curve) : nullptr;
  if (!start_edit_curve(outline ? kEditExisting : kEditNewCurve, outline, nullptr, 0)) {
    pop_view_state();
    if (!split_cutting_curve()) split_end(true);
    return false;
  }
  const int32_t one = 1;
  if (h.curveedit_set_edit_param) {
    h.curveedit_set_edit_param(17, &one);
    h.curveedit_set_edit_param(10, &one);
  }
  g_state.drawing = true;
  g_state.bounded_enabled = g_state.slider_enabled = g_state.ok_enabled = g_state.cancel_enabled = false;
  show_window(false);
  if (h.curveedit_set_callback) h.curveedit_set_callback(curve_edit_exit);
  SetStatusText(kEditHint);
  return true;
}

int split_curve_edit_exit(int ended) {
  EnableUserInput(0);
  SetStatusText("");
  g_state.drawing = false;
  std::optional<EditedCurve> edited = ended == 1 ? next_edited_curve(std::nullopt) : std::nullopt;
  int status = 0;
  finish_edit_curve(kEditExisting, 0, &status, 0);
  if (!edited || edited->point_count < 2) {
    if (split_cutting_curve()) {
      g_state.draw_enabled = g_state.bounded_enabled = g_state.ok_enabled = g_state.cancel_enabled = true;
      g_state.slider_enabled = g_state.bounded;
      show_window(true);
    } else {
      split_end(true);
    }
    EnableUserInput(1);
    return 1;
  }
  std::vector<int32_t> outline(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(outline.data(), edited->closed ? POLYG3 : POLYL3, PDATA);
  for (float v : edited->points) outline.push_back(float_word(v));
  outline[W_DATALEN] = static_cast<int32_t>(edited->points.size());
  split_accept_curve(outline.data());
  EnableUserInput(1);
  return 1;
}

void split_accept_curve(const int32_t* outline) {
  if (!model_is_empty()) undo_history().RecordStep("Split", undo_model_snapshot);
  bool made = false;
  if (int32_t* parent = model_node_entity(current_node)) {
    std::vector<int32_t> rec = cutter_curve_record(outline);
    if (!rec.empty()) {
      cutter_curve_depth(nullptr);
      entity_set_draw_flags(rec.data(), DRAW_SHADED | DRAW_WIREFRAME | DRAW_VISIBLE, DRAW_WIREFRAME | DRAW_VISIBLE);
      const std::ptrdiff_t at = append_child_at(model_offset_of(parent), rec.data());
      if (at >= 0) {
        entity_set_color_tree(model_record_at(at), kCurveGrey);
        g_state.curve = at;
        changes_to_model_tree(model_record_at(at));
        set_modified(true);
        made = true;
      }
    }
  }
  if (!made) {
    MsgBoxOk(kEditProblem);
    split_end(true);
    return;
  }
  if (!split_run() && split_cutting_curve() == nullptr) MsgBoxOk(kStrangeCurves);
}

bool split_run() {
  g_state.cancel_enabled = g_state.bounded_enabled = g_state.draw_enabled = g_state.slider_enabled = false;
  refresh_window();
  OperandSlots& slots = operand_slots();
  if (!slots.list1.empty()) slots.shell[0].node = slots.list1.back();
  int32_t* curve = split_cutting_curve();
  const std::vector<int32_t> tool = curve ? cutter_curve_prepare(curve) : std::vector<int32_t>{};
  operand_slots_restore();
  int32_t* last = nullptr;
  if (!tool.empty()) {
    std::vector<std::ptrdiff_t> targets = split_targets();
    selection_clear();
    slots.list1.clear();
    BeginBusyCursor();
    boolean_split_values().cut_direction = -1;
    // From the last model back: a result goes in beside its model and moves
    // only the records behind it.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
      int32_t* model = model_record_at(*it);
      if (!model || entity_get_kind(model) == kCutterCurveKind) continue;
      BooleanOperands ops;
      ops.a = model;
      ops.b = const_cast<int32_t*>(tool.data());
      std::vector<int32_t*> results;
      int32_t* r = boolean_run(BOOLEAN_SPLIT, 1, 1, ops, "Split", &results);
      if (progress_stop_flag) {
        MsgBoxOk(kStopped);
        break;
      }
      if (!r) continue;
      // Each result verified and repaired, the later ones first.
      std::vector<std::ptrdiff_t> at;
      for (int32_t* p : results) at.push_back(model_offset_of(p));
      if (at.empty()) at.push_back(model_offset_of(r));
      std::sort(at.rbegin(), at.rend());
      for (std::ptrdiff_t o : at)
        if (int32_t* piece = model_record_at(o)) {
          int32_t* repaired = boolean_repair_result(piece);
          last = repaired ? repaired : piece;
        }
    }
    EndBusyCursor();
  }
  if (last) {
    changes_to_model_tree(last);
  } else {
    MsgBoxOk(kEmptySplit);
    changes_to_model_tree(nullptr);
  }
  redraw("CCutterDialog::OnOK");
  split_end(last == nullptr);
  return last != nullptr;
}

void split_cancel() {
  if (get_view_state() == kStateCurveEdit) pop_view_state();
  split_end(true);
}

void split_end(bool restore_modified) {
  const bool was = g_state.running;
  const bool modified = g_state.saved_modified;
  operand_slots_restore();
  op_buffers_release(0);
  operand_slots().list1.clear();
  if (restore_modified && was) set_modified(modified);
  gl_capture_frame(2);
  g_state.running = g_state.drawing = g_state.line_offered = false;
  g_state.curve = -1;
  reset_sliders();
  show_window(false);
  EnableUserInput(1);
  SetStatusText("");
  redraw("CCutterDialog end");
}

std::vector<float> split_line_segments() {
  if (!g_state.running || !g_state.line_offered) return {};
  return {g_state.line.begin(), g_state.line.end()};
}

bool IsSplitToolRunning() { return g_state.running; }

wxDialog* split_tool_window() { return window(); }

void install_split_tool() {
  PlacementToolHooks& h = placement_tool_hooks();
  h.start_split = [] { split_start(); };
  h.straight_line_split = split_straight_line;
  h.value_split = split_value;
  h.split_running = IsSplitToolRunning;
  overlay_providers().draw_split_line = draw_split_line;
}
