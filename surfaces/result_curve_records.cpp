#include "surfaces/result_curve_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "curves/grid_surface_eval.h"
#include "curves/polyline_thin.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"

namespace {

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

constexpr double kSame = 0.001;

int32_t* at(RecordBuffer* b, Off o) { return b->root + o; }

const int32_t* clip_group() {
  const TrimSwitches& s = trim_switches();
  return s.clip_buffer && s.clip_buffer->root && s.trim_clip_group >= 0 ? s.clip_buffer->root + s.trim_clip_group
                                                                          : nullptr;
}
const int32_t* clip_surface() {
  const TrimSwitches& s = trim_switches();
  return s.clip_buffer && s.clip_buffer->root && s.trim_clip_surface >= 0
             ? s.clip_buffer->root + s.trim_clip_surface
             : nullptr;
}

bool inside_clip_group(const double* p) {
  return count_loops_containing_point(static_cast<float>(p[1]), static_cast<float>(p[0]), clip_group()) != 0;
}

bool append_child(RecordBuffer* b, Off group, const Words& rec) {
  if (!ensure_buffer_capacity(b, rec.size())) return false;
  return lastinsert(at(b, group), b->root, rec.data()) != nullptr;
}

bool replace_group(RecordBuffer* b, Off group, const Words& fresh) {
  const Off grow = Off{rec_totlen(fresh.data())} - rec_totlen(at(b, group));
  if (grow > 0 && !ensure_buffer_capacity(b, static_cast<std::size_t>(grow))) return false;
  return replace_record(at(b, group), b->root, fresh.data()) != 0;
}

// The smallest crossing parameter of a -> b with the loops of the clip group.
bool first_crossing(const float a[2], const float b[2], float* s) {
  bool found = false;
  float best = 0;
  rec_for_each_child(clip_group(), [&](const int32_t* loop) {
    float t = 0;
    if ((rec_listtype(loop) == POLYL2 || rec_listtype(loop) == POLYG2) &&
        segment_polyline_first_hit2d(a, b, loop, &t) && (!found || t < best)) {
      best = t;
      found = true;
    }
    return true;
  });
  *s = best;
  return found;
}

void surface_point_at(const double* a, const double* b, double s, float out[3]) {
  const auto u = static_cast<float>(a[0] + s * (b[0] - a[0]));
  const auto v = static_cast<float>(a[1] + s * (b[1] - a[1]));
  eval_surface_point(clip_surface(), v, u, out);
}

// Clips the 2D points into pieces appended when they have at least `min_points`.
bool append_clipped(RecordBuffer* b, Off group, Words piece, int n, int m, int min_points) {
  Words clipped;
  clip_uv_curve_to_domain(&piece, n, m, &clipped);
  bool ok = true;
  rec_for_each_child(clipped.data(), [&](const int32_t* c) {
    if (rec_datalen(c) / 2 >= min_points) ok = ok && append_child(b, group, Words(c, rec_end(c)));
    return ok;
  });
  return ok;
}

// A: cut against the clip group, surface-1 points kept where the surface-2
// points lie inside it.
bool cut_against_clip_group(KernelResultCurve* c, int n, int m, RecordBuffer* b, Off group) {
  const int32_t open_type = POLYL2, own_type = c->closed ? POLYG2 : POLYL2;
  std::vector<float> piece;
  bool any_crossing = false;
  auto add_crossing = [&](int i) {
    float x[2];
    if (trim_crossing_param(c->param(0, i - 1), c->param(0, i), c->param(1, i - 1), c->param(1, i), x)) {
      piece.insert(piece.end(), {x[0], x[1]});
      any_crossing = true;
    }
  };
  for (int i = 0; i < c->count; ++i) {
    const double* p1 = c->param(0, i);
    if (inside_clip_group(c->param(1, i))) {
      if (piece.empty() && i > 0) add_crossing(i);
      piece.insert(piece.end(), {static_cast<float>(p1[0]), static_cast<float>(p1[1])});
    } else if (!piece.empty()) {
      add_crossing(i);
      if (!append_child(b, group, point_list_record(open_type, INTER, piece))) return false;
      piece.clear();
    }
  }
  if (piece.empty()) return true;
  if (any_crossing || piece.size() <= 6) return append_child(b, group, point_list_record(own_type, INTER, piece));
  return append_clipped(b, group, point_list_record(own_type, INTER, piece), n, m, 3);
}

// B: the fitted curve as BEZ_CURV2 records, one per run of joined segments.
bool fitted_records(const KernelResultCurve* c, int side, RecordBuffer* b, Off group) {
  const std::vector<double>& pts = c->fit[side].points;
  std::vector<std::vector<float>> recs;
  for (std::size_t s = 0; s + 8 <= pts.size(); s += 8) {
    if (recs.empty() || std::fabs(pts[s] - pts[s - 2]) > 1e-6 || std::fabs(pts[s + 1] - pts[s - 1]) > 1e-6)
      recs.emplace_back();
    for (std::size_t k = 0; k < 8; ++k) recs.back().push_back(static_cast<float>(pts[s + k]));
  }
  if (recs.size() > 1) {
    const std::vector<float>& first = recs.front();
    std::vector<float>& last = recs.back();
    if (std::fabs(last[last.size() - 2] - first[0]) < kSame && std::fabs(last.back() - first[1]) < kSame) {
      last.insert(last.end(), first.begin(), first.end());
      recs.front() = std::move(last);
      recs.pop_back();
    }
  }
  for (const std::vector<float>& r : recs)
    if (!append_child(b, group, point_list_record(BEZ_CURV2, PDATA, r))) return false;
  return true;
}

// C: all points in one record, clipped to the domain.
bool plain_record(const KernelResultCurve* c, int side, int n, int m, RecordBuffer* b, Off group) {
  std::vector<float> xy;
  for (int i = 0; i < c->count; ++i)
    xy.insert(xy.end(), {static_cast<float>(c->param(side, i)[0]), static_cast<float>(c->param(side, i)[1])});
  int32_t type = c->closed ? POLYG2 : POLYL2;
  if (type == POLYL2 && xy.size() >= 4 && std::fabs(xy[xy.size() - 2] - xy[0]) < kSame &&
      std::fabs(xy.back() - xy[1]) < kSame) {
    xy.resize(xy.size() - 2);
    type = POLYG2;
  }
  if (xy.size() <= 2) return true;
  return append_clipped(b, group, point_list_record(type, INTER, xy), n, m, 1);
}

int point_count_2d(const int32_t* r) { return rec_datalen(r) / 2; }

Words thinned(const int32_t* r, double tol, double maxlen) {
  Words out(static_cast<std::size_t>(rec_totlen(r)) + 4, 0);
  thin_polyline_2d(r, tol, maxlen, 0, out.data());
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

bool is_polyline_2d(const int32_t* r) { return rec_listtype(r) == POLYL2 || rec_listtype(r) == POLYG2; }

// Drops pieces that stay out of the domain, thins long ones and (outside the
// cut against the clip group) joins the pieces into loops.
bool post_process(RecordBuffer* b, Off group, int n, int m, bool cut) {
  const Words old(at(b, group), rec_end(at(b, group)));
  Words fresh(old.begin(), old.begin() + rec_headlen(old.data()));
  fresh[W_DATALEN] = 0;
  rec_for_each_child(old.data(), [&](const int32_t* c) {
    float box[4];
    if (!get_record_bbox2d(c, box)) return true;
    if (!(box[2] >= kSame && box[3] >= kSame && box[0] <= n - kSame && box[1] <= m - kSame)) return true;
    const bool thin = is_polyline_2d(c) && point_count_2d(c) > 10 && trim_switches().trim_smoothing;
    const Words cand = thin ? thinned(c, 0.0005, 0.25) : Words(c, rec_end(c));
    const int k = point_count_2d(cand.data());
    const bool keep = cut ? k > 1
                          : k > 2 && (!is_polyline_2d(cand.data()) || point_count_2d(thinned(cand.data(), 0.001, 0.5).data()) > 2);
    if (keep) {
      fresh.insert(fresh.end(), cand.begin(), cand.end());
      fresh[W_DATALEN] += static_cast<int32_t>(cand.size());
    }
    return true;
  });
  if (!cut && rec_datalen(fresh.data()) > 0) {
    fresh.resize(2 * fresh.size() + 64, 0);
    join_open_curves_in(fresh.data(), fresh.data());
    fresh.resize(static_cast<std::size_t>(rec_totlen(fresh.data())));
  }
  return replace_group(b, group, fresh);
}

// Type 3: the space points in pieces inside the clip group's region.
bool space_pieces(KernelResultCurve* c, RecordBuffer* b, Off group) {
  const int side = trim_switches().section_uv_selector == 1 ? 0 : 1;
  std::vector<std::vector<float>> done;
  std::vector<float> piece;
  bool open = false;
  auto space = [&](int i) {
    const double* p = c->point(i);
    return std::vector<float>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  };
  if (!clip_group()) {
    for (int i = 0; i < c->count; ++i) {
      const std::vector<float> p = space(i);
      piece.insert(piece.end(), p.begin(), p.end());
    }
    done.push_back(piece);
  } else if (!c->uv[side].empty()) {
    for (int i = 0; i < c->count; ++i) {
      c->param(side, i)[0] += 1e-12;
      c->param(side, i)[1] += 1e-12;
    }
    auto start = [&](const float* p) {
      piece.assign(p, p + 3);
      open = true;
    };
    auto close = [&](const float* p) {
      if (p) piece.insert(piece.end(), p, p + 3);
      done.push_back(piece);
      piece.clear();
      open = false;
    };
    for (int i = 0; i < c->count; ++i) {
      const double* e = c->param(side, i);
      const bool inside = inside_clip_group(e);
      float first[3] = {0, 0, 0};
      const bool crosses = i > 0 && trim_crossing_point(c->param(side, i - 1), e, first);
      const int count = crosses ? (hit_collection_switch ? std::max(1, hit_collection_count) : 1) : 0;
      auto crossing = [&](int k, float out[3]) {
        if (k == 1)
          std::copy(first, first + 3, out);
        else
          trim_crossing_at(c->param(side, i - 1), e, k, out);
      };
      float x[3];
      if (!inside && open) {
        if (!crosses) {
          close(nullptr);
        } else {
          close(first);
          for (int k = 2; count > 2 && k <= count - 1; k += 2) {
            crossing(k, x);
            start(x);
            crossing(k + 1, x);
            close(x);
          }
        }
      } else if (!inside && crosses) {
        start(first);
        for (int k = 2; count > 3 && k <= count - 1; ++k) {
          crossing(k, x);
          if (k % 2 == 0)
            close(x);
          else
            start(x);
        }
        crossing(count, x);
        if (open) close(x);
      } else if (inside && open && crosses) {
        close(first);
        for (int k = 2; k <= count - 1; ++k) {
          crossing(k, x);
          if (k % 2 == 0)
            start(x);
          else
            close(x);
        }
        if (count >= 2) {
          crossing(count, x);
          if (!open) start(x);
        }
      } else if (inside && !open && crosses) {
        start(first);
        for (int k = 2; k <= count; ++k) {
          crossing(k, x);
          if (k % 2 == 0)
            close(x);
          else
            start(x);
        }
      }
      if (inside) {
        const std::vector<float> p = space(i);
        if (!open) {
          piece.clear();
          open = true;
        }
        piece.insert(piece.end(), p.begin(), p.end());
      }
    }
    if (open) done.push_back(piece);
  }
  for (const std::vector<float>& p : done) {
    if (p.size() <= 3) continue;
    if (p.size() == 6 && std::fabs(p[0] - p[3]) < kSame && std::fabs(p[1] - p[4]) < kSame) continue;
    if (!append_child(b, group, point_list_record(POLYL3, INTER, p))) return false;
  }
  return true;
}

}  // namespace

bool trim_crossing_param(const double* a1, const double* b1, const double* a2, const double* b2, float out[2]) {
  if (!clip_group() || std::hypot(b2[0] - a2[0], b2[1] - a2[1]) > 0.999) return false;
  const float a[2] = {static_cast<float>(a2[0]), static_cast<float>(a2[1])};
  const float b[2] = {static_cast<float>(b2[0]), static_cast<float>(b2[1])};
  float s = 0;
  if (!first_crossing(a, b, &s) || s >= 1.5f) return false;
  out[0] = static_cast<float>(a1[0] + s * (b1[0] - a1[0]));
  out[1] = static_cast<float>(a1[1] + s * (b1[1] - a1[1]));
  return true;
}

bool trim_crossing_point(const double* a, const double* b, float out[3]) {
  hit_collection_count = 0;
  if (!clip_group() || std::hypot(b[0] - a[0], b[1] - a[1]) > 0.999999) return false;
  const float pa[2] = {static_cast<float>(a[0]), static_cast<float>(a[1])};
  const float pb[2] = {static_cast<float>(b[0]), static_cast<float>(b[1])};
  float s = 0;
  const bool hit = first_crossing(pa, pb, &s);
  sort_global_float_list();
  if (!hit || s >= 1.000001f) return false;
  surface_point_at(a, b, s, out);
  return true;
}

void trim_crossing_at(const double* a, const double* b, int k, float out[3]) {
  const int i = std::clamp(k, 1, std::max(1, hit_collection_count)) - 1;
  surface_point_at(a, b, hit_collection_list[i], out);
}

int result_curve_to_records(KernelResultCurve* curve, int n, int m, int type, RecordBuffer* b, Off group,
                            int fitted) {
  if (type == 3) return space_pieces(curve, b, group) ? 1 : 0;
  if (type != 1 && type != 2) return 1;
  const int side = type - 1;
  const TrimSwitches& s = trim_switches();
  const bool cut = type == 1 && clip_group() && s.trim_clip_enabled && !curve->uv[1].empty();
  bool ok = true;
  if (cut)
    ok = cut_against_clip_group(curve, n, m, b, group);
  else if (fitted)
    return fitted_records(curve, side, b, group) ? 1 : 0;
  else if (!curve->uv[side].empty())
    ok = plain_record(curve, side, n, m, b, group);
  if (!ok) return 0;
  return fitted || post_process(b, group, n, m, cut) ? 1 : 0;
}

int result_curves_to_model(KernelResultList* list, int type, RecordBuffer* out, int fitted) {
  if (type < 1 || type > 3) return 1;
  if (!buffer_append_new_record(out, NODE, type == 3 ? INTERSET3 : INTERSET2, nullptr)) return 0;
  const PatchNet* net = type == 2 ? list->surface2 : list->surface1;
  const int n = type == 3 || !net ? 0 : net->n, m = type == 3 || !net ? 0 : net->m;
  if (type != 3) {
    int32_t* g = out->root;
    if (!add_param_rect_trim(n, m, &g, 1.0, out)) return 0;
  }
  for (KernelResultCurve* c = list->first; c; c = c->next)
    if (!result_curve_to_records(c, n, m, type, out, 0, fitted)) return 0;
  return 1;
}
