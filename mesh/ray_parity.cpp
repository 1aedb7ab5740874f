#include "mesh/ray_parity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"

namespace {

struct D3 {
  double x, y, z;
};

D3 d3(const MeshVertex* v) { return {v->x, v->y, v->z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const D3& a) { return std::sqrt(dot(a, a)); }

// Whether the ray o + t d (t >= 0) meets the box widened by pad.
template <class T>
bool ray_meets_box(const double* o, const double* d, const T* box, double pad) {
  double t0 = 0.0, t1 = INFINITY;
  for (int a = 0; a < 3; ++a) {
    const double lo = double(box[a]) - pad, hi = double(box[a + 3]) + pad;
    if (d[a] == 0.0) {
      if (o[a] < lo || o[a] > hi) return false;
      continue;
    }
    double ta = (lo - o[a]) / d[a], tb = (hi - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

enum class Crossing { kNone, kClean, kAmbiguous };

// How the ray (unit direction) meets the triangle; tol is the width of the
// band around edges, corners and the start point in which no decision is made.
Crossing classify(const TopoTriangle* t, const D3& o, const D3& d, const double* od,
                  const double* dd, double tol) {
  const D3 a = d3(t->v[0]), b = d3(t->v[1]), c = d3(t->v[2]);
  const D3 e1 = b - a, e2 = c - a;
  const D3 n = cross(e1, e2);
  const double nl = norm(n);
  if (!(nl > 0.0)) return Crossing::kNone;  // collapsed triangle: nothing to cross
  const double dn = dot(d, n) / nl;          // cosine between ray and normal
  const double height = dot(o - a, n) / nl;  // signed distance of the start from the plane
  if (std::fabs(dn) < 1e-12) {
    // Parallel: undecidable when the ray runs in the plane across the triangle.
    if (std::fabs(height) > tol) return Crossing::kNone;
    const double box[6] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                           std::min({a.z, b.z, c.z}), std::max({a.x, b.x, c.x}),
                           std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
    return ray_meets_box(od, dd, box, tol) ? Crossing::kAmbiguous : Crossing::kNone;
  }
  const double s = -height / dn;  // ray parameter of the plane (unit direction)
  const D3 h = {o.x + s * d.x, o.y + s * d.y, o.z + s * d.z};
  // Signed distances of h from the three edge lines, positive inside.
  const D3 corners[3] = {a, b, c};
  double dist[3];
  for (int i = 0; i < 3; ++i) {
    const D3& p = corners[i];
    const D3& q = corners[(i + 1) % 3];
    const D3 e = q - p;
    const double el = norm(e);
    if (!(el > 0.0)) return Crossing::kNone;
    dist[i] = dot(cross(e, h - p), n) / (nl * el);
  }
  const double lo = std::min({dist[0], dist[1], dist[2]});
  if (lo < -tol) return Crossing::kNone;
  if (std::fabs(height) <= tol) return Crossing::kAmbiguous;  // starts on the triangle
  if (s < 0.0) return Crossing::kNone;
  if (lo <= tol) return Crossing::kAmbiguous;  // through an edge or a corner
  return Crossing::kClean;
}

}  // namespace

int mesh_ray_parity(TreeNode* root, TreeNode* start_leaf, const TriRecord* skip,
                    const float* point, const float* dir, int* parity, int* reliable,
                    RepairRunState* rs, int* err, MeshContext* ctx) {
  (void)start_leaf;
  (void)rs;
  (void)ctx;
  *parity = 1;
  *reliable = 0;
  if (!root || !point || !dir) return 1;
  const double tol = point_tolerance;
  for (int a = 0; a < 3; ++a)
    if (!(point[a] >= root->box[a] && point[a] <= root->box[a + 3])) return 1;
  D3 d = {dir[0], dir[1], dir[2]};
  const double dl = norm(d);
  if (!(dl > 0.0) || !std::isfinite(dl)) return 1;
  d = {d.x / dl, d.y / dl, d.z / dl};
  const D3 o = {point[0], point[1], point[2]};
  const double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
  const TopoTriangle* skip_t = skip ? skip->topo : nullptr;

  try {
    std::vector<std::pair<const TopoTriangle*, bool>> hits;  // triangle, ambiguous
    std::vector<TreeNode*> stack;
    stack.push_back(root);
    while (!stack.empty()) {
      TreeNode* n = stack.back();
      stack.pop_back();
      if (!ray_meets_box(od, dd, n->box, tol)) continue;
      if (n->left || n->right) {
        if (n->right) stack.push_back(n->right);
        if (n->left) stack.push_back(n->left);
        continue;
      }
      for (TriCell* c = n->tris; c; c = c->next) {
        const TriRecord* r = c->tri;
        const TopoTriangle* t = r ? r->topo : nullptr;
        if (!t || t == skip_t || !t->v[0] || !t->v[1] || !t->v[2]) continue;
        if (!ray_meets_box(od, dd, r->box, tol)) continue;
        Crossing k = classify(t, o, d, od, dd, tol);
        if (k != Crossing::kNone) hits.emplace_back(t, k == Crossing::kAmbiguous);
      }
    }
    std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
      return std::less<const TopoTriangle*>()(x.first, y.first);
    });
    long count = 0;
    bool ambiguous = false;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (i > 0 && hits[i].first == hits[i - 1].first) continue;
      if (hits[i].second)
        ambiguous = true;
      else
        ++count;
    }
    *parity = static_cast<int>(count & 1);
    *reliable = ambiguous ? 0 : 1;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}
