#include "mesh/refine.h"

#include <cmath>
#include <numbers>

#include "util/utilmem.h"
#include "util/vecgeom.h"

namespace {

RetriSettings settings{};

// Released ring nodes, reused before new memory is taken.
RingNode* free_head = nullptr;
std::size_t free_count = 0;

constexpr double kEps23 = 1.0 / 8388608.0;  // 2^-23
constexpr double kRelTol = 1.1920929e-6;

RingNode* node_new() {
  RingNode* n = free_head;
  if (n) {
    free_head = n->free_next;
    --free_count;
    *n = RingNode{};
    return n;
  }
  return static_cast<RingNode*>(mm_malloc(sizeof(RingNode)));
}

void node_put_free(RingNode* n) {
  *n = RingNode{};
  n->free_next = free_head;
  free_head = n;
  ++free_count;
}

bool target_valid() {
  double t = settings.target_length;
  return std::isfinite(t) && t > 0.0;
}

const float* corner(const float* facet, int i) { return facet + 3 + 3 * i; }

// Splits the edge from n to n->next into equal pieces no longer than the
// target; the points go after n with edge number e. Answers the number of
// points inserted, or -1 when a node could not be allocated or the edge would
// need too many points.
int split_edge(RingNode* n, int32_t e) {
  const float* a = n->point;
  const float* b = n->next->point;
  double len = retri_distance(a, b);
  double c = settings.target_length;
  if (!std::isfinite(len) || !((len - c) / c > kRelTol)) return 0;
  double q = len / c;
  if (!(q < RETRI_MAX_EDGE_POINTS)) return -1;
  double k = std::trunc(q);
  if (std::fabs(k - q) > kEps23) k += 1.0;
  if (k == 1.0) k = 2.0;
  int ki = static_cast<int>(k);
  double d[3] = {static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1],
                 static_cast<double>(b[2]) - a[2]};
  RingNode* after = n;
  for (int j = 1; j < ki; ++j) {
    double f = static_cast<double>(j) / k;
    float p[3] = {static_cast<float>(a[0] + f * d[0]), static_cast<float>(a[1] + f * d[1]),
                  static_cast<float>(a[2] + f * d[2])};
    after = ring_insert_after(after, p, e);
    if (!after) return -1;
  }
  return ki - 1;
}

// Splits the three edges of a fresh corner ring; counts per edge in pts[1..3].
bool split_ring(RingNode* start, int* pts) {
  RingNode* c[3] = {start, start->next, start->next->next};
  for (int i = 0; i < 3; ++i) {
    int n = split_edge(c[i], i + 1);
    if (n < 0) return false;
    if (pts) pts[i + 1] = n;
  }
  return true;
}

bool ear_eligible(const RingNode* p, const int* counters) {
  const RingNode* a = p->prev;
  const RingNode* b = p->next;
  if (a->edge == p->edge && p->edge == b->edge) return false;
  if (!p->is_corner && a->is_corner && b->is_corner) return false;
  if (a->edge == p->edge && b->is_corner) return false;
  if (p->edge == b->edge && a->is_corner) return false;
  if (a->edge == b->edge && p->is_corner) return false;
  if (!p->is_corner && counters[p->edge] == 1) return false;
  return true;
}

int emit(const float* facet) {
  if (!settings.emit_cb) return 1;
  return settings.emit_cb(settings.emit_data, facet);
}

// Emits the ear at p: (normal, p, p.next, p.prev), the ring's orientation.
int emit_ear(const float* normal, const RingNode* p, int* counters) {
  float f[12];
  for (int i = 0; i < 3; ++i) {
    f[i] = normal[i];
    f[3 + i] = p->point[i];
    f[6 + i] = p->next->point[i];
    f[9 + i] = p->prev->point[i];
  }
  if (p->edge >= 0 && p->edge <= 3) --counters[p->edge];
  return emit(f);
}

// Ear with the smallest largest angle (first on a tie); eligible ears only
// unless any is set. Null when there is none.
RingNode* choose_by_angle(RingNode* start, const int* counters, bool any) {
  RingNode* best = nullptr;
  double best_v = 0.0;
  RingNode* p = start;
  do {
    if (any || ear_eligible(p, counters)) {
      double v = ear_max_angle(p);
      if (!(v < kEps23) && (!best || v < best_v)) {
        best = p;
        best_v = v;
      }
    }
    p = p->next;
  } while (p != start);
  return best;
}

// Ear with the smallest squared distance between its neighbours.
RingNode* choose_by_gap(RingNode* start, const int* counters, bool any) {
  RingNode* best = nullptr;
  double best_v = 0.0;
  RingNode* p = start;
  do {
    if (any || ear_eligible(p, counters)) {
      double v = retri_distance_sq(p->prev->point, p->next->point);
      if (!best || v < best_v) {
        best = p;
        best_v = v;
      }
    }
    p = p->next;
  } while (p != start);
  return best;
}

// Clips total - 3 ears off the ring and emits the last triangle. When no ear
// is eligible in the first pass the facet goes out whole. In a later pass the
// best ear regardless of eligibility is taken, so that the whole facet stays
// covered. The ring is freed in every case.
int clip_ring(const float* facet, RingNode* start, int total, int* counters, bool by_gap) {
  for (int pass = 0; pass < total - 3; ++pass) {
    RingNode* ear = by_gap ? choose_by_gap(start, counters, false)
                           : choose_by_angle(start, counters, false);
    if (!ear && pass == 0) {
      ring_free(start);
      return emit(facet);
    }
    if (!ear) ear = by_gap ? choose_by_gap(start, counters, true)
                           : choose_by_angle(start, counters, true);
    if (!ear) ear = start;
    if (!emit_ear(facet, ear, counters)) {
      ring_free(start);
      return 0;
    }
    if (ear == start) start = start->next;
    ring_remove(ear);
  }
  int r = emit_ear(facet, start, counters);
  ring_free(start);
  return r ? 1 : 0;
}

}  // namespace

RetriSettings& retri_settings() { return settings; }

void retri_reset() { settings = RetriSettings{}; }

int retri_triangle(const float* facet, RingNode** ring_out) {
  if (ring_out) *ring_out = nullptr;
  if (!edges_too_long(facet)) return emit(facet);
  if (ring_out) {
    RingNode* r = ring_from_facet(facet);
    if (!r) return 0;
    if (!split_ring(r, nullptr)) {
      ring_free(r);
      return 0;
    }
    *ring_out = r;
  }
  RingNode* start = ring_from_facet(facet);
  if (!start) return 0;
  int counters[4] = {3, 0, 0, 0};
  if (!split_ring(start, counters)) {
    ring_free(start);
    return 0;
  }
  int total = 3 + counters[1] + counters[2] + counters[3];
  return clip_ring(facet, start, total, counters, corners_collinear(facet) != 0);
}

// ---- Rings -------------------------------------------------------------------------

RingNode* ring_from_facet(const float* facet) {
  RingNode* n[3] = {};
  for (int i = 0; i < 3; ++i) {
    n[i] = node_new();
    if (!n[i]) {
      for (int j = 0; j < i; ++j) node_put_free(n[j]);
      return nullptr;
    }
    n[i]->is_corner = 1;
    n[i]->edge = 0;
    const float* c = corner(facet, i);
    n[i]->point[0] = c[0];
    n[i]->point[1] = c[1];
    n[i]->point[2] = c[2];
  }
  for (int i = 0; i < 3; ++i) {
    n[i]->next = n[(i + 1) % 3];
    n[i]->prev = n[(i + 2) % 3];
  }
  return n[0];
}

RingNode* ring_insert_after(RingNode* node, const float* point, int32_t edge) {
  RingNode* n = node_new();
  if (!n) return nullptr;
  n->is_corner = 0;
  n->edge = edge;
  n->point[0] = point[0];
  n->point[1] = point[1];
  n->point[2] = point[2];
  n->prev = node;
  n->next = node->next;
  node->next->prev = n;
  node->next = n;
  return n;
}

void ring_remove(RingNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node_put_free(node);
}

void ring_free(RingNode* node) {
  if (!node) return;
  RingNode* n = node->next;
  while (n && n != node) {
    RingNode* next = n->next;
    node_put_free(n);
    n = next;
  }
  node_put_free(node);
}

std::size_t ring_free_list_size() { return free_count; }

// ---- Measures ----------------------------------------------------------------------

double corner_angle(const float* a, const float* b, const float* c) {
  double u[3], v[3];
  retri_sub(b, a, u);
  retri_sub(c, a, v);
  double lu = retri_length(u), lv = retri_length(v);
  if (lu == 0.0 || lv == 0.0) return std::numbers::pi;
  return safe_acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv));
}

double ear_max_angle(const RingNode* node) {
  const float* p = node->prev->point;
  const float* q = node->point;
  const float* r = node->next->point;
  double a = corner_angle(q, p, r);
  double b = corner_angle(p, q, r);
  double c = corner_angle(r, p, q);
  double m = a;
  if (b > m) m = b;
  if (c > m) m = c;
  return m;
}

int edges_too_long(const float* facet) {
  if (!target_valid()) return 0;
  double t2 = settings.target_length * settings.target_length;
  for (int i = 0; i < 3; ++i)
    if (retri_distance_sq(corner(facet, i), corner(facet, (i + 1) % 3)) > t2) return 1;
  return 0;
}

int corners_collinear(const float* facet) {
  double u[3], v[3];
  retri_sub(corner(facet, 1), corner(facet, 0), u);
  retri_sub(corner(facet, 2), corner(facet, 0), v);
  double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return retri_length_sq(w) < 1e-7 ? 1 : 0;
}

double facet_mean_edge(const float* facet) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i) s += retri_distance(corner(facet, i), corner(facet, (i + 1) % 3));
  return s / 3.0;
}

// ---- Vectors -----------------------------------------------------------------------

void retri_sub(const float* a, const float* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(a[i]) - b[i];
}

double retri_length_sq(const double* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

double retri_length(const double* v) { return std::sqrt(retri_length_sq(v)); }

double retri_distance_sq(const float* a, const float* b) {
  double d[3];
  retri_sub(a, b, d);
  return retri_length_sq(d);
}

double retri_distance(const float* a, const float* b) { return std::sqrt(retri_distance_sq(a, b)); }
