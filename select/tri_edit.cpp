#include "select/tri_edit.h"

#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/predicates.h"
#include "mesh/shells.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"
#include "transform/view_link.h"

namespace {

struct TriEditState {
  TriEditPick pending[3];
  int pending_count = 0;
  std::vector<TriEditPick> added;  // three corner picks per committed triangle
  std::vector<TriEditPick> click;
  std::vector<TriEditPick> polygon;
  std::vector<SelectionStep> steps;
  int applying = 0;
  int threshold = 3;
  uint64_t version = 1;
};

TriEditState g_state;
TriEditServices g_services;
TriEditOverlay g_overlay;

void changed() { ++g_state.version; }

void message_ok(const char* text) {
  if (g_services.message_ok)
    g_services.message_ok(text);
  else
    MsgBoxOk(text);
}

void message_warn(const char* text) {
  if (g_services.message_warn)
    g_services.message_warn(text);
  else
    MsgBoxWarn(text);
}

// Appends in blocks of 50 entries; false (the array dropped, the warning
// shown) when it cannot grow.
bool append(std::vector<TriEditPick>& list, const TriEditPick* picks, std::size_t n) {
  try {
    if (list.size() + n > list.capacity()) list.reserve(list.capacity() + 50 * ((n + 49) / 50));
    list.insert(list.end(), picks, picks + n);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<TriEditPick>().swap(list);
    message_warn(kTriEditReallocFailed);
    return false;
  }
}

int pick_surface(int x, int y, int32_t** rec, TriRecord** tri, double p[3]) {
  *rec = nullptr;
  *tri = nullptr;
  if (!g_services.pick_surface) return 0;
  const int kind = g_services.pick_surface(x, y, rec, tri, p);
  return *rec ? kind : 0;
}

const float* face_point(const int32_t* face, int corner) {
  return reinterpret_cast<const float*>(face + rec_headlen(face)) + 3 * corner;
}

// Window x, y of a model point in the active pane.
void to_window(const float p[3], double out[2]) {
  const TransformPanes& panes = transform_panes();
  const double d[3] = {p[0], p[1], p[2]};
  double w[3];
  world_to_pane(panes.pane[static_cast<std::size_t>(panes.active_pane)], d, w);
  out[0] = w[0];
  out[1] = w[1];
}

struct Polygon2d {
  std::vector<float> xy;  // window x, y pairs
  double box[4] = {1e300, 1e300, -1e300, -1e300};
};

// Whether enough corners lie inside: the count starts at 3 and drops per
// corner outside, the candidate failing once it is below the threshold.
bool corners_inside(const Polygon2d& poly, const float c[3][3], int threshold) {
  int count = 3;
  for (int i = 0; i < 3; ++i) {
    double w[2];
    to_window(c[i], w);
    const bool outside = w[0] < poly.box[0] || w[1] < poly.box[1] || w[0] > poly.box[2] ||
                         w[1] > poly.box[3] ||
                         point_in_polygon_uv(static_cast<float>(w[0]), static_cast<float>(w[1]), poly.xy.data(),
                                             static_cast<int>(poly.xy.size() / 2), nullptr) == 0;
    if (outside && --count < threshold) return false;
  }
  return true;
}

// A temporary FACE of three corners for the clip test.
bool clipped(const float c[3][3], const int32_t* face) {
  if (!g_services.point_is_clipped) return false;
  if (face) return g_services.point_is_clipped(c[0], 1, face) != 0;
  int32_t rec[7 + 9] = {};
  init_record(rec, POLYG3, FACE);
  rec[W_HEADLEN] = 7;
  trirec_set_corners(rec, &c[0][0]);
  return g_services.point_is_clipped(c[0], 1, rec) != 0;
}

bool object_shown(const int32_t* rec) {
  if ((rec[W_DISPLAY] & 1) == 0) return false;
  return !g_services.object_drawable || g_services.object_drawable(rec) != 0;
}

}  // namespace

TriEditServices& tri_edit_services() { return g_services; }
void tri_edit_services_reset() { g_services = TriEditServices{}; }

int32_t* tri_edit_pick_record(const TriEditPick& p) {
  if (p.kind != kTriPickFace && p.kind != kTriPickMesh) return nullptr;
  return tri_pick_record(p);
}

void tri_edit_pick_point(const TriEditPick& p, float out[3]) {
  const float* src = p.point;
  if (const TopoTriangle* t = tri_pick_triangle(p)) {
    const MeshVertex* v = t->v[p.corner];
    out[0] = v->x, out[1] = v->y, out[2] = v->z;
    return;
  }
  if (p.kind == kTriPickFace)
    if (const int32_t* face = tri_edit_pick_record(p)) src = face_point(face, p.corner);
  out[0] = src[0], out[1] = src[1], out[2] = src[2];
}

int tri_edit_entry_corners(const TriEditPick& p, float out[3][3]) {
  if (p.kind == kTriPickMesh) {
    const TopoTriangle* t = tri_pick_triangle(p);
    if (!t) return 0;
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* v = t->v[i];
      out[i][0] = v->x, out[i][1] = v->y, out[i][2] = v->z;
    }
    return 1;
  }
  const int32_t* face = p.kind == kTriPickFace ? tri_edit_pick_record(p) : nullptr;
  if (!face || rec_datalen(face) < 9) return 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = face_point(face, i)[k];
  return 1;
}

int tri_edit_add_corner(int x, int y) {
  TriEditState& s = g_state;
  if (s.pending_count == 3) {
    if (!append(s.added, s.pending, 3)) {
      changed();
      return -1;
    }
    s.pending_count = 0;
    changed();
    return 0;
  }
  int32_t* rec = nullptr;
  TriRecord* tri = nullptr;
  double hit[3] = {};
  const int kind = pick_surface(x, y, &rec, &tri, hit);
  TriEditPick pick;
  if (kind == kTriPickMesh || kind == kTriPickFace) {
    if (kind == kTriPickMesh && (!tri || !tri->topo)) return s.pending_count;
    if (kind == kTriPickFace && rec_datalen(rec) < 9) return s.pending_count;
    pick = tri_pick_of(kind, rec, tri);
    if (!pick.kind) return s.pending_count;
    // The nearest vertex; the first of equal ones.
    double best = 1e8;
    int corner = 0;
    for (int i = 0; i < 3; ++i) {
      TriEditPick t = pick;
      t.corner = i;
      float c[3];
      tri_edit_pick_point(t, c);
      const double d = std::sqrt((c[0] - hit[0]) * (c[0] - hit[0]) + (c[1] - hit[1]) * (c[1] - hit[1]) +
                                 (c[2] - hit[2]) * (c[2] - hit[2]));
      if (d < best) best = d, corner = i;
    }
    pick.corner = corner;
  } else if (kind != 0) {
    return s.pending_count;
  } else {
    double p[3] = {};
    const int h = g_services.view_height ? g_services.view_height() : 0;
    if (!g_services.pick_point_from_buffer || !g_services.pick_point_from_buffer(x, h - y, p))
      return s.pending_count;
    pick.kind = kTriPickFree;
    for (int k = 0; k < 3; ++k) pick.point[k] = static_cast<float>(p[k]);
  }
  float c[3];
  tri_edit_pick_point(pick, c);
  for (int i = 0; i < s.pending_count; ++i) {
    float q[3];
    tri_edit_pick_point(s.pending[i], q);
    if (std::fabs(c[0] - q[0]) < 0.001f && std::fabs(c[1] - q[1]) < 0.001f &&
        std::fabs(c[2] - q[2]) < 0.001f) {
      message_ok(kTriEditPointSelected);
      return s.pending_count;
    }
  }
  s.pending[s.pending_count++] = pick;
  changed();
  return s.pending_count;
}

int tri_edit_undo_corner() {
  TriEditState& s = g_state;
  if (s.pending_count > 0) {
    --s.pending_count;
    changed();
    return s.pending_count;
  }
  if (s.added.size() >= 3) {
    s.added.resize(s.added.size() - 3);
    changed();
  }
  return 0;
}

int tri_edit_pending_corners() { return g_state.pending_count; }
int tri_edit_added_count() { return static_cast<int>(g_state.added.size() / 3); }
int tri_edit_selection_steps() { return static_cast<int>(g_state.steps.size()); }

int32_t* tri_edit_pick_triangle(int x, int y, int* kind_out, TriRecord** tri_out) {
  int32_t* rec = nullptr;
  TriRecord* tri = nullptr;
  double hit[3];
  const int kind = pick_surface(x, y, &rec, &tri, hit);
  if (kind != kTriPickFace && kind != kTriPickMesh) return nullptr;
  if (kind == kTriPickMesh && !tri) return nullptr;
  const TriEditPick e = tri_pick_of(kind, rec, tri);
  if (!e.kind) return nullptr;
  for (const TriEditPick& c : g_state.click)
    if (tri_pick_same(c, e)) return nullptr;
  if (!append(g_state.click, &e, 1)) {
    changed();
    return nullptr;
  }
  g_state.steps.push_back({0, static_cast<int>(g_state.polygon.size())});
  changed();
  if (kind_out) *kind_out = kind;
  if (tri_out) *tri_out = kind == kTriPickMesh ? tri : nullptr;
  return rec;
}

const std::vector<TriEditPick>& tri_edit_select_in_polygon(int count, const float* points) {
  TriEditState& s = g_state;
  if (count < 3 || !points || !model_buffer) return s.polygon;
  Polygon2d poly;
  for (int i = 0; i < count; ++i) {
    double w[2];
    to_window(points + 3 * i, w);
    poly.xy.push_back(static_cast<float>(w[0]));
    poly.xy.push_back(static_cast<float>(w[1]));
    poly.box[0] = std::fmin(poly.box[0], w[0]);
    poly.box[1] = std::fmin(poly.box[1], w[1]);
    poly.box[2] = std::fmax(poly.box[2], w[0]);
    poly.box[3] = std::fmax(poly.box[3], w[1]);
  }
  const std::size_t before = s.polygon.size();
  std::vector<TriEditPick> found;
  for (ModelNode* node = model_list_head; node; node = node->next) {
    int32_t* obj = model_node_entity(node);
    if (!obj || get_record_listdepth(obj) != LEVEL_OBJECT || !object_shown(obj)) continue;
    const std::ptrdiff_t obj_at = model_offset_of(obj);
    if (rec_subtype(obj) == POLYHD) {
      rec_for_each_child(obj, [&](int32_t* face) {
        if (rec_subtype(face) != FACE || rec_datalen(face) < 9) return true;
        float c[3][3];
        for (int i = 0; i < 3; ++i)
          for (int k = 0; k < 3; ++k) c[i][k] = face_point(face, i)[k];
        if (clipped(c, face) || !corners_inside(poly, c, s.threshold)) return true;
        TriEditPick e;
        e.kind = kTriPickFace;
        e.record = model_offset_of(face);
        found.push_back(e);
        return true;
      });
    } else if (rec_subtype(obj) == ICSURF) {
      const int32_t* group = entity_owner(obj);
      MeshContext* ctx = icktxt_context(group);
      if (!ctx || !ctx->tree) continue;
      const int32_t set = get_record_word34(obj);
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        if (!t || !t->rec || toptri_set_id(t) != set) return true;
        float c[3][3];
        for (int i = 0; i < 3; ++i) c[i][0] = t->v[i]->x, c[i][1] = t->v[i]->y, c[i][2] = t->v[i]->z;
        if (clipped(c, nullptr) || !corners_inside(poly, c, s.threshold)) return true;
        TriEditPick e;
        e.kind = kTriPickMesh;
        e.record = obj_at;
        e.tri = tri_handle_of(t->rec, group);
        found.push_back(e);
        return true;
      });
    }
  }
  if (!found.empty() && append(s.polygon, found.data(), found.size()))
    s.steps.push_back({1, static_cast<int>(before)});
  changed();
  return s.polygon;
}

void tri_edit_undo_selection() {
  TriEditState& s = g_state;
  if (s.steps.empty()) return;
  const SelectionStep step = s.steps.back();
  s.steps.pop_back();
  if (step.kind == 0) {
    if (!s.click.empty()) s.click.pop_back();
  } else if (!s.polygon.empty() && step.polygon_count <= static_cast<int>(s.polygon.size())) {
    s.polygon.resize(static_cast<std::size_t>(step.polygon_count));
  }
  changed();
}

void tri_edit_reset() {
  TriEditState& s = g_state;
  s.pending_count = 0;
  std::vector<TriEditPick>().swap(s.added);
  std::vector<TriEditPick>().swap(s.click);
  std::vector<TriEditPick>().swap(s.polygon);
  std::vector<SelectionStep>().swap(s.steps);
  changed();
}

void tri_edit_set_corner_threshold(int n) {
  if (n >= 1 && n <= 3) g_state.threshold = n;
}
int tri_edit_corner_threshold() { return g_state.threshold; }

const TriEditPick* tri_edit_pending(int* count) {
  if (count) *count = g_state.pending_count;
  return g_state.pending;
}
const std::vector<TriEditPick>& tri_edit_added() { return g_state.added; }
const std::vector<TriEditPick>& tri_edit_click_selection() { return g_state.click; }
const std::vector<TriEditPick>& tri_edit_polygon_selection() { return g_state.polygon; }
void tri_edit_set_applying(int on) {
  g_state.applying = on;
  changed();
}
int tri_edit_applying() { return g_state.applying; }

// ---- Overlay -------------------------------------------------------------------

namespace {

constexpr float kGrey[3] = {0.6f, 0.6f, 0.6f};
constexpr float kPendingColour[3] = {0, 1, 1};
constexpr float kFreeColour[3] = {1, 0.6f, 0.6f};

void put(std::vector<float>& out, const float p[3], const float rgb[3]) {
  out.insert(out.end(), {p[0], p[1], p[2], rgb[0], rgb[1], rgb[2]});
}

// One vertex per pick: the given colour for triangle corners, the free-point
// colour for free points.
void put_corners(std::vector<float>& out, const TriEditPick* picks, std::size_t n, const float rgb[3]) {
  for (std::size_t i = 0; i < n; ++i) {
    float p[3];
    tri_edit_pick_point(picks[i], p);
    put(out, p, picks[i].kind == kTriPickFree ? kFreeColour : rgb);
  }
}

void put_selection(std::vector<float>& out, const std::vector<TriEditPick>& list) {
  for (const TriEditPick& e : list) {
    float c[3][3];
    if (!tri_edit_entry_corners(e, c)) continue;
    for (auto& p : c) put(out, p, kGrey);
  }
}

}  // namespace

const TriEditOverlay* tri_edit_overlay() {
  const TriEditState& s = g_state;
  if (s.applying) return nullptr;
  if (s.click.empty() && s.polygon.empty() && s.added.empty() && s.pending_count == 0) return nullptr;
  if (g_overlay.version != s.version) {
    g_overlay.triangles.clear();
    g_overlay.pending.clear();
    put_selection(g_overlay.triangles, s.click);
    put_selection(g_overlay.triangles, s.polygon);
    put_corners(g_overlay.triangles, s.added.data(), s.added.size(), kGrey);
    put_corners(g_overlay.pending, s.pending, static_cast<std::size_t>(s.pending_count), kPendingColour);
    g_overlay.pending_count = s.pending_count;
    g_overlay.version = s.version;
  }
  return &g_overlay;
}
