#include "mesh/repair/face_groups.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "mesh/tree_walk.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "mesh/vecbox.h"

double plane_tol_low = 0.01;
double plane_tol_high = 0.0;
int32_t face_pass = 0;
FaceSeedTest face_seed_test = nullptr;
FaceGrowTest face_grow_test = nullptr;

namespace {

inline bool assigned(const TopoTriangle* t) { return toptri_bit(t, FACE_BIT_ASSIGNED); }
inline bool degenerate(const TopoTriangle* t) { return toptri_bit(t, TRI_BIT_DEGENERATE); }
inline double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

void box_add_triangle(float* box, const TopoTriangle* t) {
  for (const MeshVertex* v : t->v) box_add_point(box, vertex_point(v));
}

// Pushes t's record on *list with a reference.
bool push_record(TriCell** list, TopoTriangle* t, MeshContext* ctx) {
  TriCell* c = trilist_push(list, 0, ctx);
  if (!c) return false;
  c->tri = tri_addref(t->rec);
  return true;
}

void set_face_numbers(TriCell* list, int32_t number) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) c->tri->topo->group = number;
}

}  // namespace

void faces_set_plane_tolerances(const float* box) {
  const double dx = double(box[3]) - box[0], dy = double(box[4]) - box[1],
               dz = double(box[5]) - box[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  plane_tol_high = d / 100.0;
  plane_tol_low = d / 1000.0 < 0.01 ? d / 1000.0 : 0.01;
}

MeshFaceSet& meshpart_faces() {
  static MeshFaceSet set{};
  return set;
}

FaceTestsScope::FaceTestsScope(FaceSeedTest seed, FaceGrowTest grow)
    : seed_(face_seed_test), grow_(face_grow_test), pass_(face_pass) {
  face_seed_test = seed;
  face_grow_test = grow;
}

FaceTestsScope::~FaceTestsScope() {
  face_seed_test = seed_;
  face_grow_test = grow_;
  face_pass = pass_;
}

// ---- Face store ----------------------------------------------------------------------------

MeshFace* face_set_add(MeshFaceSet* set) {
  if (set->count >= set->capacity) {
    const int64_t want = set->capacity < 10 ? 10 : int64_t(set->capacity) * 2;
    if (want > INT32_MAX / 2) return nullptr;
    void* grown = std::realloc(set->faces, sizeof(MeshFace) * std::size_t(want));
    if (!grown) return nullptr;
    set->faces = static_cast<MeshFace*>(grown);
    std::memset(set->faces + set->capacity, 0,
                sizeof(MeshFace) * std::size_t(want - set->capacity));
    set->capacity = static_cast<int32_t>(want);
  }
  MeshFace* f = &set->faces[set->count++];
  std::memset(f, 0, sizeof *f);
  return f;
}

TriCell* face_tris_tail(MeshFace* face) {
  if (!face->tris) return face->tris_tail = nullptr;
  if (face->tris_tail && !face->tris_tail->next) return face->tris_tail;
  TriCell* c = face->tris;
  while (c->next) c = c->next;
  return face->tris_tail = c;
}

void face_release_lists(MeshFaceSet* set, int32_t i) {
  MeshFace& f = set->faces[i];
  trilist_free(&f.tris, set->context);
  f.tris_tail = nullptr;
  plg_list_free(&f.plgs);
  trilist_free(&f.aux_tris, set->context);
  f.tri_count = 0;
  f.plg_count = 0;
  f.aux_count = 0;
}

namespace {

// Numbers the faces from position first on, with their triangles; faces own
// distinct triangles, so they are numbered on all cores.
void renumber_from(MeshFaceSet* set, int32_t first) {
  auto one = [set](int32_t i) {
    set->faces[i].number = i + 1;
    set_face_numbers(set->faces[i].tris, i + 1);
  };
  if (set->count - first < 16) {
    for (int32_t i = first; i < set->count; ++i) one(i);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<int32_t>(first, set->count, 4),
                    [&](const tbb::blocked_range<int32_t>& r) {
                      for (int32_t i = r.begin(); i != r.end(); ++i) one(i);
                    });
}

}  // namespace

void face_set_renumber(MeshFaceSet* set) { renumber_from(set, 0); }

void face_absorb(MeshFaceSet* set, int32_t a, int32_t b) {
  MeshFace& fa = set->faces[a];
  MeshFace& fb = set->faces[b];
  for (TriCell* c = fb.tris; c; c = c->next)
    if (c->tri && c->tri->topo) fa.area += toptri_area(c->tri->topo);
  // a's own triangles already carry its number.
  set_face_numbers(fb.tris, fa.number);
  if (fb.tris) {
    TriCell* b_tail = face_tris_tail(&fb);
    if (TriCell* a_tail = face_tris_tail(&fa))
      a_tail->next = fb.tris;
    else
      fa.tris = fb.tris;
    fa.tris_tail = b_tail;
  }
  fb.tris = nullptr;
  fb.tris_tail = nullptr;
  fa.tri_count += fb.tri_count;
  fb.tri_count = 0;
  box_add_point(fa.box, fb.box);
  box_add_point(fa.box, fb.box + 3);
  PolygonNode** ptail = &fa.plgs;
  while (*ptail) ptail = &(*ptail)->next;
  *ptail = fb.plgs;
  fb.plgs = nullptr;
  fa.plg_count += fb.plg_count;
  fb.plg_count = 0;
}

void face_adjacency_free(MeshFace* face) {
  if (!face || !face->neighbours) return;
  std::free(face->neighbours->items);
  std::free(face->neighbours);
  face->neighbours = nullptr;
}

void face_merge(MeshFaceSet* set, int32_t a, int32_t b) {
  face_absorb(set, a, b);
  face_release_lists(set, b);
  face_adjacency_free(&set->faces[b]);
  std::memmove(set->faces + b, set->faces + b + 1,
               sizeof(MeshFace) * std::size_t(set->count - b - 1));
  --set->count;
  std::memset(&set->faces[set->count], 0, sizeof(MeshFace));
  renumber_from(set, b);
}

void face_set_release_lists(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) face_release_lists(set, i);
}

void face_set_release_polygons(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) {
    plg_list_free(&set->faces[i].plgs);
    set->faces[i].plg_count = 0;
  }
}

int face_set_collect_aux(MeshFaceSet* set, int* err, MeshContext* ctx) {
  if (!ctx->tree) return 1;
  // One walk hands each triangle to its face: every face's list ends as its
  // own walk over the tree would leave it.
  bool ok = true;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    const int32_t n = r->topo->group;
    if (n < 1 || n > set->count) return true;
    MeshFace& f = set->faces[n - 1];
    if (f.number != n) return true;
    TriCell* c = trilist_push(&f.aux_tris, 0, ctx);
    if (!c) {
      ok = false;
      return false;
    }
    c->tri = tri_addref(r);
    ++f.aux_count;
    return true;
  });
  if (!ok) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

void face_set_release_aux(MeshFaceSet* set, MeshContext* ctx) {
  for (int32_t i = 0; i < set->count; ++i) {
    trilist_free(&set->faces[i].aux_tris, ctx);
    set->faces[i].aux_count = 0;
  }
}

void face_set_free(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) {
    face_release_lists(set, i);
    face_adjacency_free(&set->faces[i]);
  }
  std::free(set->faces);
  std::memset(set, 0, sizeof *set);
}


// ---- Tests ----------------------------------------------------------------------------------

bool direction_seed_test(const SeparationParams*, const TopoTriangle* t, int pass) {
  switch (pass) {
    case 0:
      if (toptri_has_error(t)) return false;
      for (const auto& d : axis_dirs)
        if (dot3(d, t->normal) >= axis_cos) return true;
      return false;
    case 1:
      if (toptri_has_error(t)) return false;
      for (const TopoTriangle* n : t->nb)
        if (n && !toptri_has_error(n) && dot3(t->normal, n->normal) < axis_cos) return false;
      return true;
    case 4:
      return !toptri_has_error(t);
    case 5:
      return toptri_has_error(t);
    default:
      return false;
  }
}

bool direction_grow_test(const SeparationParams*, const float* face_normal,
                         const float* face_anchor, const TopoTriangle* from,
                         const TopoTriangle* cand, int pass) {
  switch (pass) {
    case 0:
    case 1: {
      const double c = dot3(face_normal, cand->normal);
      if (c >= parallel_cos) return true;
      double m = 0.0;
      for (const MeshVertex* v : cand->v) {
        const float* p = vertex_point(v);
        const double d = std::fabs(double(face_normal[0]) * (double(p[0]) - face_anchor[0]) +
                                   double(face_normal[1]) * (double(p[1]) - face_anchor[1]) +
                                   double(face_normal[2]) * (double(p[2]) - face_anchor[2]));
        if (d > plane_hard_limit) return false;
        if (d > m) m = d;
      }
      return m <= plane_tol_low || (m <= plane_tol_high && c >= near_parallel_cos);
    }
    case 4:
      return dot3(from->normal, cand->normal) >= smooth_cos;
    case 5: {
      if (!toptri_has_error(cand)) return false;
      int ef = 0, ec = 0;
      if (tripair_shared_edge(from, cand, &ef, &ec)) return !triangles_fold(from, ef, cand, ec);
      return true;
    }
    default:
      return false;
  }
}

// Normal components are floats: the draft sine is compared as a float, so a
// normal whose z is the sine itself counts as reaching it.
bool parting_seed_test(const SeparationParams* params, const TopoTriangle* t, int pass) {
  if (toptri_has_error(t)) return false;
  const float s = static_cast<float>(params->draft_sin);
  const float nz = t->normal[2];
  switch (pass) {
    case 7:
      return -s < nz && nz < s;
    case 8:
      return nz >= s;
    case 9:
      return nz <= -s;
    default:
      return false;
  }
}

bool parting_grow_test(const SeparationParams* params, const float* face_normal, const float*,
                       const TopoTriangle*, const TopoTriangle* cand, int pass) {
  const double sd = params->draft_sin;
  const float s = static_cast<float>(sd);
  const float nz = cand->normal[2];
  const double c = dot3(face_normal, cand->normal);
  switch (pass) {
    case 7:
      return c >= std::sqrt(1.0 - sd * sd);
    case 8:
      return nz >= -s && (nz >= s || c >= params->area_cos);
    case 9:
      return nz <= s && (nz <= -s || c >= params->area_cos);
    default:
      return false;
  }
}

// ---- Passes ---------------------------------------------------------------------------------

void tree_clear_exhausted(TreeNode* node) { tree_set_all_done(node, 0); }

namespace {

// Cells ahead of the scan whose records, and nearer ones whose triangles'
// status and normal, are fetched before they are read.
constexpr int kRecordsAhead = 12;
constexpr int kTrianglesAhead = 6;

// The first triangle of the leaf's list that seeds a face, or null.
TopoTriangle* leaf_seed(TreeNode* leaf, SeparationParams* params, MeshContext* ctx) {
  const uint32_t stamp = ctx->visit_stamp;
  TriCell* far = leaf->tris;
  TriCell* near = leaf->tris;
  for (int i = 0; far && i < kRecordsAhead; ++i) {
    if (far->tri) __builtin_prefetch(far->tri);
    far = far->next;
  }
  for (int i = 0; near && i < kTrianglesAhead; ++i) {
    if (near->tri && near->tri->topo) __builtin_prefetch(reinterpret_cast<const char*>(near->tri->topo) + 64);
    near = near->next;
  }
  for (TriCell* c = leaf->tris; c; c = c->next) {
    if (far) {
      if (far->tri) __builtin_prefetch(far->tri);
      far = far->next;
    }
    if (near) {
      if (near->tri && near->tri->topo) __builtin_prefetch(reinterpret_cast<const char*>(near->tri->topo) + 64);
      near = near->next;
    }
    TriRecord* r = c->tri;
    if (!r || r->stamp == stamp) continue;
    r->stamp = stamp;
    TopoTriangle* t = r->topo;
    if (!t || degenerate(t) || assigned(t)) continue;
    if (face_seed_test && face_seed_test(params, t, face_pass)) return t;
  }
  return nullptr;
}

// Starts a face at t. false when memory ran out.
bool start_face(TopoTriangle* t, MeshFaceSet* set, MeshContext* ctx) {
  MeshFace* f = face_set_add(set);
  if (!f) return false;
  box_init_empty(f->box);
  box_add_triangle(f->box, t);
  f->number = set->count;
  f->area = toptri_area(t);
  f->tri_count = 1;
  std::memcpy(f->normal, t->normal, sizeof f->normal);
  std::memcpy(f->anchor, vertex_point(t->v[0]), sizeof f->anchor);
  toptri_set_bit(t, FACE_BIT_ASSIGNED);
  t->group = f->number;
  return push_record(&f->tris, t, ctx);
}

}  // namespace

TopoTriangle* face_find_seed(TreeNode* root, MeshFaceSet* set, SeparationParams* params, int* err,
                             MeshContext* ctx) {
  if (!root) return nullptr;
  // Depth first, left before right; an inner node is exhausted once both
  // children are, a leaf once it yields no seed.
  struct Frame {
    TreeNode* node;
    int state;  // 0 not entered, 1 left searched, 2 both searched
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  stack.push_back({root, 0});
  TopoTriangle* seed = nullptr;
  while (!stack.empty() && !seed) {
    Frame& fr = stack.back();
    TreeNode* n = fr.node;
    if (n->done) {
      stack.pop_back();
      continue;
    }
    if (!n->left && !n->right) {
      seed = leaf_seed(n, params, ctx);
      if (!seed) n->done = 1;
      stack.pop_back();
      continue;
    }
    if (fr.state == 0) {
      fr.state = 1;
      if (n->left) stack.push_back({n->left, 0});
      continue;
    }
    if (fr.state == 1) {
      fr.state = 2;
      if (n->right) stack.push_back({n->right, 0});
      continue;
    }
    n->done = 1;
    stack.pop_back();
  }
  if (!seed) return nullptr;
  if (!start_face(seed, set, ctx)) {
    if (err) *err = 1;
    return nullptr;
  }
  return seed;
}

int face_grow(TopoTriangle* seed, MeshFaceSet* set, SeparationParams* params, int* err,
              MeshContext* ctx) {
  MeshFace* f = &set->faces[set->count - 1];
  const int32_t number = set->count;
  thread_local std::vector<TopoTriangle*> queue;
  queue.clear();
  try {
    queue.push_back(seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      TopoTriangle* q = queue[head];
      // The neighbours of triangles further on in the queue are fetched ahead:
      // first their triangles, then what the tests and sums read of them.
      if (head + 8 < queue.size())
        for (const TopoTriangle* n : queue[head + 8]->nb)
          if (n) {
            __builtin_prefetch(n);
            __builtin_prefetch(reinterpret_cast<const char*>(n) + 64);
          }
      if (head + 4 < queue.size())
        for (const TopoTriangle* n : queue[head + 4]->nb)
          if (n && !assigned(n)) {
            for (const MeshVertex* v : n->v) __builtin_prefetch(v);
            __builtin_prefetch(n->rec);
          }
      for (TopoTriangle* n : q->nb) {
        if (!n || assigned(n)) continue;
        if (!degenerate(n) &&
            !(face_grow_test && face_grow_test(params, f->normal, f->anchor, q, n, face_pass)))
          continue;
        box_add_triangle(f->box, n);
        f->area += toptri_area(n);
        ++f->tri_count;
        toptri_set_bit(n, FACE_BIT_ASSIGNED);
        n->group = number;
        queue.push_back(n);
        if (!push_record(&f->tris, n, ctx)) {
          if (err) *err = 1;
          return 0;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int faces_grow_pass(int* err, MeshFaceSet* set, MeshContext* ctx, SeparationParams* params) {
  ++ctx->visit_stamp;
  int32_t kind = 0;
  switch (face_pass) {
    case 0:
    case 1:
      kind = FACE_KIND_OK;
      break;
    case 4:
    case 5:
      kind = FACE_KIND_SMOOTH;
      break;
    case 7:
      kind = FACE_KIND_SIDE;
      break;
    case 8:
      kind = FACE_KIND_UP;
      break;
    case 9:
      kind = FACE_KIND_DOWN;
      break;
    default:
      break;
  }
  for (;;) {
    // A failed addition ends the pass; the caller reads the error word.
    TopoTriangle* seed = face_find_seed(ctx->tree, set, params, err, ctx);
    if (!seed) return 1;
    if (!face_grow(seed, set, params, err, ctx)) return 0;
    if (kind) {
      set->faces[set->count - 1].kind = kind;
      set->faces[set->count - 1].origin_kind = kind;
    }
  }
}

int faces_run_passes(const int* passes, int n, SeparationParams* params, MeshFaceSet* set,
                     int* err, MeshContext* ctx) {
  for (int k = 0; k < n; ++k) {
    tree_clear_exhausted(ctx->tree);
    face_pass = passes[k];
    int e = 0;
    if (!faces_grow_pass(&e, set, ctx, params) || e) {
      if (err && e) *err = e;
      return 0;
    }
  }
  return 1;
}

int faces_group_directions(SeparationParams* params, MeshFaceSet* set, int* err,
                           MeshContext* ctx) {
  if (!set->context) set->context = ctx;
  FaceTestsScope tests(direction_seed_test, direction_grow_test);
  static const int first[] = {0, 1}, second[] = {4, 5};
  if (!faces_run_passes(first, 2, params, set, err, ctx)) return 0;
  faces_dissolve_curved(set, ctx);
  if (!faces_run_passes(second, 2, params, set, err, ctx)) return 0;
  faces_sort_by_area(set);
  faces_normal_spread(set, 0);
  faces_border_lengths(set);
  faces_classify(set);
  return faces_smooth_borders(set, params, err, ctx);
}

int faces_group_parting(SeparationParams* params, MeshFaceSet* set, int height_key, int* err,
                        MeshContext* ctx) {
  if (!set->context) set->context = ctx;
  FaceTestsScope tests(parting_seed_test, parting_grow_test);
  static const int passes[] = {7, 8, 9};
  if (!faces_run_passes(passes, 3, params, set, err, ctx)) return 0;
  faces_sort_by_height(set, height_key);
  return 1;
}

// ---- Overlap marking --------------------------------------------------------------------------

namespace {

// Unit in-plane direction perpendicular to edge e of t, into the triangle's
// side: normal x edge direction. false when it cannot be normalised.
bool edge_perpendicular(const TopoTriangle* t, int e, float* out) {
  float d[3];
  vec3_sub(vertex_point(t->v[(e + 1) % 3]), vertex_point(t->v[e]), d);
  vec3_cross(t->normal, d, out);
  return vec3_normalize_checked(out) != 0;
}

inline bool near_parallel(const TopoTriangle* a, const TopoTriangle* b) {
  return std::fabs(dot3(a->normal, b->normal)) > fold_cos;
}

}  // namespace

bool triangles_fold(const TopoTriangle* a, int ea, const TopoTriangle* b, int eb) {
  if (degenerate(a) || degenerate(b) || !near_parallel(a, b)) return false;
  float pa[3], pb[3];
  if (!edge_perpendicular(a, ea, pa) || !edge_perpendicular(b, eb, pb)) return false;
  return dot3(pa, pb) > 0.0;
}

bool triangles_overlap_at_corner(const TopoTriangle* a, const TopoTriangle* b, int ca, int cb) {
  if (!near_parallel(a, b)) return false;
  return tripair_vertex_inside(a, b, a->normal, ca, cb, 2, nullptr, nullptr) ||
         tr2tr_proj_inters(a, b, a->normal, ca, cb, 2);
}

bool triangles_overlap(const TopoTriangle* a, const TopoTriangle* b) {
  int ea = 0, eb = 0;
  if (tripair_shared_edge(a, b, &ea, &eb)) return triangles_fold(a, ea, b, eb);
  int ca = 0, cb = 0;
  if (tripair_shared_vertex(a, b, &ca, &cb)) return triangles_overlap_at_corner(a, b, ca, cb);
  return tripair_coplanar_overlap(a, b, error_min_size, 1, nullptr) != 0;
}

namespace {

inline bool overlap_marked(const TopoTriangle* t) {
  return toptri_bit(t, FACE_BIT_OVERLAP_MARK);
}

// Marks the pair and unlinks it across the edge the two share.
void mark_pair(TopoTriangle* q, TopoTriangle* p) {
  toptri_set_bit(q, FACE_BIT_OVERLAP_MARK);
  toptri_set_bit(p, FACE_BIT_OVERLAP_MARK);
  int eq = 0, ep = 0;
  if (tripair_shared_edge(q, p, &eq, &ep)) {
    if (q->nb[eq] == p) q->nb[eq] = nullptr;
    if (p->nb[ep] == q) p->nb[ep] = nullptr;
  }
}

// Whether the pair is examined at all: different records with triangles and
// overlapping boxes.
inline bool pair_candidate(const TriRecord* rq, const TriRecord* rp) {
  return rp && rp != rq && rp->topo && box_overlaps_inline(rq->box, rp->box, 3);
}

}  // namespace

void mark_coplanar_overlaps_in_order(MeshContext* ctx) {
  if (!ctx->tree) return;
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
    for (TriCell* cq = leaf->tris; cq; cq = cq->next) {
      TriRecord* rq = cq->tri;
      if (!rq || rq->stamp == stamp) continue;
      rq->stamp = stamp;
      TopoTriangle* q = rq->topo;
      if (!q) continue;
      for (TriCell* cp = leaf->tris; cp; cp = cp->next) {
        TriRecord* rp = cp->tri;
        if (!rp || rp == rq || !rp->topo) continue;
        if (overlap_marked(q) && overlap_marked(rp->topo)) continue;
        if (!pair_candidate(rq, rp) || !triangles_overlap(q, rp->topo)) continue;
        mark_pair(q, rp->topo);
      }
    }
    return true;
  });
}

int mark_coplanar_overlaps(MeshContext* ctx) {
  if (!ctx->tree) return 1;
  // The overlap answers depend on the corners only, not on the marks or the
  // links: they are found on all cores, then the pairs are taken in the
  // order of the walk, as one walk would take them.
  try {
    std::vector<TreeNode*> leaves;
    tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
      leaves.push_back(leaf);
      return true;
    });
    // The cells whose record the walk meets first there.
    const uint32_t stamp = ++ctx->visit_stamp;
    std::vector<std::size_t> first_at(leaves.size() + 1, 0);
    std::vector<uint8_t> first;
    for (std::size_t l = 0; l < leaves.size(); ++l) {
      first_at[l] = first.size();
      for (TriCell* c = leaves[l]->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        const bool is_first = r && r->stamp != stamp;
        if (is_first) r->stamp = stamp;
        first.push_back(is_first && r->topo);
      }
    }
    first_at[leaves.size()] = first.size();
    using Pair = std::pair<TopoTriangle*, TopoTriangle*>;
    std::vector<std::vector<Pair>> found(leaves.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 4),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t l = range.begin(); l != range.end(); ++l) {
                          std::size_t k = first_at[l];
                          for (TriCell* cq = leaves[l]->tris; cq; cq = cq->next, ++k) {
                            if (!first[k]) continue;
                            TriRecord* rq = cq->tri;
                            for (TriCell* cp = leaves[l]->tris; cp; cp = cp->next)
                              if (pair_candidate(rq, cp->tri) &&
                                  triangles_overlap(rq->topo, cp->tri->topo))
                                found[l].emplace_back(rq->topo, cp->tri->topo);
                          }
                        }
                      });
    for (const std::vector<Pair>& pairs : found)
      for (const Pair& pr : pairs)
        if (!(overlap_marked(pr.first) && overlap_marked(pr.second)))
          mark_pair(pr.first, pr.second);
  } catch (const std::bad_alloc&) {
    mark_coplanar_overlaps_in_order(ctx);
  }
  return 1;
}
