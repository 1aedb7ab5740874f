#include "surfaces/kernel/vrb_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_problem.h"

BlendSpecialPoint* new_bump_bridge() {
  auto* e = static_cast<BlendSpecialPoint*>(kernel_calloc(1, sizeof(BlendSpecialPoint)));
  e->kind = 7;
  e->side = -1;
  e->setback_before = e->setback_after = -1.0;
  e->first_spine = e->second_spine = -1.0;
  for (double* a : {e->first_params, e->second_params, e->small_first_params, e->small_second_params})
    std::fill(a, a + 4, -1.0);
  std::fill(e->block_a, e->block_a + 9, -1.0);
  std::fill(e->block_b, e->block_b + 9, -1.0);
  return e;
}

BlendSpecialPoint* new_blend_special_point_before(BlendSpecialPoint* element) {
  BlendSpecialPoint* e = new_bump_bridge();
  if (!element) {
    e->previous = e->next = e;
    return e;
  }
  e->next = element;
  e->previous = element->previous;
  element->previous->next = e;
  element->previous = e;
  return e;
}

BlendSpecialPoint* new_blend_special_point_after(BlendSpecialPoint* element) {
  if (!element) return new_blend_special_point_before(nullptr);
  return new_blend_special_point_before(element->next);
}

int vrb_weight_count(const VrbSegment* segment) {
  const int small = segment->small_trace ? segment->small_trace->count : 0;
  const int large = segment->large_trace ? segment->large_trace->count : 0;
  return std::max(50, (small + large) / 2);
}

namespace {

bool starts_run(const VrbSegment* s) {
  return s->direction != 2 && (!s->previous || s->previous->direction != s->direction);
}

void* profile_alloc(std::size_t bytes, const char* message) {
  void* p = GIVMEM(kernel_context().current_chain, bytes);
  if (!p) {
    std::fputs(message, stdout);
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  return p;
}

void unit(double x, double y, double* out) {
  const double l = std::hypot(x, y);
  out[0] = l > 0 ? x / l : 0.0;
  out[1] = l > 0 ? y / l : 0.0;
}

// |n(a) - n(b)| for the chords a and b.
double turn(const ProfilePoint& a0, const ProfilePoint& a1, const ProfilePoint& b0, const ProfilePoint& b1) {
  double na[2], nb[2];
  unit(a1.x - a0.x, a1.y - a0.y, na);
  unit(b1.x - b0.x, b1.y - b0.y, nb);
  return std::hypot(na[0] - nb[0], na[1] - nb[1]);
}

double cut(double w) { return w < 1e-5 ? 0.0 : w; }

double chord_slope(const ProfilePoint& p0, const ProfilePoint& p1) {
  if (std::fabs(p1.x - p0.x) < 1e-7) kernel_memory_error(1);
  return (p1.y - p0.y) / (p1.x - p0.x);
}

}  // namespace

void detect_mono_sequence(VrbSegmentSet* set) {
  set->run_count = 0;
  set->run_starts = nullptr;
  const int n = set->segment_count;
  VrbSegment* segs = set->segments;
  int first = -1;
  for (int i = 0; i < n && first < 0; ++i)
    if (segs[i].direction != 2) first = i;
  if (first < 0) return;
  VrbSegment* r = &segs[first];
  if (set->closed == 1 && first == 0)
    for (int k = 0; k < n && r->previous && r->previous->direction == r->direction; ++k) r = r->previous;
  int count = 1;
  for (VrbSegment* s = r->next; s && s != r; s = s->next)
    if (starts_run(s)) ++count;
  set->run_starts = static_cast<VrbSegment**>(
      profile_alloc(sizeof(VrbSegment*) * static_cast<std::size_t>(count),
                    "Memory allocation error in detect_mono_sequence  0 !\n"));
  set->run_starts[0] = r;
  int k = 1;
  for (VrbSegment* s = r->next; s && s != r; s = s->next)
    if (starts_run(s)) set->run_starts[k++] = s;
  set->run_count = count;
}

void radius_profile_slope(int a, int b, const ProfilePoint* p, double* slope) {
  double vx = 0.0, vy = 0.0;
  if (a == 0 || a == b) {
    if (b == 1) {
      *slope = chord_slope(p[0], p[1]);
      return;
    }
    // d1 the end chord, d0 its neighbour inside the run.
    const ProfilePoint& e0 = a == 0 ? p[0] : p[b - 1];
    const ProfilePoint& e1 = a == 0 ? p[1] : p[b];
    const ProfilePoint& f0 = a == 0 ? p[1] : p[b - 2];
    const ProfilePoint& f1 = a == 0 ? p[2] : p[b - 1];
    const double c = cut(turn(e0, e1, f0, f1));
    double n1[2], n0[2];
    unit(e1.x - e0.x, e1.y - e0.y, n1);
    unit(f1.x - f0.x, f1.y - f0.y, n0);
    vx = e1.x - e0.x + c * n1[0] - c * n0[0];
    vy = e1.y - e0.y + c * n1[1] - c * n0[1];
  } else {
    const double ein_x = p[a].x - p[a - 1].x, ein_y = p[a].y - p[a - 1].y;
    const double eout_x = p[a + 1].x - p[a].x, eout_y = p[a + 1].y - p[a].y;
    const double c = a >= 2 ? cut(turn(p[a - 1], p[a], p[a - 2], p[a - 1])) : 1.0;
    const double d = a < b - 1 ? cut(turn(p[a], p[a + 1], p[a + 1], p[a + 2])) : 1.0;
    if (c == 0.0 && d == 0.0) {
      // Collinear around the point: the mean of the two chord slopes.
      *slope = (chord_slope(p[a - 1], p[a]) + chord_slope(p[a], p[a + 1])) / 2;
      return;
    }
    vx = d * ein_x + c * eout_x;
    vy = d * ein_y + c * eout_y;
  }
  if (std::fabs(vx) < 1e-7) kernel_memory_error(1);
  *slope = vy / vx;
}

void fill_radius_weights(VrbSegment* segment, const ProfilePoint* p, const double* m) {
  const double mean = segment->d[24];
  if (!(std::fabs(mean) > 0)) kernel_memory_error(1);
  const double D = (p[1].y - p[0].y) / mean;
  const double m0 = m[0], m1 = m[1];
  const int n = vrb_weight_count(segment);
  double t = 0.0;
  for (int i = 0; i < n; ++i) {
    const double h = ((m1 + m0 - 2 * D) * t + (3 * D - 2 * m0 - m1)) * t * t + m0 * t;
    double w = D != 0.0 ? 1.0 - std::fabs(h) / std::fabs(D) : 1.0 - t;
    if (w < 1e-7) w = 0.0;
    if (w > 1.0) w = 1.0;
    segment->radius_weights[i] = w;
    t = std::min(t + 1.0 / (n - 1), 1.0);
  }
}

void calc_bulge_rball(VrbSegment* first) {
  const int a = first->direction;
  int k = 1;
  VrbSegment* last = first;
  while (last->next && last->next != first && last->next->direction == a) {
    last = last->next;
    ++k;
  }
  const bool closed = first->owner && first->owner->closed == 1;
  const VrbSegment* after = last->next;
  auto* points = static_cast<ProfilePoint*>(profile_alloc(sizeof(ProfilePoint) * static_cast<std::size_t>(k + 1),
                                                         "Memory allocation error in calc_bulge_rball  0 !\n"));
  auto* slopes = static_cast<double*>(profile_alloc(sizeof(double) * static_cast<std::size_t>(k + 1),
                                                    "Memory allocation error in calc_bulge_rball  1 !\n"));
  const bool rising = a == 1;
  points[0] = {0.0, rising ? first->d[2] : first->d[3]};
  VrbSegment* s = first;
  for (int j = 1; j <= k; ++j, s = s->next)
    points[j] = {points[j - 1].x + s->d[24], rising ? s->d[3] : s->d[2]};
  if (first->previous || closed)
    slopes[0] = 0.0;
  else
    radius_profile_slope(0, k, points, &slopes[0]);
  if (after || closed)
    slopes[k] = 0.0;
  else
    radius_profile_slope(k, k, points, &slopes[k]);
  for (int j = 1; j < k; ++j) radius_profile_slope(j, k, points, &slopes[j]);
  s = first;
  for (int j = 0; j < k; ++j, s = s->next) fill_radius_weights(s, points + j, slopes + j);
  kernel_free(slopes);
  kernel_free(points);
}
