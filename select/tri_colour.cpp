#include "select/tri_colour.h"

#include <cmath>
#include <new>

#include "core/entity.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

namespace {

struct ColourSource {
  double point[3] = {0, 0, 0};
  TriEditPick pick;
};

ColourSource g_sources[2];
int g_source_count = 0;
std::vector<ColourUndoEntry> g_undo;

constexpr int kModeSources = 4;
constexpr int kModeDestination = 5;

int bar_mode() {
  auto f = colour_bar_hooks().mode;
  return f ? f() : 0;
}
void set_bar_mode(int mode) {
  if (auto f = colour_bar_hooks().set_mode) f(mode);
}

// The picked triangle's nearest corner to the window point, with its point.
bool nearest_corner_pick(int x, int y, TriEditPick* pick, double point[3]) {
  double hit[3];
  if (!tri_surface_pick(x, y, pick, hit)) return false;
  double corners[3][3];
  if (!tri_pick_corners(*pick, corners)) return false;
  pick->corner = nearest_screen_corner(corners, x, y);
  for (int i = 0; i < 3; ++i) point[i] = corners[pick->corner][i];
  return true;
}

double distance3(const double a[3], const double b[3]) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Writes corner colours, record colour and pairs back into the picked
// triangle: the FACE header or the topological triangle.
void write_tri_colours(const TriEditPick& p, const float record_colour[3],
                       const float corners[3][3], const float* uv) {
  int32_t* rec = tri_pick_record(p);
  if (!rec) return;
  if (record_colour) entity_set_color(rec, record_colour);
  if (p.kind == kTriPickFace) {
    if (corners) trirec_set_vertex_colors(rec, corners);
    if (uv) trirec_set_uvs(rec, uv);
    return;
  }
  TopoTriangle* t = tri_pick_triangle(p);
  if (!t) return;
  if (corners) toptri_set_corner_colors(t, corners);
  if (uv)
    if (TexCorners* tex = toptri_tex(t))
      for (int i = 0; i < 6; ++i) tex->uv[i] = uv[i];
}

// Puts source number c - 1 back from a source-pick entry.
void restore_source(const ColourUndoEntry& e) {
  const int i = e.count - 1;
  if (i < 0 || i > 1) return;
  ColourSource& s = g_sources[i];
  s.pick = e.pick;
  s.pick.corner = e.corner[0];
  double corners[3][3];
  if (e.corner[0] >= 0 && e.corner[0] < 3 && tri_pick_corners(s.pick, corners))
    for (int k = 0; k < 3; ++k) s.point[k] = corners[e.corner[0]][k];
}

}  // namespace

int read_tri_colours(const TriEditPick& p, TriColourData* out) {
  *out = TriColourData{};
  int32_t* rec = tri_pick_record(p);
  if (!rec) return 0;
  entity_get_color(rec, out->record_colour);
  get_record_rgb_bytes(rec, out->record_rgb);
  if (p.kind == kTriPickFace) {
    out->has_corners = trirec_get_vertex_colors(rec, out->corners);
    out->has_uvs = trirec_get_uvs(rec, out->uv);
    return 1;
  }
  const TopoTriangle* t = tri_pick_triangle(p);
  if (!t) return 0;
  out->has_corners = toptri_get_corner_vectors(t, out->corners[0], out->corners[1],
                                               out->corners[2]);
  if (const TexCorners* tex = toptri_tex(t)) {
    out->has_uvs = 1;
    for (int i = 0; i < 6; ++i) out->uv[i] = tex->uv[i];
  }
  return 1;
}

int tri_edit_pick_colour_source(int x, int y) {
  if (g_source_count >= 2) return 0;
  TriEditPick pick;
  double point[3];
  if (!nearest_corner_pick(x, y, &pick, point)) return 0;
  for (int s = 0; s < g_source_count; ++s) {
    const double* q = g_sources[s].point;
    if (std::fabs(q[0] - point[0]) < 0.001 && std::fabs(q[1] - point[1]) < 0.001 &&
        std::fabs(q[2] - point[2]) < 0.001) {
      MsgBoxOk("This point is already selected!");
      return 0;
    }
  }
  ColourSource& s = g_sources[g_source_count];
  s.pick = pick;
  for (int i = 0; i < 3; ++i) s.point[i] = point[i];
  const int32_t corners[3] = {pick.corner, -1, -1};
  colour_undo_push(kColourUndoSource, g_source_count + 1, pick, 0, corners, nullptr, nullptr,
                   nullptr);
  ++g_source_count;
  return 1;
}

int tri_edit_paint_corner(int x, int y) {
  if (g_source_count < 1) return 0;
  TriEditPick dest;
  double b_point[3];
  if (!nearest_corner_pick(x, y, &dest, b_point)) return 0;
  TriColourData src[2];
  float e[2][3] = {}, c[2][3] = {}, uv[2][2] = {};
  int texture = 0;
  for (int s = 0; s < g_source_count; ++s) {
    const TriEditPick& p = g_sources[s].pick;
    if (!read_tri_colours(p, &src[s])) return 0;
    const int k = p.corner;
    for (int i = 0; i < 3; ++i) {
      e[s][i] = src[s].record_colour[i];
      c[s][i] = src[s].has_corners ? src[s].corners[k][i] : e[s][i];
    }
    if (p.kind == kTriPickFace) texture = src[s].has_uvs;
    else if (src[s].has_uvs) texture = 1;
    if (src[s].has_uvs) {
      uv[s][0] = src[s].uv[2 * k];
      uv[s][1] = src[s].uv[2 * k + 1];
    }
  }
  float E[3], C[3], UV[2] = {uv[0][0], uv[0][1]};
  for (int i = 0; i < 3; ++i) {
    E[i] = e[0][i];
    C[i] = c[0][i];
  }
  if (g_source_count == 2) {
    const double d0 = distance3(b_point, g_sources[0].point);
    const double d1 = distance3(b_point, g_sources[1].point);
    if (d0 + d1 == 0) return 0;
    const double w = d1 / (d0 + d1);
    for (int i = 0; i < 3; ++i) {
      E[i] = static_cast<float>(w * e[0][i] + (1 - w) * e[1][i]);
      C[i] = src[1].has_corners ? static_cast<float>(w * c[0][i] + (1 - w) * c[1][i]) : E[i];
    }
    if (texture)
      for (int i = 0; i < 2; ++i) UV[i] = static_cast<float>(w * uv[0][i] + (1 - w) * uv[1][i]);
  }
  TriColourData before;
  if (!read_tri_colours(dest, &before)) return 0;
  int32_t flags = kColourSavedCorners;
  float corners[3][3];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      corners[k][i] = before.has_corners && k != dest.corner ? before.corners[k][i] : C[i];
  const bool new_uvs = before.has_uvs && texture;
  float pairs[6];
  for (int i = 0; i < 6; ++i) pairs[i] = before.uv[i];
  if (new_uvs) {
    pairs[2 * dest.corner] = UV[0];
    pairs[2 * dest.corner + 1] = UV[1];
    flags |= kColourSavedUvs;
  }
  write_tri_colours(dest, dest.kind == kTriPickFace ? E : nullptr, corners,
                    new_uvs ? pairs : nullptr);
  const int32_t none[3] = {-1, -1, -1};
  colour_undo_push(kColourUndoApply, 1, dest, flags, none, before.record_rgb, before.corners,
                   before.uv);
  refresh_painted_entity(tri_pick_object(dest));
  return 1;
}

int colour_undo_pop() {
  if (g_undo.empty()) return 0;
  const ColourUndoEntry e = g_undo.back();
  g_undo.pop_back();
  if (e.type == kColourUndoSource) {
    if (e.count < 1) return 0;
    if (bar_mode() == kModeDestination) set_bar_mode(kModeSources);
    g_source_count = e.count - 1;
    return 1;
  }
  if (e.type != kColourUndoApply) return 0;
  int32_t* object = tri_pick_object(e.pick);
  // The record's colour words as they were, so that a FACE without a colour
  // of its own gets none back (an ICSURF object's never changed).
  if (int32_t* rec = tri_pick_record(e.pick)) set_record_rgb_bytes(rec, e.record_rgb);
  write_tri_colours(e.pick, nullptr,
                    (e.flags & kColourSavedCorners) ? e.corner_colours : nullptr,
                    (e.flags & kColourSavedUvs) ? e.uv : nullptr);
  refresh_painted_entity(object);
  if (bar_mode() == kModeSources) {
    set_bar_mode(kModeDestination);
    // The sources of that application: the nearest source picks below it.
    for (std::size_t i = g_undo.size(); i-- > 0;) {
      if (g_undo[i].type != kColourUndoSource) continue;
      const ColourUndoEntry& top = g_undo[i];
      g_source_count = top.count;
      restore_source(top);
      if (top.count == 2 && i > 0 && g_undo[i - 1].type == kColourUndoSource)
        restore_source(g_undo[i - 1]);
      break;
    }
  }
  return 1;
}

int colour_undo_push(int32_t type, int32_t count, const TriEditPick& pick, int32_t flags,
                     const int32_t corners[3], const uint8_t record_rgb[3],
                     const float corner_colours[3][3], const float uv[6]) {
  ColourUndoEntry e;
  e.type = type;
  e.flags = flags;
  e.pick = pick;
  e.count = count;
  for (int k = 0; k < 3; ++k) {
    e.corner[k] = corners ? corners[k] : -1;
    for (int i = 0; i < 3; ++i) {
      if (record_rgb) e.record_rgb[i] = record_rgb[i];
      if (corner_colours) e.corner_colours[k][i] = corner_colours[k][i];
    }
  }
  if (uv)
    for (int i = 0; i < 6; ++i) e.uv[i] = uv[i];
  try {
    if (g_undo.size() == g_undo.capacity()) g_undo.reserve(g_undo.capacity() + kColourUndoGrowth);
    g_undo.push_back(e);
  } catch (const std::bad_alloc&) {
    std::vector<ColourUndoEntry>().swap(g_undo);
    return 0;
  }
  return 1;
}

void colour_undo_clear() { std::vector<ColourUndoEntry>().swap(g_undo); }

int colour_undo_depth() { return static_cast<int>(g_undo.size()); }

const std::vector<ColourUndoEntry>& colour_undo_entries() { return g_undo; }

void colour_sources_clear() { g_source_count = 0; }

int colour_source_count() { return g_source_count; }

const TriEditPick* colour_source_pick(int i, double point[3]) {
  if (i < 0 || i >= g_source_count) return nullptr;
  if (point)
    for (int k = 0; k < 3; ++k) point[k] = g_sources[i].point[k];
  return &g_sources[i].pick;
}

ColourBarHooks& colour_bar_hooks() {
  static ColourBarHooks hooks;
  return hooks;
}

void colour_bar_mode_entered(int mode) {
  if (mode != kModeDestination) colour_sources_clear();
  if (mode != kModeSources && mode != kModeDestination) colour_undo_clear();
}

void tri_colour_reset() {
  colour_sources_clear();
  for (ColourSource& s : g_sources) s = ColourSource{};
  colour_undo_clear();
}
