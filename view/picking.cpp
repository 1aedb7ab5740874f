#include "view/picking.h"

#include <wx/gdicmn.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "mesh/mesh_context.h"
#include "mesh/ray_parity.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "view/clip_state.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/repair_colours.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/surface_display.h"
#include "view/view_hooks.h"

int last_pick_hit_count = 0;
int popup_hit_index = 0;

namespace {

constexpr int kFirstSelectWords = 512;
constexpr int kMostSelectWords = 1 << 24;

std::vector<PickHit> g_hits;
int g_iter = -1;
int g_select_words = kFirstSelectWords;
uint32_t g_generation = 1;
// What the model was when the generation was taken: a model read anew or
// grown moves or lengthens the buffer.
const int32_t* g_seen_buffer = nullptr;
int32_t g_seen_length = 0;
PickTag g_picked;

int level(const int32_t* rec) { return rec ? listdepth_of_subtype(rec_subtype(rec)) : -1; }

void check_model() {
  const int32_t length = model_buffer ? rec_totlen(model_buffer) : 0;
  if (model_buffer != g_seen_buffer || length != g_seen_length) {
    g_seen_buffer = model_buffer;
    g_seen_length = length;
    g_hits.clear();
    g_iter = -1;
    ++g_generation;
  }
}

uint32_t depth_word(double t) {
  const double z = std::clamp(t, 0.0, 1.0) * 4294967295.0;
  return static_cast<uint32_t>(std::llround(z));
}

// Every triangle of a drawn triangle model in the pick window about the GL
// window point, with the drawn record it belongs to.
template <class Fn>
void for_each_window_crossing(double wx, double wy, Fn&& fn) {
  if (!model_buffer) return;
  const PaneTransform& to_window = view_panes().world_to_window[get_active_pane()];
  const double window[4] = {wx - kPickHalfWindow, wy - kPickHalfWindow, wx + kPickHalfWindow,
                            wy + kPickHalfWindow};
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    MeshContext* ctx = mesh_group_context(g);
    if (!ctx || !record_drawn(g)) return true;
    const GroupObjects objects = group_objects(g);
    std::vector<WindowCrossing> crossings;
    if (!mesh_window_crossings(ctx->tree, to_window.data(), window, &crossings)) return true;
    for (const WindowCrossing& c : crossings) {
      const int slot = objects.slot_of(toptri_set_id(c.tri));
      const int32_t* rec = slot < 0 ? g : objects.by_set[static_cast<std::size_t>(slot)].second;
      if (record_drawn(rec)) fn(c, rec);
    }
    return true;
  });
}

// The hit of the name, widened to the depths.
void add_hit(std::map<uint32_t, PickHit>& found, uint32_t name, uint32_t zmin, uint32_t zmax) {
  auto [it, fresh] = found.try_emplace(name, PickHit{name, zmin, zmax});
  if (!fresh) {
    it->second.zmin = std::min(it->second.zmin, zmin);
    it->second.zmax = std::max(it->second.zmax, zmax);
  }
}

// Triangle models: one hit per drawn object that has a triangle in the pick
// window, with the depth range of its clipped triangles as the selection pass
// records it.
void cpu_pass(double wx, double wy, std::map<uint32_t, PickHit>& found) {
  const bool errors_only = get_show_errors_only() != 0;
  const DisplayValues& d = display_values();
  for_each_window_crossing(wx, wy, [&](const WindowCrossing& c, const int32_t* rec) {
    if (errors_only && repair_shade(c.tri, d) == REPAIR_SHADE_NONE) return;
    const uint32_t name = record_gl_name(rec);
    const uint32_t zmin = depth_word(c.zmin), zmax = depth_word(c.zmax);
    add_hit(found, name, zmin, zmax);
  });
  // The shaded surfaces' triangles.
  const PaneTransform& to_window = view_panes().world_to_window[get_active_pane()];
  const double window[4] = {wx - kPickHalfWindow, wy - kPickHalfWindow, wx + kPickHalfWindow,
                            wy + kPickHalfWindow};
  for_each_surface_triangle([&](const int32_t* rec, const float* corners) {
    double zmin, zmax;
    if (triangle_window_crossing(to_window.data(), window, corners, &zmin, &zmax))
      add_hit(found, record_gl_name(rec), depth_word(zmin), depth_word(zmax));
  });
}

// Everything else: a selection pass through the redraw in a pick window
// around the point. The buffer grows and the pass repeats while it
// overflows. false when it cannot hold the hits.
bool gl_pass(double wx, double wy, std::map<uint32_t, PickHit>& found) {
  CShellView* view = get_active_view();
  if (!view || !view->MakeCurrent()) return true;
  const int pane = get_active_pane();
  select_pane(pane);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::vector<GLuint> buffer;
  GLint n = -1;
  for (;;) {
    buffer.assign(static_cast<std::size_t>(g_select_words), 0);
    glSelectBuffer(g_select_words, buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(wx, wy, 2.0 * kPickHalfWindow, 2.0 * kPickHalfWindow, viewport);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    set_pick_pass(1);
    redraw_all_views("CShellView::GraphicPick");
    set_pick_pass(0);
    n = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    if (n >= 0 || g_select_words >= kMostSelectWords) break;
    g_select_words *= 2;
  }
  if (n < 0) return false;
  std::size_t at = 0;
  for (GLint i = 0; i < n && at + 3 <= buffer.size(); ++i) {
    const GLuint names = buffer[at];
    if (at + 3 + names > buffer.size()) break;
    const GLuint zmin = buffer[at + 1], zmax = buffer[at + 2];
    const GLuint name = names ? buffer[at + 2 + names] : 0;
    at += 3 + names;
    if (!name) continue;
    add_hit(found, name, zmin, zmax);
  }
  return true;
}

bool record_below(int32_t* parent, const int32_t* rec, int depth) {
  bool hit = false;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == rec || (depth < 3 && c < rec && rec < rec_end(c) && record_below(c, rec, depth + 1)))
      hit = true;
    return !hit && c <= rec;
  });
  return hit;
}

}  // namespace

void set_pick_pass(int flag) { pick_pass = flag; }

PickTag pick_tag(const int32_t* rec) {
  check_model();
  return PickTag{record_gl_name(rec), g_generation};
}

int32_t* pick_tag_record(const PickTag& tag) {
  check_model();
  if (tag.generation != g_generation) return nullptr;
  return checked_pick_record(tag.name);
}

int32_t* checked_pick_record(uint32_t name) {
  int32_t* rec = record_from_gl_name(name);
  if (!rec || !record_below(model_buffer, rec, 1)) return nullptr;
  return rec;
}

int pick_at_window_point(int x, int y) {
  check_model();
  g_hits.clear();
  g_iter = -1;
  popup_hit_index = 0;
  const double wx = x, wy = view_panes().height - y;
  std::map<uint32_t, PickHit> found;
  if (pick_meshes_on_cpu) cpu_pass(wx, wy, found);
  const bool held = gl_pass(wx, wy, found);
  for (const auto& [name, hit] : found) g_hits.push_back(hit);
  // Nearest first; equal depths in draw order, which is record order.
  std::stable_sort(g_hits.begin(), g_hits.end(),
                   [](const PickHit& a, const PickHit& b) { return a.zmin < b.zmin; });
  last_pick_hit_count = held ? static_cast<int>(g_hits.size()) : -1;
  return last_pick_hit_count;
}

int pick_triangle_vertices(int x, int y, double out[3][3]) {
  const TopoTriangle* best = nullptr;
  double best_z = 2.0;
  // The nearest; the first of equal depths in record order.
  for_each_window_crossing(x, view_panes().height - y, [&](const WindowCrossing& c, const int32_t*) {
    if (c.zmin < best_z) best = c.tri, best_z = c.zmin;
  });
  if (!best) return 0;
  for (int i = 0; i < 3; ++i) {
    out[i][0] = best->v[i]->x;
    out[i][1] = best->v[i]->y;
    out[i][2] = best->v[i]->z;
  }
  return 1;
}

const std::vector<PickHit>& pick_hits() {
  check_model();
  return g_hits;
}

int pick_select_buffer_words() { return g_select_words; }

int32_t* pick_next_hit(int direction) {
  check_model();
  if (g_hits.empty()) return nullptr;
  const int n = static_cast<int>(g_hits.size());
  int32_t* rec = nullptr;
  if (g_iter < 0) {
    g_iter = 0;
    rec = checked_pick_record(g_hits[0].name);
  } else if (direction > 0) {
    if (g_iter + 1 < n) {
      rec = checked_pick_record(g_hits[static_cast<std::size_t>(++g_iter)].name);
    } else {
      rec = checked_pick_record(g_hits[static_cast<std::size_t>(g_iter)].name);
      g_iter = -1;
    }
  } else {
    if (g_iter > 0) --g_iter;
    rec = checked_pick_record(g_hits[static_cast<std::size_t>(g_iter)].name);
  }
  return rec;
}

void forget_picks() {
  g_hits.clear();
  g_iter = -1;
  popup_hit_index = 0;
  last_pick_hit_count = 0;
  g_picked = PickTag{};
  ++g_generation;
}

int32_t* picked_object() { return pick_tag_record(g_picked); }

ModelNode* picked_node() { return model_node_find(picked_object()); }

void set_picked(const int32_t* rec) { g_picked = rec ? pick_tag(rec) : PickTag{}; }

void clear_picks() { g_picked = PickTag{}; }

bool is_dimensioning_record(const int32_t* rec) {
  if (!rec) return false;
  return (rec_subtype(rec) == DIMENSIONING && level(rec) == LEVEL_GROUP) ||
         (rec_subtype(rec) == DIMENSION && level(rec) == LEVEL_OBJECT);
}

bool pickable_record(const int32_t* rec) {
  if (!rec) return false;
  const int32_t type = rec_listtype(rec);
  return rec_subtype(rec) == LIGHTOBJ || rec == find_scene_record(model_buffer) ||
         is_surface_like_record(rec) || is_curve_object_kind(rec) || (type >= 31 && type <= 34) ||
         is_dimensioning_record(rec) || level(rec) == LEVEL_GROUP;
}

namespace {

int mode_level() {
  const int mode = view_hooks().selection_mode ? view_hooks().selection_mode() : 1;
  switch (mode) {
    case 1: return LEVEL_ROOT;
    case 2: return LEVEL_GROUP;
    case 3: return LEVEL_OBJECT;
    default: return LEVEL_SUBOBJECT;
  }
}

}  // namespace

int32_t* lift_pick_to_selection_level(int32_t* rec) {
  const int target = std::max(mode_level(), int{LEVEL_GROUP});
  for (int guard = 0; rec && level(rec) > target && level(rec) <= LEVEL_SUBOBJECT && guard < 4; ++guard) {
    int32_t* owner = entity_owner(rec);
    if (!owner || owner == rec) break;
    rec = owner;
  }
  return rec;
}

bool is_at_selection_level(const int32_t* rec) {
  if (!rec) return false;
  const int mode = mode_level();
  if (mode == LEVEL_OBJECT) return level(rec) == LEVEL_OBJECT && is_surface_like_record(rec);
  if (mode == LEVEL_SUBOBJECT) return level(rec) == LEVEL_SUBOBJECT && is_lineset_or_curveset(rec);
  return level(rec) == mode;
}

// ---- The view's picking ----------------------------------------------------------------------

bool CShellView::GraphicPick(int x, int y, int* hit_count) {
  const int n = pick_at_window_point(x, y);
  if (hit_count) *hit_count = n;
  return n > 0;
}

int32_t* CShellView::PickInfoAtPoint(std::string& text, const wxPoint& point, int select) {
  text.clear();
  if (point == wxDefaultPosition) return nullptr;
  if (select && last_pick_x >= 0 && std::abs(point.x - last_pick_x) < 3 &&
      std::abs(point.y - last_pick_y) < 3) {
    int32_t* r = PickNextHit(text, pick_tag_record(m_lastPicked), 1, select);
    last_pick_x = point.x;
    last_pick_y = point.y;
    return r;
  }
  GraphicPick(point.x, point.y);
  int32_t* hit = pick_next_hit(1);
  int32_t* kept = pickable_record(hit) ? hit : nullptr;
  if (hit && select) {
    set_picked(kept);
    OnVpopupSelect();
    redraw_all_views("CShellView::OnLButtonUp");
  }
  ObjectPathText(kept, 1, text);
  if (kept) m_lastPicked = pick_tag(kept);
  last_pick_x = point.x;
  last_pick_y = point.y;
  return kept;
}

int32_t* CShellView::PickNextHit(std::string& text, int32_t* current, int deeper, int select) {
  if (!current) return nullptr;
  int32_t* r = pick_next_hit(deeper ? 1 : -1);
  if (!r || r == current || is_dimensioning_record(r)) return r;
  ObjectPathText(r, 1, text);
  m_lastPicked = pick_tag(r);
  if (select) {
    set_picked(r);
    OnVpopupSelect();
  }
  return r;
}

void CShellView::ObjectPathText(const void* item, int kind, std::string& text) {
  text.clear();
  if (!item) return;
  const int32_t* rec = nullptr;
  if (kind == 1) {
    rec = static_cast<const int32_t*>(item);
    if (rec_subtype(rec) == LIGHTOBJ) {
      int number = 0;
      for (int n = 1, count = count_scene_lights(model_buffer); n <= count; ++n)
        if (get_scene_light(model_buffer, n) == rec) number = n;
      text = number > 0 ? "Light " + std::to_string(number) : "Unknown light!";
      return;
    }
    if (rec == find_scene_record(model_buffer)) {
      text = "Camera";
      return;
    }
  } else if (kind == 0 || kind == 2) {
    // A tree item's data is its node.
    rec = model_node_entity(static_cast<const ModelNode*>(item));
  } else {
    return;
  }
  if (!rec) return;
  std::string labels[3];
  if (!view_hooks().tree_item_labels || !view_hooks().tree_item_labels(rec, 1, labels)) {
    text = "No tree elem";
    return;
  }
  auto join = [&](int from) {
    for (int i = from; i >= 0; --i) {
      if (labels[i].empty()) continue;
      if (!text.empty()) text += "/";
      text += labels[i];
    }
  };
  switch (level(rec)) {
    case 1: text = labels[0]; break;
    case 2: join(1); break;
    case 3: join(2); break;
    default: text = "Strange" + labels[0]; break;
  }
}

namespace {

SurfacePickFn g_surface_pick_override = nullptr;

using Vec3 = std::array<double, 3>;

Vec3 map_point(const PaneTransform& m, const double p[3]) {
  Vec3 r;
  for (int i = 0; i < 3; ++i) r[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
  return r;
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Where the view ray through GL window point (wx, wy) meets the plane of the
// three model points; false when it runs parallel to it.
bool ray_plane_point(int pane, double wx, double wy, const Vec3 c[3], Vec3& out) {
  const PaneTransform& to_world = view_panes().window_to_world[static_cast<std::size_t>(pane)];
  const double w0[3] = {wx, wy, 0.0}, w1[3] = {wx, wy, 1.0};
  const Vec3 a = map_point(to_world, w0), b = map_point(to_world, w1);
  const Vec3 n = cross(sub(c[1], c[0]), sub(c[2], c[0]));
  const Vec3 d = sub(b, a);
  const double den = dot(n, d);
  if (std::fabs(den) < 1e-300) return false;
  const double t = dot(n, sub(c[0], a)) / den;
  for (int k = 0; k < 3; ++k) out[k] = a[k] + t * d[k];
  return true;
}

// The clip sides in test order (X, Y, Z minimum, then maximum) that are
// active, at most the usable planes: axis, minimum flag and position.
struct ClipSide {
  int axis;
  bool minimum;
  double at;
};

std::vector<ClipSide> active_sides(const ViewClipState& c) {
  std::vector<ClipSide> sides;
  // The box the drawn clip planes stand on.
  if (c.usable_planes <= 0 || !c.box_valid) return sides;
  const float* box = c.box;
  for (int i = 0; i < 6 && static_cast<int>(sides.size()) < c.usable_planes; ++i) {
    const int a = i % 3;
    const bool minimum = i < 3;
    const double s = c.axis[i];
    if (minimum ? s <= 0 : s >= 100) continue;
    sides.push_back({a, minimum, box[a] + (box[a + 3] - box[a]) * (s - 1) / 99.0});
  }
  return sides;
}

bool outside(const std::vector<ClipSide>& sides, const double p[3]) {
  for (const ClipSide& s : sides)
    if (s.minimum ? p[s.axis] < s.at : p[s.axis] > s.at) return true;
  return false;
}

}  // namespace

int point_is_clipped(const float point[3], int whole, const int32_t* rec) {
  const ViewClipState& c = view_clip_state();
  if (!c.enabled) return 0;
  const int pane = get_active_pane();
  const int n = rec && rec_datalen(rec) >= 3 ? rec_datalen(rec) / 3 : 0;
  const float* pts = n ? reinterpret_cast<const float*>(rec + rec_headlen(rec)) : nullptr;
  // The viewing-plane cut keeps what lies at or beyond depth_limit in eye
  // space, as the drawn clip plane does.
  const bool depth_cut = c.depth_limit < 1e29;
  const std::vector<ClipSide> sides = active_sides(c);
  if (whole) {
    for (int i = 0; i < n; ++i) {
      const double p[3] = {pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]};
      if (depth_cut && clip_eye_depth(p) > c.depth_limit) return 1;
      if (outside(sides, p)) return 1;
    }
    return 0;
  }
  if (!point || n < 3 || (!depth_cut && sides.empty())) return 0;
  // A window point: the model point where its view ray meets the record.
  Vec3 corners[3], hit;
  for (int i = 0; i < 3; ++i) corners[i] = {pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]};
  if (!ray_plane_point(pane, point[0], point[1], corners, hit)) return 0;
  if (depth_cut && clip_eye_depth(hit.data()) > c.depth_limit) return 1;
  return outside(sides, hit.data()) ? 1 : 0;
}

void set_surface_pick_override(SurfacePickFn fn) { g_surface_pick_override = fn; }

namespace {

struct SurfaceCandidate {
  double depth;
  SurfaceHit hit;
  float window[3];
  float corners[9];
};

// A candidate at GL window point (wx, wy) on the triangle: the point where
// the view ray meets it, when that lies inside it (a little slack for the
// pixel's centre); false otherwise.
bool candidate_on(int pane, double wx, double wy, const Vec3 c[3], SurfaceCandidate& out) {
  Vec3 p;
  if (!ray_plane_point(pane, wx, wy, c, p)) return false;
  const Vec3 n = cross(sub(c[1], c[0]), sub(c[2], c[0]));
  const double nn = dot(n, n);
  if (nn <= 0) return false;
  for (int i = 0; i < 3; ++i) {
    const Vec3 e = sub(c[(i + 1) % 3], c[i]);
    // Barycentric weight of the opposite corner, by area.
    if (dot(cross(e, sub(p, c[i])), n) / nn < -1e-6) return false;
  }
  const PaneTransform& to_window = view_panes().world_to_window[static_cast<std::size_t>(pane)];
  const Vec3 w = map_point(to_window, p.data());
  out.depth = w[2];
  for (int k = 0; k < 3; ++k) {
    out.hit.point[k] = p[k];
    out.window[k] = static_cast<float>(w[k]);
    for (int i = 0; i < 3; ++i) out.corners[3 * i + k] = static_cast<float>(c[i][k]);
  }
  return true;
}

bool candidate_clipped(const SurfaceCandidate& s) {
  int32_t face[7 + 9] = {};
  init_record(face, POLYG3, FACE);
  face[W_HEADLEN] = 7;
  face[W_DATALEN] = 9;
  for (int k = 0; k < 9; ++k) face[7 + k] = float_word(s.corners[k]);
  return point_is_clipped(s.window, 0, face) != 0;
}

// POLYHD objects drawn in the tree, their FACEs tested one by one.
template <class Fn>
void for_each_drawn_polyhd(int32_t* rec, int depth, Fn&& fn) {
  rec_for_each_child(rec, [&](int32_t* c) {
    if (!record_drawn(c)) return true;
    if (rec_subtype(c) == POLYHD)
      fn(c);
    else if (depth < 2 && rec_listtype(c) == NODE && rec_subtype(c) != ICKTXT)
      for_each_drawn_polyhd(c, depth + 1, fn);
    return true;
  });
}

}  // namespace

SurfaceHit pick_nearest_surface_point(int x, int y) {
  if (g_surface_pick_override) return g_surface_pick_override(x, y);
  if (!model_buffer) return {};
  const int pane = get_active_pane();
  const double wx = x, wy = view_panes().height - y;
  std::vector<SurfaceCandidate> found;
  for_each_window_crossing(wx, wy, [&](const WindowCrossing& c, const int32_t* rec) {
    if (rec_subtype(rec) != ICSURF || !c.tri->rec) return;
    Vec3 corners[3];
    for (int i = 0; i < 3; ++i) corners[i] = {c.tri->v[i]->x, c.tri->v[i]->y, c.tri->v[i]->z};
    SurfaceCandidate s;
    if (!candidate_on(pane, wx, wy, corners, s)) return;
    s.hit.kind = ICSURF;
    s.hit.record = const_cast<int32_t*>(rec);
    s.hit.tri = c.tri->rec;
    found.push_back(s);
  });
  for_each_drawn_polyhd(model_buffer, 0, [&](int32_t* poly) {
    rec_for_each_child(poly, [&](int32_t* face) {
      if (rec_subtype(face) != FACE || rec_datalen(face) < 9) return true;
      const float* f = reinterpret_cast<const float*>(face + rec_headlen(face));
      Vec3 corners[3];
      for (int i = 0; i < 3; ++i) corners[i] = {f[3 * i], f[3 * i + 1], f[3 * i + 2]};
      SurfaceCandidate s;
      if (!candidate_on(pane, wx, wy, corners, s)) return true;
      s.hit.kind = POLYHD;
      s.hit.record = face;
      found.push_back(s);
      return true;
    });
  });
  // The nearest to the eye that the clip planes leave; the first of equal
  // depths in the order met.
  std::stable_sort(found.begin(), found.end(),
                   [](const SurfaceCandidate& a, const SurfaceCandidate& b) { return a.depth < b.depth; });
  for (const SurfaceCandidate& s : found)
    if (s.depth >= 0.0 && s.depth <= 1.0 && !candidate_clipped(s)) return s.hit;
  return {};
}

namespace {
TrianglePickFn g_transform_triangle_pick = nullptr;
}

void set_transform_triangle_pick(TrianglePickFn fn) { g_transform_triangle_pick = fn; }

int transform_triangle_pick(int x, int y, double out[3][3]) {
  return g_transform_triangle_pick ? g_transform_triangle_pick(x, y, out) : pick_triangle_vertices(x, y, out);
}
