#include "model/ops/closed_surface_split.h"

#include <cmath>
#include <cstddef>

#include "core/grid.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_surface_shape.h"
#include "curves/grid_row_split.h"
#include "formats/trim_loops.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"
#include "surfaces/trim_regions.h"

namespace {

std::vector<const int32_t*> rows_of(const int32_t* surface) {
  std::vector<const int32_t*> rows;
  rec_for_each_child(surface, [&](const int32_t* c) {
    rows.push_back(c);
    return true;
  });
  return rows;
}

// A grid of the surface's header and the rows [from, to) of rows.
Words grid_of_rows(const int32_t* header, const std::vector<const int32_t*>& rows, std::size_t from, std::size_t to) {
  Words g(header, header + rec_headlen(header));
  g[W_DATALEN] = 0;
  for (std::size_t r = from; r < to && r < rows.size(); ++r) {
    g.insert(g.end(), rows[r], rows[r] + rec_totlen(rows[r]));
    g[W_DATALEN] += rec_totlen(rows[r]);
  }
  return g;
}

Words transposed(const int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (g.rows == 0 || g.dim != 3) return {};
  const std::size_t words = static_cast<std::size_t>(rec_headlen(surface)) +
                            static_cast<std::size_t>(g.cols) * (static_cast<std::size_t>(rec_headlen(g.first)) + 3u * g.rows);
  Words out(words, 0);
  if (!transpose_grid_surface(surface, out.data())) return {};
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

bool closed_across_rows(const int32_t* s, int form) {
  return form == BSPLINE ? bspline_surface_closed_v(s) == 2 : bezier_surface_closed_v(s) == 2;
}
bool closed_along_rows(const int32_t* s, int form) {
  return form == BSPLINE ? bspline_surface_closed_u(s) == 2 : bezier_surface_closed_u(s) == 2;
}

bool follows_trims(const int32_t* r) {
  return rec_listtype(r) == NODE &&
         (rec_subtype(r) == INTERSET2 || rec_subtype(r) == INTERTMP || rec_subtype(r) == TEXTURE_SPACE);
}

// Exchanges the coordinates of every 2D point of every child, then mirrors
// about the middle of the domain across the rows (u, v the new domain).
void turn_trims(int32_t* set, double u, double v) {
  rec_for_each_child(set, [](int32_t* c) {
    if (rec_listtype(c) / 10 == 2) {
      int32_t* d = rec_data(c);
      for (int32_t i = 0; i + 1 < rec_datalen(c); i += 2) std::swap(d[i], d[i + 1]);
    }
    return true;
  });
  // Identity, translation by -(u, v) / 2, scaling (1, -1), translation back.
  const float m[6] = {1, 0, 0, 0, -1, static_cast<float>(v)};
  (void)u;
  transform_record_2d(set, m);
}

void finish_half(int32_t* half, bool flag) {
  set_surface_word22_flag(half, flag ? 1 : 0);
  set_record_subtype(half, PART);
  stamp_record_modified(half, 9999);
}

}  // namespace

// The strip [-0.5, w + 0.5] x [y0 .. y1] as the only loop of a trim group.
Words strip_group(float y0, float x1, float y1) {
  RecordBuffer b;
  int32_t* g = buffer_append_new_record(&b, NODE, INTERSET2, nullptr);
  Words out;
  if (g && add_param_strip_trim(&g, -0.5f, y0, x1, y1, &b)) out = record_words(b.root);
  free_record_buffer(&b);
  return out;
}

// The trim set prepared for the half and snapped to its domain.
Words prepared_trims(const int32_t* half, const Words& set) {
  const Words prepared = prepare_trim_group(half, set.data());
  double d = 0, e = 0;
  trim_domain_of_surface(half, &d, &e);
  std::vector<TrimLoop> loops;
  rec_for_each_child(prepared.data(), [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
    return true;
  });
  snap_trim_loops_to_domain(&loops, d, e);
  Words out(set.begin(), set.begin() + rec_headlen(set.data()));
  append_loop_records(out, loops);
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(out.data());
  return out;
}

int split_closed_surface(ModelOff surface) {
  const int32_t* s0 = model_record_at(surface);
  if (!is_object_surface_record(s0) || !is_grid_surface(s0)) return 0;
  const int form = get_record_curve_form(s0);
  if (form != BSPLINE && form != BEZIER) return 0;
  const bool flag = surface_word22_flag_is_set(s0);

  // The grid with its closed direction across the rows (turned when needed).
  Words grid = record_words(s0);
  bool turn = false;
  if (!closed_across_rows(s0, form)) {
    if (!closed_along_rows(s0, form)) return 0;
    const Words t = transposed(s0);
    if (t.empty()) return 0;
    Words r(t.size(), 0);
    if (!reverse_grid_rows(t.data(), r.data())) return 0;
    grid = std::move(r);
    turn = true;
  }

  // Counts and the cut, checked before anything changes.
  int c = 0, w = 0;
  surface_patch_counts(grid.data(), &c, &w);
  const int m = c / 2;
  const double d = m;
  if (d <= 0.05 || d >= c - 0.05) return 0;
  const double f = d - 0.5;
  const int rows = grid_row_count(grid.data());
  const int t = static_cast<int>(f + 2.5);
  if (form == BSPLINE && (t < 3 || t >= rows - 1)) return 0;

  if (turn) {
    if (!model_replace(surface, grid.data())) return 0;
    int32_t* s = model_record_at(surface);
    stamp_record_modified(s, 9999);
    set_surface_word22_flag(s, flag ? 1 : 0);
    double du = 0, dv = 0;
    surface_domain(s, &du, &dv);
    for (ModelOff r = next_sibling(surface); r >= 0 && follows_trims(model_record_at(r)); r = next_sibling(r))
      if (rec_subtype(model_record_at(r)) != INTERTMP) turn_trims(model_record_at(r), du, dv);
  }

  // The two trim sets.
  const ModelOff after = next_sibling(surface);
  const bool trimmed = after >= 0 && follows_trims(model_record_at(after));
  Words set1, set2;
  if (trimmed) {
    Words trims;
    for (ModelOff r = after; r >= 0 && follows_trims(model_record_at(r)); r = next_sibling(r))
      if (rec_subtype(model_record_at(r)) == INTERSET2) {
        trims = record_words(model_record_at(r));
        break;
      }
    if (trims.empty()) {
      // Texture space only: the whole domain is kept.
      double du = 0, dv = 0;
      surface_domain(grid.data(), &du, &dv);
      trims = empty_node(INTERSET2);
      const Words frame = domain_boundary_loop(du, dv);
      trims.insert(trims.end(), frame.begin(), frame.end());
      trims[W_DATALEN] += static_cast<int32_t>(frame.size());
    }
    const Words strip1 = strip_group(static_cast<float>(d), static_cast<float>(w + 0.5), -0.5f);
    const Words strip2 = strip_group(static_cast<float>(d), static_cast<float>(w + 0.5), static_cast<float>(c + 0.5));
    if (strip1.empty() || strip2.empty()) return 0;
    intersect_trim_regions(grid.data(), trims.data(), strip1.data(), &set1);
    intersect_trim_regions(grid.data(), trims.data(), strip2.data(), &set2);
    translate_record_2d(set2.data(), 0.0f, static_cast<float>(-d));
  }

  // The halves.
  Words first, second;
  const std::vector<const int32_t*> grid_rows = rows_of(grid.data());
  if (form == BSPLINE) {
    first = grid_of_rows(grid.data(), grid_rows, 0, static_cast<std::size_t>(t + 1));
    second = grid_of_rows(grid.data(), grid_rows, static_cast<std::size_t>(t - 2), grid_rows.size());
  } else {
    int l = static_cast<int>(f);
    const double frac = f - l;
    l *= 4;
    Words tr = transposed(grid.data());
    if (tr.empty()) return 0;
    if (!trimmed) {
      if (frac > 0.05 && frac < 0.95) {
        tr = split_grid_rows_at(l, frac, tr.data());
        if (tr.empty()) return 0;
        l += 4;
      } else if (frac >= 0.95) {
        l += 4;
      }
    } else if (frac >= 0.5) {
      l += 4;
    }
    const Words back = transposed(tr.data());
    if (back.empty()) return 0;
    const std::vector<const int32_t*> back_rows = rows_of(back.data());
    first = grid_of_rows(back.data(), back_rows, 0, static_cast<std::size_t>(l));
    second = grid_of_rows(back.data(), back_rows, static_cast<std::size_t>(l), back_rows.size());
  }

  // Into the model: old trims out, halves in, then their trims.
  while (next_sibling(surface) >= 0 && follows_trims(model_record_at(next_sibling(surface))))
    if (!model_delete(next_sibling(surface))) return 0;
  if (!model_replace(surface, first.data())) return 0;
  ModelOff sec = -1;
  if (!model_insert_next(surface, second.data(), &sec)) return 0;
  const bool bspline_flag = form == BSPLINE ? true : flag;
  finish_half(model_record_at(surface), bspline_flag);
  finish_half(model_record_at(sec), bspline_flag);
  if (trimmed) {
    const Words p2 = prepared_trims(model_record_at(sec), set2);
    if (!model_insert_next(sec, p2.data())) return 0;
    const Words p1 = prepared_trims(model_record_at(surface), set1);
    if (!model_insert_next(surface, p1.data())) return 0;
  }
  return 1;
}

Words transposed_surface(const int32_t* surface) { return transposed(surface); }
