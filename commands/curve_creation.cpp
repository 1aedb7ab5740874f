#include "commands/curve_creation.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/primitive_curves.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/rubber_band.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/curve_sets.h"
#include "model/entity_kinds.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/ops/tool_op_helpers.h"
#include "select/pick_buffers.h"
#include "transform/curve_records.h"
#include "transform/units.h"
#include "transform/view_plane.h"
#include "view/scene.h"
#include "view/view_camera.h"

namespace {

constexpr int kDlgGraphCircle = 2;
constexpr int kDlgNumCircle = 3;
constexpr int kDlgNumNsided = 4;
constexpr int kDlgGraphArcLine = 5;
constexpr int kDlgGraphArc = 6;
constexpr int kDlgNumArc = 7;
constexpr int kDlgNumSpiral = 8;
constexpr float kMaxFloat = 3.4028235e38f;

using Off = std::ptrdiff_t;

Off off_of(const int32_t* p) { return p - model_buffer; }
int32_t* at(Off o) { return model_buffer + o; }

// While a macro plays: the next line, 0 when it cannot be read.
int read_macro_line() { return macro_line_read(current_macro_line(), true); }
bool dialogs_hidden() { return macro_playing && !macro_ask_params; }
void record_macro(int pseudo) { macro_params_record_line(pseudo); }

// The target must hold curves: a CURVESET, a LINESET other than POLYHD, or
// a curve (SUBOBJECT).
bool can_hold_curves(const int32_t* target) {
  if (!target) return false;
  const int32_t mt = get_record_maintype(target);
  if (mt == CURVESET) return true;
  if (mt == LINESET) return rec_subtype(target) != POLYHD;
  return get_record_listdepth(target) == LEVEL_SUBOBJECT;
}

// Inserts the work buffer's record into the set (last) or after its
// position-th curve; the model grows first. The inserted record, or null.
int32_t* insert_work_record(int32_t* target, int position) {
  Off t = off_of(target);
  int32_t* tp = target;
  model_buffer_reserve(&tp, nullptr);
  t = off_of(tp);
  int32_t* placed = nullptr;
  if (position > 0 && get_record_listdepth(at(t)) != LEVEL_SUBOBJECT) {
    int32_t* after = get_nth_child(at(t), position);
    if (after) placed = nextinsert(after, model_buffer, work_buffer);
  } else if (get_record_listdepth(at(t)) == LEVEL_SUBOBJECT) {
    placed = nextinsert(at(t), model_buffer, work_buffer);
  } else {
    placed = lastinsert(at(t), model_buffer, work_buffer);
  }
  if (placed) {
    model_nodes_shift_pointers(model_list_head, placed, rec_totlen(placed));
    stamp_record_modified(placed, 0);
  }
  return placed;
}

// The drag's two points in model space, the plane's two coordinates first.
void drag_to_plane(float x, float y, float out[3], int view_kind) {
  float m[12];
  view_plane_matrix(m);
  float p[3] = {x, y, 0.0f};
  transform_point3d(p, m);
  if (view_kind == 1 || view_kind == 4) {
    out[0] = p[0], out[1] = p[2], out[2] = p[1];
  } else if (view_kind == 0 || view_kind == 3) {
    out[0] = p[1], out[1] = p[2], out[2] = p[0];
  } else {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
  }
}

// Registers a drag's press and release under prefix + "X1" ... "Y2" (the
// release defaulting to `release_default`) and replays them.
void replay_drag_keys(const std::string& prefix, float& x1, float& y1, float& x2, float& y2,
                      float release_default) {
  macro_params_reset();
  const std::string keys[4] = {prefix + "X1", prefix + "Y1", prefix + "X2", prefix + "Y2"};
  macro_params_add_float(&x1, keys[0].c_str(), 0, -32767, 32767);
  macro_params_add_float(&y1, keys[1].c_str(), 0, -32767, 32767);
  macro_params_add_float(&x2, keys[2].c_str(), release_default, -32767, 32767);
  macro_params_add_float(&y2, keys[3].c_str(), release_default, -32767, 32767);
  macro_params_replay();
}

bool drag_moved(float x1, float y1, float x2, float y2) {
  return std::fabs(x2 - x1) >= 0.0001f || std::fabs(y2 - y1) >= 0.0001f;
}

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

}  // namespace

int32_t* create_circle_or_polygon(int32_t* target, int is_polygon, int position, int plane) {
  if (!can_hold_curves(target)) {
    show_message(kMsgCannotHoldCurves);
    return nullptr;
  }
  CurveShapeParams& p = curve_shape_params();
  const Off t = off_of(target);
  if (!read_macro_line()) return nullptr;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  replay_drag_keys("CreateCircle", x1, y1, x2, y2, 0);
  int drag = 1;
  if (!dialogs_hidden()) drag = rubber_band_drag(&x1, &y1, &x2, &y2, is_polygon ? 3 : 2);
  record_macro(kDlgGraphCircle);
  if (drag != 4 && drag_moved(x1, y1, x2, y2)) {
    float a[3], b[3];
    drag_to_plane(x1, y1, a, current_view_kind);
    drag_to_plane(x2, y2, b, current_view_kind);
    p.centre_x = a[0];
    p.centre_y = a[1];
    const double r = std::sqrt(double(b[0] - a[0]) * (b[0] - a[0]) +
                               double(b[1] - a[1]) * (b[1] - a[1]) + double(b[2] - a[2]) * (b[2] - a[2]));
    p.radius = static_cast<float>(is_polygon ? r * std::sqrt(2.0) : r);
  }
  if (!read_macro_line()) return nullptr;
  macro_params_reset();
  if (is_polygon) {
    macro_params_add_int(&p.count, "CreateNsidedNbr", 4, 0, 32767);
    macro_params_add_int(&p.radius_type, "CreateNsidedRadiusType", 0, 0, 4);
    macro_params_add_float(&p.radius, "CreateNsidedRadius", 0, 0, kMaxFloat);
    macro_params_add_float(&p.centre_x, "CreateNsidedX", 0, -kMaxFloat, kMaxFloat);
    macro_params_add_float(&p.centre_y, "CreateNsidedY", 0, -kMaxFloat, kMaxFloat);
  } else {
    macro_params_add_int(&p.count, "CreateCircleNbr", 4, 0, 32767);
    macro_params_add_float(&p.radius, "CreateCircleRadius", 0, 0, kMaxFloat);
    macro_params_add_float(&p.centre_x, "CreateCircleX", 0, -kMaxFloat, kMaxFloat);
    macro_params_add_float(&p.centre_y, "CreateCircleY", 0, -kMaxFloat, kMaxFloat);
  }
  macro_params_replay();
  if (!dialogs_hidden()) {
    const CurveDialogHooks& h = curve_dialog_hooks();
    int (*dialog)() = is_polygon ? h.polygon : h.circle;
    if (!dialog || !dialog()) {
      record_macro(kMacroDlgCancel);
      return nullptr;
    }
  }
  record_macro(is_polygon ? kDlgNumNsided : kDlgNumCircle);
  int32_t* into = at(t);
  if (position > 0 && get_record_listdepth(into) != LEVEL_SUBOBJECT) {
    into = get_nth_child(into, position);
    if (!into) return nullptr;
  }
  const int view_kind = curve_plane_view_kind(plane);
  if (view_kind) current_view_kind = view_kind;
  if (!build_circle_or_polygon(is_polygon != 0, p.curve_form, p.radius, p.count, p.centre_x,
                               p.centre_y, view_kind ? view_kind : 5))
    return nullptr;
  return insert_work_record(into, 0);
}

int32_t* create_arc_curve(int32_t* target, int position) {
  if (!can_hold_curves(target)) {
    show_message(kMsgCannotHoldCurves);
    return nullptr;
  }
  const Off t = off_of(target);
  const int view_kind = current_view_kind;
  if (!read_macro_line()) return nullptr;
  float x1 = 0, y1 = 0, x2 = 10, y2 = 10;
  replay_drag_keys("CreateArcLine", x1, y1, x2, y2, 10);
  int drag = 1;
  if (!dialogs_hidden()) drag = rubber_band_drag(&x1, &y1, &x2, &y2, 1);
  record_macro(kDlgGraphArcLine);
  float radius = 50, cx = 0, cy = 0, a0 = 0, a1 = 90;
  int count = 6;
  if (drag != 4 && drag_moved(x1, y1, x2, y2)) {
    float s[3], e[3];
    drag_to_plane(x1, y1, s, view_kind);
    drag_to_plane(x2, y2, e, view_kind);
    float u1 = s[0], v1 = s[1], u2 = e[0], v2 = e[1];
    if (!read_macro_line()) return nullptr;
    replay_drag_keys("CreateArc", u1, v1, u2, v2, 10);
    int way = 0;
    if (!dialogs_hidden()) way = rubber_band_drag(&u1, &v1, &u2, &v2, 4);
    record_macro(kDlgGraphArc);
    if (way != 4 && drag_moved(u1, v1, u2, v2)) {
      float c[3];
      drag_to_plane(u2, v2, c, view_kind);
      cx = c[0];
      cy = c[1];
      const auto angle = [&](float x, float y) {
        return std::atan2(double(y) - cy, double(x) - cx) * 180.0 / 3.141592653589793;
      };
      double start = angle(s[0], s[1]), end = angle(e[0], e[1]);
      double sweep = end - start;
      if (way == 1) sweep += sweep > 0 ? -360.0 : 360.0;
      radius = static_cast<float>(std::hypot(double(e[0]) - cx, double(e[1]) - cy));
      end = start + sweep;
      a0 = static_cast<float>(std::min(start, end));
      a1 = static_cast<float>(std::max(start, end));
      count = std::max(6, static_cast<int>((std::fabs(sweep) - 0.1) / 45.0 + 4.0));
    }
  }
  if (!read_macro_line()) return nullptr;
  macro_params_reset();
  macro_params_add_int(&count, "CreateArcNbr", 4, 0, 32767);
  macro_params_add_float(&cx, "CreateArcOrigX", 0, -kMaxFloat, kMaxFloat);
  macro_params_add_float(&cy, "CreateArcOrigY", 0, -kMaxFloat, kMaxFloat);
  macro_params_add_float(&radius, "CreateArcRad", 0, -kMaxFloat, kMaxFloat);
  macro_params_add_float(&a0, "CreateArcAng0", 0, -kMaxFloat, kMaxFloat);
  macro_params_add_float(&a1, "CreateArcAng1", 0, -kMaxFloat, kMaxFloat);
  macro_params_replay();
  if (!dialogs_hidden()) {
    const CurveDialogHooks& h = curve_dialog_hooks();
    if (!h.arc || !h.arc(&count, &cx, &cy, &radius, &a0, &a1)) {
      redraw("erase rubberband");
      record_macro(kMacroDlgCancel);
      return nullptr;
    }
  }
  record_macro(kDlgNumArc);
  int32_t* into = at(t);
  if (position > 0 && get_record_listdepth(into) != LEVEL_SUBOBJECT) {
    into = get_nth_child(into, position);
    if (!into) return nullptr;
  }
  if (!build_arc(curve_shape_params().curve_form, count, cx, cy, radius, a0, a1, view_kind))
    return nullptr;
  return insert_work_record(into, 0);
}

int32_t* create_spiral_curve(int32_t* target, int position) {
  if (!can_hold_curves(target)) {
    show_message(kMsgCannotHoldCurves);
    return nullptr;
  }
  const Off t = off_of(target);
  if (!read_macro_line()) return nullptr;
  int turns = 1;
  float height = 1, width = 1;
  macro_params_reset();
  macro_params_add_int(&turns, "CreateSpiralNbr", 4, 0, 32767);
  macro_params_add_float(&height, "CreateSpiralHeigth", 0, 0, kMaxFloat);
  macro_params_add_float(&width, "CreateSpiralWidth", 0, -kMaxFloat, kMaxFloat);
  macro_params_replay();
  if (!dialogs_hidden()) {
    const CurveDialogHooks& h = curve_dialog_hooks();
    if (!h.spiral || !h.spiral(&turns, &height, &width)) {
      record_macro(kMacroDlgCancel);
      return nullptr;
    }
  }
  record_macro(kDlgNumSpiral);
  build_spiral(turns, height, width);
  int32_t* into = at(t);
  stamp_record_modified(into, 0);
  if (position > 0 && get_record_listdepth(into) != LEVEL_SUBOBJECT) {
    into = get_nth_child(into, position);
    if (!into) return nullptr;
  }
  return insert_work_record(into, 0);
}

namespace {

// The first child of the GROUP with the subtype, or null.
int32_t* child_of_subtype(int32_t* group, int32_t subtype) {
  int32_t* found = nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) != subtype) return true;
    found = c;
    return false;
  });
  return found;
}

// A record made for a new curve: it goes again on every way out unless
// kept (off -1).
struct MadeForCurve {
  Off off = -1;
  MadeForCurve() = default;
  MadeForCurve(const MadeForCurve&) = delete;
  MadeForCurve& operator=(const MadeForCurve&) = delete;
  ~MadeForCurve() { drop(); }
  void drop() {
    if (off < 0) return;
    delete_model_record(at(off));
    off = -1;
  }
};

// A new GROUP "Part" appended to the ROOT; its offset, or -1.
Off append_part_group() {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), "Part");
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer) + rec_totlen(g.data())) + 16;
  if (need > model_buffer_capacity) {
    int32_t* root = model_buffer;
    model_buffer_resize(&root, need + need / 2);
  }
  int32_t* placed = lastinsert(model_buffer, model_buffer, g.data());
  if (!placed) return -1;
  const int units = get_object_units(model_buffer);
  entity_set_kind(placed, 1);
  set_object_units(placed, units);
  set_default_record_colour(placed);
  set_default_draw_flags(placed);
  return off_of(placed);
}

}  // namespace

int32_t* create_prim(int kind, int set_type, const float* points, int plane, int point_count,
                     int chain_form, int turn_view) {
  if (!model_buffer) model_block_init();
  int32_t* start = model_buffer;
  if (model_has_children() && current_node && model_node_entity(current_node))
    start = model_node_entity(current_node);
  const int set_subtype = set_type == SECTIONSET || set_type == DPROJSET ? set_type : TMPSET;
  Off start_off = off_of(start);
  Off set = -1;
  Off new_group = -1;
  int position = 0;
  bool new_set = false;
  const int level = get_record_listdepth(start);
  if (level == LEVEL_OBJECT || level == LEVEL_SUBOBJECT) {
    int32_t* object = level == LEVEL_OBJECT ? start : find_parent_record(start, model_buffer);
    if (object && rec_subtype(object) == set_subtype) {
      set = off_of(object);
      if (level == LEVEL_SUBOBJECT) position = get_child_ordinal(start, model_buffer, 0);
    } else if (object) {
      int32_t* g = find_parent_record(object, model_buffer);
      if (int32_t* found = g ? child_of_subtype(g, set_subtype) : nullptr) set = off_of(found);
    }
  } else if (level == LEVEL_GROUP) {
    if (int32_t* found = child_of_subtype(start, set_subtype)) set = off_of(found);
  } else {
    // An empty model: a new part first.
    start_off = append_part_group();
    if (start_off < 0) return nullptr;
    new_group = start_off;
  }
  if (set < 0) {
    int32_t* made = make_curve_set(at(start_off), set_subtype);
    if (!made) {
      if (new_group >= 0) delete_model_record(at(new_group));
      return nullptr;
    }
    set = off_of(made);
    new_set = true;
  }

  MadeForCurve made;
  made.off = new_group >= 0 ? new_group : new_set ? set : -1;
  CurveShapeParams& p = curve_shape_params();
  int32_t* curve = nullptr;
  switch (kind) {
    case kPrimCircle:
    case kPrimPolygonSpline:
      p.curve_form = kCurveBspline;
      curve = create_circle_or_polygon(at(set), kind == kPrimPolygonSpline, position, plane);
      break;
    case kPrimPolygonPlain:
      p.curve_form = kCurvePlain;
      curve = create_circle_or_polygon(at(set), 1, position, plane);
      break;
    case kPrimArc:
      p.curve_form = kCurveBspline;
      curve = create_arc_curve(at(set), position);
      break;
    case kPrimSpiral:
      curve = create_spiral_curve(at(set), position);
      break;
    case kPrimOpenChain:
    case kPrimClosedChain: {
      int32_t* chain = new_point_chain(points, point_count, chain_form, kind == kPrimClosedChain);
      if (!chain) break;
      const std::size_t words = static_cast<std::size_t>(rec_totlen(chain));
      if (work_buffer_capacity < words) work_buffer_reserve(words);
      copy_record(work_buffer, chain);
      free_words(chain);
      curve = insert_work_record(at(set), 0);
      break;
    }
    default:
      break;
  }
  if (!curve) return nullptr;  // cancelled or failed: the part or set made goes again
  made.off = -1;
  const Off curve_off = off_of(curve);
  if (new_set) {
    int32_t* s = at(set);
    entity_set_kind(s, curve_set_object_kind(set_subtype));
    set_default_record_colour(s);
    set_default_draw_flags(s);
  }
  curve = at(curve_off);
  entity_set_color_index(curve_set_object_kind(set_subtype), curve);
  if (set_subtype == SECTIONSET) set_record_subtype(curve, SECTION);
  if (set_subtype == DPROJSET) set_record_subtype(curve, DPROJ);
  DocumentServices& doc = document_services();
  // The new curve becomes the tree's current node.
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, curve, 1, 1);
  stamp_record_modified(at(set), 0);
  if (doc.refresh_node_and_fit) doc.refresh_node_and_fit(current_node, 0);
  if (turn_view) view_set_standard_direction(get_active_pane(), current_view_kind, 1);
  redraw("create_prim");
  doc_set_modified(1);
  set_pick_buffer_dirty(1);
  return at(curve_off);
}

namespace {

constexpr int kSetKinds[3] = {DPROJSET, SECTIONSET, TMPSET};

// The set kind and plane choice of a new curve: the new-curve dialog in
// editions 4 and 5, else TMPSET (DPROJSET for the spiral and the arc) and
// the view's plane. A new part the dialog asked for is made here, its offset
// in *new_part (else -1). False when cancelled.
bool ask_new_curve(int kind, int* set_type, int* choice, bool* asked, Off* new_part) {
  *asked = false;
  *new_part = -1;
  const bool spiral_or_arc = kind == kPrimSpiral || kind == kPrimArc;
  const int edition = edition_number();
  if (edition == 4 || edition == 5) {
    int type = 0, axis = kind == kPrimSpiral ? 3 : 0, new_shell = 0;
    if (!ask_curve_set_kind(current_node ? model_node_entity(current_node) : nullptr, &type, &axis, &new_shell))
      return false;
    if (new_shell) {
      // The curve starts a new part: a GROUP "Part" that becomes the current
      // node until the tree is rebuilt.
      if (!model_buffer) model_block_init();
      const Off group = append_part_group();
      if (group < 0) return false;
      *new_part = group;
      ModelNode* node = model_node_create(at(group), "Part");
      if (!node) return false;
      model_node_link(node, model_list_tail());
      current_node = node;
    }
    *set_type = kSetKinds[type];
    *choice = axis;
    *asked = true;
    return true;
  }
  *set_type = spiral_or_arc ? DPROJSET : TMPSET;
  // The plane choice (0 YZ, 1 XZ, 2 XY) of the current view kind.
  *choice = curve_plane_of(current_view_kind, nullptr) - 1;
  return true;
}

// Turns the view to the plane choice's kind; the plane code, or 0 after
// "System error".
int turn_to_plane(int choice) {
  static const int kCode[3] = {1, 2, 3};
  static const int kKind[3] = {3, 1, 5};
  if (choice < 0 || choice > 2) {
    MsgBoxWarn("System error");
    return 0;
  }
  if (current_view_kind != kKind[choice]) {
    current_view_kind = kKind[choice];
    view_set_standard_direction(get_active_pane(), kKind[choice], 1);
    redraw("Change direction");
  }
  return kCode[choice];
}

void record_undo(const char* name) {
  if (current_node && !model_is_empty()) undo_history().RecordStep(name, undo_model_snapshot);
}

void run_curve_command(int command, int kind, int undo_id, const char* undo_name, const char* prompt) {
  MacroParams& macro = macro_params();
  macro.Reset();
  macro.Replay(current_macro_line());
  macro.RecordLine(command, current_macro_line());
  BeginBusyCursor();
  doc_reset_error_locator();
  // Until a curve is made, however the command ends: the part made for it
  // goes again, the prompt is cleared and the busy cursor ends.
  struct Unwind {
    ModelNode* before = current_node;
    MadeForCurve new_part;
    bool prompted = false;
    void drop_new_part() {
      if (new_part.off < 0) return;
      new_part.drop();
      current_node = before;
    }
    ~Unwind() {
      drop_new_part();
      if (prompted) SetStatusText("");
      EndBusyCursor();
    }
  } unwind;
  redraw("curve command");
  const bool was_empty = model_is_empty();
  record_undo(GetLangTextOr(undo_id, undo_name).c_str());
  int set_type = TMPSET, choice = 2;
  bool asked = false;
  if (!ask_new_curve(kind, &set_type, &choice, &asked, &unwind.new_part.off)) return;
  int plane = 0;
  if (kind != kPrimSpiral && (kind != kPrimArc || asked)) {
    plane = turn_to_plane(choice);
    if (!plane) return;
  }
  if (prompt) {
    SetStatusText(prompt);
    unwind.prompted = true;
  }
  if (create_prim(kind, set_type, nullptr, plane, 0, 0, 0))
    unwind.new_part.off = -1;  // the part holds the curve
  else
    unwind.drop_new_part();
  if (prompt) {
    SetStatusText("");
    unwind.prompted = false;
  }
  DocumentServices& doc = document_services();
  if (kind == kPrimPolygonSpline || kind == kPrimPolygonPlain) {
    if (was_empty && doc.refresh_node_and_fit) doc.refresh_node_and_fit(current_node, 0);
  }
  if (kind != kPrimSpiral && kind != kPrimArc && doc.show_model_tree_and_tools)
    doc.show_model_tree_and_tools();
}

}  // namespace

void OnCurveCircle() {
  run_curve_command(ID_CURVE_CIRCLE, kPrimCircle, 40253, "Circle",
                    "Press left mouse button down at circle center, drag and release");
}

void OnNsidedPolygon() {
  run_curve_command(ID_NSIDED_POLYGON, edition_number() == 2 ? kPrimPolygonPlain : kPrimPolygonSpline, 40325,
                    "Create N-Sided", "Press left mouse button down at shape center, drag and release");
}

void OnCurveSpiral() { run_curve_command(ID_CURVE_SPIRAL, kPrimSpiral, 40278, "Spiral", nullptr); }

void OnCurveArc() { run_curve_command(ID_CURVE_ARC, kPrimArc, 40254, "Arc", nullptr); }

bool curve_creation_core_present() {
  const CurveDialogHooks& h = curve_dialog_hooks();
  const int edition = edition_number();
  return h.circle && h.polygon && h.arc && h.spiral &&
         ((edition != 4 && edition != 5) || h.new_curve);
}
