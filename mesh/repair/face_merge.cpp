#include "mesh/repair/face_merge.h"

#include <cmath>
#include <new>
#include <unordered_map>

#include "mesh/ray_parity.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

struct MergeWork {
  std::vector<FaceContact> contacts;
  std::vector<FaceContact> candidates;
  std::vector<EdgeUser> users;
  std::unordered_map<const IntersectionPolygon*, std::vector<uint8_t>> states;
};

MergeWork* g_work = nullptr;

double dot3(const float* a, const float* b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
         static_cast<double>(a[2]) * b[2];
}

const float* pos(const MeshVertex* v) { return &v->x; }

// Equal component by component within the point tolerance.
bool same_vector(const float* a, const float* b, double sign) {
  const double tol = point_tolerance;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - sign * b[k]) > tol) return false;
  return true;
}

// Unit in-plane direction perpendicular to edge e of t (normal x edge).
bool edge_perpendicular(const TopoTriangle* t, int e, double* out) {
  const float* a = pos(t->v[e]);
  const float* b = pos(t->v[(e + 1) % 3]);
  const double d[3] = {static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1],
                       static_cast<double>(b[2]) - a[2]};
  const float* n = t->normal;
  const double p[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
  const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (!(len > 1e-12)) return false;
  for (int k = 0; k < 3; ++k) out[k] = p[k] / len;
  return true;
}

double distance(const float* a, const float* b) {
  const double dx = static_cast<double>(a[0]) - b[0], dy = static_cast<double>(a[1]) - b[1],
               dz = static_cast<double>(a[2]) - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TopoTriangle* segment_triangle(const IntersectionPolygon* plg, int32_t k) {
  if (!plg->edges || k >= plg->edge_count || !plg->edges[k].tri) return nullptr;
  return plg->edges[k].tri->topo;
}

// The edge of t joining points k and k + 1 of the polygon, or -1.
int segment_edge(const IntersectionPolygon* plg, int32_t k, const TopoTriangle* t) {
  int e = -1;
  if (!t || !toptri_find_edge(plg->points[k].pos, plg->points[k + 1].pos, t, &e)) return -1;
  return e;
}

// The face's record at a position, or null for a triangle of no face.
FaceContact* record_of(std::vector<FaceContact>& contacts, const TopoTriangle* u) {
  const int32_t pos = u->group - 1;
  if (pos < 0 || pos >= static_cast<int32_t>(contacts.size())) return nullptr;
  return &contacts[static_cast<std::size_t>(pos)];
}

// The face filters of the ray test read the face number from the run state;
// the number is cleared on every way out.
class FaceNumberScope {
 public:
  FaceNumberScope(RepairRunState* rs, int32_t number) : rs_(rs) {
    if (rs_) rs_->face_number = number;
  }
  ~FaceNumberScope() {
    if (rs_) rs_->face_number = 0;
  }
  FaceNumberScope(const FaceNumberScope&) = delete;
  FaceNumberScope& operator=(const FaceNumberScope&) = delete;

 private:
  RepairRunState* rs_;
};

bool count_not_in_face(const TopoTriangle* t, const void* data) {
  return tri_not_in_face(t, static_cast<const RepairRunState*>(data));
}

// The face's triangles in the order of the tree, each once.
template <class Fn>
void face_triangles_in_tree(const MeshFace* face, const float* box, MeshContext* ctx, Fn&& fn) {
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(ctx->tree, box, 3, [&](TreeNode* leaf) {
    for (TriCell* c = leaf->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r->stamp == stamp || r->topo->group != face->number) continue;
      r->stamp = stamp;
      if (!fn(leaf, r)) return false;
    }
    return true;
  });
}

}  // namespace

MergeWorkScope::MergeWorkScope() : owns_(g_work == nullptr) {
  // Without memory for it each search works on its own.
  if (owns_) g_work = new (std::nothrow) MergeWork;
}

MergeWorkScope::~MergeWorkScope() {
  if (!owns_) return;
  delete g_work;
  g_work = nullptr;
}

int segment_state(const IntersectionPolygon* plg, int32_t k) {
  if (!g_work || k < 0) return 0;
  auto it = g_work->states.find(plg);
  if (it == g_work->states.end() || static_cast<std::size_t>(k) >= it->second.size()) return 0;
  return it->second[static_cast<std::size_t>(k)];
}

void segment_set_state(const IntersectionPolygon* plg, int32_t k, int state) {
  if (!g_work || k < 0) return;
  std::vector<uint8_t>& s = g_work->states[plg];
  if (s.size() <= static_cast<std::size_t>(k)) s.resize(static_cast<std::size_t>(k) + 1, 0);
  s[static_cast<std::size_t>(k)] = static_cast<uint8_t>(state);
}

bool tri_in_face(const TopoTriangle* t, const RepairRunState* rs) {
  return t && rs && t->group == rs->face_number;
}

bool tri_not_in_face(const TopoTriangle* t, const RepairRunState* rs) {
  return t && rs && t->group != rs->face_number;
}

int face_ray_side(MeshFace* face, MeshContext* ctx, RepairRunState* rs, int reverse, int* result,
                  int* err) {
  *result = 0;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  if (same_vector(face->normal, zero, 1.0) || !ctx || !ctx->tree) return 1;
  float dir[3];
  for (int k = 0; k < 3; ++k) dir[k] = reverse ? -face->normal[k] : face->normal[k];
  RepairRunState local{};
  RepairRunState* run = rs ? rs : &local;
  FaceNumberScope scope(run, face->number);
  float box[6];
  box_copy(face->box, box);
  box_widen(box, 2.0 * point_tolerance);
  bool ok = true;
  face_triangles_in_tree(face, box, ctx, [&](TreeNode*, TriRecord* r) {
    TopoTriangle* t = r->topo;
    if (!tri_in_face(t, run) || toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_DEGENERATE))
      return true;
    float centroid[3];
    toptri_centroid(t, centroid);
    int parity = 0, reliable = 0;
    if (!mesh_ray_parity_filtered(ctx->tree, r, centroid, dir, count_not_in_face, run, &parity,
                                  &reliable, err)) {
      ok = false;
      return false;
    }
    if (!reliable) return true;
    *result = parity;
    return false;
  });
  return ok ? 1 : 0;
}

int faces_orient(SeparationParams* /*params*/, MeshFaceSet* set, RepairRunState* rs, int* err,
                 MeshContext* ctx) {
  for (int32_t i = 0; i < set->count; ++i) {
    MeshFace* f = &set->faces[i];
    f->orientation = 0;
    if (!f->tris) continue;
    if (f->kind == FACE_KIND_OVERLAPPING || f->kind == FACE_KIND_DUPLICATE) {
      f->orientation = 2;
      continue;
    }
    trilist_set_normal_valid(f->tris, 0);
    int a = 0, b = 0;
    const bool ok = face_ray_side(f, ctx, rs, 0, &a, err) && face_ray_side(f, ctx, rs, 1, &b, err);
    if (ok) {
      if (a == 0 && b == 1) {
        f->orientation = 1;
      } else if (a == 1 && b == 0) {
        trilist_reverse(f->tris);
        for (float& c : f->normal) c = -c;
        f->orientation = 1;
      } else {
        f->orientation = 2;
      }
    }
    trilist_set_normal_valid(f->tris, 1);
    if (!ok) return 0;
  }
  return 1;
}

// ---- Contacts -----------------------------------------------------------------------------

void edge_triangles_collect(TopoTriangle* t, int c, std::vector<EdgeUser>& users, MeshContext* ctx) {
  users.clear();
  if (!ctx || !ctx->tree) return;
  const float* a = pos(t->v[c]);
  const float* b = pos(t->v[(c + 1) % 3]);
  float box[6];
  box_of_points(a, a, box);
  box_widen(box, point_tolerance);
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(ctx->tree, box, 3, [&](TreeNode* leaf) {
    for (TriCell* cell = leaf->tris; cell; cell = cell->next) {
      TriRecord* r = cell->tri;
      if (!r || !r->topo || r->stamp == stamp) continue;
      r->stamp = stamp;
      int k = -1;
      if (toptri_find_edge(a, b, r->topo, &k)) users.emplace_back(r->topo, k);
    }
    return true;
  });
}

void edge_collection_release(std::vector<EdgeUser>& users) {
  for (const EdgeUser& u : users) toptri_detach_neighbour(u.first, u.second);
  users.clear();
}

bool edge_opening(const TopoTriangle* t, int c, const TopoTriangle* u, int k, int* sign,
                  double* opening) {
  if (same_vector(t->normal, u->normal, 1.0) || same_vector(t->normal, u->normal, -1.0)) return false;
  double pt[3], pu[3];
  if (!edge_perpendicular(t, c, pt) || !edge_perpendicular(u, k, pu)) return false;
  *opening = pt[0] * pu[0] + pt[1] * pu[1] + pt[2] * pu[2];
  const float* third = pos(u->v[(k + 2) % 3]);
  const float* corner = pos(u->v[k]);
  double d[3] = {static_cast<double>(third[0]) - corner[0], static_cast<double>(third[1]) - corner[1],
                 static_cast<double>(third[2]) - corner[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double s = len > 0.0 ? (t->normal[0] * d[0] + t->normal[1] * d[1] + t->normal[2] * d[2]) / len : 0.0;
  *sign = s >= 0.0 ? 1 : -1;
  return true;
}

void contact_add_edge(const std::vector<EdgeUser>& users, TopoTriangle* t, int c,
                      std::vector<FaceContact>& contacts, const float* a, const float* b, bool* added) {
  const bool crowded = users.size() > 2;
  for (const EdgeUser& e : users) {
    TopoTriangle* u = e.first;
    const int k = e.second;
    if (u == t || u->group == t->group || u->nb[k]) continue;
    FaceContact* rec = record_of(contacts, u);
    if (!rec) continue;
    rec->length += distance(a, b);
    int sign = 0;
    double opening = 0.0;
    if (edge_opening(t, c, u, k, &sign, &opening)) {
      rec->convexity += sign;
      rec->opening += opening;
    }
    rec->normal_cos += dot3(t->normal, u->normal);
    ++rec->entries;
    if (crowded) ++rec->crowded;
    if (added) *added = true;
  }
}

int face_collect_contacts(MeshFace* face, MeshFaceSet* /*set*/, std::vector<FaceContact>& contacts,
                          int* err, MeshContext* ctx) {
  std::vector<EdgeUser> local;
  std::vector<EdgeUser>& users = g_work ? g_work->users : local;
  try {
    for (PolygonNode* node = face->plgs; node; node = node->next) {
      IntersectionPolygon* plg = node->polygon;
      if (!plg || plg->split_mark != 0) continue;
      if (plg->count < 2) {
        plg->split_mark = 1;
        continue;
      }
      bool any = false;
      for (int32_t k = 0; k + 1 < plg->count; ++k) {
        const int state = segment_state(plg, k);
        if (state == 1 || state == 2) continue;
        TopoTriangle* t = segment_triangle(plg, k);
        const int c = segment_edge(plg, k, t);
        if (c < 0 || t->nb[c]) continue;
        edge_triangles_collect(t, c, users, ctx);
        if (users.size() < 2) segment_set_state(plg, k, 2);
        else contact_add_edge(users, t, c, contacts, plg->points[k].pos, plg->points[k + 1].pos, &any);
        edge_collection_release(users);
      }
      if (!any) plg->split_mark = 1;
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  for (FaceContact& r : contacts) {
    if (r.entries <= 0) continue;
    r.opening /= r.entries;
    r.normal_cos /= r.entries;
  }
  return 1;
}

void contacts_compact(const std::vector<FaceContact>& contacts, const MeshFaceSet* set,
                      std::vector<FaceContact>& candidates, ContactSummary* s) {
  candidates.clear();
  *s = ContactSummary{};
  for (std::size_t p = 0; p < contacts.size(); ++p) {
    if (!(contacts[p].length > 0.0)) continue;
    FaceContact c = contacts[p];
    c.face = static_cast<int32_t>(p);
    const int32_t idx = static_cast<int32_t>(candidates.size());
    candidates.push_back(c);
    ++s->count;
    if (s->longest < 0 || c.length > s->length) s->longest = idx, s->length = c.length;
    if (set->faces[p].kind == FACE_KIND_OK) {
      ++s->ok_count;
      if (s->longest_ok < 0 || c.length > s->length_ok) s->longest_ok = idx, s->length_ok = c.length;
    } else {
      ++s->other_count;
      if (s->longest_other < 0 || c.length > s->length_other)
        s->longest_other = idx, s->length_other = c.length;
    }
  }
}

int face_overlaps_face(MeshContext* ctx, const MeshFace* c, const MeshFace* f,
                       SeparationParams* /*params*/, int* found, int* /*err*/) {
  *found = 0;
  if (!ctx || !ctx->tree) return 1;
  float bc[6], bf[6], both[6];
  box_copy(c->box, bc);
  box_copy(f->box, bf);
  box_widen(bc, point_tolerance);
  box_widen(bf, point_tolerance);
  if (!box_overlaps(bc, bf, 3)) return 1;
  for (int k = 0; k < 3; ++k) {
    both[k] = std::max(bc[k], bf[k]);
    both[k + 3] = std::min(bc[k + 3], bf[k + 3]);
  }
  // Same vertices first over every common leaf, then overlapping pairs.
  for (int walk = 0; walk < 2 && !*found; ++walk) {
    tree_walk_leaves(ctx->tree, both, 3, [&](TreeNode* leaf) {
      for (TriCell* x = leaf->tris; x; x = x->next) {
        const TopoTriangle* a = x->tri ? x->tri->topo : nullptr;
        if (!a || a->group != c->number) continue;
        for (TriCell* y = leaf->tris; y; y = y->next) {
          const TopoTriangle* b = y->tri ? y->tri->topo : nullptr;
          if (!b || b->group != f->number) continue;
          const bool hit = walk == 0 ? toptri_same_vertices(a, b) != 0
                                     : box_overlaps(x->tri->box, y->tri->box, 3) && triangles_overlap(a, b);
          if (hit) {
            *found = 1;
            return false;
          }
        }
      }
      return true;
    });
  }
  return 1;
}

int partner_choose(SeparationParams* params, MeshFaceSet* set, int32_t i,
                   const std::vector<FaceContact>& cand, const ContactSummary& s, int32_t* partner,
                   int* flip, int* err, MeshContext* ctx) {
  *partner = 0;
  *flip = 0;
  const double t = point_tolerance;
  auto kind_of = [&](const FaceContact& c) { return set->faces[c.face].kind; };
  if (cand.size() == 1) {
    *partner = cand[0].face;
    return 1;
  }
  if (s.ok_count > 0) {
    const FaceContact& B = cand[static_cast<std::size_t>(s.longest_ok)];
    if (B.crowded == 0) {
      *partner = B.face;
      return 1;
    }
    for (const FaceContact& q : cand)
      if (&q != &B && kind_of(q) == FACE_KIND_OK && q.crowded == 0 && std::fabs(q.length - B.length) <= t) {
        *partner = q.face;
        return 1;
      }
    int e = 0;
    for (const FaceContact& q : cand)
      if (&q != &B && kind_of(q) == FACE_KIND_OK && q.entries == B.entries && q.crowded == B.crowded &&
          std::fabs(q.length - B.length) <= t)
        ++e;
    if (e <= 2) {
      *partner = B.face;
      return 1;
    }
    double m = 1.0;
    int32_t positive = -1, negative = -1;
    if (B.convexity > 0 && B.opening < 1.0) positive = B.face, m = B.opening;
    if (B.convexity < 0 && B.opening > -1.0) negative = B.face, m = B.opening;
    for (const FaceContact& q : cand) {
      if (kind_of(q) != FACE_KIND_OK || q.entries != B.entries || q.crowded != B.crowded ||
          !(std::fabs(q.length - B.length) > t))
        continue;
      if (q.convexity > 0 && q.opening < m) positive = q.face, m = q.opening;
      if (q.convexity < 0 && q.opening > -1.0) negative = q.face, m = q.opening;
    }
    const int32_t chosen = positive > 0 ? positive : negative;
    if (chosen > 0) {
      *partner = chosen;
      return 1;
    }
  }
  if (s.other_count == 0) return 1;
  const FaceContact& C = cand[static_cast<std::size_t>(s.longest_other)];
  const MeshFace* face = &set->faces[i];
  int found = 0;
  if (!face_overlaps_face(ctx, &set->faces[C.face], face, params, &found, err)) return 0;
  const FaceContact* chosen = found ? nullptr : &C;
  for (std::size_t k = 0; !chosen && k < cand.size(); ++k) {
    if (&cand[k] == &C) continue;
    if (!face_overlaps_face(ctx, &set->faces[cand[k].face], face, params, &found, err)) return 0;
    if (!found) chosen = &cand[k];
  }
  if (!chosen) return 1;
  *partner = chosen->face;
  *flip = chosen->normal_cos <= 0.0 ? 1 : 0;
  return 1;
}

int face_find_partner(SeparationParams* params, MeshFaceSet* set, int32_t i, int32_t* partner,
                      int* flip, int* err, MeshContext* ctx) {
  *partner = 0;
  *flip = 0;
  if (i < 0 || i >= set->count) return 1;
  MergeWork local;
  MergeWork& w = g_work ? *g_work : local;
  try {
    w.contacts.assign(static_cast<std::size_t>(set->count), FaceContact{});
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  if (!face_collect_contacts(&set->faces[i], set, w.contacts, err, ctx)) return 0;
  ContactSummary summary;
  try {
    contacts_compact(w.contacts, set, w.candidates, &summary);
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  if (summary.count == 0) return 1;
  return partner_choose(params, set, i, w.candidates, summary, partner, flip, err, ctx);
}

// ---- Stitching ------------------------------------------------------------------------------

bool edge_find_partner_open(MeshFaceSet* set, int32_t i, IntersectionPolygon* plg, int32_t k,
                            MeshContext* ctx) {
  TopoTriangle* t = segment_triangle(plg, k);
  const int e = segment_edge(plg, k, t);
  if (e < 0 || t->nb[e]) return false;
  std::vector<EdgeUser> local;
  std::vector<EdgeUser>& users = g_work ? g_work->users : local;
  edge_triangles_collect(t, e, users, ctx);
  const int32_t number = set->faces[i].number;
  TopoTriangle* s = nullptr;
  int ks = -1;
  for (const EdgeUser& u : users)
    if (u.first != t && u.first->group == number && !u.first->nb[u.second]) {
      s = u.first;
      ks = u.second;
      break;
    }
  edge_collection_release(users);
  if (!s) return false;
  s->nb[ks] = t;
  t->nb[e] = s;
  return true;
}

void face_stitch_open_edges(MeshFaceSet* set, int32_t i, IntersectionPolygon* plg, const float* box,
                            MeshContext* ctx) {
  for (int32_t k = 0; k + 1 < plg->count; ++k) {
    const int state = segment_state(plg, k);
    if (state == 1 || state == 2) continue;
    float bp[6];
    box_of_points(plg->points[k].pos, plg->points[k].pos, bp);
    box_widen(bp, point_tolerance);
    if (!box_overlaps(bp, box, 3)) continue;
    if (edge_find_partner_open(set, i, plg, k, ctx)) segment_set_state(plg, k, 1);
  }
}

int faces_stitch(SeparationParams* /*params*/, MeshFaceSet* set, int32_t i, int32_t d, int* err,
                 MeshContext* ctx) {
  float bi[6];
  box_copy(set->faces[i].box, bi);
  box_widen(bi, point_tolerance);
  try {
    for (PolygonNode* node = set->faces[d].plgs; node; node = node->next) {
      IntersectionPolygon* plg = node->polygon;
      if (plg && plg->split_mark == 0) face_stitch_open_edges(set, i, plg, bi, ctx);
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}
