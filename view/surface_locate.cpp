#include "view/surface_locate.h"

#include <cmath>
#include <cstddef>

#include "core/drawing_services.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/triangles.h"
#include "model/ops/surface_paste.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/scene.h"

namespace {

// The window point (y from the top) of a model point in the active pane;
// false before the panes have a size.
bool window_point_of(const double p[3], double w[2]) {
  const ViewPanes& v = view_panes();
  if (v.height <= 0) return false;
  const PaneTransform& m = v.world_to_window[static_cast<std::size_t>(v.active_pane)];
  w[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
  w[1] = v.height - (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]);
  return true;
}

// The corner of the facet nearest to its hit point.
int nearest_corner(const FacetHit& f) {
  int best = 0;
  double best_d2 = 0;
  for (int i = 0; i < 3; ++i) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (f.corners[i][k] - f.point[k]) * (f.corners[i][k] - f.point[k]);
    if (i == 0 || d2 < best_d2) best = i, best_d2 = d2;
  }
  return best;
}

// The corner whose window image is the window point (within half a pixel
// each way), the nearest of them; -1 when none is.
int corner_at_window(const FacetHit& f, int x, int y) {
  int best = -1;
  double best_d2 = 0;
  for (int i = 0; i < 3; ++i) {
    double w[2];
    if (!window_point_of(f.corners[i], w)) return -1;
    const double dx = w[0] - x, dy = w[1] - y;
    if (std::fabs(dx) > 0.5 || std::fabs(dy) > 0.5) continue;
    if (best < 0 || dx * dx + dy * dy < best_d2) best = i, best_d2 = dx * dx + dy * dy;
  }
  return best;
}

int alt_held() {
  const ViewModeQueries& q = view_mode_queries();
  return q.alt_down ? q.alt_down() : 0;
}

}  // namespace

int view_window_ray(int x, int y, float world[3], float eye[3], float target[3]) {
  const ViewPanes& v = view_panes();
  if (v.height <= 0) return 0;
  const auto pane = static_cast<std::size_t>(v.active_pane);
  const PaneTransform& m = v.window_to_world[pane];
  const double w[3] = {static_cast<double>(x), static_cast<double>(v.height - y), 0.0};
  for (int r = 0; r < 3; ++r) {
    const double* row = m.data() + 4 * r;
    world[r] = static_cast<float>(row[0] * w[0] + row[1] * w[1] + row[2] * w[2] + row[3]);
    eye[r] = static_cast<float>(v.camera[pane].eye[static_cast<std::size_t>(r)]);
    target[r] = static_cast<float>(v.camera[pane].target[static_cast<std::size_t>(r)]);
  }
  return 1;
}

int32_t* view_pick_surface_at(int x, int y, int kind, int* hits, const int32_t* excluded) {
  (void)kind;
  const int n = pick_at_window_point(x, y);
  if (hits) *hits = n;
  const int32_t* last = nullptr;
  for (const PickHit& h : pick_hits()) {
    int32_t* rec = checked_pick_record(h.name);
    if (!rec) continue;
    if (rec == last) break;
    last = rec;
    if (rec == excluded || get_record_maintype(rec) != SURFACE) continue;
    return rec;
  }
  return nullptr;
}

int view_pick_facet(int x, int y, FacetHit* hit) {
  const SurfaceHit h = pick_nearest_surface_point(x, y);
  if (!h.record || (h.kind != POLYHD && h.kind != ICSURF)) return 0;
  FacetHit out;
  out.kind = h.kind == ICSURF ? ICSURF : POLYHD;
  out.record = h.record;
  for (int k = 0; k < 3; ++k) out.point[k] = h.point[k];
  if (h.kind == ICSURF) {
    if (!h.tri || !h.tri->topo) return 0;
    for (int i = 0; i < 3; ++i) {
      out.corners[i][0] = h.tri->topo->v[i]->x;
      out.corners[i][1] = h.tri->topo->v[i]->y;
      out.corners[i][2] = h.tri->topo->v[i]->z;
    }
  } else {
    if (rec_datalen(h.record) < 9) return 0;
    const int32_t* p = rec_data(h.record);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) out.corners[i][k] = word_float(p[3 * i + k]);
  }
  *hit = out;
  return 1;
}

int view_point_locate(int x, int y, int refine, SurfaceLocation* out) {
  SurfaceLocation loc;
  loc.window[0] = x;
  loc.window[1] = y;
  FacetHit f;
  if (view_pick_facet(x, y, &f)) {
    float d[3];
    facet_direction(f.corners, d);
    loc.record = f.record;
    // With Alt the nearest corner; the refining call lands on the corner it
    // was sent to.
    const int corner = refine ? corner_at_window(f, x, y) : alt_held() ? nearest_corner(f) : -1;
    const double* p = corner >= 0 ? f.corners[corner] : f.point;
    for (int k = 0; k < 3; ++k) {
      loc.point[k] = static_cast<float>(p[k]);
      loc.normal[k] = -d[k];
      for (int i = 0; i < 3; ++i) loc.triangle[i][k] = f.corners[i][k];
    }
    double w[2];
    if (!refine && corner >= 0 && window_point_of(f.corners[corner], w)) {
      // Located roughly: the caller asks again from the corner's window point.
      loc.window[0] = static_cast<int>(std::lround(w[0]));
      loc.window[1] = static_cast<int>(std::lround(w[1]));
      *out = loc;
      return 1;
    }
    *out = loc;
    return 2;
  }
  loc.record = locate_on_surface(x, y, true, loc.point, loc.normal, &loc.u, &loc.v);
  if (!loc.record) return 0;
  *out = loc;
  return 2;
}

void install_surface_locate_services() {
  DrawingServices& d = shell_services().drawing;
  d.view_ray = view_window_ray;
  d.pick_surface_at = view_pick_surface_at;
  d.pick_facet = view_pick_facet;
  d.vs_point_locate = view_point_locate;
}
