#include "curves/bezier_wireframe.h"

#include <algorithm>
#include <cmath>

#include "core/core_hooks.h"
#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/wireframe_settings.h"
#include "curves/bezier_basis.h"
#include "curves/grid_surface_eval.h"

namespace {

constexpr float kEdge = 1e-6f;
constexpr double kNudge = 0.999999;

// Sum of tables[k][j] * point(p3 - k) over k = 0..3, points read backwards
// from the 3D point at p3.
void point_back_at_step(const float* t, const int32_t* p3, int j, float out[3]) {
  const float w[4] = {t[j], t[kBasisTableSamples + j], t[2 * kBasisTableSamples + j],
                      t[3 * kBasisTableSamples + j]};
  for (int c = 0; c < 3; ++c) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += double{w[k]} * word_float(p3[c - 3 * k]);
    out[c] = static_cast<float>(s);
  }
}

void start_group(std::vector<int32_t>* g) { *g = new_wireframe_group(); }

// Appends the record at rec to the list record held in group.
void append_child(std::vector<int32_t>* group, const int32_t* rec) {
  group->insert(group->end(), rec, rec + rec_totlen(rec));
  (*group)[W_DATALEN] += rec_totlen(rec);
}

// One line of constant u (rows) or constant v (columns): the iso-curve of the
// patch ending at `last` at table step t, cut by the trim set.
struct IsoLine {
  const int32_t* surface;
  const int32_t* trim_set;
  int steps;
  std::vector<int32_t>* iso;
  std::vector<int32_t>* pieces;
  std::vector<float>* crossings;
};

void build_line(const IsoLine& l, bool along_rows, int last, int t, int first, int end) {
  start_group(l.pieces);
  const GridShape g = grid_shape(l.surface);
  first = std::max(first, 4);
  end = std::min(end, along_rows ? g.cols : g.rows);
  if (first > end) return;
  const std::vector<float>* cut = nullptr;
  if (l.trim_set) {
    const float x = static_cast<float>((last - 1) / 4) + static_cast<float>(t) / 1024.0f;
    l.crossings->clear();
    trim_crossings_on_iso_line(along_rows ? 1 : 0, x, l.trim_set, l.crossings);
    cut = l.crossings;
  }
  if (along_rows) {
    surface_iso_curve_at_row_step(l.surface, last, t, first, end, l.iso->data());
  } else {
    column_step_fraction = -1.0f;
    surface_iso_curve_at_column_step(l.surface, last, t, first, end, l.iso->data());
  }
  int steps = l.steps;
  reduce_wireframe_steps(l.iso->data(), &steps);
  sample_iso_curve_trimmed(l.iso->data(), 4, end, steps, cut, l.pieces);
}

// The lines of one direction: `per_patch` a patch over `patches` patches,
// thinned to about `limit` lines. False when the output overflowed.
bool direction_lines(const IsoLine& l, bool along_rows, int per_patch, int patches, int end,
                     int limit, int32_t* out, std::size_t capacity) {
  if (per_patch <= 0 || patches <= 0) return true;
  const int stride = kBasisTableSteps / std::min(per_patch, kBasisTableSteps);
  const int total = (kBasisTableSteps / stride) * patches;
  const int last_patch_end = 4 * patches;
  int counter = 0;
  for (int r = 4; r <= last_patch_end; r += 4) {
    for (int t = 0; t <= kBasisTableSteps; t += stride) {
      if (t == kBasisTableSteps && r != last_patch_end) continue;
      if (limit > 0) {
        ++counter;
        const bool first = r == 4 && t == 0;
        const bool last = r == last_patch_end && t == kBasisTableSteps;
        if (!first && !last && counter * limit < total) continue;
        counter = 0;
      }
      build_line(l, along_rows, r, t, 4, end);
      if (!append_pieces_within(l.pieces->data(), l.surface, out, capacity)) return false;
    }
  }
  return true;
}

}  // namespace

bool append_pieces_within(const int32_t* pieces, const int32_t* recolour, int32_t* out,
                          std::size_t capacity) {
  bool fits = true;
  rec_for_each_child(pieces, [&](const int32_t* p) {
    const std::size_t used = static_cast<std::size_t>(rec_totlen(out));
    if (used + static_cast<std::size_t>(rec_totlen(p)) > capacity) {
      fits = false;
      return false;
    }
    int32_t* dst = rec_end(out);
    std::copy(p, p + rec_totlen(p), dst);
    if (recolour) copy_record_colour(dst, recolour);
    out[W_DATALEN] += rec_totlen(p);
    return true;
  });
  return fits;
}

bool append_mapped_curves(const int32_t* surface, const int32_t* set, bool recolour,
                          int32_t* out, std::size_t capacity) {
  bool fits = true;
  std::vector<int32_t> mapped;
  rec_for_each_child(set, [&](const int32_t* c) {
    if (rec_listtype(c) / 10 != 2) return true;
    mapped.clear();
    if (core_hooks().trim_curve_to_3d(surface, c, &mapped) && !mapped.empty())
      fits = append_pieces_within(mapped.data(), recolour ? c : nullptr, out, capacity);
    return fits;
  });
  return fits;
}

void bezier_point_3d_back_at_step(const int32_t* p3, int j, float out[3]) {
  point_back_at_step(bernstein_tables(), p3, j, out);
}

int loop_crossings_at(int direction, float parameter, const int32_t* loop,
                      std::vector<float>* out) {
  const int n = chain_point_count(loop, 2);
  if (n < 2) return 0;
  const int coord = direction == 1 ? 1 : 0;
  const int other = 1 - coord;
  const bool closed = rec_listtype(loop) == POLYG2;
  const int edges = closed ? n : n - 1;
  const std::size_t before = out->size();
  for (int e = 0; e < edges; ++e) {
    const int32_t* p = chain_point(loop, 2, e + 1);
    const int32_t* r = chain_point(loop, 2, (e + 1) % n + 1);
    const float pc = word_float(p[coord]), rc = word_float(r[coord]);
    const float po = word_float(p[other]), ro = word_float(r[other]);
    // Off the vertices: a vertex on the line would count for both its edges.
    float c = parameter == 0 ? -kEdge : parameter;
    for (int k = 0; k < 64 && (c == pc || c == rc); ++k)
      c = static_cast<float>(c * kNudge);
    if (!((pc < c && c < rc) || (rc < c && c < pc))) continue;
    const double d = double{rc} - pc;
    const double x = std::fabs(d) < 1e-6 ? po : po + (double{ro} - po) * (double{c} - pc) / d;
    out->push_back(static_cast<float>(x));
  }
  std::sort(out->begin() + static_cast<std::ptrdiff_t>(before), out->end());
  return static_cast<int>(out->size() - before);
}

void trim_crossings_on_iso_line(int direction, float parameter, const int32_t* trim_set,
                                std::vector<float>* out) {
  const int coord = direction == 1 ? 1 : 0;
  std::vector<float> mine;
  rec_for_each_child(trim_set, [&](const int32_t* loop) {
    if (rec_listtype(loop) != POLYG2) return true;
    const int n = chain_point_count(loop, 2);
    if (n < 1) return true;
    float lo = word_float(chain_point(loop, 2, 1)[coord]), hi = lo;
    for (int k = 2; k <= n; ++k) {
      const float v = word_float(chain_point(loop, 2, k)[coord]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (parameter < lo + kEdge || parameter > hi - kEdge) return true;
    mine.clear();
    loop_crossings_at(direction, parameter, loop, &mine);
    for (float x : mine) out->insert(std::lower_bound(out->begin(), out->end(), x), x);
    return true;
  });
}

void sample_iso_curve_trimmed(const int32_t* iso_curve, int first, int last, int steps,
                              const std::vector<float>* crossings, std::vector<int32_t>* group) {
  if (bernstein_tables()[3 * kBasisTableSamples] == 0) init_bezier_basis_tables();
  IsoSampling form;
  form.tables = bernstein_tables();
  sample_iso_curve_trimmed(form, iso_curve, first, last, steps, crossings, group);
}

void sample_iso_curve_trimmed(const IsoSampling& form, const int32_t* iso_curve, int first,
                              int last, int steps, const std::vector<float>* crossings,
                              std::vector<int32_t>* group) {
  const int n_points = chain_point_count(iso_curve, 3);
  first = std::max(first, 4);
  last = std::min(last, n_points);
  if (first > last) return;
  const int sp = std::max(form.span_points, 1);
  const int stride = kBasisTableSteps / std::clamp(steps, 1, kBasisTableSteps);
  const bool coarse = form.coarse_clamped_ends && curve3d_end_condition(iso_curve) == 1;
  const int end_stride = std::min(4 * stride, kBasisTableSteps);
  const int n_cross = crossings ? static_cast<int>(crossings->size()) : 0;
  const int segments = (last - first) / sp + 1;
  const int32_t head = get_header_length_for_subtype(PDATA);
  // Every grid step of every segment and every crossing: the scratch grows to
  // hold the longest piece.
  const std::size_t most = static_cast<std::size_t>(segments) * (kBasisTableSteps / stride + 1) +
                           static_cast<std::size_t>(n_cross) + 1;
  int32_t* piece = curve_scratch_record(static_cast<std::size_t>(head) + 3 * most);
  init_record(piece, POLYL3, PDATA);
  piece[W_DATALEN] = 0;
  int32_t* data = rec_data(piece);
  int points = 0;
  auto finish = [&] {
    if (points > 2 || (n_points == 4 && points > 0)) {
      piece[W_DATALEN] = 3 * points;
      append_child(group, piece);
    }
    points = 0;
  };

  bool inside = crossings == nullptr;
  int next = 0;
  while (next < n_cross && (*crossings)[static_cast<std::size_t>(next)] <= kEdge) {
    inside = !inside;
    ++next;
  }
  const int32_t* base = rec_data(const_cast<int32_t*>(iso_curve));
  for (int e = first; e <= last; e += sp) {
    const int segment = (e - 4) / sp;
    const bool last_segment = e + sp > last;
    const int s_here = coarse && (e == 4 || e == n_points) ? end_stride : stride;
    const int32_t* p3 = base + 3 * (e - 1);
    for (int h = 0; h <= kBasisTableSteps; h += s_here) {
      const double l = h / 1024.0 + segment;
      bool at_crossing = false;
      if (next < n_cross && (*crossings)[static_cast<std::size_t>(next)] < l) {
        const float q = (*crossings)[static_cast<std::size_t>(next)];
        h = std::clamp(static_cast<int>((q - std::trunc(q)) * 1024.0f), 0, kBasisTableSteps);
        at_crossing = true;
      }
      if ((inside || at_crossing) && (h < kBasisTableSteps || last_segment)) {
        float p[3];
        point_back_at_step(form.tables, p3, h, p);
        for (int c = 0; c < 3; ++c) data[3 * points + c] = float_word(p[c]);
        ++points;
      }
      if (at_crossing) {
        if (inside) finish();
        ++next;
        inside = !inside;
        // Back onto the stride grid: the loop steps on to the grid point the
        // crossing was found at.
        h = h / s_here * s_here;
      }
    }
  }
  if (inside) finish();
}

int bezier_surface_wireframe(const int32_t* surface, int a, int b, int c, const int32_t* trim_set,
                             const int32_t* texture_set, int32_t* out, std::size_t capacity) {
  const std::vector<int32_t> empty = new_wireframe_group();
  if (capacity < empty.size()) return 0;
  std::copy(empty.begin(), empty.end(), out);
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) return 1;
  if (bernstein_tables()[3 * kBasisTableSamples] == 0) init_bezier_basis_tables();

  const WireframeSettings& s = wireframe_settings();
  int limit = s.wireframe_line_limit;
  const float view[4] = {0, 0, 0, 0};
  box_mode_line_limit(view, &limit);

  // Work areas made once per call.
  std::vector<int32_t> iso(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
                               3 * static_cast<std::size_t>(std::max(g.rows, g.cols)) + 100,
                           0);
  std::vector<int32_t> pieces;
  std::vector<float> crossings;
  const IsoLine line{surface, trim_set, c, &iso, &pieces, &crossings};

  bool fits = direction_lines(line, true, a, g.rows / 4, g.cols, limit, out, capacity) &&
              direction_lines(line, false, b, g.cols / 4, g.rows, limit, out, capacity);
  if (fits && trim_set && s.wireframe_show_trims)
    fits = append_mapped_curves(surface, trim_set, true, out, capacity);
  if (fits && texture_set && s.wireframe_show_texture_curves)
    fits = append_mapped_curves(surface, texture_set, false, out, capacity);
  return fits ? 1 : 0;
}

std::vector<int32_t> new_wireframe_group() {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(g.data(), NODE, INTERSET3);
  g[W_DATALEN] = 0;
  return g;
}
