#include "app/transform_commands.h"

#include <wx/event.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/command_ids.h"
#include "app/drag_transform_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/model_bar.h"
#include "app/menus.h"
#include "app/pick_transform_commands.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "app/transform_dialog_hooks.h"
#include "core/operation_status.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_ops.h"
#include "model/entity_kinds.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "select/pick_buffers.h"
#include "transform/fixpoint.h"
#include "transform/fixpoint_draw.h"
#include "transform/model_utils.h"
#include "transform/operations.h"
#include "transform/transform_state.h"
#include "transform/units.h"
#include "transform/user_plane.h"
#include "view/interaction_state.h"
#include "view/object_display.h"
#include "view/scene.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"

namespace {

constexpr int kDuplicateName = 40721;  // IDS_DUPLICATE
constexpr int kEmptySelection = 40079;  // IDS_EMPTY_SELECTION

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }
bool busy() { return GetOperationStatus() != 0; }

void redraw(const char* reason) {
  if (doc_view_hooks().redraw_all_views) doc_view_hooks().redraw_all_views(reason);
}

void select_node(ModelNode* node) {
  if (CRVTreeCtrl* tree = model_tree_ctrl()) {
    tree->SelectNode(node, 0);
    return;
  }
  selection_clear();
  selection_add(node);
  current_node = node;
}

void tree_changed(int32_t* first_new) {
  if (CShellDoc* doc = current_document()) doc->RebuildModelTree(1, 0, first_new, 1, 1);
}

void set_modified() {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}


// The fix point commands set the multiselect point with several selected
// items, else the object's; the fix-point mode stays (only a point picked on
// the model sets mode 4).
int set_fixpoint_here(double x, double y, double z) {
  if (selection_is_multiple()) return set_multiselect_fixpoint(x, y, z, 1);
  return set_object_fixpoint(x, y, z, 1);
}

// The reference-plane pick modes run in the single view, not while a macro
// is recorded.
bool pick_mode_allowed() {
  return !busy() && current_node && !view_panes().four_view && !macro_recording;
}

void record_view() {
  if (view_hooks().record_view_state) view_hooks().record_view_state(current_view_kind);
}

// Starts a pick mode: its state written over the one it found, the Transform
// interaction state pushed, the view's modal bracket begun.
int start_pick_mode(int state, bool active) {
  save_transform_state();
  transform_runtime().state = state;
  record_view();
  if (active) transform_runtime().active = 1;
  push_view_state(STATE_TRANSFORM);
  transform_pick_begin();
  return 1;
}

// The model tree's empty-node flag: a current node whose entity has nothing
// to draw, inside a model that holds something.
bool current_node_empty() { return !model_is_empty() && entity_nothing_to_draw(current_record()); }

constexpr int kNoTransAllowed = 40328;  // IDS_NOTRANS_ALLOWED
constexpr int kSelectRoot = 41541;      // IDS_SELECT_ROOT
constexpr int kSameUnit = 41542;        // IDS_SAME_UNIT
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kFloatMax = 3.4028235e38f;

// What the numeric commands keep from one run to the next.
struct NumericMemory {
  int move_mode = 1;  // 0 absolute, 1 relative
  double rotate_angle = 90;
  int rotate_axis = 1;
  float fix[3] = {0, 0, 0};  // the numeric fix point
};
NumericMemory g_numeric;
NumericTransformServices g_numeric_services;

// "%.5f" in the C locale.
std::string field_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
  const std::string text = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00000");
  // A point a rounding error off zero reads as zero, not "-0.00000".
  return text == "-0.00000" ? "0.00000" : text;
}

// The number a field's text begins with (C locale); 0 for none.
float read_field(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return 0;
  const char* first = text.data() + b;
  if (*first == '+') ++first;
  float v = 0;
  const auto r = std::from_chars(first, text.data() + text.size(), v);
  return r.ec == std::errc() && std::isfinite(v) ? v : 0.0f;
}

void warn(int id, const char* fallback) { MsgBoxWarn(GetLangTextOr(id, fallback).c_str()); }

// A current node without data, refused with its message. True when refused.
bool empty_node_refused() {
  if (!entity_nothing_to_draw(current_record())) return false;
  warn(kEmptySelection, "The selected model has no data.");
  return true;
}

// The refusals of the numeric commands, shown: a current node without data,
// with platform an entity missing or holding a printer platform, with
// root_only (the unit commands) a current node below the ROOT. True when
// refused.
bool numeric_refusal_shown(bool platform, bool root_only = false) {
  int32_t* rec = current_record();
  if (empty_node_refused()) return true;
  if (root_only && get_record_listdepth(rec) > 0) {
    MsgBoxOk(GetLangTextOr(kSelectRoot, "Please select Model Tree root All").c_str());
    return true;
  }
  if (platform && entity_holds_platform(rec)) {
    warn(kNoTransAllowed, "Transformations not allowed for the selected object.");
    return true;
  }
  return false;
}

// The opening of a numeric command: the refusals; else the error locator
// reset, the state set and the Transform interaction state made current.
bool numeric_open(int state, bool platform = true) {
  if (numeric_refusal_shown(platform)) return false;
  if (numeric_transform_services().reset_error_locator) numeric_transform_services().reset_error_locator();
  TransformRuntime& rt = transform_runtime();
  rt.state = state;
  record_view();
  rt.active = 1;
  set_view_state(STATE_TRANSFORM);
  return true;
}

// The close, also after Cancel: no transform under way, Select again.
void numeric_close() {
  TransformRuntime& rt = transform_runtime();
  rt.active = 0;
  rt.state = XF_NONE;
  set_view_state(-1);
}

// The apply step under the busy cursor, with its redraw.
int numeric_apply(const char* reason, const std::function<int()>& apply) {
  BeginBusyCursor();
  const int done = apply();
  redraw(reason);
  EndBusyCursor();
  return done;
}

// Runs a numeric command between its opening and close: ask answers whether
// to apply (OK), apply transforms. 1 when it changed something.
int numeric_command(int state, const std::function<bool()>& ask, const char* reason,
                    const std::function<int()>& apply) {
  if (!numeric_open(state)) return 0;
  int done = 0;
  if (ask()) done = numeric_apply(reason, apply);
  numeric_close();
  return done;
}

// While a macro plays without "Ask parameters" the dialogs are skipped and
// the replayed values used.
bool dialog_hidden() { return macro_playing && !macro_ask_params; }

// Replays the line while a macro plays, shows the
// dialog unless the macro hides dialogs (then it counts as accepted) and
// records the line under the command, accepted or not.
bool ask_with_macro(int command, const std::function<bool()>& dialog) {
  macro_params_replay();
  const bool ok = dialog_hidden() ? true : dialog();
  macro_params().RecordLine(command, current_macro_line());
  return ok;
}

int numeric_move() {
  double p[3] = {0, 0, 0};
  if (!get_current_fixpoint(p)) p[0] = p[1] = p[2] = 0;
  MoveEditptValues v;
  for (int k = 0; k < 3; ++k) {
    v.fix[k] = std::fabs(static_cast<float>(p[k])) < kFloatEpsilon ? 0.0f : static_cast<float>(p[k]);
    v.fix_text[k] = field_text(std::fabs(p[k]) < kFloatEpsilon ? 0.0 : p[k]);
  }
  v.mode = g_numeric.move_mode;
  for (int k = 0; k < 3; ++k) v.value_text[k] = v.mode == 0 ? v.fix_text[k] : field_text(0);
  auto ask = [&] {
    macro_params_reset();
    macro_params_add_int(&v.mode, "TransMoveMode", 1, 0, 1);
    macro_params().AddString(&v.value_text[0], "TransMoveNumX");
    macro_params().AddString(&v.value_text[1], "TransMoveNumY");
    macro_params().AddString(&v.value_text[2], "TransMoveNumZ");
    TransformDialogHooks& h = transform_dialog_hooks();
    return ask_with_macro(ID_TRANS_MOVE_EDITPT, [&] { return h.move_editpt && h.move_editpt(&v); });
  };
  return numeric_command(XF_MOVE_NUMERIC, ask, "OnTransMoveEditpt::OnOK", [&] {
    g_numeric.move_mode = v.mode;
    float d[3];
    for (int k = 0; k < 3; ++k)
      d[k] = read_field(v.value_text[k]) - (v.mode == 0 ? static_cast<float>(p[k]) : 0.0f);
    return move_selection(d[0], d[1], d[2], 1, 1);
  });
}

int move_to_origin() {
  return numeric_command(XF_MOVE_NUMERIC, [] { return true; }, "OnTransMoveToOrigin", [] {
    double p[3];
    if (!get_current_fixpoint(p)) return 0;
    return move_selection(static_cast<float>(-p[0]), static_cast<float>(-p[1]), static_cast<float>(-p[2]), 1, 1);
  });
}

// Fix point > Numeric: no platform test; the values replayed, shown and
// recorded are the numeric fix point's.
int numeric_fixpoint() {
  if (!numeric_open(XF_FIXP_NUMERIC, false)) return 0;
  float* fix = g_numeric.fix;
  macro_params_reset();
  macro_params_add_float(&fix[0], "TransFixNumFx", 0, -kFloatMax, kFloatMax);
  macro_params_add_float(&fix[1], "TransFixNumFy", 0, -kFloatMax, kFloatMax);
  macro_params_add_float(&fix[2], "TransFixNumFz", 0, -kFloatMax, kFloatMax);
  const bool ok = ask_with_macro(ID_TRANS_FIXP_NUMERIC, [&] {
    TransformDialogHooks& h = transform_dialog_hooks();
    double cur[3];
    const bool have = selection_is_multiple() ? get_multiselect_fixpoint(cur) : get_object_fixpoint(cur);
    std::string texts[3];
    for (int k = 0; k < 3; ++k) texts[k] = field_text(fix[k]);
    if (!h.fixpoint || !h.fixpoint(have ? cur : nullptr, texts)) return false;
    // The line recorded after the dialog holds the values entered.
    for (int k = 0; k < 3; ++k) fix[k] = read_field(texts[k]);
    return true;
  });
  int done = 0;
  if (ok)
    done = numeric_apply("OnTransFixpNumeric::OnOK", [&] { return set_fixpoint_here(fix[0], fix[1], fix[2]); });
  numeric_close();
  return done;
}

int numeric_rotate() {
  double angle = g_numeric.rotate_angle;
  int axis = g_numeric.rotate_axis;
  auto ask = [&] {
    macro_params_reset();
    macro_params_add_double(&angle, "TransRotNumAngle", 90.0, -kFloatMax, kFloatMax);
    macro_params_add_int(&axis, "TransRotNumAxis", 1, 1, 3);
    TransformDialogHooks& h = transform_dialog_hooks();
    return ask_with_macro(ID_TRANS_ROTATE_NUMERIC, [&] { return h.rotate && h.rotate(&axis, &angle); });
  };
  return numeric_command(XF_ROTATE_NUMERIC, ask, "OnTransRotateNumeric::OnOK", [&] {
    if (axis < 1 || axis > 3) axis = 1;
    g_numeric.rotate_angle = angle;
    g_numeric.rotate_axis = axis;
    float v[3] = {0, 0, 0};
    v[axis - 1] = 1;
    return rotate_selection(static_cast<float>(angle), axis, v, 1, 1, 0);
  });
}

int numeric_mirror() {
  int direction = 4;
  float offset = static_cast<float>(get_mirror_offset());
  auto ask = [&] {
    macro_params_reset();
    macro_params_add_float(&offset, "TransMirrOffset", 0, -kFloatMax, kFloatMax);
    macro_params_add_int(&direction, "TransMirrDirection", 4, 1, 6);
    TransformDialogHooks& h = transform_dialog_hooks();
    return ask_with_macro(ID_TRANS_MIRROR_NUMERIC, [&] {
      double typed = offset;
      const bool ok = h.mirror && h.mirror(&direction, &typed);
      if (ok) offset = static_cast<float>(typed);
      return ok;
    });
  };
  return numeric_command(XF_MIRROR_NUMERIC, ask, "OnTransMirrorNumeric::OnOK", [&] {
    if (direction < 1 || direction > 6) direction = 4;
    set_mirror_offset(offset);
    return mirror_selection(direction, offset, 2, 1, 1);
  });
}

// Merges b into box (valid when *any).
void merge_into(float box[6], const float b[6], bool* any) {
  for (int k = 0; k < 3; ++k) {
    box[k] = *any ? std::min(box[k], b[k]) : b[k];
    box[k + 3] = *any ? std::max(box[k + 3], b[k + 3]) : b[k + 3];
  }
  *any = true;
}

// The box of a record as its points lie: triangle meshes by their corners
// (the boxes kept for them are widened a little for the spatial tree).
bool exact_record_box(int32_t* rec, float box[6]) {
  bool any = false;
  float b[6];
  if (rec_subtype(rec) == ICSURF) {
    if (mesh_object_vertex_bounds(rec, b, b + 3)) merge_into(box, b, &any);
    return any;
  }
  if (rec_subtype(rec) == ICKTXT) {
    rec_for_each_child(rec, [&](int32_t* c) {
      if (rec_subtype(c) == ICSURF && mesh_object_vertex_bounds(c, b, b + 3)) merge_into(box, b, &any);
      return true;
    });
    if (any) return true;
  }
  return get_record_bbox3d(rec, box, 1);
}

// The extents of the selection (the current node when none is selected),
// |max - min| per axis; the selection box when a record gives no box.
void selection_extents(double out[3]) {
  out[0] = out[1] = out[2] = 0;
  float box[6];
  bool any = false;
  ModelNode* const only = selection_first_node() ? nullptr : current_node;
  for (ModelNode* n = only ? only : selection_first_node(); n; n = only ? nullptr : selection_next_node(n)) {
    int32_t* rec = model_node_entity(n);
    float b[6];
    if (!rec || entity_nothing_to_draw(rec) || !exact_record_box(rec, b)) {
      any = false;
      break;
    }
    merge_into(box, b, &any);
  }
  if (!any && !get_selection_box(box)) return;
  for (int k = 0; k < 3; ++k) out[k] = std::fabs(double{box[k + 3]} - box[k]);
}

int numeric_scale() {
  double f[3] = {1, 1, 1};
  auto ask = [&] {
    macro_params_reset();
    macro_params_add_double(&f[0], "TransScaleX", 1, -kFloatMax, kFloatMax);
    macro_params_add_double(&f[1], "TransScaleY", 1, -kFloatMax, kFloatMax);
    macro_params_add_double(&f[2], "TransScaleZ", 1, -kFloatMax, kFloatMax);
    TransformDialogHooks& h = transform_dialog_hooks();
    return ask_with_macro(ID_TRANS_SCALE_NUMERIC, [&] {
      double extents[3];
      selection_extents(extents);
      return h.scale && h.scale(extents, &f[0], &f[1], &f[2]);
    });
  };
  return numeric_command(XF_SCALE_NUMERIC, ask, "OnTransScaleNumeric::OnOK", [&] {
    return scale_selection(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]), 1, 1);
  });
}

// Every selected node whose entity exists holds a transformable object.
bool selection_transformable() {
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    const int32_t* rec = model_node_entity(n);
    if (rec && !is_transformable_object(rec)) return false;
  }
  return true;
}

// The template of a dialog-only command's dialog.
int plain_dialog_template(int command) {
  switch (command) {
    case ID_TRANS_MOVE: return 10094;
    case ID_TRANS_SCALE: return 10095;
    case ID_TRANS_ROTATE: return 10096;
    case ID_TRANS_MIRROR: return 10097;
    case ID_TRANS_MOVEPT: return 10100;
    case ID_TRANS_SCAMMINCH: return 10101;
    default: return 0;
  }
}

bool plain_dialog_present(int command) { return transform_dialog_hooks().run_plain && plain_dialog_template(command); }

bool numeric_enabled() { return !busy() && current_node != nullptr && selection_transformable(); }

// ---- Platform placement and units ----


// The placing commands and Convert unit: one item at most, a transformable
// current entity, their dialog there.
bool placing_enabled(bool dialog_present) {
  const int32_t* rec = current_record();
  return dialog_present && selection_count() <= 1 && current_node && !busy() && rec && is_transformable_object(rec);
}

bool placing_dialog_present(int command) {
  const TransformDialogHooks& h = transform_dialog_hooks();
  switch (command) {
    case ID_MOVE_POSITIVE: return h.move_positive != nullptr;
    case ID_MOVE_CENTER: return h.move_center != nullptr;
    case ID_MOVE_LEVEL: return h.move_level != nullptr;
    default: return false;
  }
}

// Inches to MM with an inch model, MM to Inches with a millimetre one.
bool unit_scale_enabled(int from_code) {
  int32_t* rec = current_record();
  return rec && !busy() && get_object_units(rec) == from_code && selection_transformable();
}

void show_current_node_status() { CModelDialogBar::ShowNodeStatus(current_node); }

int unit_scale(int command) {
  if (numeric_refusal_shown(true, true)) return 0;
  const bool to_mm = command == ID_TRANS_SCALE_INCHTOMM;
  auto ask = [command] {
    macro_params_reset();
    return ask_with_macro(command, [] { return true; });
  };
  return numeric_command(to_mm ? XF_INCH_TO_MM : XF_MM_TO_INCH, ask, "OnTransScaleInchtomm", [to_mm] {
    const float f = to_mm ? 25.4f : 0.03937008f;
    if (!scale_selection(f, f, f, 1, 1)) return 0;
    set_object_units(current_record(), to_mm ? UNIT_MM : UNIT_INCH);
    show_current_node_status();
    return 1;
  });
}

int convert_unit_command() {
  if (numeric_refusal_shown(true, true)) return 0;
  if (numeric_transform_services().reset_error_locator) numeric_transform_services().reset_error_locator();
  int32_t* rec = current_record();
  const int from = get_object_units(rec);
  int to = from;
  if (!transform_dialog_hooks().convert_unit(from, &to)) return 0;
  if (to == from) {
    MsgBoxOk(GetLangTextOr(kSameUnit, "Current and the selected unit are the same.").c_str());
    return 0;
  }
  return numeric_command(XF_UNIT_CONVERSION, [] { return true; }, "OnTransScaleConvertUnit", [&] {
    ResetOperationStatus(0);
    EnableUserInput(0);
    const int done = convert_units(current_record(), from, to);
    if (done) {
      set_object_units(current_record(), to);
      show_current_node_status();
    }
    ResetOperationStatus(1);
    EnableUserInput(1);
    return done;
  });
}

}  // namespace

void placement_proposal(int command, const CPlatform* platform, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  float v[5] = {0, 0, 0, 0, 0};
  if (!platform || !platform_access().shape) return;
  const int shape = platform_access().shape(platform, v);
  const bool cylinder = shape == 1;
  switch (command) {
    case ID_MOVE_POSITIVE:
      out[0] = cylinder ? double{v[0]} - v[4] : v[0];
      out[1] = cylinder ? double{v[1]} - v[4] : v[1];
      out[2] = v[2];
      break;
    case ID_MOVE_CENTER:
      out[0] = cylinder ? v[0] : v[0] + (double{v[3]} - v[0]) / 2;
      out[1] = cylinder ? v[1] : v[1] + (double{v[4]} - v[1]) / 2;
      out[2] = v[2];
      break;
    case ID_MOVE_LEVEL: out[0] = v[2]; break;
    default: break;
  }
}

namespace {

struct PlacingCommand {
  int command, state;
  const char* keys[3];
  const char* reason;
};
constexpr PlacingCommand kPlacing[] = {
    {ID_MOVE_POSITIVE, XF_MOVE_POSITIVE, {"RPMovePositiveX", "RPMovePositiveY", "RPMovePositiveZ"},
     "OnMovePositive::OnOK"},
    {ID_MOVE_CENTER, XF_MOVE_CENTER, {"RPMoveCenterX", "RPMoveCenterY", "RPMoveCenterZ"}, "OnMoveCenter::OnOK"},
    {ID_MOVE_LEVEL, XF_MOVE_LEVEL, {"RPMoveLevelZ", nullptr, nullptr}, "OnMoveLevel::OnOK"},
};

int placing_command(const PlacingCommand& c) {
  const CPlatform* platform = CShellDoc::GetPlatform(operation_values().print.platform_index);
  double v[3];
  placement_proposal(c.command, platform, v);
  auto ask = [&] {
    macro_params_reset();
    // Platforms reach below zero (cylinders about the origin, levels): the
    // keys take any float.
    for (int k = 0; k < 3 && c.keys[k]; ++k) macro_params_add_double(&v[k], c.keys[k], 0, -kFloatMax, kFloatMax);
    return ask_with_macro(c.command, [&] {
      const TransformDialogHooks& h = transform_dialog_hooks();
      if (c.command == ID_MOVE_POSITIVE) return h.move_positive(v) != 0;
      if (c.command == ID_MOVE_CENTER) return h.move_center(v) != 0;
      return h.move_level(v) != 0;
    });
  };
  return numeric_command(c.state, ask, c.reason, [&] {
    const float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    if (c.command == ID_MOVE_POSITIVE) return place_selection_min(f);
    if (c.command == ID_MOVE_CENTER) return place_selection_center(f);
    return place_selection_level(f);
  });
}

int run_placing(int command) {
  for (const PlacingCommand& c : kPlacing)
    if (c.command == command) return placing_command(c);
  return 0;
}

// ---- Fix points and user planes ------------------------------------------

// Replays and records the command's empty line.
void empty_macro_line(int command) {
  macro_params_reset();
  macro_params_replay();
  macro_params_record_line(command);
}

void redraw_busy(const char* reason) {
  BeginBusyCursor();
  redraw(reason);
  EndBusyCursor();
}

// The fix-point mode commands: the menu (0 general, 1 move, 2 scale,
// 3 rotate) and the mode (1 centre, 2 minimum, 3 maximum); menu -1 for
// another command.
struct FixpointModeCommand {
  int menu = -1, mode = 0;
};
// By menu, the centre, minimum and maximum commands.
constexpr int kFixpointModeCommands[4][3] = {
    {ID_TRANS_FIXP_CENTER, ID_TRANS_FIXP_BBMIN, ID_TRANS_FIXP_BBMAX},
    {ID_TRANS_MOVFIXP_CENTER, ID_TRANS_MOVFIXP_BBMIN, ID_TRANS_MOVFIXP_BBMAX},
    {ID_TRANS_SCAFIXP_CENTER, ID_TRANS_SCAFIXP_BBMIN, ID_TRANS_SCAFIXP_BBMAX},
    {ID_TRANS_ROTFIXP_CENTER, ID_TRANS_ROTFIXP_BBMIN, ID_TRANS_ROTFIXP_BBMAX},
};
FixpointModeCommand fixpoint_mode_command(int command) {
  for (int menu = 0; menu < 4; ++menu)
    for (int k = 0; k < 3; ++k)
      if (kFixpointModeCommands[menu][k] == command) return {menu, k + 1};
  return {};
}

int menu_mode(int menu) {
  switch (menu) {
    case 1: return get_move_fixpoint_mode();
    case 2: return get_scale_fixpoint_mode();
    case 3: return get_rotate_fixpoint_mode();
    default: return get_fixpoint_mode();
  }
}

void set_menu_mode(FixpointModeCommand c) {
  switch (c.menu) {
    case 1: set_move_fixpoint_mode(c.mode); break;
    case 2: set_scale_fixpoint_mode(c.mode); break;
    case 3: set_rotate_fixpoint_mode(c.mode); break;
    default:
      set_fixpoint_mode_all(c.mode);
      refresh_fixpoint_marker();
      break;
  }
}

// The user plane a command sets: 1 XY, 2 ZX, 3 YZ, 4 the viewing plane.
int user_plane_code(int command) {
  switch (command) {
    case ID_TRANS_REFPL_XYPLANE: return 1;
    case ID_TRANS_REFPL_ZXPLANE: return 2;
    case ID_TRANS_REFPL_YZPLANE: return 3;
    case ID_TRANS_REFPL_VIEW: return 4;
    default: return 0;
  }
}

bool fixpoint_command_enabled(int command, bool* known) {
  *known = true;
  const bool common = !busy() && current_node != nullptr;
  const bool single = common && selection_count() <= 1;
  if (fixpoint_mode_command(command).menu >= 0)
    return command == ID_TRANS_MOVFIXP_BBMAX ? common : single;
  switch (command) {
    case ID_TRANS_FIXP_NUMERIC:
    case ID_TRANS_FIXP_TO_ORIGIN:
    case ID_TRANS_FIXP_SHOW:
    case ID_TRANS_FIXP_COPY:
    case ID_TRANS_FIXP_FREEZE: return common && selection_transformable();
    case ID_TRANS_FIXP_PASTE: return common && has_copied_fixpoint() && selection_transformable();
    case ID_TRANS_FIXP_ORIGIN:
    case ID_TRANS_REFPL_VIEW: return common;
    case ID_TRANS_REFPL_XYPLANE:
    case ID_TRANS_REFPL_ZXPLANE:
    case ID_TRANS_REFPL_YZPLANE: return single;
    case ID_TRANS_REFPL_POINTS:
    case ID_TRANS_REFPL_TRIANGLE: return pick_mode_allowed();
    // They set nothing themselves.
    case ID_TRANS_FIXPOINT:
    case ID_TRANS_REFPLANE: return false;
    default: *known = false; return false;
  }
}

// Runs a fix-point or user-plane command; *known false for another one.
int run_fixpoint_command(int command, bool* known) {
  *known = true;
  if (const FixpointModeCommand c = fixpoint_mode_command(command); c.menu >= 0) {
    empty_macro_line(command);
    set_menu_mode(c);
    return 1;
  }
  if (const int code = user_plane_code(command)) {
    empty_macro_line(command);
    set_user_plane_from(code);
    return 1;
  }
  switch (command) {
    case ID_TRANS_FIXP_NUMERIC: return numeric_fixpoint();
    case ID_TRANS_FIXP_TO_ORIGIN:
      if (empty_node_refused()) return 0;
      return numeric_apply("OnTransFixpToOrigin::OnOK", [] { return set_fixpoint_here(0, 0, 0); });
    case ID_TRANS_FIXP_ORIGIN:
      if (empty_node_refused()) return 0;
      empty_macro_line(command);
      return set_fixpoint_here(0, 0, 0);
    case ID_TRANS_FIXP_SHOW:
      empty_macro_line(command);
      set_show_fixpoint(!get_show_fixpoint());
      redraw_busy("OnTransFixpShow");
      return 1;
    case ID_TRANS_FIXP_COPY: empty_macro_line(command); return copy_fixpoint();
    case ID_TRANS_FIXP_PASTE: {
      empty_macro_line(command);
      const int done = paste_fixpoint();
      redraw_busy("OnTransFixpPaste");
      return done;
    }
    case ID_TRANS_FIXP_FREEZE:
      empty_macro_line(command);
      if (is_fixpoint_frozen()) {
        freeze_fixpoint(false);
        redraw_busy("OnTransFixpFreeze");
        return 1;
      }
      // The fix point shown is the move fix point of the moment, unless one
      // was picked on the model (mode 4): that one is frozen.
      if (get_fixpoint_mode() != 4) {
        double p[3];
        if (get_move_fixpoint(p)) set_current_fixpoint(p[0], p[1], p[2]);
      }
      freeze_fixpoint(true);
      return 1;
    case ID_TRANS_REFPL_POINTS:
      if (transform_mode_refused(false)) return 0;
      return start_pick_mode(XF_REFPL_POINTS, true);
    case ID_TRANS_REFPL_TRIANGLE:
      if (transform_mode_refused(false)) return 0;
      return start_pick_mode(XF_REFPL_TRIANGLE, true);
    default: *known = false; return 0;
  }
}

}  // namespace

NumericTransformServices& numeric_transform_services() { return g_numeric_services; }

PlatformAccess& platform_access() {
  static PlatformAccess access;
  return access;
}
CPlatform* CShellDoc::GetPlatformNode(int index) {
  return index >= 0 && platform_access().at ? platform_access().at(index) : nullptr;
}
const CPlatform* CShellDoc::GetPlatform(int index) { return GetPlatformNode(index); }

OffsetEditStart& offset_edit_start() {
  static OffsetEditStart start = nullptr;
  return start;
}
OffsetEditDone& support_offset_done() {
  static OffsetEditDone done = nullptr;
  return done;
}
int CShellDoc::OffsetEditCurve(int32_t* curve, int support) {
  return offset_edit_start() ? offset_edit_start()(curve, support) : 0;
}
AddNewShellStep& add_new_shell_step() {
  static AddNewShellStep step = nullptr;
  return step;
}
int CShellDoc::AddNewShell(int macro) { return add_new_shell_step() ? add_new_shell_step()(macro) : 0; }
void numeric_transform_reset() {
  g_numeric = NumericMemory{};
  set_mirror_offset(0);
}

void CShellDoc::TransMoveEditpt() { run_transform_command(ID_TRANS_MOVE_EDITPT); }
void CShellDoc::TransScaleNumeric() { run_transform_command(ID_TRANS_SCALE_NUMERIC); }
void CShellDoc::TransRotateNumeric() { run_transform_command(ID_TRANS_ROTATE_NUMERIC); }
void CShellDoc::TransMirrorNumeric() { run_transform_command(ID_TRANS_MIRROR_NUMERIC); }
void CShellDoc::TransFixpNumeric() { run_transform_command(ID_TRANS_FIXP_NUMERIC); }

bool transform_pick_mode_allowed() { return pick_mode_allowed(); }
bool transform_selection_transformable() { return selection_transformable(); }
int start_transform_pick_mode(int state, bool active) { return start_pick_mode(state, active); }

int transform_undo_call(int op, UndoBlockPtr& block, EntityLocation*) {
  auto* b = dynamic_cast<TransformUndoBlock*>(block.get());
  switch (op) {
    case 0: return b ? static_cast<int>(sizeof(TransformUndoRecord)) : 0;
    case 1:
    case 2:
      // A step whose object is gone skips with a message: the history goes on.
      if (b) transform_undo_apply(op, b->record, transform_step_record(b->location));
      return 1;
    case 3: block.reset(); return 1;
    default: return 1;
  }
}

int record_transform_step(const char* name, const TransformUndoRecord& record, int32_t* rec) {
  EntityLocation at;
  if (!rec || !entity_locate(rec, &at)) return 0;
  std::unique_ptr<TransformUndoBlock> block;
  try {
    block = std::make_unique<TransformUndoBlock>();
  } catch (const std::bad_alloc&) {
    return 0;  // no step, no message
  }
  block->record = record;
  block->location = at;
  return undo_history().RecordStep(name, undo_transform_step, std::move(block));
}

void install_transform_services() {
  transform_undo_services().record_step = record_transform_step;
  transform_undo_services().select_tree_node = select_node;
  TransformServices& s = transform_services();
  s.set_pick_buffer_dirty = set_pick_buffer_dirty;
  s.set_modified = set_modified;
  s.model_tree_changed = tree_changed;
  s.redraw_all_views = redraw;
  s.fit_to_objects = view_fit_to_objects;
  // The numeric keys of the Transform state run the numeric commands.
  TransformModeHooks& modes = transform_mode_hooks();
  if (!modes.run_command) modes.run_command = [](int id) { run_transform_command(id); };
}

bool transform_mode_refused(bool platform) {
  if (current_node_empty()) {
    warn(kEmptySelection, "The selected model has no data.");
    return true;
  }
  int32_t* rec = current_record();
  if (platform && (!rec || entity_holds_platform(rec))) {
    warn(kNoTransAllowed, "Transformations not allowed for the selected object.");
    return true;
  }
  return false;
}

void transform_reset_error_locator() {
  if (numeric_transform_services().reset_error_locator) numeric_transform_services().reset_error_locator();
}
void transform_record_view_state() { record_view(); }

bool transform_command_checked(int command) {
  if (const FixpointModeCommand c = fixpoint_mode_command(command); c.menu >= 0) return menu_mode(c.menu) == c.mode;
  const TransformRuntime& rt = transform_runtime();
  switch (command) {
    case ID_TRANS_FIXP_FREEZE: return is_fixpoint_frozen();
    case ID_TRANS_FIXP_SHOW: return get_show_fixpoint();
    case ID_TRANS_FIXP_SELECT: return rt.active && rt.state == XF_FIXP_SELECT;
    case ID_TRANS_MOVE_UP: return rt.state == XF_MOVE_UP;
    case ID_TRANS_MOVE_SIDEW: return rt.state == XF_MOVE_SIDEW;
    default: return false;
  }
}

bool transform_command_enabled(int command) {
  bool known = false;
  if (const bool on = fixpoint_command_enabled(command, &known); known) return on;
  const bool common = !busy() && current_node != nullptr && !macro_recording;
  switch (command) {
    case ID_TRANS_REPEAT: return common && repeat_transform_enabled() && selection_transformable();
    case ID_TRANS_DUPLICATE:
      return common && selection_count() <= 1 && selection_transformable() && duplicate_available();
    case ID_TRANS_MOVE_UP:
    case ID_TRANS_MOVE_SIDEW: return drag_transform_command_enabled(command);
    case ID_TRANS_FIXP_SELECT: return pick_transform_command_enabled(command);
    case ID_TRANS_SCALE_MMTOINCH: return unit_scale_enabled(UNIT_MM);
    case ID_TRANS_SCALE_INCHTOMM: return unit_scale_enabled(UNIT_INCH);
    case ID_TRANS_SCALE_CONVERTUNIT:
      return !macro_recording && placing_enabled(transform_dialog_hooks().convert_unit != nullptr);
    case ID_MOVE_POSITIVE:
    case ID_MOVE_CENTER:
    case ID_MOVE_LEVEL: return placing_enabled(placing_dialog_present(command));
    case ID_TRANS_MOVE_EDITPT:
    case ID_TRANS_ROTATE_NUMERIC:
    case ID_TRANS_SCALE_NUMERIC:
    case ID_TRANS_MIRROR_NUMERIC: return numeric_enabled();
    case ID_TRANS_MOVE_TO_ORIGIN: return !macro_recording && numeric_enabled();
    case ID_TRANS_MOVE:
      return plain_dialog_present(command) && selection_count() <= 1 && !macro_recording && current_node &&
             !busy();
    case ID_TRANS_SCALE:
    case ID_TRANS_ROTATE:
    case ID_TRANS_MIRROR:
    case ID_TRANS_MOVEPT:
    case ID_TRANS_SCAMMINCH: return plain_dialog_present(command) && current_node && !busy();
    default: return false;
  }
}

int run_transform_command(int command) {
  if (!transform_command_enabled(command)) return 0;
  bool known = false;
  if (const int done = run_fixpoint_command(command, &known); known) return done;
  int done = 0;
  switch (command) {
    case ID_TRANS_REPEAT: done = repeat_transform(); break;
    case ID_TRANS_MOVE_UP:
    case ID_TRANS_MOVE_SIDEW: return run_drag_transform_command(command);
    case ID_TRANS_FIXP_SELECT: return run_pick_transform_command(command);
    case ID_TRANS_DUPLICATE: {
      // Only Yes at the large-model question goes on; an empty model has
      // nothing to copy.
      if (numeric_transform_services().large_model_question && !numeric_transform_services().large_model_question())
        return 0;
      if (model_is_empty()) return 0;
      const int recorded =
          undo_history().RecordStep(GetLangTextOr(kDuplicateName, "Duplicate"), undo_model_snapshot);
      done = duplicate_selection();
      if (!done && recorded) undo_history().RemoveLastStep();
      if (done) redraw("CShellDoc::OnTransDuplicate");
      break;
    }
    // The unit and placing commands redraw themselves.
    case ID_TRANS_SCALE_MMTOINCH:
    case ID_TRANS_SCALE_INCHTOMM: return unit_scale(command);
    case ID_TRANS_SCALE_CONVERTUNIT: return convert_unit_command();
    case ID_MOVE_POSITIVE:
    case ID_MOVE_CENTER:
    case ID_MOVE_LEVEL: return run_placing(command);
    // The numeric commands redraw themselves.
    case ID_TRANS_MOVE_EDITPT: return numeric_move();
    case ID_TRANS_ROTATE_NUMERIC: return numeric_rotate();
    case ID_TRANS_SCALE_NUMERIC: return numeric_scale();
    case ID_TRANS_MIRROR_NUMERIC: return numeric_mirror();
    case ID_TRANS_MOVE_TO_ORIGIN: return move_to_origin();
    // The dialog-only commands: the dialog does the work, its answer is not read.
    case ID_TRANS_MOVE:
    case ID_TRANS_SCALE:
    case ID_TRANS_ROTATE:
    case ID_TRANS_MIRROR:
    case ID_TRANS_MOVEPT:
    case ID_TRANS_SCAMMINCH:
      transform_dialog_hooks().run_plain(plain_dialog_template(command));
      return 0;
    default: break;
  }
  if (done && command != ID_TRANS_REPEAT && command != ID_TRANS_DUPLICATE) redraw("transform command");
  return done;
}

void CShellDoc::BindTransformCommands() {
  install_transform_services();
  static constexpr int kCommands[] = {ID_TRANS_REPEAT,         ID_TRANS_DUPLICATE,    ID_TRANS_SCALE_MMTOINCH,
                                      ID_TRANS_SCALE_INCHTOMM, ID_TRANS_FIXP_TO_ORIGIN, ID_TRANS_FIXP_COPY,
                                      ID_TRANS_FIXP_PASTE,     ID_TRANS_FIXP_FREEZE,   ID_TRANS_FIXP_SHOW,
                                      ID_TRANS_REFPL_VIEW,     ID_TRANS_REFPL_POINTS,  ID_TRANS_REFPL_TRIANGLE,
                                      ID_TRANS_FIXP_NUMERIC};
  for (int id : kCommands) {
    Bind(wxEVT_MENU, [id](wxCommandEvent&) { run_transform_command(id); }, id);
    Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) {
      e.Enable(transform_command_enabled(id));
      if (e.IsCheckable()) e.Check(transform_command_checked(id));
    }, id);
    note_command_handler(id);
  }
  bind_drag_transform_commands(*this);
  bind_pick_transform_commands(*this);
}
