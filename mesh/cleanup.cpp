#include "mesh/cleanup.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

// Pushes rec with a new reference; false when memory ran out.
bool push_ref(TriCell** list, TriRecord* rec, MeshContext* ctx) {
  TriCell* c = trilist_push(list, 0, ctx);
  if (!c) return false;
  c->tri = tri_addref(rec);
  return true;
}

void edge_box(const MeshVertex* a, const MeshVertex* b, float* box) {
  box_of_points(vertex_point(a), vertex_point(b), box);
  box_widen(box, point_tolerance);
}

// ---- Vertex stars ---------------------------------------------------------------------------

struct Fan {
  std::vector<TriRecord*> tris;  // one reference each
  std::vector<float> cosines;    // largest corner cosine of each triangle
  float max_edge = 0.0f;         // longest edge at the vertex
  float last_cos = -1.0f;        // largest corner cosine of the last triangle added
};

struct VertexStar {
  MeshVertex* vertex = nullptr;
  std::vector<Fan> fans;
  float max_edge = 0.0f;
  float max_cos = -1.0f;
};

void release_star(VertexStar& s, MeshContext* ctx) {
  for (Fan& f : s.fans)
    for (TriRecord* r : f.tris) tri_release(r, ctx);
  s.fans.clear();
}

void release_stars(std::vector<VertexStar>& stars, MeshContext* ctx) {
  for (VertexStar& s : stars) release_star(s, ctx);
  stars.clear();
}

int corner_of(const TopoTriangle* t, const MeshVertex* v) {
  for (int k = 0; k < 3; ++k)
    if (t->v[k] == v) return k;
  return -1;
}

double distance(const MeshVertex* a, const MeshVertex* b) {
  return point_distance(vertex_point(a), vertex_point(b), 3);
}

// Cosine of the triangle's smallest angle.
double largest_corner_cos(const TopoTriangle* t) {
  double best = -1.0;
  for (int k = 0; k < 3; ++k) {
    const float* p = vertex_point(t->v[k]);
    const float* a = vertex_point(t->v[(k + 1) % 3]);
    const float* b = vertex_point(t->v[(k + 2) % 3]);
    const double ax = double(a[0]) - p[0], ay = double(a[1]) - p[1], az = double(a[2]) - p[2];
    const double bx = double(b[0]) - p[0], by = double(b[1]) - p[1], bz = double(b[2]) - p[2];
    const double la = std::sqrt(ax * ax + ay * ay + az * az);
    const double lb = std::sqrt(bx * bx + by * by + bz * bz);
    if (!(la > 0.0) || !(lb > 0.0)) return 1.0;
    best = std::max(best, (ax * bx + ay * by + az * bz) / (la * lb));
  }
  return best;
}

void add_to_fan(VertexStar& star, Fan& fan, TriRecord* r, bool front, uint32_t stamp) {
  TopoTriangle* t = r->topo;
  r->stamp = stamp;
  const int k = corner_of(t, star.vertex);
  const double e =
      std::max(distance(t->v[k], t->v[(k + 1) % 3]), distance(t->v[k], t->v[(k + 2) % 3]));
  const double c = largest_corner_cos(t);
  if (e > fan.max_edge) fan.max_edge = static_cast<float>(e);
  fan.last_cos = static_cast<float>(c);
  if (fan.max_edge > star.max_edge) star.max_edge = fan.max_edge;
  if (fan.last_cos > star.max_cos) star.max_cos = fan.last_cos;
  fan.cosines.reserve(fan.cosines.size() + 1);
  if (front)
    fan.tris.insert(fan.tris.begin(), r);
  else
    fan.tris.push_back(r);
  tri_addref(r);
  if (front)
    fan.cosines.insert(fan.cosines.begin(), static_cast<float>(c));
  else
    fan.cosines.push_back(static_cast<float>(c));
}

// Walks around the star's vertex from start, first across the edge at slot
// first_slot; answers whether the walk came back to start.
bool walk_fan(VertexStar& star, Fan& fan, TopoTriangle* start, int first_slot, bool front,
              uint32_t stamp) {
  const MeshVertex* v = star.vertex;
  TopoTriangle* prev = start;
  TopoTriangle* next = start->nb[first_slot];
  while (next) {
    if (next == start) return true;
    if (static_cast<long>(fan.tris.size()) > static_cast<long>(v->refs)) return false;
    const int k = has_corners(next) ? corner_of(next, v) : -1;
    TriRecord* r = next->rec;
    if (k < 0 || !r || r->stamp == stamp || next->mark != 0) return false;
    add_to_fan(star, fan, r, front, stamp);
    // Leave over the other edge at the vertex.
    int in = -1;
    toptri_neighbour_slot(prev, next, &in);
    int out;
    if (in == k)
      out = (k + 2) % 3;
    else if (in == (k + 2) % 3)
      out = k;
    else
      out = next->nb[k] == prev ? (k + 2) % 3 : k;
    prev = next;
    next = next->nb[out];
  }
  return false;
}

void build_fans(MeshVertex* v, VertexStar& star, const std::vector<TriRecord*>& order,
                MeshContext* ctx);

// The star of v: one fan per run of linked triangles around it.
bool build_star(TreeNode* root, MeshVertex* v, VertexStar& star, MeshContext* ctx) {
  star.vertex = v;
  TriCell* users = nullptr;
  int err = 0;
  ++ctx->visit_stamp;
  if (!tree_collect_vertex_users(root, v, &users, nullptr, &err, ctx)) {
    trilist_free(&users, ctx);
    return false;
  }
  // The list is newest first: walk it in the order found.
  std::vector<TriRecord*> order;
  try {
    for (TriCell* c = users; c; c = c->next) order.push_back(c->tri);
    std::reverse(order.begin(), order.end());
    build_fans(v, star, order, ctx);
  } catch (...) {
    trilist_free(&users, ctx);
    throw;
  }
  trilist_free(&users, ctx);
  return true;
}

void build_fans(MeshVertex* v, VertexStar& star, const std::vector<TriRecord*>& order,
                MeshContext* ctx) {
  const uint32_t stamp = ++ctx->visit_stamp;
  for (TriRecord* r : order) {
    TopoTriangle* s = r ? r->topo : nullptr;
    if (!has_corners(s) || r->stamp == stamp || s->mark != 0) continue;
    const int c = corner_of(s, v);
    if (c < 0) continue;
    star.fans.emplace_back();
    Fan& fan = star.fans.back();
    add_to_fan(star, fan, r, false, stamp);
    if (!walk_fan(star, fan, s, c, false, stamp)) walk_fan(star, fan, s, (c + 2) % 3, true, stamp);
  }
}

bool is_fan_candidate(const TopoTriangle* t) {
  static const int bits[] = {TRI_BIT_DUPLICATE_IN_SHELL,
                             TRI_BIT_OVERLAP_IN_SHELL,
                             TRI_BIT_INTERSECT_IN_SHELL,
                             TRI_BIT_MULTI_EDGE_IN_SHELL,
                             TRI_BIT_GAP,
                             TRI_BIT_INVERTED_NORMAL};
  if (!has_corners(t) || t->mark != 0 || toptri_neighbour_count(t) < 1) return false;
  for (int b : bits)
    if (toptri_bit(t, b)) return true;
  return false;
}

}  // namespace

int remove_surplus_edge_triangles(TreeNode* root, int* removed, MeshContext* ctx) {
  if (removed) *removed = 0;
  if (!root || !ctx) return 1;
  while (true) {
    ++ctx->visit_stamp;
    tree_clear_marks(root);
    TriCell* collected = nullptr;
    int count = 0;
    int32_t query = 0;
    bool stop = false, memory = false;
    try {
      tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
        TopoTriangle* t = r->topo;
        if (!has_corners(t) || toptri_neighbour_count(t) >= 3) return true;
        if (topo_poll_stop()) {
          stop = true;
          return false;
        }
        for (int k = 0; k < 3; ++k) {
          float box[6];
          edge_box(t->v[k], t->v[(k + 1) % 3], box);
          if (tree_count_edge_users(root, box, t->v[k], t->v[(k + 1) % 3], t->shell, ++query, ctx) >
              2) {
            if (!push_ref(&collected, r, ctx)) {
              memory = true;
              return false;
            }
            ++count;
            break;
          }
        }
        return true;
      });
    } catch (const std::bad_alloc&) {
      memory = true;
    }
    tree_clear_marks(root);
    if (stop || memory || (count > 0 && topo_poll_stop())) {
      trilist_free(&collected, ctx);
      return 0;
    }
    if (count == 0) break;
    for (TriCell* c = collected; c; c = c->next) mesh_remove_triangle(c->tri, ctx);
    if (removed) *removed += count;
    trilist_free(&collected, ctx);
  }
  return 1;
}

int thin_vertex_fans(TreeNode* root, MeshContext* ctx) {
  if (!root || !ctx) return 1;
  tree_clear_marks(root);
  std::vector<VertexStar> stars;
  std::vector<TriRecord*> candidates;
  auto release_candidates = [&] {
    for (TriRecord* r : candidates) tri_release(r, ctx);
    candidates.clear();
  };
  bool first = true;
  try {
    while (true) {
      tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
        if (is_fan_candidate(r->topo)) candidates.push_back(tri_addref(r));
        return true;
      });
      tree_clear_vertex_marks(root, ctx);
      for (TriRecord* r : candidates) {
        TopoTriangle* t = r->topo;
        if (!has_corners(t)) continue;
        for (MeshVertex* v : t->v) {
          if (v->mark != 0) continue;
          v->mark = 1;
          stars.emplace_back();
          if (!build_star(root, v, stars.back(), ctx)) {
            release_stars(stars, ctx);
            release_candidates();
            return 0;
          }
          if (stars.back().fans.size() < 2) {
            release_star(stars.back(), ctx);
            stars.pop_back();
          }
        }
      }
      release_candidates();
      if (stars.empty()) break;
      if (first) {
        std::stable_sort(stars.begin(), stars.end(), [](const VertexStar& a, const VertexStar& b) {
          return a.max_edge > b.max_edge;
        });
        first = false;
      }
      for (VertexStar& star : stars) {
        Fan* fan = nullptr;
        for (Fan& f : star.fans)
          if (!fan || f.max_edge > fan->max_edge) fan = &f;
        int pick = -1;
        float best = -1.0f;
        for (int i = 0; i < static_cast<int>(fan->tris.size()); ++i) {
          const TopoTriangle* t = fan->tris[i]->topo;
          if (!t || t->mark == 2) continue;
          if (pick < 0 || fan->cosines[i] > best) {
            pick = i;
            best = fan->cosines[i];
          }
        }
        if (pick < 0) continue;
        TriRecord* r = fan->tris[pick];
        r->topo->mark = 2;
        r->topo->shell = -1;
        fan->tris.erase(fan->tris.begin() + pick);
        fan->cosines.erase(fan->cosines.begin() + pick);
        mesh_remove_triangle(r, ctx);
        tri_release(r, ctx);
      }
      release_stars(stars, ctx);
      ++ctx->visit_stamp;
    }
  } catch (const std::bad_alloc&) {
    release_stars(stars, ctx);
    release_candidates();
    return 0;
  }
  return 1;
}

int unlink_marked_neighbours(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return 1;
  TriCell* all = nullptr;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &all, nullptr, ctx)) {
    trilist_free(&all, ctx);
    return 0;
  }
  for (TriCell* c = all; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (int k = 0; k < 3; ++k) {
      TopoTriangle* n = t->nb[k];
      if (!n || (toptri_out_index(n) != -99 && toptri_out_index(n) != -999)) continue;
      int back = -1;
      if (toptri_neighbour_slot(t, n, &back) && back >= 0) n->nb[back] = nullptr;
      t->nb[k] = nullptr;
    }
  }
  trilist_free(&all, ctx);
  return 1;
}
