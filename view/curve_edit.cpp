#include "view/curve_edit.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "curves/polygon_plane.h"
#include "model/model_list.h"
#include "transform/curve_records.h"
#include "view/display_lists.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"
#include "view/view_settings.h"

namespace {

CurveEditorHooks g_editor;
CurveEditServices g_services;
CurveEditState g_edit;

// The view grid as the enter hook found it.
struct SavedGrid {
  int visible = 0, type = 0;
  float minor = 0, major = 0, number = 0;
};
SavedGrid g_grid;

constexpr int kPrefInt = 3;
constexpr int kPrefFloat = 4;

struct PrefRow {
  const char* name;
  const char* setting;
  int type;
  float fallback;
};
constexpr PrefRow kPrefs[] = {
    {"KnotVis", "STG_CE_SHOW_KNOTS", kPrefInt, 1},
    {"LockZero", "STG_CE_LOCK_ZERO", kPrefInt, 1},
    {"RadVis", "STG_CE_SHOW_CURVATURE", kPrefInt, 0},
    {"SnapOn", "STG_CE_SNAP_TO_GRID", kPrefInt, 0},
    {"GridOn", "STG_CE_SHOW_GRID", kPrefInt, 0},
    {"PolyVis", "STG_CE_SHOW_CONTROL_PLG", kPrefInt, 1},
    {"PointVis", "STG_CE_SHOW_CONTROL_PTS", kPrefInt, 1},
    {"OrigVis", "STG_CE_SHOW_ORIGIN", kPrefInt, 1},
    {"LockOn", "STG_CE_ENABLE_LOCKS", kPrefInt, 1},
    {"LockFixed", "STG_CE_LOCK_FIXED", kPrefInt, 1},
    {"LockPoints", "STG_CE_LOCK_POINTS", kPrefInt, 0},
    {"LockEnds", "STG_CE_LOCK_ENDS", kPrefInt, 1},
    {"LockNeighbours", "STG_CE_LOCK_NEIGHBOURS", kPrefInt, 1},
    {"LockTangency", "STG_CE_LOCK_TANGENCY", kPrefInt, 0},
    {"LockAngular", "STG_CE_LOCK_ANGULAR", kPrefInt, 0},
    {"LockCurve", "STG_CE_LOCK_CURVE", kPrefInt, 0},
    {"GridStep", "STG_CE_GRID_STEP", kPrefFloat, 1.0f},
};

constexpr const char* kHelpLines[] = {
    "Basic polygon/curve editing help:\r\n",
    "- To input a point click the \r\n",
    "  left mouse button\r\n",
    "- To close a polygon click near the first point\r\n",
    "- To save the curve click the right mouse button\r\n",
    "- To switch between input and selection states \r\n",
    "  click the space key\r\n",
    "- To move a selected point press left mouse\r\n",
    "  button on it and drag it to a new position\r\n",
    "- To undo the last operation press the ESC key\r\n",
    "- To redo press the 'Y' key\r\n",
    "- To show or hide the buttons window press the 'K' key\r\n",
    "- To show advanced buttons click the top right button\r\n",
    "  (with dots and arrow) or press the 'M' key\r\n\r\n",
    "For more information click the question mark and \r\n",
    "then a button",
};

void message(int id, const char* fallback) { MsgBoxOk(GetLangTextOr(id, fallback).c_str()); }

int setting_int(const char* key, int fallback) {
  int v = fallback;
  if (!g_services.get_int_setting || !g_services.get_int_setting(key, &v)) return fallback;
  return v;
}

float setting_float(const char* key, float fallback) {
  float v = fallback;
  if (!g_services.get_float_setting || !g_services.get_float_setting(key, &v)) return fallback;
  return v;
}

// Kind of an editable curve record: 0 polyline, 1 spline, 3 Bezier; -1 for
// any other record.
int curve_edit_kind(const int32_t* rec) {
  if (!rec || listdepth_of_subtype(rec_subtype(rec)) != LEVEL_SUBOBJECT) return -1;
  switch (rec_listtype(rec)) {
    case POLYL3:
    case POLYG3: return 0;
    case BSP_CURV3: return 1;
    case BEZ_CURV3: return 3;
    default: return -1;
  }
}

int curve_closed(const int32_t* rec) {
  if (rec_listtype(rec) == POLYG3) return 1;
  if (rec_listtype(rec) == POLYL3) return 0;
  return curve3d_end_condition(rec) == 2 ? 1 : 0;
}

bool curve_object(const int32_t* rec) {
  return rec && rec_listtype(rec) == NODE && listdepth_of_subtype(rec_subtype(rec)) == LEVEL_OBJECT &&
         is_plain_curve_record(rec);
}

// The OBJECT of a model record (the record itself for an OBJECT).
int32_t* object_of(int32_t* rec) {
  if (!rec || !model_buffer) return nullptr;
  if (listdepth_of_subtype(rec_subtype(rec)) == LEVEL_OBJECT) return rec;
  return find_parent_record(rec, model_buffer);
}

// The kind of a curve of a curve object (a triangle model's faces are no
// curves); -1 for any other record.
int editable_kind(int32_t* rec) { return curve_object(object_of(rec)) ? curve_edit_kind(rec) : -1; }

int point_count(const int32_t* rec) { return rec ? rec_datalen(rec) / 3 : 0; }

// A hidden record shown; a shown one keeps its display flags as they are.
void show_record(int32_t* rec) {
  if (rec && !record_drawn(rec)) entity_set_draw_flags(rec, DRAW_VISIBLE, DRAW_VISIBLE);
}
const float* first_point(int32_t* rec) { return reinterpret_cast<const float*>(rec_data(rec)); }

using Vec = std::array<double, 3>;

Vec unit_view_direction(const PaneCamera& c) {
  Vec v{c.eye[0] - c.target[0], c.eye[1] - c.target[1], c.eye[2] - c.target[2]};
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0)
    for (double& x : v) x /= n;
  return v;
}

// The standard view along the normal's axis, seen from the side of v; -1
// when the normal lies along no axis.
int axis_view_of(const std::array<double, 4>& n, const Vec& v) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(n[static_cast<std::size_t>(k)]) > 0.9995) return v[static_cast<std::size_t>(k)] < 0 ? k : k + 3;
  return -1;
}

bool drawing_mode() {
  const int ed = g_edition.edition;
  return (g_services.support_region_drawing && g_services.support_region_drawing()) || ed == 4 || ed == 5;
}

// Turns the active pane to look at the curve along its plane normal, from
// three of its box sizes away on the side of the current eye.
void turn_view_to_curve(int32_t* rec, const std::array<double, 4>& plane, int axis_view) {
  ViewPanes& v = view_panes();
  const int pane = v.active_pane;
  PaneCamera& cam = v.camera[static_cast<std::size_t>(pane)];
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  const float* p = first_point(rec);
  const int n = point_count(rec);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], static_cast<double>(p[3 * i + k]));
      hi[k] = std::max(hi[k], static_cast<double>(p[3 * i + k]));
    }
  double size = 0;
  Vec centre{};
  for (int k = 0; k < 3; ++k) {
    size = std::max(size, hi[k] - lo[k]);
    centre[static_cast<std::size_t>(k)] = 0.5 * (lo[k] + hi[k]);
  }
  if (!(size > 0)) size = 1.0;
  const Vec d = unit_view_direction(cam);
  const double side = d[0] * plane[0] + d[1] * plane[1] + d[2] * plane[2] < 0 ? -1.0 : 1.0;
  cam.target = centre;
  for (std::size_t k = 0; k < 3; ++k) cam.eye[k] = centre[k] + side * 3.0 * size * plane[k];
  current_view_kind = axis_view;
  if (axis_view >= 0) {
    view_set_standard_direction(pane, axis_view, 1);
  } else {
    // An up vector across the normal.
    const Vec n{plane[0], plane[1], plane[2]};
    Vec up = std::fabs(n[2]) < 0.9 ? Vec{0, 0, 1} : Vec{0, 1, 0};
    const double t = up[0] * n[0] + up[1] * n[1] + up[2] * n[2];
    for (std::size_t k = 0; k < 3; ++k) up[k] -= t * n[k];
    cam.up = up;
    view_set_standard_direction(pane, -1, 0);
    pane_camera_changed(pane);
  }
  if (auto f = view_hooks().record_view_state) f(axis_view);
}

void hand_pane_to_editor(int pane, int view) {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[static_cast<std::size_t>(pane)];
  if (!redraw_hooks().curveedit_set_view(view, v.window_to_world[static_cast<std::size_t>(pane)],
                                         v.world_to_window[static_cast<std::size_t>(pane)],
                                         static_cast<int>(vp[0]), static_cast<int>(vp[1]),
                                         static_cast<int>(vp[2]), static_cast<int>(vp[3])))
    MsgBoxOk("CE_ViewChanged failed");
}

// The done callback of the Curve edit command.
int g_command_type = kEditExisting;
int command_done(int) {
  int status = 0;
  finish_edit_curve(g_command_type, 1, &status, 0);
  return 1;
}

// A fresh curve record of the kind, with no points.
std::vector<int32_t> empty_curve(int kind) {
  const int32_t head = get_header_length_for_subtype(PDATA);
  std::vector<int32_t> r(static_cast<std::size_t>(std::max<int32_t>(head, 100)), 0);
  init_record(r.data(), kind == 0 ? POLYL3 : BSP_CURV3, PDATA);
  r[W_DATALEN] = 0;
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  return r;
}

// The Bezier curve sampled into a polyline; closed (POLYG3, no repeated
// last point) when it ends where it starts.
std::vector<int32_t> tessellated_copy(const int32_t* bez) {
  const int n = point_count(bez);
  const int steps = std::max(display_level_steps(2), 1);
  std::vector<int32_t> out(std::max<std::size_t>(polyline_record_size(n, steps, 3),
                                                 static_cast<std::size_t>(n) * steps * 3 + 100),
                           0);
  tessellate_bezier_curve_3d(bez, 4, n, steps, out.data());
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  const int m = point_count(out.data());
  const int32_t* d = out.data() + rec_headlen(out.data());
  if (m > 1 && std::equal(d, d + 3, d + 3 * (m - 1))) {
    out.resize(out.size() - 3);
    out[W_DATALEN] -= 3;
    out[W_LISTTYPE] = POLYG3;
  }
  return out;
}

int32_t* entry_model_record(const CurveEditEntry& e) {
  if (e.owns_memory) return entry_source(e);
  return model_record_at(e.record);
}

}  // namespace

CurveEditorHooks& curve_editor_hooks() { return g_editor; }
void curve_editor_hooks_reset() { g_editor = CurveEditorHooks{}; }
CurveEditServices& curve_edit_services() { return g_services; }
void curve_edit_services_reset() { g_services = CurveEditServices{}; }
CurveEditState& curve_edit_state() { return g_edit; }

int32_t* entry_record(CurveEditEntry& e) {
  if (e.owns_memory) return e.own_record.empty() ? nullptr : e.own_record.data();
  return model_record_at(e.record);
}

int32_t* entry_source(const CurveEditEntry& e) { return e.source < 0 ? nullptr : model_record_at(e.source); }

// ---- Preferences ---------------------------------------------------------------

int ce_pref_access(int set, const char* name, void* value, int type) {
  if (!name || !value) return 0;
  const PrefRow* row = nullptr;
  for (const PrefRow& r : kPrefs)
    if (std::strcmp(r.name, name) == 0) row = &r;
  if (!row) return 0;
  if (row->type != type) {
    // The catalogue's format, filled with fixed pieces: a translated format is
    // never handed to printf.
    const std::string how = set ? GetLangTextOr(40743, "passes") : GetLangTextOr(40744, "expects");
    char text[256];
    std::snprintf(text, sizeof text, "CE %s %d, defined %d (pref=%s)", how.c_str(), type, row->type, name);
    MsgBoxOk(text);
    return 0;
  }
  if (type == kPrefInt) {
    int* v = static_cast<int*>(value);
    if (set) {
      if (g_services.set_int_setting) g_services.set_int_setting(row->setting, *v);
    } else {
      *v = setting_int(row->setting, static_cast<int>(row->fallback));
    }
  } else if (type == kPrefFloat) {
    float* v = static_cast<float*>(value);
    if (set) {
      if (g_services.set_float_setting) g_services.set_float_setting(row->setting, *v);
    } else {
      *v = setting_float(row->setting, row->fallback);
    }
  } else {
    char text[160];
    std::snprintf(text, sizeof text, "CE pref type %d not supported (%s)", type, name);
    MsgBoxOk(text);
    return 0;
  }
  return 1;
}

int ce_get_int_pref(const char* name) {
  int v = 0;
  ce_pref_access(0, name, &v, kPrefInt);
  return v;
}

float ce_get_float_pref(const char* name) {
  float v = 0.0f;
  ce_pref_access(0, name, &v, kPrefFloat);
  return v;
}

void ce_set_int_pref(const char* name, int value) { ce_pref_access(1, name, &value, kPrefInt); }

int ce_set_float_pref(const char* name, float value) { return ce_pref_access(1, name, &value, kPrefFloat); }

namespace {
int status_output(const char* text) {
  return g_services.status_info_text ? g_services.status_info_text(text ? text : "") : 0;
}
}  // namespace

void register_curve_editor_callbacks(int on) {
  if (!on || !g_editor.curveedit_register_callbacks) return;
  g_editor.curveedit_register_callbacks(ce_get_int_pref, ce_set_int_pref, ce_get_float_pref, ce_set_float_pref,
                                        status_output);
}

// ---- Starting an edit ----------------------------------------------------------

int add_edit_curve(int32_t* p, int kind, int closed, uint32_t flags, int turn, int32_t* source, int type) {
  CurveEditEntry e;
  e.key = ++g_edit.counter;
  e.kind = kind;
  e.owned = p ? 0 : 1;
  e.flags = flags;
  e.closed = closed;
  if (source) {
    e.owns_memory = 1;
    e.source = model_offset_of(source);
    e.own_record.assign(p, rec_end(p));
  } else if (p) {
    e.record = model_offset_of(p);
  } else {
    e.owns_memory = 1;
    e.own_record = empty_curve(kind);
  }
  int32_t* rec = entry_record(e);
  if (p) {
    float rgb[3];
    entity_get_color(source ? source : p, rgb);
    std::copy(rgb, rgb + 3, e.colour);
  } else if (flags & kEditActive) {
    e.colour[0] = e.colour[1] = 0.5f;
    e.colour[2] = 1.0f;
  } else {
    e.colour[2] = 0.7f;
  }
  e.point_count = point_count(rec);
  ViewPanes& v = view_panes();
  const std::size_t pane = static_cast<std::size_t>(v.active_pane);
  e.saved_extents = v.half_extent[pane];
  int result = 1;
  if (!(flags & kEditReference) && p) {
    int off = 0;
    double plane[4];
    e.planar = curve_fit_plane(rec, plane, &off, 0.0001);
    std::copy(plane, plane + 4, e.plane.begin());
    int32_t* object = object_of(source ? source : p);
    const bool axis_object = object && rec_subtype(object) == SPROJSET;
    if (e.planar || axis_object) {
      const Vec d = unit_view_direction(v.camera[pane]);
      if (axis_object) {
        const int axis = std::clamp(rec_headlen(object) > 11 ? object[11] - 1 : 2, 0, 2);
        e.plane = {0, 0, 0, 0};
        e.plane[static_cast<std::size_t>(axis)] = 1.0;
        if (point_count(rec) > 0) e.plane[3] = -first_point(rec)[axis];
      }
      const int axis_view = axis_view_of(e.plane, d);
      const int current = current_view_kind;
      bool wanted = true;
      if (drawing_mode() && type == kEditExisting) {
        if (axis_view < 0) {
          wanted = false;
          e.planar = 0;
        } else if (current >= 0) {
          wanted = false;
          if (current % 3 != axis_view % 3) {
            e.planar = 0;
            if (object && rec_subtype(object) == DPROJSET) e.plane_hint = 3 + axis_view % 3;
          }
        }
      }
      if (axis_view >= 0 && current >= 0 && current % 3 == axis_view % 3) wanted = false;
      e.saved_view = v.camera[pane];
      if (wanted && !v.four_view) {
        e.saved_view_kind = current;
        if (turn) {
          turn_view_to_curve(rec, e.plane, axis_view);
          result = 2;
        }
      }
    }
  }
  try {
    g_edit.entries.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    MsgBoxOk("CE_curvelist.AddTail failed");
    return 0;
  }
  return result;
}

int start_edit_curve(int type, int32_t* p, int32_t* q, int kind_flag) {
  g_edit.entries.clear();
  int new_kind = kind_flag;
  int32_t* c = p ? p : q;
  if (c) {
    int32_t* inspect = listdepth_of_subtype(rec_subtype(c)) == LEVEL_SUBOBJECT ? c : rec_child_at(c, 0);
    const int k = editable_kind(inspect);
    if (k < 0) {
      message(40746, "Sorry, object is not an editable curve.");
      return 0;
    }
    if (k == 3) {
      message(40747, "Sorry, can not edit curve. Change curve representation!");
      return 0;
    }
    new_kind = k;
  } else if (type != kEditTriangleRegion && type != kEditPointList && type != kEditPolygonSelection) {
    if (g_services.support_region_drawing && g_services.support_region_drawing())
      new_kind = 2;
    else if ((g_edition.edition == 4 || g_edition.edition == 5) && kind_flag == 0)
      new_kind = g_editor.curveedit_new_curve_type ? g_editor.curveedit_new_curve_type() : 2;
  }
  int32_t* current = nullptr;
  if (p) {
    current = object_of(p);
  } else if (int32_t* r = model_node_entity(current_node)) {
    int32_t* o = object_of(r);
    if (curve_object(o)) current = o;
  }
  const bool p_is_object = p && listdepth_of_subtype(rec_subtype(p)) == LEVEL_OBJECT;
  int added = 0, turned = 0;
  bool turn_given = false;
  int offset_key = 0;
  if (type == kEditExisting || type == kEditNewCurve) {
    // The curves in order, found first: the walk hands out no addresses
    // that a later step moves.
    std::vector<int32_t*> curves;
    for (ModelNode* n = model_list_head; n; n = n->next) {
      int32_t* obj = model_node_entity(n);
      if (!curve_object(obj)) continue;
      rec_for_each_child(obj, [&](int32_t* r) {
        if ((!q || r == q) && (r == p || (record_drawn(obj) && record_drawn(r))) && curve_edit_kind(r) >= 0)
          curves.push_back(r);
        return true;
      });
    }
    for (int32_t* r : curves) {
      int32_t* obj = object_of(r);
      const ModelNode* node = model_node_find(obj);
      uint32_t flags = (p || q) ? 0 : kEditReference;
      const int k = curve_edit_kind(r);
      if (obj == current) flags |= kEditCurrentObject;
      if ((p || q) && (r == p || (p_is_object && obj == p) || (node && node->selected > 0))) flags |= kEditActive;
      std::vector<int32_t> copy;
      if (k == 3) {
        if (flags & kEditActive) {
          message(40748, "Sorry, can not edit all curves. Change curve representation!");
          g_edit.entries.clear();
          return 0;
        }
        copy = tessellated_copy(r);
        flags = kEditReference;
      }
      int turn = 0;
      if (!turn_given && (flags & kEditActive) && (r == p || (p_is_object && p == current))) {
        turn = 1;
        turn_given = true;
      }
      int32_t* shown = copy.empty() ? r : copy.data();
      const int kind = k == 1 ? 1 : 0;
      const int result = add_edit_curve(shown, kind, curve_closed(shown), flags, turn, copy.empty() ? nullptr : r, type);
      if (result == 0) return 0;
      ++added;
      if (turn) turned = result;
      if (q && r == q) offset_key = g_edit.entries.back().key;
    }
  }
  if (!p) {
    const int result = add_edit_curve(nullptr, new_kind, 0, kEditCurrentObject | kEditActive, 1, nullptr, type);
    if (result == 0) return 0;
    turned = result;
    ++added;
  }
  if (added == 0) {
    message(40749, "Sorry, no editable curves");
    return 0;
  }
  {
    int32_t words[3] = {0, 0, 0};
    if (p && rec_headlen(p) > 25) std::copy(p + 23, p + 26, words);
    if (g_editor.curveedit_set_edit_param) g_editor.curveedit_set_edit_param(9, words);
  }
  ViewPanes& v = view_panes();
  if (turned == 2) {
    ModelNode* node = current ? model_node_find(current) : current_node;
    if (node) {
      pane_fit_camera(v.active_pane, nullptr, 1);
      select_pane(v.active_pane);
    } else {
      for (CurveEditEntry& e : g_edit.entries)
        if (e.flags & kEditActive) {
          e.saved_extents = v.half_extent[static_cast<std::size_t>(v.active_pane)];
          e.saved_view = v.camera[static_cast<std::size_t>(v.active_pane)];
          e.saved_view_kind = current_view_kind;
          break;
        }
    }
  }
  show_record(current);
  for (CurveEditEntry& e : g_edit.entries) e.hidden = 1;
  gl_capture_release();
  view_painted_once = 0;
  if (CShellView* view = get_active_view()) view->ViewChanged();
  redraw_all_views("StartEditCurve");
  gl_capture_frame(1);
  for (CurveEditEntry& e : g_edit.entries) {
    int32_t* rec = entry_record(e);
    const float* pts = e.point_count > 0 ? first_point(rec) : nullptr;
    if (g_editor.curveedit_add_curve)
      g_editor.curveedit_add_curve(e.key, e.point_count, e.kind, e.colour[0], e.colour[1], e.colour[2], e.flags,
                                   e.closed, pts);
    if (!g_editor.curveedit_change_curve) continue;
    if (e.plane_hint) g_editor.curveedit_change_curve(e.key, 11, &e.plane_hint);
    int32_t flag = 0;
    const int32_t layer = get_record_layer_bits(entry_model_record(e) ? entry_model_record(e) : rec, &flag);
    const int32_t has = layer > 0 ? 1 : 0;
    g_editor.curveedit_change_curve(e.key, 5, &has);
    g_editor.curveedit_change_curve(e.key, 6, &layer);
    g_editor.curveedit_change_curve(e.key, 7, &flag);
  }
  if (!q) return 1;
  if (g_editor.curveedit_offset_command) g_editor.curveedit_offset_command();
  const int32_t one = 1;
  if (offset_key && g_editor.curveedit_change_curve) g_editor.curveedit_change_curve(offset_key, 1, &one);
  return 1;
}

// ---- Taking the curves back ----------------------------------------------------

std::optional<EditedCurve> next_edited_curve(std::optional<std::size_t> after) {
  for (std::size_t i = after ? *after + 1 : 0; i < g_edit.entries.size(); ++i) {
    const CurveEditEntry& e = g_edit.entries[i];
    EditedCurve c;
    c.entry = i;
    c.is_new = e.owned;
    int32_t p1 = 0;
    if (g_editor.curveedit_get_curve_info) g_editor.curveedit_get_curve_info(e.key, 1, &p1);
    int count = 0;
    if (((e.flags & kEditActive) || (p1 & 4)) && g_editor.curveedit_get_curve &&
        g_editor.curveedit_get_curve(e.key, &count, nullptr, nullptr, nullptr, nullptr, nullptr) && count > 0) {
      c.points.resize(static_cast<std::size_t>(count) * 3);
      g_editor.curveedit_get_curve(e.key, &count, &c.colour[0], &c.colour[1], &c.colour[2], &c.closed,
                                   c.points.data());
      c.points.resize(static_cast<std::size_t>(count) * 3);
      c.point_count = count;
      c.changed = 1;
      c.kind = e.kind;
      if (e.planar && !view_panes().four_view) {
        for (std::size_t j = 0; j + 2 < c.points.size(); j += 3) {
          const double dist = e.plane[0] * c.points[j] + e.plane[1] * c.points[j + 1] +
                              e.plane[2] * c.points[j + 2] + e.plane[3];
          if (std::fabs(dist) > 0.0001)
            for (std::size_t k = 0; k < 3; ++k) c.points[j + k] = static_cast<float>(c.points[j + k] - dist * e.plane[k]);
        }
      }
    }
    int32_t p5 = 0;
    if (g_editor.curveedit_get_curve_info && g_editor.curveedit_get_curve_info(e.key, 5, &p5) && p5) {
      g_editor.curveedit_get_curve_info(e.key, 6, &c.layer_value);
      g_editor.curveedit_get_curve_info(e.key, 7, &c.layer_flag);
    }
    return c;
  }
  return std::nullopt;
}

void curve_edit_shift_behind(std::ptrdiff_t at, std::ptrdiff_t words) {
  if (words == 0) return;
  for (CurveEditEntry& e : g_edit.entries) {
    if (e.record > at) e.record += words;
    if (e.source > at) e.source += words;
  }
}

namespace {

// The editor's model points through the active pane, as window points.
std::vector<int> window_polygon(const std::vector<float>& pts) {
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(v.active_pane)];
  std::vector<int> xy;
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
    const double x = t[0] * pts[i] + t[1] * pts[i + 1] + t[2] * pts[i + 2] + t[3];
    const double y = t[4] * pts[i] + t[5] * pts[i + 1] + t[6] * pts[i + 2] + t[7];
    xy.push_back(static_cast<int>(std::lround(x)));
    xy.push_back(static_cast<int>(std::lround(v.height - y)));
  }
  return xy;
}

void finish_record(int32_t* rec, int type, const EditedCurve& c) {
  show_record(rec);
  if (type == kEditExisting) entity_set_color(rec, c.colour);
  int32_t words[3] = {0, 0, 0};
  if (g_editor.curveedit_get_edit_param) g_editor.curveedit_get_edit_param(9, words);
  if (rec_headlen(rec) > 25) std::copy(words, words + 3, rec + 23);
}

}  // namespace

int32_t* finish_edit_curve(int type, int apply, int* status, int selection_flags) {
  int st = 0;
  for (CurveEditEntry& e : g_edit.entries) e.hidden = 0;
  bool applied = false, undo_done = false;
  int32_t* result = nullptr;
  for (auto c = next_edited_curve(std::nullopt); c; c = next_edited_curve(c->entry)) {
    CurveEditEntry& e = g_edit.entries[c->entry];
    const int n = c->point_count;
    if (type == kEditPolygonSelection && apply) {
      applied = true;
      if (n < 3) {
        st = 2;
        continue;
      }
      const std::vector<int> xy = window_polygon(c->points);
      BeginBusyCursor();
      auto select = view_hooks().select_inside_polygon;
      const int found = select ? select(xy.data(), n, selection_flags) : 0;
      EndBusyCursor();
      if (found) {
        if (g_services.selection_changed) g_services.selection_changed();
      } else {
        MsgBoxOk("No objects found within the polygon, selection unchanged");
      }
      st = 0;
      continue;
    }
    if (!apply || !c->changed || type < kEditExisting || type > kEditPointList || (type == kEditNewCurve && !c->is_new))
      continue;
    if (!undo_done && !model_is_empty() && g_services.record_undo_step) {
      if (type == kEditExisting) g_services.record_undo_step(GetLangTextOr(40724, "Edit Polygon").c_str());
      if (type == kEditNewCurve && n > 0) g_services.record_undo_step(GetLangTextOr(40723, "Create Polygon").c_str());
    }
    if (type == kEditExisting || type == kEditNewCurve) undo_done = true;
    const bool enough = n > 0 && (c->kind != 1 || n > 3);
    switch (type) {
      case kEditExisting: {
        int32_t* rec = e.owns_memory ? nullptr : model_record_at(e.record);
        if (!rec) break;
        const std::ptrdiff_t at = e.record;
        const std::ptrdiff_t before = rec_totlen(rec);
        int32_t* moved = replace_curve_points(rec, c->points.data(), n, 0, c->closed);
        if (!moved) break;
        const std::ptrdiff_t now = model_offset_of(moved);
        curve_edit_shift_behind(at, (now - at) + (rec_totlen(moved) - before));
        e.record = now;
        set_record_layer_bits(moved, c->layer_value, c->layer_flag);
        finish_record(moved, type, *c);
        applied = true;
        break;
      }
      case kEditNewCurve: {
        if (!enough || !g_services.create_curve_object) break;
        int32_t* made = g_services.create_curve_object(c->kind == 1 ? 1 : 0, c->closed, TMPSET, c->points.data(), n);
        if (!made) break;
        finish_record(made, type, *c);
        applied = true;
        break;
      }
      case kEditTriangleRegion:
        if (n == 0) break;
        applied = true;
        if (n <= 2) {
          st = 2;
        } else if (!c->closed) {
          st = 3;
        } else {
          BeginBusyCursor();
          if (g_services.tri_edit_select_in_polygon) g_services.tri_edit_select_in_polygon(n, c->points.data());
          EndBusyCursor();
          st = 0;
        }
        break;
      case kEditPointList:
        applied = true;
        result = enough ? new_point_chain(c->points.data(), n, c->kind == 1 ? 1 : 0, c->closed) : nullptr;
        st = result ? 0 : 4;
        break;
      default: break;
    }
  }
  if (type != kEditTriangleRegion) {
    if (!applied) st = 1;
    pop_view_state();
  } else if (!applied) {
    st = 0;
  }
  // The curves are the scene's again.
  redraw_all_views("FinishEditCurve");
  if (status) *status = st;
  return result;
}

int is_edited_curve(const int32_t* rec) {
  if (!rec) return 0;
  for (CurveEditEntry& e : g_edit.entries)
    if (entry_record(e) == rec) return 1;
  return 0;
}

int curve_edit_hides(const int32_t* rec) {
  for (const CurveEditEntry& e : g_edit.entries)
    if (e.hidden && entry_model_record(e) == rec) return 1;
  return 0;
}

// ---- The Curve edit state ------------------------------------------------------

void curve_edit_enter() {
  g_edit.edit_on_empty_scene = 0;
  if (model_buffer) gl_capture_frame(1);
  float step = 0.0f;
  int snap = 0;
  if (setting_int("STG_CE_SHOW_GRID", 0) < 0) {
    float major = 0.0f;
    get_grid_steps(nullptr, &major, nullptr);
    step = major > 0 ? major : 0.0f;
  } else {
    snap = setting_int("STG_CE_SNAP_TO_GRID", 0);
    step = setting_float("STG_CE_GRID_STEP", 1.0f);
  }
  g_grid.visible = get_grid_visible();
  g_grid.type = get_grid_type();
  get_grid_steps(&g_grid.minor, &g_grid.major, &g_grid.number);
  const int32_t one = 1;
  if (g_editor.curveedit_set_edit_param) g_editor.curveedit_set_edit_param(11, &one);
  float bg[3] = {0.0f, 0.0f, 0.5f};
  std::string text;
  if (g_services.get_text_setting && g_services.get_text_setting("STG_DPY_BACKGROUND", &text)) {
    float r[3];
    if (std::sscanf(text.c_str(), "%f %f %f", &r[0], &r[1], &r[2]) == 3) std::copy(r, r + 3, bg);
  }
  const ViewPanes& v = view_panes();
  const int views = v.four_view ? 4 : 1;
  CShellView* view = get_active_view();
  const void* window = view ? static_cast<const void*>(view->window()) : nullptr;
  const void* windows[4] = {window, window, window, window};
  g_edit.editor_handle =
      g_editor.curveedit_open ? g_editor.curveedit_open(views, windows, bg[0], bg[1], bg[2], step, snap, 0) : 0;
  if (g_edit.editor_handle) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    if (!scene_model_box(lo, hi)) {
      g_edit.edit_on_empty_scene = 1;
      gl_capture_frame(1);
    }
    if (v.four_view)
      for (int pane = 1; pane <= 4; ++pane) hand_pane_to_editor(pane, pane - 1);
    else
      hand_pane_to_editor(0, 0);
    std::string help;
    for (const char* line : kHelpLines) help += line;
    if (g_services.push_hint) g_services.push_hint(help.c_str());
  }
  if (g_services.enable_viewing_toolbar) g_services.enable_viewing_toolbar();
}

void curve_edit_leave() {
  const bool was_open = g_edit.editor_handle != 0;
  g_edit.editor_handle = 0;
  if (was_open && g_editor.curveedit_close && !g_editor.curveedit_close()) MsgBoxOk("CE_EndEdit failed");
  if (g_editor.curveedit_status_text) g_editor.curveedit_status_text("");
  // A drag the editor left unfinished lets the mouse go with it.
  if (CShellView* view = get_active_view())
    if (wxWindow* w = view->window(); w && w->HasCapture()) w->ReleaseMouse();
  gl_capture_release();
  set_grid_visible(g_grid.visible);
  set_grid_type(g_grid.type);
  set_grid_steps(&g_grid.minor, &g_grid.major, &g_grid.number);
  g_edit.entries.clear();
  g_edit.counter = 0;
  if (was_open && g_services.pop_hint) g_services.pop_hint();
  int objects = 0;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (const int32_t* r = model_node_entity(n); r && listdepth_of_subtype(rec_subtype(r)) == LEVEL_OBJECT) ++objects;
  const bool keep_hidden = g_edit.edit_on_empty_scene && objects == 1;
  if (!keep_hidden)
    if (int32_t* r = model_node_entity(current_node)) {
      int32_t* o = object_of(r);
      if (o && o != model_buffer && listdepth_of_subtype(rec_subtype(o)) == LEVEL_OBJECT)
        show_record(o);
    }
  g_edit.edit_on_empty_scene = 0;
}

void install_curve_edit_state() {
  InteractionStateHooks& h = interaction_state_hooks();
  h.curve_editor_open = curve_edit_enter;
  h.curve_editor_close = curve_edit_leave;
}

int forward_to_curve_editor(const CurveEditorMessage& m) {
  return g_editor.curveedit_window_proc ? g_editor.curveedit_window_proc(m) : 2;
}

void curve_edit_command() {
  // Again while editing: the edit is taken back and ends.
  if (get_view_state() == STATE_CURVE_EDIT) {
    int status = 0;
    finish_edit_curve(g_command_type, 1, &status, 0);
    return;
  }
  int32_t* object = current_editable_curve_object();
  const bool curves = object != nullptr;
  set_view_state(STATE_CURVE_EDIT);
  g_command_type = curves ? kEditExisting : kEditNewCurve;
  if (!start_edit_curve(g_command_type, curves ? object : nullptr, nullptr, 0)) {
    pop_view_state();
    return;
  }
  if (g_editor.curveedit_set_callback) g_editor.curveedit_set_callback(command_done);
}

int32_t* current_editable_curve_object() {
  int32_t* r = model_node_entity(current_node);
  int32_t* object = r ? object_of(r) : nullptr;
  return object && curve_object(object) && find_curve_in_record(object) ? object : nullptr;
}

void curve_edit_reset() {
  g_edit = CurveEditState{};
  g_grid = SavedGrid{};
  g_command_type = kEditExisting;
}
