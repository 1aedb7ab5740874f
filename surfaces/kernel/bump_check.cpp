#include "surfaces/kernel/bump_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/newton_refine.h"
#include "surfaces/kernel/sxs.h"

namespace {

constexpr int kIndexBits = 0x7FFFFF;
constexpr int kCodeBump = 8;

BumpCheckState& tables() { return kernel_context().bump_check; }
MarchEngine& engine() { return march_engine(); }

// One work node a position.
struct Bpos {
  Bpos* prev;
  Bpos* next;
  MarchPosition* pos;
  MarchPosition* bridge_end;
  int breakpoint;
  int kind;
  int code;
};

// The node list: open from first to last, or a ring through first.
struct NodeList {
  Bpos* first = nullptr;
  Bpos* last = nullptr;
  bool ring = false;
  Bpos* reference = nullptr;  // N, the start of the longest stretch

  ~NodeList() { free_all(); }
  void free_all() {
    if (ring && last) last->next = nullptr;
    for (Bpos* b = first; b;) {
      Bpos* n = b->next;
      kernel_free(b);
      b = n;
    }
    first = last = reference = nullptr;
  }
  Bpos* make(MarchPosition* p) {
    auto* b = static_cast<Bpos*>(kernel_alloc(sizeof(Bpos)));
    *b = Bpos{nullptr, nullptr, p, nullptr, 0, 0, 0};
    return b;
  }
  void insert_after(Bpos* at, Bpos* b) {
    b->prev = at;
    b->next = at->next;
    if (at->next) at->next->prev = b;
    at->next = b;
    if (at == last && !ring) last = b;
    if (ring && at == last) last = b;
  }
  // Unlinks and frees b; its survivor (the next node, else the previous)
  // replaces it as first, last or reference.
  Bpos* remove(Bpos* b) {
    Bpos* survivor = b->next && b->next != b ? b->next : b->prev;
    if (b->prev) b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
    if (first == b) first = b->next && b->next != b ? b->next : nullptr;
    if (last == b) last = b->prev && b->prev != b ? b->prev : nullptr;
    if (reference == b) reference = survivor == b ? nullptr : survivor;
    kernel_free(b);
    return survivor == b ? nullptr : survivor;
  }
  int size() const {
    int n = 0;
    for (const Bpos* b = first; b; b = b->next) {
      ++n;
      if (b == last) break;
    }
    return n;
  }
};

bool integral(double x) { return x == std::floor(x); }

// Pair k's u, v of a position (k 0 first surface, 1 second).
double var(const MarchPosition* p, int k) { return p->x[k + 1]; }

void pair_delta(int pair, const MarchPosition* a, const MarchPosition* b, double d[2]) {
  d[0] = bump_param_delta(2 * pair, var(b, 2 * pair), var(a, 2 * pair));
  d[1] = bump_param_delta(2 * pair + 1, var(b, 2 * pair + 1), var(a, 2 * pair + 1));
}

double wrap(int k, double x) {
  const BumpCheckState& t = tables();
  if (!t.periodic[k] || !(t.period[k] > 0)) return x;
  while (x < t.first[k]) x += t.period[k];
  while (x > t.last[k]) x -= t.period[k];
  return x;
}

double centre_distance(const MarchPosition* a, const MarchPosition* b) {
  return std::sqrt(dvec3_dist2(a->solver + 6, b->solver + 6));
}

void normalise2(double d[2]) {
  const double len = std::hypot(d[0], d[1]);
  if (len < 1e-8) {
    d[0] = d[1] = 0;
  } else {
    d[0] /= len;
    d[1] /= len;
  }
}

double cross2(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }

bool positive(const Bpos* b, int mask) { return (b->code & mask) != 0; }

// The border duplicates of step 5.
void merge_border_duplicates(NodeList& l) {
  Bpos* end = l.ring ? l.first : l.last;
  Bpos* p = l.first;
  for (int guard = l.size(); p && guard > 0; --guard) {
    Bpos* q = p->next;
    if (!q) break;
    if (bump_merge_on_border(p->pos, q->pos)) {
      if (q == end) {
        l.remove(p);
        break;
      }
      l.remove(q);
      continue;
    }
    if (q == end) break;
    p = q;
  }
}

void mark_breakpoints(NodeList& l, int* notes) {
  *notes = 0;
  Bpos* b = l.ring ? l.first : (l.first ? l.first->next : nullptr);
  const int count = l.size();
  for (int i = 0; b && i < count; ++i, b = b->next) {
    if (!l.ring && b == l.last) break;
    b->kind = bump_breakpoint_kind(b->prev->pos, b->pos, b->next->pos);
    b->breakpoint = b->kind != 0;
    if (b->breakpoint) ++*notes;
    if (l.ring && b->next == l.first) break;
  }
}

// Step 8: codes from the longest stretch between breakpoints.
void assign_codes(NodeList& l) {
  Bpos* start = l.first;
  if (l.ring)
    while (!start->breakpoint) start = start->next;
  const int count = l.size();
  Bpos* best = start;
  double best_length = -1;
  Bpos* s = start;
  double length = 0;
  Bpos* b = start;
  for (int i = 0; i < count; ++i) {
    Bpos* n = b->next;
    if (!n) break;
    length += centre_distance(b->pos, n->pos);
    const bool at_end = (!l.ring && n == l.last) || (l.ring && n == start);
    if (n->breakpoint || at_end) {
      // The chord after the node that ends the stretch counts too.
      if (n->next) length += centre_distance(n->pos, n->next->pos);
      if (length > best_length) {
        best_length = length;
        best = s;
      }
      length = 0;
      s = n;
      if (at_end) break;
    }
    b = n;
  }
  l.reference = best;
  best->code = 3;
  Bpos* prev = best;
  for (Bpos* n = best->next; n && n != best; n = n->next) {
    n->code = prev->code ^ n->kind;
    prev = n;
    if (!l.ring && n == l.last) break;
  }
  if (!l.ring)
    for (Bpos* n = best; n->prev; n = n->prev) n->prev->code = n->code ^ n->kind;
}

// Step 9 for one surface.
bool resolve_zigzags(NodeList& l, int mask) {
  const int own = mask == 1 ? 0 : 1;
  const int other = 1 - own;
  Bpos* start;
  int count = l.size();
  if (l.ring) {
    int run = 0;
    Bpos* b = l.reference;
    for (int i = 0; i < count && positive(b, mask); ++i, b = b->next) ++run;
    if (run >= count) return true;
    start = l.reference;
    for (int i = 0; i < run / 2; ++i) start = start->next;
  } else {
    start = l.first && l.first->next ? l.first->next->next : nullptr;
  }
  int negatives = 0;
  Bpos* b = start;
  for (int i = 0; b && i < count; ++i) {
    Bpos* next = b->next;
    if (!positive(b, mask)) {
      ++negatives;
    } else {
      if (negatives == 1 && b->prev && b->prev->prev && b->next) {
        Bpos* neg = b->prev;
        Bpos* o = neg->prev;
        double d0[2], d1[2], d2[2];
        pair_delta(own, o->pos, neg->pos, d0);
        pair_delta(own, neg->pos, b->pos, d1);
        pair_delta(own, b->pos, b->next->pos, d2);
        normalise2(d0);
        normalise2(d1);
        normalise2(d2);
        const double c0 = cross2(d1, d0), c2 = cross2(d1, d2);
        const bool fold = c0 * c2 > 0 || (std::fabs(c0) < 1e-6 && std::fabs(c2) < 1e-6) ||
                          (d1[0] * d0[0] + d1[1] * d0[1] > 0 && d1[0] * d2[0] + d1[1] * d2[1] > 0);
        if (fold) {
          auto on_border = [&](const Bpos* x) {
            return integral(var(x->pos, 2 * other)) || integral(var(x->pos, 2 * other + 1));
          };
          if (on_border(neg)) {
            if (on_border(b)) {
              std::printf("\n Error in bump check : Z situation !!");
              std::fflush(stdout);
              return false;
            }
            // P goes; the lone negative node becomes positive.
            neg->code |= mask;
            l.remove(b);
            next = neg;
            negatives = 0;
          } else {
            l.remove(neg);
          }
          --count;
        }
      }
      negatives = 0;
    }
    if (!l.ring && b == l.last) break;
    b = next;
    if (!l.ring && !b) break;
  }
  return true;
}

// Box overlap of segment [a0, a0 + ea] and [b0, b0 + eb] (b0 relative to a0).
bool boxes_meet(const double a0[2], const double ea[2], const double b0[2], const double eb[2]) {
  for (int k = 0; k < 2; ++k) {
    const double alo = std::min(a0[k], a0[k] + ea[k]), ahi = std::max(a0[k], a0[k] + ea[k]);
    const double blo = std::min(b0[k], b0[k] + eb[k]), bhi = std::max(b0[k], b0[k] + eb[k]);
    if (ahi < blo || bhi < alo) return false;
  }
  return true;
}

void link_position_after(MarchPosition* after, MarchPosition* p, MarchCurve* c) {
  p->next = after->next;
  after->next = p;
  if (c->last == after) c->last = p;
}

// A root between two positions: tangents their means, solver data by SXS.
void finish_root(MarchPosition* root, const MarchPosition* a, const MarchPosition* b) {
  for (int i = 1; i <= 4; ++i) {
    root->tangent_out[i] = 0.5 * (a->tangent_out[i] + b->tangent_out[i]);
    root->tangent_in[i] = 0.5 * (a->tangent_in[i] + b->tangent_in[i]);
  }
  root->offset = a->offset;
  root->flags |= kPosInserted;
  sxs_store_position(root, nullptr, nullptr);
  root->flags &= ~kPosInserted;
  root->m_peps = engine().m_peps;
}

// Step 10 for one surface.
void resolve_loops(NodeList& l, int mask) {
  const int own = mask == 1 ? 0 : 1;
  MarchCurve* curve = tables().curve;
  Bpos* current = l.ring ? l.reference : l.first;
  const int total = l.size();
  for (int i = 0; current && !positive(current, mask) && i < total; ++i) current = current->next;
  if (!current || !positive(current, mask)) return;
  int walked = 0;
  for (;;) {
    // The next negative part after current.
    Bpos* a = current;
    while (a->next && positive(a->next, mask)) {
      a = a->next;
      if (++walked > total) return;
    }
    if (!a->next) return;
    Bpos* part_last = a->next;
    while (part_last->next && !positive(part_last->next, mask)) {
      part_last = part_last->next;
      if (++walked > total) return;
    }
    if (!part_last->next) return;  // an open curve ends inside the part
    Bpos* after = part_last->next;
    // The crossing search, the pairs nearest the part first.
    Bpos* z_hit = nullptr;
    Bpos* b_hit = nullptr;
    double s = -1, t = -1;
    for (Bpos* z = a; z && z->next && positive(z, mask) && !z_hit; z = z->prev) {
      for (Bpos* b = after; b && b->next && b != z && positive(b, mask); b = b->next)
        if (bump_segment_intersection(own, z->pos, z->next->pos, b->pos, b->next->pos, &s, &t)) {
          z_hit = z;
          b_hit = b;
          break;
        }
      if (z->prev == after) break;
    }
    if (!z_hit) {
      current = after;
      if (++walked > total) return;
      continue;
    }
    // Root guesses on both segments.
    double da[4], db[4];
    pair_delta(0, z_hit->pos, z_hit->next->pos, da);
    pair_delta(1, z_hit->pos, z_hit->next->pos, da + 2);
    pair_delta(0, b_hit->pos, b_hit->next->pos, db);
    pair_delta(1, b_hit->pos, b_hit->next->pos, db + 2);
    engine().m_peps = 0.5 * (z_hit->pos->m_peps + b_hit->pos->m_peps);
    MarchPosition* r1 = march_new_position(4);
    MarchPosition* r2 = march_new_position(4);
    for (int k = 0; k < 4; ++k) {
      const double g1 = wrap(k, var(z_hit->pos, k) + s * da[k]);
      const double g2 = wrap(k, var(b_hit->pos, k) + t * db[k]);
      r1->x[k + 1] = g1;
      r2->x[k + 1] = k / 2 == own ? g1 : g2;
    }
    // The roots into the node list and the curve.
    Bpos* n1 = l.make(r1);
    Bpos* n2 = l.make(r2);
    n1->code = z_hit->code;
    n2->code = b_hit->code;
    l.insert_after(z_hit, n1);
    l.insert_after(b_hit, n2);
    MarchPosition* after1 = z_hit->bridge_end ? z_hit->bridge_end : z_hit->pos;
    MarchPosition* after2 = b_hit->bridge_end ? b_hit->bridge_end : b_hit->pos;
    MarchPosition* next1 = after1->next ? after1->next : after1;
    MarchPosition* next2 = after2->next ? after2->next : after2;
    link_position_after(after1, r1, curve);
    link_position_after(after2, r2, curve);
    finish_root(r1, after1, next1);
    finish_root(r2, after2, next2);
    // Mark the bump; the nodes it bridges go.
    n1->code |= kCodeBump;
    n1->kind = mask;
    n1->bridge_end = r2;
    Bpos* stop = n2->next;
    for (Bpos* d = n1->next; d && d != stop && d != n1;) {
      Bpos* dn = d->next;
      if (l.first == d) l.first = n1;
      if (l.last == d) l.last = n1;
      if (l.reference == d) l.reference = n1;
      n1->next = dn;
      if (dn) dn->prev = n1;
      kernel_free(d);
      d = dn;
    }
    current = n1;
  }
}

double contact_distance(const MarchPosition* a, const MarchPosition* b, int surface) {
  return std::sqrt(dvec3_dist2(a->solver + 3 * surface, b->solver + 3 * surface));
}

// The contact path on surface q from a to b (wrapping at the curve's end).
double contact_path(const MarchPosition* a, const MarchPosition* b, int q) {
  const MarchCurve* c = tables().curve;
  double length = 0;
  const MarchPosition* p = a;
  for (int guard = 0; p != b && guard < 10000000; ++guard) {
    const MarchPosition* n = p->next ? p->next : c ? c->first : nullptr;
    if (!n || n == a) break;
    length += contact_distance(p, n, q);
    p = n;
  }
  return length;
}

// Refinement callbacks: x1, x2 on S; x3, x4 on T; x5, x6 on S; x7.
struct RootSolve {
  const KernelSurface* s;
  const KernelSurface* t;
};

void root_values(const double* x, double* f, void* user) {
  const auto* r = static_cast<const RootSolve*>(user);
  double ps[3], pt[3], ps2[3];
  sxs_offset_point(r->s, x[1], x[2], ps);
  sxs_offset_point(r->t, x[3], x[4], pt);
  sxs_offset_point(r->s, x[5], x[6], ps2);
  for (int k = 0; k < 3; ++k) {
    f[1 + k] = ps[k] - pt[k];
    f[4 + k] = ps[k] - ps2[k];
  }
  const double du = x[1] - x[5], dv = x[2] - x[6];
  f[7] = x[7] * (du * du + dv * dv) + 1;
}

void root_jacobian(const double* x, double* f, double** j, void* user) {
  const auto* r = static_cast<const RootSolve*>(user);
  double ps[3], su[3], sv[3], pt[3], tu[3], tv[3], ps2[3], su2[3], sv2[3];
  offset_surface_d1(r->s, x[1], x[2], ps, su, sv);
  offset_surface_d1(r->t, x[3], x[4], pt, tu, tv);
  offset_surface_d1(r->s, x[5], x[6], ps2, su2, sv2);
  const double du = x[1] - x[5], dv = x[2] - x[6];
  for (int k = 0; k < 3; ++k) {
    f[1 + k] = ps[k] - pt[k];
    f[4 + k] = ps[k] - ps2[k];
    double* r1 = j[1 + k];
    double* r4 = j[4 + k];
    const double row1[8] = {0, su[k], sv[k], -tu[k], -tv[k], 0, 0, 0};
    const double row4[8] = {0, su[k], sv[k], 0, 0, -su2[k], -sv2[k], 0};
    for (int c = 1; c <= 7; ++c) r1[c] = row1[c], r4[c] = row4[c];
  }
  f[7] = x[7] * (du * du + dv * dv) + 1;
  const double row7[8] = {0, 2 * x[7] * du, 2 * x[7] * dv, 0, 0, -2 * x[7] * du, -2 * x[7] * dv, du * du + dv * dv};
  for (int c = 1; c <= 7; ++c) j[7][c] = row7[c];
}

void refine_all(BUMP* list) {
  MarchEngine& e = engine();
  for (BUMP* b = list; b; b = b->next) {
    MarchPosition* r1 = b->first_root;
    MarchPosition* r2 = b->last_root;
    e.m_peps = 0.5 * (r1->m_peps + r2->m_peps);
    march_tol_standard(e.m_eps, e.m_peps);
    double x[8];
    const int which = 2 - b->surface;
    const int code = refine_bump_roots(r1->x, r2->x, which, x);
    if (code < 0 || code > 3) continue;
    // S is the second surface for which 2; T the other.
    const int s_off = which == 1 ? 1 : 3;
    const int t_off = which == 1 ? 3 : 1;
    r1->x[t_off] = r2->x[t_off] = x[3];
    r1->x[t_off + 1] = r2->x[t_off + 1] = x[4];
    r1->x[s_off] = x[1];
    r1->x[s_off + 1] = x[2];
    r2->x[s_off] = x[5];
    r2->x[s_off + 1] = x[6];
    for (MarchPosition* r : {r1, r2}) {
      r->flags |= kPosInserted;
      sxs_store_position(r, nullptr, nullptr);
      r->flags &= ~kPosInserted;
    }
  }
}

void clear_indices(MarchCurve* c) {
  for (MarchPosition* p = c->first; p; p = p->next) {
    p->flags &= ~kIndexBits;
    if (p == c->last) break;
  }
}

}  // namespace

void bump_check_tables(MarchCurve* curve) {
  BumpCheckState& t = tables();
  t.curve = curve;
  for (int s = 0; s < 2; ++s) {
    const auto* k = static_cast<const KernelSurface*>(curve->solver_pointer[s]);
    for (int d = 0; d < 2; ++d) {
      const int i = 2 * s + d;
      t.periodic[i] = k && (k->closed == 3 || k->closed == d + 1);
      t.first[i] = k ? (d == 0 ? k->u_params[0] : k->v_params[0]) : 0;
      t.last[i] = k ? (d == 0 ? k->u_params[k->n] : k->v_params[k->m]) : 0;
      t.period[i] = t.last[i] - t.first[i];
    }
  }
}

double bump_param_delta(int k, double b, double a) {
  const BumpCheckState& t = tables();
  double d = b - a;
  if (t.periodic[k]) {
    if (d > 0.5 * t.period[k])
      d -= t.period[k];
    else if (d < -0.5 * t.period[k])
      d += t.period[k];
  }
  return d;
}

bool bump_merge_on_border(const MarchPosition* p, const MarchPosition* q) {
  int conditions = 0;
  for (int s = 0; s < 2; ++s) {
    const int u = 2 * s, v = 2 * s + 1;
    if (integral(var(p, u)) && integral(var(q, u)) && std::fabs(var(p, v) - var(q, v)) < 5e-6) ++conditions;
    if (integral(var(p, v)) && integral(var(q, v)) && std::fabs(var(p, u) - var(q, u)) < 5e-6) ++conditions;
  }
  return conditions == 1;
}

int bump_breakpoint_kind(const MarchPosition* previous, const MarchPosition* node, const MarchPosition* next) {
  int kind = 0;
  for (int s = 0; s < 2; ++s) {
    double d1[2], d2[2];
    pair_delta(s, previous, node, d1);
    pair_delta(s, node, next, d2);
    if (std::fabs(d1[0]) + std::fabs(d1[1]) > 1e-12 && std::fabs(d2[0]) + std::fabs(d2[1]) > 1e-12 &&
        d1[0] * d2[0] + d1[1] * d2[1] < -1e-16)
      kind |= 1 << s;
  }
  return kind == 3 ? 0 : kind;
}

bool bump_segment_intersection(int pair, const MarchPosition* a0, const MarchPosition* a1,
                               const MarchPosition* b0, const MarchPosition* b1, double* s, double* t) {
  *s = *t = -1;
  double ea[2], eb[2], ab[2];
  pair_delta(pair, a0, a1, ea);
  pair_delta(pair, b0, b1, eb);
  pair_delta(pair, a0, b0, ab);  // b0 - a0
  const double origin[2] = {0, 0};
  if (!boxes_meet(origin, ea, ab, eb)) return false;
  const double la = ea[0] * ea[0] + ea[1] * ea[1], lb = eb[0] * eb[0] + eb[1] * eb[1];
  if (la >= 1e-12 && lb >= 1e-12) {
    const double det = cross2(ea, eb);
    if (std::fabs(det) < 1e-16) return false;
    // a0 + s ea = b0 + t eb.
    const double tt = cross2(ab, ea) / det;
    const double ss = std::fabs(ea[0]) > std::fabs(ea[1]) ? (ab[0] + tt * eb[0]) / ea[0] : (ab[1] + tt * eb[1]) / ea[1];
    *s = ss;
    *t = tt;
  } else if (la < 1e-12 && lb < 1e-12) {
    return false;
  } else {
    // A point on the other segment.
    const bool a_point = la < 1e-12;
    const double* e = a_point ? eb : ea;
    double q[2];  // the point relative to the segment start
    if (a_point) {
      q[0] = -ab[0];
      q[1] = -ab[1];
    } else {
      q[0] = ab[0];
      q[1] = ab[1];
    }
    const double len = std::sqrt(a_point ? lb : la);
    const double dir[2] = {e[0] / len, e[1] / len};
    const double p = q[0] * dir[0] + q[1] * dir[1];
    const double off[2] = {q[0] - p * dir[0], q[1] - p * dir[1]};
    if (off[0] * off[0] + off[1] * off[1] > 1e-12) return false;
    double param;
    if (p > 1e-12)
      param = p / len;
    else if (p < -1e-12)
      return false;
    else
      param = 0;
    *s = a_point ? 0.999999999 : param;
    *t = a_point ? param : 0.999999999;
  }
  if (*s >= 0 && *s < 1 && *t >= 0 && *t < 1) return true;
  *s = *t = -1;
  return false;
}

void bump_join(BUMP* list) {
  for (int q = 0; q < 2; ++q)
    for (BUMP* w = list; w; w = w->next) {
      if (w->surface != q) continue;
      for (BUMP* x = w->next; x && x->surface == q; x = w->next) {
        const double d = contact_distance(w->first_root, x->last_root, q);
        const double l = contact_path(w->first_root, x->last_root, 1 - q);
        if (!(l / 200 > d)) break;
        w->last_root = x->last_root;
        w->next = x->next;
        kernel_free(x);
      }
    }
}

int refine_bump_roots(const double* first, const double* last, int which, double* result) {
  MarchEngine& e = engine();
  RootSolve r;
  r.s = which != 1 ? e.sxs_surface_b : e.sxs_surface_a;
  r.t = which != 1 ? e.sxs_surface_a : e.sxs_surface_b;
  const int s_off = which != 1 ? 3 : 1;
  const int t_off = which != 1 ? 1 : 3;
  double x[8] = {0, first[s_off], first[s_off + 1], first[t_off], first[t_off + 1], last[s_off], last[s_off + 1], 0};
  const double tol = e.m_peps;
  RefineBound bounds[8] = {{0, 0, 0},
                           {r.s->u_params[0], r.s->u_params[r.s->n], tol},
                           {r.s->v_params[0], r.s->v_params[r.s->m], tol},
                           {r.t->u_params[0], r.t->u_params[r.t->n], tol},
                           {r.t->v_params[0], r.t->v_params[r.t->m], tol},
                           {r.s->u_params[0], r.s->u_params[r.s->n], tol},
                           {r.s->v_params[0], r.s->v_params[r.s->m], tol},
                           {-1e10, 1e10, tol}};
  const int window = set_patch_window(0);
  RefineWorkspace* ws = nullptr;
  refine_sol(7, 7, 1, &ws);
  RefineControl control;
  control.user = &r;
  double residual = 0;
  int code = 0;
  try {
    code = solve_refine(7, 7, x, root_values, root_jacobian, bounds, e.march_refine_tol, 0, &control, result,
                        &residual, &ws);
  } catch (...) {
    refine_sol(7, 7, 0, &ws);
    set_patch_window(window);
    throw;
  }
  refine_sol(7, 7, 0, &ws);
  set_patch_window(window);
  return code;
}

void bump_check(MarchCurve* curve, BUMP** out) {
  *out = nullptr;
  if (!curve || !curve->first) return;
  bump_check_tables(curve);
  NodeList l;
  int index = 0;
  for (MarchPosition* p = curve->first; p; p = p->next) {
    p->flags = (p->flags & ~kIndexBits) | (index++ & kIndexBits);
    Bpos* b = l.make(p);
    b->prev = l.last;
    (l.last ? l.last->next : l.first) = b;
    l.last = b;
    if (p == curve->last) break;
  }
  if (curve->closed && l.first != l.last) {
    Bpos* last = l.last;
    l.last = last->prev;
    l.last->next = nullptr;
    kernel_free(last);
    l.ring = true;
    l.last->next = l.first;
    l.first->prev = l.last;
  }
  if (l.size() < 3) return;
  merge_border_duplicates(l);
  if (l.size() < 3) return;
  int notes = 0;
  mark_breakpoints(l, &notes);
  if (notes == 0) return;
  assign_codes(l);
  for (int mask = 1; mask <= 2; mask <<= 1)
    if (!resolve_zigzags(l, mask)) return;
  for (int mask = 1; mask <= 2; mask <<= 1) resolve_loops(l, mask);
  // The bump list in node order.
  BUMP* list = nullptr;
  BUMP** end = &list;
  const int count = l.size();
  Bpos* b = l.first;
  for (int i = 0; b && i < count; ++i, b = b->next) {
    if (b->code & kCodeBump) {
      auto* bump = static_cast<BUMP*>(kernel_calloc(1, sizeof(BUMP)));
      bump->first_root = b->pos;
      bump->last_root = b->bridge_end;
      bump->surface = b->kind - 1;
      *end = bump;
      end = &bump->next;
    }
    if (b == l.last) break;
  }
  l.free_all();
  bump_join(list);
  refine_all(list);
  clear_indices(curve);
  *out = list;
}
