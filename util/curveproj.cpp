#include "util/curveproj.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <deque>
#include <new>
#include <vector>

#include "util/boxtree.h"
#include "util/bspl.h"
#include "util/flatten.h"
#include "util/orthog.h"
#include "util/vecgeom.h"

struct CurveNode {
  double x = 0, y = 0, z = 0;
  int32_t pass = 0;
  double dist_sq = DBL_MAX;
  double du_sum = 0, dv_sum = 0;
  int32_t moves = 0;
  SurfaceSample* sample = nullptr;
  CurveNode* next = nullptr;
  CurveNode* prev = nullptr;
  BoxItem* leaf = nullptr;
  int32_t mark = 0;  // -1 on a seam, -2 one of a pair marking a cut
  // The other nodes of the same best sample, and the position on the curve.
  CurveNode* mate_next = nullptr;
  CurveNode* mate_prev = nullptr;
  int32_t index = 0;
};

namespace {

constexpr double kEps = 1.1920929e-7;
constexpr double kExactHit = 1.4210854715202004e-14;
constexpr int kMaxDepth = 106;

struct DomainCell {
  double u_lo = 0, u_hi = 0, v_lo = 0, v_hi = 0;
  int32_t depth = 0;
  SurfaceSample* sample = nullptr;
  uint8_t flags = 0;
  DomainCell* next = nullptr;
};

// Objects of one kind, all freed with the pool.
template <class T>
struct Pool {
  std::deque<T> store;
  std::vector<T*> spare;
  T* make() {
    if (!spare.empty()) {
      T* p = spare.back();
      spare.pop_back();
      *p = T{};
      return p;
    }
    return &store.emplace_back();
  }
  void give_back(T* p) { spare.push_back(p); }
};

inline double sq(double x) { return x * x; }

double dist_sq(const CurveNode* n, const SurfaceSample* s) {
  return sq(n->x - s->x) + sq(n->y - s->y) + sq(n->z - s->z);
}

void unlink_mate(CurveNode* n) {
  if (!n->sample) return;
  if (n->mate_prev)
    n->mate_prev->mate_next = n->mate_next;
  else
    n->sample->nodes = n->mate_next;
  if (n->mate_next) n->mate_next->mate_prev = n->mate_prev;
  n->mate_next = n->mate_prev = nullptr;
}

// n's best sample becomes s, keeping the samples' node lists.
void set_sample(CurveNode* n, SurfaceSample* s) {
  unlink_mate(n);
  n->sample = s;
  if (!s) return;
  n->mate_next = s->nodes;
  if (s->nodes) s->nodes->mate_prev = n;
  s->nodes = n;
}

// A private copy of a sample, holding no node yet.
void copy_sample(const SurfaceSample* from, SurfaceSample* to) {
  *to = *from;
  to->refcount = 0;
  to->link = nullptr;
  to->nodes = nullptr;
}

// A tree node's bound (the largest dist_sq below it) kept in its flag as a
// float rounded up; 0 means not yet walked.
double node_bound(const BoxNode* n) {
  if (n->flag == 0) return DBL_MAX;
  return static_cast<double>(std::bit_cast<float>(n->flag));
}

void set_node_bound(BoxNode* n, double b) {
  float f = b >= static_cast<double>(FLT_MAX) ? INFINITY : static_cast<float>(b);
  if (static_cast<double>(f) < b) f = std::nextafter(f, INFINITY);
  if (b <= -static_cast<double>(FLT_MAX)) f = -FLT_MAX;
  n->flag = std::bit_cast<int32_t>(f);
}

int release_item(void*, void* object, int reason) {
  if (reason == BOX_RELEASE_ITEM) {
    auto* item = static_cast<BoxItem*>(object);
    if (item->user) static_cast<CurveNode*>(item->user)->leaf = nullptr;
  }
  return 1;
}

struct ProjectionContext {
  SurfaceDomain domain;
  UtilHandle* surface_form = nullptr;
  double tolerance = 0;
  CurveNode* loop = nullptr;
  std::vector<CurveNode*> loops;
  int32_t split_pairs = 0;
  int32_t open_loops = 0;
  BoxTree tree{};
  int32_t tree_high = 0;
  double bbox[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  int32_t node_count = 0;
  unsigned grid_u = 0, grid_v = 0;
  DomainCell* queue_head = nullptr;
  DomainCell* queue_tail = nullptr;
  int32_t queue_count = 0;
  SurfaceSample* retired_samples = nullptr;
  SurfaceSample* pending_samples = nullptr;
  double level = 1.5;
  double search_radius_sq = 10.0;
  double max_dist_sq = -DBL_MAX;
  int32_t aborted = 0;
  // Scratch sample and the current tree walk.
  SurfaceSample* scratch = nullptr;
  SurfaceSample* walk_sample = nullptr;
  int32_t walk_pass = 0;
  int32_t walk_updates = 0;
  Pool<CurveNode> nodes;
  Pool<SurfaceSample> samples;
  Pool<DomainCell> cells;

  ~ProjectionContext() {
    box_tree_free(&tree);
    if (surface_form) mm_free(surface_form);  // the handle only, not its basis object
  }

  // ---- geometry ------------------------------------------------------------

  double width(int d) const { return domain.bounds[d][1] - domain.bounds[d][0]; }
  double clamp(int d, double x) const { return std::clamp(x, domain.bounds[d][0], domain.bounds[d][1]); }

  bool evaluate(SurfaceSample* s) {
    double p[3];
    if (!domain_evaluate(&domain, s->u, s->v, p)) return false;
    s->x = p[0];
    s->y = p[1];
    s->z = p[2];
    return true;
  }

  // A new sample at (u, v) on the surface, or null when it cannot be evaluated.
  SurfaceSample* sample_at(double u, double v) {
    SurfaceSample* s = samples.make();
    s->u = clamp(0, u);
    s->v = clamp(1, v);
    return evaluate(s) ? s : nullptr;
  }

  // ---- the curve's nodes and the point tree --------------------------------

  void append_node(const double p[3]) {
    CurveNode* n = nodes.make();
    n->index = node_count;
    n->x = p[0];
    n->y = p[1];
    n->z = p[2];
    for (int i = 0; i < 3; ++i) {
      bbox[i] = std::min(bbox[i], p[i]);
      bbox[i + 3] = std::max(bbox[i + 3], p[i]);
    }
    if (!loop) {
      loop = n->next = n->prev = n;
    } else {
      n->next = loop;
      n->prev = loop->prev;
      loop->prev->next = n;
      loop->prev = n;
    }
    ++node_count;
  }

  static void on_flat_segment(void* user, int, const double*, const double*, const double* end, double,
                              double, const double*, UtilTrap*) {
    static_cast<ProjectionContext*>(user)->append_node(end);
  }

  bool sample_curve(CurveSegmentList* curve) {
    flatten_init(nullptr);
    search_radius_sq = 10.0;
    for (int i = 0; i < curve->count; ++i) {
      CurveSegment* seg = curve->items[i];
      if (!segment_to_power(seg)) return false;
      RealArray comp[3];
      for (int k = 0; k < 3; ++k) curve_segment_component(seg, k, &comp[k]);
      const ComponentCurves cc{{&comp[0], &comp[1], &comp[2], nullptr}};
      flatten_curve(&cc, on_flat_segment, this, tolerance / 2, seg->degree <= 3 ? 1 : 0, 3, nullptr);
    }
    if (node_count == 0) return false;
    box_tree_init(3, this, release_item, nullptr, &tree);
    float box[6];
    for (int i = 0; i < 6; ++i) box[i] = static_cast<float>(bbox[i]);
    const int depth = node_count == 1 ? 2 : static_cast<int>(std::ceil(std::log2(node_count))) + 2;
    tree.root = box_tree_create(box, 1, depth, &tree);
    if (!tree.root) return false;
    CurveNode* n = loop;
    do {
      auto* item = static_cast<BoxItem*>(mm_malloc(sizeof(BoxItem)));
      if (!item) return false;
      box_item_init(item);
      const float p[3] = {static_cast<float>(n->x), static_cast<float>(n->y), static_cast<float>(n->z)};
      for (int i = 0; i < 3; ++i) item->box[i] = item->box[i + 3] = p[i];
      item->user = n;
      n->leaf = item;
      if (!box_tree_insert(item, &tree)) return false;
      n = n->next;
    } while (n != loop);
    tree_high = tree.count;
    box_tree_refit(&tree);
    return true;
  }

  // ---- cells ---------------------------------------------------------------

  void queue_cell(double u_lo, double u_hi, double v_lo, double v_hi, int depth, SurfaceSample* s) {
    DomainCell* c = cells.make();
    c->u_lo = u_lo;
    c->u_hi = u_hi;
    c->v_lo = v_lo;
    c->v_hi = v_hi;
    c->depth = depth;
    c->sample = s;
    if (queue_tail)
      queue_tail->next = c;
    else
      queue_head = c;
    queue_tail = c;
    ++queue_count;
  }

  DomainCell* pop_cell() {
    DomainCell* c = queue_head;
    if (!c) return nullptr;
    queue_head = c->next;
    if (!queue_head) queue_tail = nullptr;
    c->next = nullptr;
    --queue_count;
    return c;
  }

  void start_root() {
    SurfaceSample* s = samples.make();
    s->refcount = node_count;
    CurveNode* n = loop;
    do {
      n->dist_sq = DBL_MAX;
      set_sample(n, s);
      n = n->next;
    } while (n != loop);
    level = 1.5;
    queue_cell(domain.bounds[0][0], domain.bounds[0][1], domain.bounds[1][0], domain.bounds[1][1], 0, s);
  }

  int unreached() const {
    int k = 0;
    const CurveNode* n = loop;
    do {
      if (n->dist_sq == DBL_MAX) ++k;
      n = n->next;
    } while (n != loop);
    return k;
  }

  void restart() {
    sobol_next(-1, nullptr);
    search_radius_sq = DBL_MAX;
    level += 1.5;
    SurfaceSample* s = samples.make();
    CurveNode* n = loop;
    do {
      if (n->dist_sq == DBL_MAX) {
        --n->sample->refcount;
        set_sample(n, s);
        ++s->refcount;
      }
      n = n->next;
    } while (n != loop);
    queue_cell(domain.bounds[0][0], domain.bounds[0][1], domain.bounds[1][0], domain.bounds[1][1], 0, s);
  }

  bool tiny(const DomainCell* c) const {
    return c->u_hi - c->u_lo < 1.5e-6 * width(0) && c->v_hi - c->v_lo < 1.5e-6 * width(1);
  }


  void retire(SurfaceSample* s) {
    s->link = retired_samples;
    retired_samples = s;
    if (s->refcount != 1) return;
    CurveNode* n = s->nodes;
    if (!n || !n->leaf) return;
    box_tree_remove(n->leaf, &tree);
    n->leaf = nullptr;
    if (tree.count <= tree_high / 2) {
      box_tree_refit(&tree);
      tree_high = tree.count;
    }
  }

  DomainCell* next_cell() {
    while (DomainCell* c = pop_cell()) {
      SurfaceSample* s = c->sample;
      const double d = s->max_dist_sq;
      bool keep;
      if (s->refcount == 1 && d != -DBL_MAX && d <= kExactHit) {
        keep = false;
      } else if (s->refcount == 0) {
        keep = false;
      } else {
        const double r = std::sqrt(std::fabs(d));
        if (4 * r <= tolerance)
          keep = false;
        else
          keep = c->depth < kMaxDepth && (!tiny(c) || 2 * r > tolerance);
      }
      if (keep) return c;
      if (s->refcount > 0) retire(s);
      cells.give_back(c);
    }
    return nullptr;
  }

  // ---- the point search ----------------------------------------------------

  double walk(BoxNode* n) {
    if (!n->left && !n->right) {
      double bound = -DBL_MAX;
      for (BoxCell* cell = n->items; cell; cell = cell->next) {
        if (!cell->item) continue;
        auto* node = static_cast<CurveNode*>(cell->item->user);
        update_node(node);
        bound = std::max(bound, std::max(node->dist_sq, kEps));
      }
      set_node_bound(n, bound);
      return bound;
    }
    double b = 0;
    const double p[3] = {walk_sample->x, walk_sample->y, walk_sample->z};
    for (int i = 0; i < 3; ++i) {
      b = std::max(b, static_cast<double>(n->box[i]) - p[i]);
      b = std::max(b, p[i] - static_cast<double>(n->box[i + 3]));
    }
    if (b == 0 || (b * b <= search_radius_sq && b * b <= node_bound(n))) {
      double bound = -DBL_MAX;
      if (n->left) bound = std::max(bound, walk(n->left));
      if (n->right) bound = std::max(bound, walk(n->right));
      set_node_bound(n, bound);
    }
    return node_bound(n);
  }

  void update_node(CurveNode* n) {
    SurfaceSample* s = walk_sample;
    const double d = dist_sq(n, s);
    if (!(d < n->dist_sq)) return;
    SurfaceSample* old = n->sample;
    if (old) --old->refcount;
    ++s->refcount;
    if (d > s->max_dist_sq) {
      s->max_dist_sq = d;
      s->farthest = n;
    }
    n->dist_sq = d;
    if (old) {
      const double du = s->u - old->u, dv = s->v - old->v;
      if (n->pass == walk_pass) {
        n->du_sum += du;
        n->dv_sum += dv;
        ++n->moves;
      } else {
        n->du_sum = du;
        n->dv_sum = dv;
        n->moves = 1;
      }
    }
    set_sample(n, s);
    n->pass = walk_pass;
    ++walk_updates;
  }

  int update_nodes_from(SurfaceSample* s, int pass) {
    if (!tree.root) return 0;
    walk_sample = s;
    walk_pass = pass;
    walk_updates = 0;
    walk(tree.root);
    return walk_updates;
  }

  void assign(CurveNode* n, SurfaceSample* s, double d) {
    SurfaceSample* old = n->sample;
    if (old) --old->refcount;
    s->max_dist_sq = d;
    ++s->refcount;
    s->farthest = n;
    n->dist_sq = d;
    set_sample(n, s);
    if (old) {
      const double du = s->u - old->u, dv = s->v - old->v;
      if (du != 0 && dv != 0) {
        ++n->moves;
        n->du_sum += du;
        n->dv_sum += dv;
      }
    }
  }

  void sample_position(double u, double v, int pass) {
    if (tree.count == 0) return;
    if (!scratch) scratch = samples.make();
    *scratch = SurfaceSample{};
    scratch->u = clamp(0, u);
    scratch->v = clamp(1, v);
    if (!evaluate(scratch)) return;
    if (update_nodes_from(scratch, pass) > 0) {
      scratch->link = pending_samples;
      pending_samples = scratch;
      scratch = nullptr;
    }
  }

  void grid_position(const DomainCell* c, unsigned i, unsigned j, int pass) {
    const double ulo = std::max(c->u_lo, domain.bounds[0][0]), uhi = std::min(c->u_hi, domain.bounds[0][1]);
    const double vlo = std::max(c->v_lo, domain.bounds[1][0]), vhi = std::min(c->v_hi, domain.bounds[1][1]);
    double u, v;
    if (level == 1.5 || c->depth > 0) {
      u = ulo + (uhi - ulo) / (grid_u - 1) * i;
      v = vlo + (vhi - vlo) / (grid_v - 1) * j;
    } else {
      double x[3] = {};
      sobol_next(2, x);
      u = ulo + (uhi - ulo) * x[1];
      v = vlo + (vhi - vlo) * x[2];
    }
    sample_position(u, v, pass);
  }

  void process_cell(DomainCell* c) {
    if (c->depth > 0) refine_cell(c);
    SurfaceSample* s = c->sample;
    const int before = s->refcount;
    c->flags &= ~1u;
    if (tiny(c)) {
      const double h = std::fmax(std::sqrt(s->max_dist_sq), 0.05);
      const double lo[2] = {s->u - h, s->v - h}, hi[2] = {s->u + h, s->v + h};
      double* clo[2] = {&c->u_lo, &c->v_lo};
      double* chi[2] = {&c->u_hi, &c->v_hi};
      for (int d = 0; d < 2; ++d) {
        const double a = std::max(lo[d], domain.bounds[d][0]), b = std::min(hi[d], domain.bounds[d][1]);
        if (a <= b) {
          *clo[d] = a;
          *chi[d] = b;
        }
      }
    }
    grid_u = static_cast<unsigned>(
        projection_grid_size(domain.degree_u, domain.spans_u, s->refcount, level, c->depth, tree.count));
    grid_v = static_cast<unsigned>(
        projection_grid_size(domain.degree_v, domain.spans_v, s->refcount, level, c->depth, tree.count));
    if (c->depth == 0) {
      analyse_surface_domain(&domain);
      grid_position(c, grid_u / 2, grid_v / 2, 0);
      for (unsigned i = 0; i < grid_u; ++i)
        for (unsigned j = 0; j < grid_v; ++j) grid_position(c, i, j, 0);
    } else {
      for (unsigned i = 0; i < grid_u; ++i)
        for (unsigned j = 0; j < grid_v; ++j) grid_position(c, i, j, c->depth);
      if (s->refcount != before) c->flags |= 1;
    }
  }

  void make_child(const DomainCell* c, SurfaceSample* s) {
    const double w = c->u_hi - c->u_lo, h = c->v_hi - c->v_lo;
    const double hu = h < w ? 0.2 * w : 0.45 * w;
    const double hv = h < w ? 0.45 * h : 0.2 * h;
    const double lo[2] = {s->u - hu, s->v - hv}, hi[2] = {s->u + hu, s->v + hv};
    const double plo[2] = {c->u_lo, c->v_lo}, phi[2] = {c->u_hi, c->v_hi};
    bool smaller = false;
    for (int d = 0; d < 2; ++d)
      if (lo[d] > plo[d] + kEps || hi[d] < phi[d] - kEps || lo[d] > hi[d]) smaller = true;
    if (!smaller) {
      retire(s);
      return;
    }
    queue_cell(std::max(lo[0], domain.bounds[0][0]), std::min(hi[0], domain.bounds[0][1]),
               std::max(lo[1], domain.bounds[1][0]), std::min(hi[1], domain.bounds[1][1]), c->depth + 1, s);
  }

  void split_cell(DomainCell* c) {
    while (SurfaceSample* s = pending_samples) {
      pending_samples = s->link;
      s->link = nullptr;
      if (s->refcount != 0) make_child(c, s);
    }
    if (c->sample->refcount != 0) make_child(c, c->sample);
    cells.give_back(c);
  }

  // ---- refinement ----------------------------------------------------------

  // Moves out towards S2 along the 3D chord S1-S2 until the foot of n is
  // reached; the fraction of the chord sets the parameters.
  bool chord_projection(const CurveNode* n, const SurfaceSample* s1, const SurfaceSample* s2,
                        SurfaceSample* out) {
    double w[3] = {s2->x - s1->x, s2->y - s1->y, s2->z - s1->z};
    const double len = std::sqrt(sq(w[0]) + sq(w[1]) + sq(w[2]));
    if (len < 2.220446049250313e-16) return false;
    for (double& c : w) c /= len;
    auto along = [&](double x, double y, double z) { return (w[0] * x + w[1] * y + w[2] * z) / len; };
    double t = along(n->x - s1->x, n->y - s1->y, n->z - s1->z);
    double step = t, previous = 0;
    bool ran = false;
    for (int it = 0; it < 15; ++it) {
      *out = SurfaceSample{};
      out->u = clamp(0, s1->u + t * (s2->u - s1->u));
      out->v = clamp(1, s1->v + t * (s2->v - s1->v));
      if (!evaluate(out)) return ran;
      ran = true;
      const double e = along(n->x - out->x, n->y - out->y, n->z - out->z);
      if (it > 0 && std::fabs(previous / e - 1) < 0.00005) break;
      previous = e;
      step /= 2;
      if ((t > 0 && e > 0) || (t <= 0 && e <= 0))
        t += step;
      else
        t -= step;
    }
    return ran;
  }

  bool offset_sample(const SurfaceSample* s, double du, double dv, SurfaceSample* out) {
    *out = SurfaceSample{};
    double u = s->u + du, v = s->v + dv;
    if (u == s->u) u = s->u + (du < 0 ? -0.0001 : 0.0001);
    if (v == s->v) v = s->v + (dv < 0 ? -0.0001 : 0.0001);
    out->u = clamp(0, u);
    out->v = clamp(1, v);
    return evaluate(out);
  }

  SurfaceSample* neighbour_sample(CurveNode* n, bool forward) {
    for (CurveNode* m = forward ? n->next : n->prev; m != n; m = forward ? m->next : m->prev)
      if (m->sample != n->sample) return m->sample;
    return nullptr;
  }

  bool refine_node(CurveNode* n, DomainCell* c) {
    const double g = std::max(std::pow(10.0, -(c->depth + 1)), 9.999999747378752e-05);
    auto step_of = [&](double sum) {
      if (std::fabs(sum) > kEps) return sum / n->moves;
      return sum >= 0 ? g : -g;
    };
    const double mu = step_of(n->du_sum), mv = step_of(n->dv_sum);
    SurfaceSample* s = n->sample;
    SurfaceSample* a = neighbour_sample(n, true);
    SurfaceSample* b = neighbour_sample(n, false);
    if (b == a) b = nullptr;
    {
      const double au = a ? a->u - s->u : 0, av = a ? a->v - s->v : 0;
      const double bu = b ? b->u - s->u : 0, bv = b ? b->v - s->v : 0;
      if (std::fabs(au * bv - av * bu) < 0.0001) b = nullptr;
    }
    SurfaceSample cand[3], tmp;
    bool ok[3] = {};
    ok[1] = a && chord_projection(n, s, a, &cand[1]);
    if (!ok[1] && offset_sample(s, 0.5 * mu, 0.25 * mv, &tmp)) ok[1] = chord_projection(n, s, &tmp, &cand[1]);
    ok[2] = b && chord_projection(n, s, b, &cand[2]);
    if (!ok[2] && offset_sample(s, 0.25 * mu, 0.5 * mv, &tmp)) ok[2] = chord_projection(n, s, &tmp, &cand[2]);
    if (ok[1] && ok[2]) {
      tmp = SurfaceSample{};
      tmp.u = (cand[1].u + cand[2].u) / 2;
      tmp.v = (cand[1].v + cand[2].v) / 2;
      ok[0] = evaluate(&tmp) && chord_projection(n, s, &tmp, &cand[0]);
    }
    int best = -1;
    double best_d = n->dist_sq;
    for (int k = 0; k < 3; ++k) {
      if (!ok[k]) continue;
      const double d = dist_sq(n, &cand[k]);
      if (d < best_d) {
        best = k;
        best_d = d;
      }
    }
    if (best < 0) return false;
    SurfaceSample* ns = samples.make();
    *ns = cand[best];
    if (n->sample->refcount < 2) {
      assign(n, ns, best_d);
      n->pass = c->depth;
    } else if (update_nodes_from(ns, c->depth) == 0) {
      return false;
    }
    c->flags |= 1;
    make_child(c, ns);
    return true;
  }

  // The last position on the curve of a node of s (-1 when none).
  static int32_t last_index(const SurfaceSample* s) {
    int32_t last = -1;
    for (const CurveNode* m = s->nodes; m; m = m->mate_next) last = std::max(last, m->index);
    return last;
  }

  // One walk along the curve over the nodes of the cell's sample r; after a
  // node moved to a new sample, r is that one. The walk starts at r's first
  // node and ends behind r's last.
  void refine_cell(DomainCell* c) {
    SurfaceSample* r = c->sample;
    CurveNode* n = nullptr;
    for (CurveNode* m = r->nodes; m; m = m->mate_next)
      if (!n || m->index < n->index) n = m;
    if (!n) return;
    int32_t last = last_index(r);
    while (true) {
      if (n->sample == r && n->dist_sq < DBL_MAX && refine_node(n, c)) {
        r = n->sample;
        last = last_index(r);
      }
      if (n->index >= last || n->next == loop) return;
      n = n->next;
    }
  }

  // ---- the search ----------------------------------------------------------

  // 1 when done, 0 on failure or abort.
  int search(ProjectionAbortFn abort) {
    start_root();
    int previous_depth = 0;
    DomainCell* c = next_cell();
    while (c) {
      if (c->depth != previous_depth && abort && !abort()) {
        aborted = 1;
        return 0;
      }
      previous_depth = c->depth;
      const int depth = c->depth;
      const int missing_before = depth == 0 ? unreached() : 0;
      try {
        process_cell(c);
        split_cell(c);
      } catch (const std::bad_alloc&) {
        break;
      }
      if (depth == 0) {
        const int missing = unreached();
        if (queue_count == 0 || missing > 0) {
          // A root cell without radius limit that reached nothing more will
          // not do better on another round: the surface cannot be evaluated.
          if (missing > 0 && search_radius_sq == DBL_MAX && missing == missing_before) return 0;
          restart();
        }
      }
      c = next_cell();
    }
    return 1;
  }

  // ---- loops ---------------------------------------------------------------

  CurveNode* new_surface_node(double u, double v) {
    SurfaceSample* s = sample_at(u, v);
    if (!s) return nullptr;
    CurveNode* n = nodes.make();
    n->x = s->x;
    n->y = s->y;
    n->z = s->z;
    n->dist_sq = 0;
    set_sample(n, s);
    s->refcount = 1;
    s->max_dist_sq = 0;
    s->farthest = n;
    return n;
  }

  static void insert_after(CurveNode* p, CurveNode* n) {
    n->prev = p;
    n->next = p->next;
    p->next->prev = n;
    p->next = n;
  }

  void remove_node(CurveNode*& first, CurveNode* n) {
    if (n->leaf) box_tree_remove(n->leaf, &tree);
    n->leaf = nullptr;
    if (n->sample) --n->sample->refcount;
    unlink_mate(n);
    if (n->next == n) {
      first = nullptr;
      return;
    }
    if (first == n) first = n->next;
    n->prev->next = n->next;
    n->next->prev = n->prev;
  }

  static double coord(const SurfaceSample* s, int d) { return d == 0 ? s->u : s->v; }
  static double& coord(SurfaceSample* s, int d) { return d == 0 ? s->u : s->v; }

  std::vector<CurveNode*> members(CurveNode* first) const {
    std::vector<CurveNode*> out;
    CurveNode* n = first;
    do {
      out.push_back(n);
      n = n->next;
    } while (n != first);
    return out;
  }

  void insert_seam_crossings() {
    for (int seam : {domain.seam1, domain.seam2}) {
      if (!seam) continue;
      const int d = seam == 1 ? 1 : 0;
      for (int side = 0; side < 2; ++side) {
        const double at = domain.bounds[d][side];
        for (CurveNode* p : members(loop)) {
          CurveNode* q = p->next;
          if (std::fabs(coord(p->sample, d) - coord(q->sample, d)) <= 0.5 * width(d)) continue;
          double on_seam[2], mid[2];
          on_seam[d] = at;
          on_seam[1 - d] = coord(p->sample, 1 - d);
          mid[0] = (p->sample->u + q->sample->u) / 2;
          mid[1] = (p->sample->v + q->sample->v) / 2;
          double a[3], b[3];
          if (!domain_evaluate(&domain, on_seam[0], on_seam[1], a) || !domain_evaluate(&domain, mid[0], mid[1], b))
            continue;
          const double m[3] = {(p->x + q->x) / 2, (p->y + q->y) / 2, (p->z + q->z) / 2};
          const double da = sq(a[0] - m[0]) + sq(a[1] - m[1]) + sq(a[2] - m[2]);
          const double db = sq(b[0] - m[0]) + sq(b[1] - m[1]) + sq(b[2] - m[2]);
          if (da >= db) continue;
          if (CurveNode* n = new_surface_node(on_seam[0], on_seam[1])) insert_after(p, n);
        }
      }
    }
  }

  bool on_border(const CurveNode* n) const { return sample_on_pole_or_seam(&domain, n->sample) != 0; }
  bool on_pole(const CurveNode* n) const { return sample_on_any_pole_edge(&domain, n->sample) != 0; }

  void replace_by_nodes(const std::vector<std::array<double, 2>>& corners) {
    std::vector<CurveNode*> fresh;
    for (const auto& p : corners)
      if (CurveNode* n = new_surface_node(p[0], p[1])) fresh.push_back(n);
    if (fresh.size() != corners.size()) return;
    for (CurveNode* n : members(loop)) remove_node(loop, n);
    loop = fresh[0];
    loop->next = loop->prev = loop;
    for (std::size_t i = 1; i < fresh.size(); ++i) insert_after(fresh[i - 1], fresh[i]);
  }

  void make_rectangle() {
    const double u0 = domain.bounds[0][0], u1 = domain.bounds[0][1];
    const double v0 = domain.bounds[1][0], v1 = domain.bounds[1][1];
    replace_by_nodes({{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
  }

  // Keeps the first and last node of every run along a pole edge (a single
  // node is doubled).
  void thin_pole_nodes() {
    for (int k = 0; k < 2; ++k) {
      if (!(k == 0 ? domain.pole1 : domain.pole2)) continue;
      auto on = [&](const CurveNode* n) { return sample_on_pole_edge(k, n->sample, &domain) != 0; };
      std::vector<CurveNode*> all = members(loop);
      if (std::all_of(all.begin(), all.end(), on)) continue;
      // Start behind a node off the edge so that runs do not wrap.
      std::size_t start = 0;
      while (on(all[start])) ++start;
      std::vector<CurveNode*> run;
      auto close_run = [&] {
        if (run.size() == 1) {
          if (CurveNode* n = new_surface_node(run[0]->sample->u, run[0]->sample->v)) insert_after(run[0], n);
        }
        for (std::size_t i = 1; i + 1 < run.size(); ++i) remove_node(loop, run[i]);
        run.clear();
      };
      for (std::size_t i = 1; i <= all.size(); ++i) {
        CurveNode* n = all[(start + i) % all.size()];
        if (on(n))
          run.push_back(n);
        else
          close_run();
      }
      close_run();
    }
  }

  // The seam whose bound the node lies on: its direction, or -1.
  int seam_direction_of(const CurveNode* n) const {
    for (int seam : {domain.seam1, domain.seam2}) {
      if (!seam) continue;
      const int d = seam == 1 ? 1 : 0;
      if (sample_on_bound(&domain, n->sample, d)) return d;
    }
    return -1;
  }

  void seam_representation(CurveNode* a, CurveNode* q, bool q_is_next) {
    const int d = seam_direction_of(a);
    if (d < 0) return;
    const double lo = domain.bounds[d][0], hi = domain.bounds[d][1];
    const double here = std::fabs(coord(a->sample, d) - lo) < kDomainTolerance ? lo : hi;
    const double other = here == lo ? hi : lo;
    auto pdist = [&](double x) {
      double p[2] = {a->sample->u, a->sample->v};
      p[d] = x;
      return sq(p[0] - q->sample->u) + sq(p[1] - q->sample->v);
    };
    coord(a->sample, d) = here;
    CurveNode* x = a;
    if (pdist(other) < pdist(here)) {
      if (a->sample->refcount >= 2) {
        SurfaceSample* copy = samples.make();
        copy_sample(a->sample, copy);
        assign(a, copy, a->dist_sq);
        coord(copy, d) = other;
      } else if (a->mark) {
        double p[2] = {a->sample->u, a->sample->v};
        p[d] = other;
        CurveNode* n = new_surface_node(p[0], p[1]);
        if (n) {
          insert_after(q_is_next ? a : q, n);
          x = n;
        }
      } else {
        coord(a->sample, d) = other;
      }
    }
    x->mark = -1;
    CurveNode* beyond = q_is_next ? x->prev : x->next;
    if (beyond->mark && beyond != x && coord(beyond->sample, d) != coord(x->sample, d)) {
      x->mark = beyond->mark = -2;
      ++split_pairs;
    }
  }

  void process_runs() {
    thin_pole_nodes();
    if (!loop) return;
    std::vector<CurveNode*> all = members(loop);
    const std::size_t n = all.size();
    // Stretches: from a border node A through inside nodes to the next border node B.
    std::vector<std::pair<CurveNode*, CurveNode*>> stretches;
    std::size_t start = 0;
    while (start < n && !on_border(all[start])) ++start;
    if (start == n) return;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t ia = (start + i) % n;
      if (!on_border(all[ia])) continue;
      std::size_t j = 1;
      while (j < n && !on_border(all[(ia + j) % n])) ++j;
      if (j >= 3) stretches.emplace_back(all[ia], all[(ia + j) % n]);
    }
    if (stretches.empty()) return;
    // Border runs from a stretch's B to the next stretch's A keep only pole nodes.
    for (std::size_t k = 0; k < stretches.size(); ++k) {
      CurveNode* b = stretches[k].second;
      CurveNode* a = stretches[(k + 1) % stretches.size()].first;
      if (b == a) continue;
      for (CurveNode* m = b->next; m != a;) {
        CurveNode* next = m->next;
        if (!on_pole(m)) remove_node(loop, m);
        m = next;
      }
    }
    for (auto& [a, b] : stretches) {
      if (!on_pole(a)) seam_representation(a, a->next, true);
      if (!on_pole(b)) seam_representation(b, b->prev, false);
    }
    if (domain.pole1 || domain.pole2) align_pole_runs(stretches);
  }

  // A private sample for n when it shares one.
  void own_sample(CurveNode* n) {
    if (n->sample->refcount < 2) return;
    SurfaceSample* copy = samples.make();
    copy_sample(n->sample, copy);
    assign(n, copy, n->dist_sq);
  }

  // The two ends of each border run (a stretch's B, then the next stretch's
  // A): an end on a pole edge takes, along the edge, the coordinate of its
  // neighbour in the stretch; an end elsewhere settles its neighbour in the
  // run: removed when inside the domain, kept when both lie on one edge,
  // else moved onto the end's edge (and along a pole edge it then lies on).
  void align_pole_runs(const std::vector<std::pair<CurveNode*, CurveNode*>>& stretches) {
    for (const auto& [a, b] : stretches)
      for (CurveNode* end : {b, a}) {
        const int c = sample_on_any_pole_edge(&domain, end->sample);
        if (c) {
          const int along = c & 1 ? 0 : 1;
          const CurveNode* outer = end == b ? b->prev : a->next;
          own_sample(end);
          coord(end->sample, along) = coord(outer->sample, along);
          continue;
        }
        CurveNode* inner = end == b ? b->next : a->prev;
        if (inner == end || inner == (end == b ? b->prev : a->next)) continue;
        if (sample_bound_direction(inner->sample, &domain) == 0) {
          remove_node(loop, inner);
          continue;
        }
        double pe[2] = {end->sample->u, end->sample->v}, pi[2] = {inner->sample->u, inner->sample->v};
        if (snap_pair_to_edge(domain.bounds, pe, pi)) continue;
        const int edge = sample_edge_code(&domain, end->sample);
        if (!edge) continue;
        const int across = edge & 1;
        own_sample(inner);
        coord(inner->sample, across) = coord(end->sample, across);
        const int pole = sample_on_any_pole_edge(&domain, inner->sample);
        if (pole) coord(inner->sample, pole & 1 ? 0 : 1) = coord(end->sample, pole & 1 ? 0 : 1);
      }
  }

  // Midpoint across the domain between two nodes on opposite edges.
  bool insert_midpoint() {
    for (CurveNode* p : members(loop)) {
      CurveNode* q = p->next;
      const int ep = sample_edge_code(&domain, p->sample), eq = sample_edge_code(&domain, q->sample);
      if (std::abs(ep - eq) != 2 || sample_at_corner(p->sample, &domain) || sample_at_corner(q->sample, &domain) ||
          on_pole(p) || on_pole(q))
        continue;
      const double mu = (p->sample->u + q->sample->u) / 2, mv = (p->sample->v + q->sample->v) / 2;
      double m[3];
      if (!domain_evaluate(&domain, mu, mv, m)) return false;
      const Point3d pm{m[0], m[1], m[2]}, pp{p->x, p->y, p->z}, pq{q->x, q->y, q->z};
      const double dist = std::sqrt(p3d_distance2_to_segment(&pm, &pp, &pq));
      if (dist <= 1.5 * std::max(p->dist_sq, q->dist_sq) || dist < tolerance) {
        if (CurveNode* n = new_surface_node(mu, mv)) {
          insert_after(p, n);
          return true;
        }
      }
    }
    return false;
  }

  void cut_loop() {
    std::vector<CurveNode*> all = members(loop);
    const std::size_t n = all.size();
    std::vector<std::size_t> firsts;  // index of the first node of each pair
    for (std::size_t i = 0; i < n; ++i)
      if (all[i]->mark == -2 && all[(i + 1) % n]->mark == -2) {
        firsts.push_back(i);
        ++i;
      }
    if (firsts.empty()) {
      loops.push_back(loop);
      return;
    }
    for (std::size_t k = 0; k < firsts.size(); ++k) {
      const std::size_t from = (firsts[k] + 1) % n;
      const std::size_t to = firsts[(k + 1) % firsts.size()];
      std::vector<CurveNode*> part;
      for (std::size_t i = from;; i = (i + 1) % n) {
        part.push_back(all[i]);
        if (i == to) break;
      }
      for (std::size_t i = 0; i < part.size(); ++i) {
        part[i]->next = part[(i + 1) % part.size()];
        part[i]->prev = part[(i + part.size() - 1) % part.size()];
      }
      loops.push_back(part[0]);
    }
    open_loops = 1;
  }

  void join_loops() {
    CurveNode* n = loop;
    do {
      n->sample->u = clamp(0, n->sample->u);
      n->sample->v = clamp(1, n->sample->v);
      n = n->next;
    } while (n != loop);
    insert_seam_crossings();
    std::vector<CurveNode*> all = members(loop);
    const bool all_border = std::all_of(all.begin(), all.end(), [&](const CurveNode* m) {
      return sample_bound_direction(m->sample, &domain) != 0;
    });
    if (all_border && !domain.seam1 && !domain.pole1) {
      make_rectangle();
    } else if (std::none_of(all.begin(), all.end(), [&](const CurveNode* m) { return on_border(m); })) {
      // Nothing on a pole or seam: the loop stays.
    } else if (!all_border) {
      process_runs();
    } else if (std::any_of(all.begin(), all.end(), [&](const CurveNode* m) {
                 return sample_bound_direction(m->sample, &domain) && !on_border(m);
               })) {
      process_runs();
    } else if (!(domain.seam1 && domain.pole1 && domain.pole2) && insert_midpoint()) {
      process_runs();
    } else if (!domain.seam1 && !domain.seam2) {
      make_rectangle();
    } else if (domain.pole1 || domain.pole2) {
      make_rectangle();
    } else {
      const double u0 = domain.bounds[0][0], u1 = domain.bounds[0][1];
      const double v0 = domain.bounds[1][0], v1 = domain.bounds[1][1];
      if (domain.seam1 == 1)
        replace_by_nodes({{u0, v0}, {u1, v0}});
      else
        replace_by_nodes({{u0, v0}, {u0, v1}});
    }
    if (!loop) return;
    if (split_pairs)
      cut_loop();
    else
      loops.push_back(loop);
  }

  // ---- smoothing -----------------------------------------------------------

  bool chord_search(const CurveNode* q, const SurfaceSample* s1, const SurfaceSample* s2, SurfaceSample* result,
                    double* distance) {
    SurfaceSample p = *s1, r = *s2;
    const Point3d qp{q->x, q->y, q->z};
    Point3d a{p.x, p.y, p.z}, b{r.x, r.y, r.z}, f;
    p3d_closest_on_segment(&qp, &a, &b, &f);
    double best = DBL_MAX;
    bool found = false;
    for (int it = 0; it < 5; ++it) {
      const double e = sq(f.x - p.x) + sq(f.y - p.y) + sq(f.z - p.z);
      const double len = sq(r.x - p.x) + sq(r.y - p.y) + sq(r.z - p.z);
      double t = e < kEps || len < kEps ? 0 : std::sqrt(e / len);
      if (t >= 0.99999988) t = 1;
      if (t < kEps) t = 0;
      SurfaceSample trial;
      trial.u = clamp(0, p.u + t * (r.u - p.u));
      trial.v = clamp(1, p.v + t * (r.v - p.v));
      if (!evaluate(&trial)) break;
      const double m = sq(f.x - trial.x) + sq(f.y - trial.y) + sq(f.z - trial.z);
      found = true;
      if (m < best) {
        best = m;
        *result = trial;
      } else if (m - best <= 0.0001) {
        break;
      }
      if (t == 0 || t == 1) break;
      if (t < 0.5)
        r = trial;
      else
        p = trial;
      a = {p.x, p.y, p.z};
      b = {r.x, r.y, r.z};
      const Point3d prev = f;
      if (p3d_closest_on_segment(&prev, &a, &b, &f) != 0) break;
    }
    if (!found) return false;
    *distance = sq(q->x - result->x) + sq(q->y - result->y) + sq(q->z - result->z);
    return true;
  }

  void smooth(CurveNode* first, bool open) {
    for (int pass = 0; pass < 10; ++pass) {
      bool improved = false;
      CurveNode* q = first;
      do {
        if (!(open && q == first) && q->prev != q && q->next != q) {
          SurfaceSample found;
          double d = 0;
          if (chord_search(q, q->prev->sample, q->next->sample, &found, &d) && d < q->dist_sq) {
            SurfaceSample* s = q->sample;
            if (s->refcount < 2) {
              s->x = found.x;
              s->y = found.y;
              s->z = found.z;
              s->u = found.u;
              s->v = found.v;
            } else {
              s = samples.make();
              *s = found;
              s->link = retired_samples;
              retired_samples = s;
            }
            assign(q, s, d);
            improved = true;
          }
        }
        q = q->next;
      } while (q != first);
      if (!improved) break;
    }
  }

  // ---- output --------------------------------------------------------------

  CurveSegmentList* build_curve(CurveNode* first, bool open) {
    CurveSegmentList* list = new_curve_segment_list();
    if (!list) return nullptr;
    int segments = 0;
    CurveNode* n = first;
    do {
      CurveNode* m = n->next;
      if (open && m == first) break;
      max_dist_sq = std::max(max_dist_sq, n->dist_sq);
      CurveSegment* seg = new_curve_segment(1);
      if (!seg) break;
      seg->form = SEGMENT_POWER;
      const double start[3] = {n->sample->u, n->sample->v, 0};
      const double end[3] = {m->sample->u, m->sample->v, 0};
      for (int k = 0; k < 3; ++k) {
        seg->c[k].data[0] = start[k];
        seg->c[k].data[1] = end[k] - start[k];
      }
      if (!push_curve_segment(list, seg)) {
        free_curve_segment(seg);
        break;
      }
      ++segments;
      n = m;
    } while (n != first);
    if (open) max_dist_sq = std::max(max_dist_sq, first->prev->dist_sq);
    const int expected = open ? static_cast<int>(members(first).size()) - 1 : static_cast<int>(members(first).size());
    BreakpointVector* bv = segments == expected && segments > 0 ? new_breakpoint_vector(0, 0) : nullptr;
    if (bv) {
      bv->kind = BREAKPOINTS_UNIFORM;
      bv->count = segments;
      if (normalize_breakpoint_vector(bv) != UTIL_OK) {
        free_breakpoint_vector(bv);
        bv = nullptr;
      }
    }
    if (!bv) {
      free_curve_segment_list(list);
      return nullptr;
    }
    list->breakpoints = bv;
    return list;
  }
};

}  // namespace

int projection_grid_size(int degree, int spans, int refcount, double level, int depth, int tree_entries) {
  if (depth > 5) return 4;
  double b = degree + 1;
  if (depth == 0) b = std::max(b, 2.0 * spans + 1);
  b = std::max(b, static_cast<double>(refcount));
  double e = (depth == 0 ? level : 1.0) * b;
  if (refcount == tree_entries && e > 256) e = depth == 0 ? std::sqrt(e) : e / (depth + 1);
  static const int kMinimum[6] = {7, 6, 6, 5, 5, 5};
  return std::clamp(static_cast<int>(std::floor(e + 0.5)), kMinimum[depth], 128);
}

void free_projection_result(ProjectionResult* result) {
  if (!result) return;
  for (int i = 0; i < result->loop_count; ++i) free_curve_segment_list(result->curves[i]);
  mm_free(result->curves);
  *result = ProjectionResult{};
}

int project_curve_to_surface_domain(const SurfaceDomain* domain, CurveSegmentList* curve, double tolerance,
                                    ProjectionAbortFn abort, ProjectionResult* result) {
  if (!result) return 0;
  *result = ProjectionResult{};
  if (!domain || !curve || !(tolerance > 0)) return 0;
  try {
    ProjectionContext ctx;
    ctx.domain = *domain;
    ctx.tolerance = tolerance;
    ctx.surface_form = basis_object_handle(domain->surface, BASIS_POWER);
    if (!ctx.surface_form) ctx.surface_form = basis_object_handle(domain->surface, BASIS_BEZIER);
    if (!ctx.surface_form) return 0;
    if (!ctx.sample_curve(curve)) return 0;
    if (!ctx.search(abort)) return 0;
    ctx.join_loops();
    if (ctx.loops.empty()) return 0;
    for (std::size_t i = 0; i < ctx.loops.size(); ++i) ctx.smooth(ctx.loops[i], ctx.open_loops != 0);
    const auto count = static_cast<int32_t>(ctx.loops.size());
    auto** curves = static_cast<CurveSegmentList**>(mm_malloc(sizeof(CurveSegmentList*) * ctx.loops.size()));
    if (!curves) return 0;
    for (int32_t i = 0; i < count; ++i) {
      curves[i] = ctx.build_curve(ctx.loops[static_cast<std::size_t>(i)], ctx.open_loops != 0);
      if (!curves[i]) {
        for (int32_t k = 0; k < i; ++k) free_curve_segment_list(curves[k]);
        mm_free(curves);
        return 0;
      }
    }
    result->loop_count = count;
    result->curves = curves;
    result->max_distance = std::sqrt(std::max(ctx.max_dist_sq, 0.0));
    result->open_loops = ctx.open_loops;
    return count;
  } catch (const std::bad_alloc&) {
    *result = ProjectionResult{};
    return 0;
  }
}
