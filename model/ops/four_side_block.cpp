#include "model/ops/four_side_block.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_fit.h"
#include "curves/curve_join.h"
#include "curves/polyline_thin.h"
#include "formats/trim_loops.h"
#include "model/entity_kinds.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/trim_groups.h"
#include "surfaces/kernel/result_curves.h"

namespace {

constexpr int32_t kMsgTolerance = 1483, kMsgWidth = 3533, kMsgDepth = 3534, kMsgHeight = 3535;
constexpr int32_t kMsgHalves = 3622, kMsgHalvesBoth = 3625, kMsgHalvesUpper = 3623, kMsgHalvesLower = 3624;
constexpr float kSmoothingAngle = 150.0f;

struct Pt {
  double x = 0, y = 0, z = 0;
};
using Pts = std::vector<Pt>;

Pts points_of(const int32_t* curve) {
  Pts out;
  const int32_t* d = curve + rec_headlen(curve);
  for (int32_t i = 0; i + 2 < rec_datalen(curve); i += 3)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
  return out;
}

Words point_list(int32_t listtype, int32_t subtype, const Pts& pts, int dim = 3) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  for (const Pt& p : pts) {
    w.push_back(float_word(static_cast<float>(p.x)));
    w.push_back(float_word(static_cast<float>(p.y)));
    if (dim == 3) w.push_back(float_word(static_cast<float>(p.z)));
  }
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - rec_headlen(w.data());
  return w;
}

Pts swapped(Pts p, bool swap) {
  if (swap)
    for (Pt& q : p) std::swap(q.x, q.y);
  return p;
}

// A smooth Bezier curve (4 points a segment) through the chain, at the
// program-wide smoothing values; empty when it cannot be fitted.
Pts smoothed(const Pts& chain) {
  const Words rec = point_list(POLYL3, PDATA, chain);
  Words out(rec.size() * 4 + 64, 0);
  if (!fit_bezier_curve(rec.data(), out.data(), -1.0f)) return {};
  return points_of(out.data());
}

// The chain thinned in its (z, y) profile and put back at x.
Pts thinned_profile(const Pts& chain, double tol, double x) {
  Pts zy;
  for (const Pt& p : chain) zy.push_back({p.z, p.y, 0});
  const Words src = point_list(POLYL2, PDATA, zy, 2);
  Words dst(src.size(), 0);
  thin_polyline_2d(src.data(), tol, 0, 1, dst.data());
  Pts out;
  const int32_t* d = dst.data() + rec_headlen(dst.data());
  for (int32_t i = 0; i + 1 < rec_datalen(dst.data()); i += 2) out.push_back({x, word_float(d[i + 1]), word_float(d[i])});
  return out;
}

Pts thinned_3d(const Pts& chain, double tol) {
  const Words src = point_list(POLYL3, PDATA, chain);
  Words dst(src.size(), 0);
  thin_polyline_3d(src.data(), tol, 1.0, 1, dst.data());
  return points_of(dst.data());
}

// Ordered by increasing y; points that do not advance by more than `gap`
// after the last kept one dropped.
Pts along_y(Pts p, double gap) {
  if (p.size() >= 2 && p.front().y > p.back().y) std::reverse(p.begin(), p.end());
  Pts out;
  for (const Pt& q : p)
    if (out.empty() || q.y > out.back().y + gap) out.push_back(q);
  return out;
}

// A SWEEP of Bezier control rows.
Words sweep(const std::vector<Pts>& rows, int32_t colour) {
  Words s(static_cast<std::size_t>(get_header_length_for_subtype(SWEEP)), 0);
  init_record(s.data(), NODE, SWEEP);
  for (const Pts& r : rows) {
    const Words row = point_list(BEZ_CTRL3, CONTROL, r);
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(s.data());
  set_record_colour_code(s.data(), colour);
  return s;
}

void append_child(Words* list, const Words& child) {
  list->insert(list->end(), child.begin(), child.end());
  (*list)[W_DATALEN] += static_cast<int32_t>(child.size());
}

// The piece as a copy into both groups.
void add_to_both(const Words& piece, Words* upper, Words* lower) {
  Words u = piece, l = piece;
  set_record_colour_code(u.data(), kBlockUpperColour);
  set_record_colour_code(l.data(), kBlockLowerColour);
  entity_reset_list_ids(u.data());
  entity_reset_list_ids(l.data());
  append_child(upper, u);
  append_child(lower, l);
}

struct Box {
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  void add(const Pt& p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
};

// The integer part of 1.5 x the extent, 1 when that is not above 1.
double side_of(double extent) {
  const double s = std::trunc(1.5 * extent);
  return s > 1 ? s : 1.0;
}

int32_t* curve_set_of(int32_t* rec) {
  if (rec && get_record_listdepth(rec) == LEVEL_SUBOBJECT) rec = find_parent_record(rec, model_buffer);
  return rec;
}


// The block: its sides and levels around the curve set.
struct Block {
  Box curves;
  double mid_z = 0, half_height = 0;
  double side_lo[2] = {0, 0}, side_hi[2] = {0, 0};  // x and y sides
};

// Whether the surface's trim group holds at least three loops, the first two
// lying outside the domain.
bool frames_first(ModelOff surface) {
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return false;
  double d = 0, e = 0;
  surface_domain(model_record_at(surface), &d, &e);
  std::vector<TrimLoop> loops;
  rec_for_each_child(model_record_at(t), [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
    return true;
  });
  return loops.size() >= 3 && replace_outside_loop_by_domain_boundary(&loops[0], d, e) &&
         replace_outside_loop_by_domain_boundary(&loops[1], d, e);
}

// One parting curve's wall, curtain and caps (in a frame where the curve
// runs along y; swap exchanges x and y of what goes out).
struct CurvePieces {
  const Block& block;
  double tol;
  Words* upper;
  Words* lower;
  std::vector<CurveWords>* rims;
  ModelOff top;

  // An edge of the rim, given in the curve's frame.
  void boundary(const Pts& p, bool swap) { rims->push_back(point_list(BEZ_CURV3, PDATA, swapped(p, swap))); }

  void build(const Pts& original) {
    Box cb;
    for (const Pt& p : original) cb.add(p);
    const bool swap = !(cb.hi[0] - cb.lo[0] < cb.hi[1] - cb.lo[1]);
    const int ax = swap ? 1 : 0, ay = swap ? 0 : 1;
    const Pts c = swapped(original, swap);
    const double cx0 = cb.lo[ax], cx1 = cb.hi[ax], mid = (cx0 + cx1) / 2;
    const double wall_x = std::abs(mid - block.curves.hi[ax]) < std::abs(mid - block.curves.lo[ax])
                              ? block.side_hi[ax]
                              : block.side_lo[ax];
    if (wall_x > cx0 && wall_x < cx1) show_message(kMsgBlockWallInside);

    // The wall: the smoothed profile swept across from the mirrored side to
    // the block's side.
    const double x0 = cx0 + cx1 - wall_x;
    const Pts profile = smoothed(thinned_profile(along_y(c, tol), tol, x0));
    if (profile.size() < 4) return;
    std::vector<Pts> rows;
    for (int k = 0; k <= 3; ++k) {
      Pts r = profile;
      for (Pt& p : r) p.x += k * (wall_x - x0) / 3;
      if (k == 3) boundary(r, swap);
      rows.push_back(swapped(r, swap));
    }
    Words wall = sweep(rows, kBlockUpperColour);
    wall_piece(wall, c, cb, swap, wall_x, ax);

    // The caps at both ends, to the block's sides beyond them.
    Pts ends = along_y(c, 0);
    for (int e = 0; e < 2 && !ends.empty(); ++e) {
      const Pt end = e == 0 ? ends.back() : ends.front();
      const double side = e == 0 ? block.side_hi[ay] : block.side_lo[ay];
      std::vector<Pts> cap;
      for (int r = 0; r <= 3; ++r) {
        Pts row;
        for (int k = 0; k <= 3; ++k)
          row.push_back({end.x + k * (wall_x - end.x) / 3, end.y + r * (side - end.y) / 3, end.z});
        cap.push_back(row);
      }
      boundary(cap.back(), swap);
      Pts column;
      for (const Pts& row : cap) column.push_back(row.back());
      boundary(column, swap);
      for (Pts& row : cap) row = swapped(row, swap);
      add_to_both(sweep(cap, kBlockUpperColour), upper, lower);
    }
  }

  // The curtain under the curve, from below it to above it, lengthened by a
  // segment at each end.
  Words curtain(const Pts& c, const Box& cb, bool swap) const {
    Pts flat = c;
    for (Pt& p : flat) p.z = 0;
    Pts d = smoothed(along_y(thinned_3d(flat, tol), std::max(tol / 10, 0.001)));
    if (d.size() < 4) return {};
    const Pt first = d.front(), last = d.back();
    Pts lead, tail;
    for (int k = 3; k >= 1; --k) lead.push_back({first.x, first.y - 0.1 * k, first.z});
    lead.push_back(first);
    tail.push_back(last);
    for (int k = 1; k <= 3; ++k) tail.push_back({last.x, last.y + 0.1 * k, last.z});
    d.insert(d.begin(), lead.begin(), lead.end());
    d.insert(d.end(), tail.begin(), tail.end());
    const double ext = cb.hi[2] - cb.lo[2];
    std::vector<Pts> rows;
    for (int k = 0; k <= 3; ++k) {
      Pts r = d;
      for (Pt& p : r) p.z = cb.lo[2] - 1 + k * (ext + 1);
      rows.push_back(swapped(r, swap));
    }
    return sweep(rows, kBlockLowerColour);
  }

  // The wall cut back to the curve by its curtain, then into both groups.
  void wall_piece(const Words& wall_rec, const Pts& c, const Box& cb, bool swap, double wall_x, int ax) {
    ModelOff wall = -1;
    if (!model_insert_last(top, wall_rec.data())) return;
    rec_for_each_child(model_record_at(top), [&](int32_t* r) {
      wall = model_offset_of(r);
      return true;
    });
    const Words cut = curtain(c, cb, swap);
    ModelOff cutter = -1;
    bool trimmed = false;
    if (!cut.empty() && model_insert_next(wall, cut.data(), &cutter)) {
      SurfaceTrimContext& ctx = surface_trim_context();
      const int force = ctx.combine.force_closed_intersections;
      ctx.combine.force_closed_intersections = 1;
      trimmed = trim_surface_by_surface(wall, &cutter, 1);
      ctx.combine.force_closed_intersections = force;
    }
    if (trimmed) {
      // A kept part that stays away from the block's side is the wrong one
      // (the box of a surface in the model is taken inside its trims).
      stamp_record_modified(model_record_at(wall), 0);
      float box[6];
      if (get_record_bbox3d(model_record_at(wall), box, 1) && std::abs(box[ax] - wall_x) > 0.1 &&
          std::abs(box[ax + 3] - wall_x) > 0.1) {
        // Two frames first and a loop more: the trim goes; else it turns.
        if (frames_first(wall)) {
          const ModelOff t = trim_group_of(wall);
          const std::ptrdiff_t len = rec_totlen(model_record_at(t));
          if (model_delete(t)) track_change(&cutter, t, -len);
        } else {
          toggle_trim_inversion(wall, &cutter, 1);
        }
      }
      model_delete(cutter);
    } else {
      show_message(kMsgBlockWallUncut);
      if (cutter >= 0) set_record_colour_code(model_record_at(cutter), kBlockLowerColour);
    }
    stamp_record_modified(model_record_at(wall), 0);
    Words piece = record_words(model_record_at(wall));
    const ModelOff t = trim_group_of(wall);
    if (trimmed && t >= 0) {
      const Words trims = record_words(model_record_at(t));
      Words u = piece, l = piece;
      set_record_colour_code(u.data(), kBlockUpperColour);
      set_record_colour_code(l.data(), kBlockLowerColour);
      for (Words* w : {&u, &l}) {
        entity_reset_list_ids(w->data());
        w->insert(w->end(), trims.begin(), trims.end());
      }
      append_child(upper, u);
      append_child(lower, l);
      model_delete(t);
    } else {
      add_to_both(piece, upper, lower);
    }
    model_delete(wall);
  }
};

// The rim at a level as a skirt from it to z = b, and its colour.
Words skirt(const Pts& rim, double b, int32_t colour) {
  std::vector<Pts> rows;
  for (int k = 0; k <= 3; ++k) {
    Pts r = rim;
    for (Pt& p : r) p.z = (p.z * (3 - k) + b * k) / 3;
    rows.push_back(r);
  }
  return sweep(rows, colour);
}

// The plane primitive's surface scaled to the block's plate at level z.
Words plate(const Block& block, double width, double depth, double z, int32_t colour) {
  int32_t* root = read_model_file_aux(get_primitives_dir() / "cobj_plane");
  if (!root) return {};
  Words found;
  std::vector<const int32_t*> todo{root};
  while (!todo.empty() && found.empty()) {
    const int32_t* r = todo.back();
    todo.pop_back();
    rec_for_each_child(r, [&](const int32_t* c) {
      if (is_surface_like_record(c) && found.empty()) found = record_words(c);
      else if (rec_listtype(c) == NODE) todo.push_back(c);
      return found.empty();
    });
  }
  if (found.empty()) return {};
  float m[12];
  set_identity_3x4(m);
  scale_matrix_3x4(m, static_cast<float>(width / 2), static_cast<float>(depth / 2), 0);
  translate_matrix_3x4(m, static_cast<float>((block.curves.lo[0] + block.curves.hi[0]) / 2),
                       static_cast<float>((block.curves.lo[1] + block.curves.hi[1]) / 2), static_cast<float>(z));
  transform_record_3d(found.data(), m);
  set_record_colour_code(found.data(), colour);
  entity_reset_list_ids(found.data());
  return found;
}

// Places the group: appended to a top group of its name, else after `after`.
void place_group(Words& g, ModelOff after, int32_t index) {
  rec_for_each_child(g.data(), [&](int32_t* c) {
    if (is_surface_like_record(c)) {
      set_record_word20(c, kBlockKind);
      entity_set_color_index(index, c);
    }
    entity_reset_list_ids(c);
    return true;
  });
  const std::string name = get_record_name(g.data());
  ModelOff same = -1;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_listtype(c) == NODE && rec_subtype(c) == GROUP && name == get_record_name(c)) same = model_offset_of(c);
    return same < 0;
  });
  if (same < 0) {
    model_insert_next(after, g.data());
    return;
  }
  rec_for_each_child(g.data(), [&](int32_t* c) {
    model_insert_last(same, c);
    return true;
  });
  float box[6];
  get_record_bbox3d(model_record_at(same), box, 0);
}

}  // namespace

FourSideBlockValues four_side_block_defaults(int32_t* rec) {
  FourSideBlockValues v;
  v.tolerance = smoothing_settings().preset_tolerance;
  int32_t* set = curve_set_of(rec);
  Box b;
  if (set)
    rec_for_each_child(set, [&](const int32_t* c) {
      for (const Pt& p : points_of(c)) b.add(p);
      return true;
    });
  if (b.lo[0] <= b.hi[0]) {
    v.width = side_of(b.hi[0] - b.lo[0]);
    v.depth = side_of(b.hi[1] - b.lo[1]);
  }
  float box[6];
  if (model_buffer && get_record_bbox3d(model_buffer, box, 0)) v.height = std::trunc(1.5 * (box[5] - box[2]) + 2.001);
  return v;
}

bool trim_surface_by_surface(std::ptrdiff_t surface, std::ptrdiff_t* cutter, int orientation) {
  if (!surface_to_bezier_form(surface, cutter) || !surface_to_bezier_form(*cutter, &surface)) return false;
  KernelNet a, b;
  if (!a.make(model_record_at(surface)) || !b.make(model_record_at(*cutter))) return false;
  double tol = surface_trim_context().combine.trim_tolerance;
  KernelResultList result;
  if (intersect_with_refinement(&a.net, &b.net, &tol, &result) != 0 || !result.first) return false;
  const Words trims = kernel_result_group(&result, 1, 0);
  if (trims.empty() || !attach_intersection_trims(surface, cutter, trims.data(), 0)) return false;
  const KernelResultCurve* c = result.first;
  const int side =
      decide_cut_side(surface, c->uv[0].data(), c->count, *cutter, c->uv[1].data(), orientation == 1 ? 1 : -1);
  toggle_trim_inversion(surface, cutter, side);
  combine_trim_pair(surface, cutter);
  drop_scratch_intersets(surface, cutter);
  return true;
}

int32_t* build_four_side_block(int32_t* rec) {
  int32_t* set = curve_set_of(rec);
  const int32_t maintype = set ? get_record_maintype(set) : 0;
  if (!set || !model_buffer || model_offset_of(set) < 0 || rec_listtype(set) != NODE ||
      get_record_listdepth(set) != LEVEL_OBJECT || (maintype != LINESET && maintype != CURVESET) ||
      get_record_dimension(set) != 3) {
    show_message(kMsgBlockNoCurve);
    return nullptr;
  }
  std::vector<Pts> curves;
  bool polylines = true;
  rec_for_each_child(set, [&](const int32_t* c) {
    polylines = polylines && get_record_curve_form(c) == 1;
    curves.push_back(points_of(c));
    return true;
  });
  if (curves.size() < 4) {
    show_message(kMsgBlockFewCurves);
    return nullptr;
  }
  if (!polylines) {
    show_message(kMsgBlockNoPolyline);
    return nullptr;
  }
  FourSideBlockValues v = four_side_block_defaults(set);
  que_prepare_double(kMsgTolerance, &v.tolerance);
  que_prepare_double(kMsgWidth, &v.width);
  que_prepare_double(kMsgDepth, &v.depth);
  que_prepare_double(kMsgHeight, &v.height);
  que_prepare_message(kMsgHalves, 8, &v.halves, kMsgHalvesUpper, kMsgHalvesLower, kMsgHalvesBoth);
  if (!que_wait_answer("OK", "CANCEL")) return nullptr;

  const ModelOff set_at = model_offset_of(set);
  const ModelOff top = top_group_of(set_at);
  if (top < 0) {
    show_message(kMsgBlockNoCurve);
    return nullptr;
  }
  std::string base = get_record_name(model_record_at(top));
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  Words upper = empty_node(GROUP), lower = empty_node(GROUP);
  set_record_name(upper.data(), (base + ".upper").c_str());
  set_record_name(lower.data(), (base + ".lower").c_str());

  Block block;
  for (const Pts& c : curves)
    for (const Pt& p : c) block.curves.add(p);
  const double mx = (v.width - (block.curves.hi[0] - block.curves.lo[0])) / 2;
  const double my = (v.depth - (block.curves.hi[1] - block.curves.lo[1])) / 2;
  block.side_lo[0] = block.curves.lo[0] - mx, block.side_hi[0] = block.curves.hi[0] + mx;
  block.side_lo[1] = block.curves.lo[1] - my, block.side_hi[1] = block.curves.hi[1] + my;
  block.mid_z = (block.curves.lo[2] + block.curves.hi[2]) / 2;
  block.half_height = v.height / 2;

  std::vector<CurveWords> rims;
  {
    // The smoothing values of the run, given back on every way out.
    struct Smoothing {
      SmoothingSettings saved = smoothing_settings();
      ~Smoothing() { smoothing_settings() = saved; }
    } smoothing;
    smoothing_settings().preset = 1;
    smoothing_settings().preset_tolerance = static_cast<float>(v.tolerance);
    smoothing_settings().preset_angle = kSmoothingAngle;
    CurvePieces pieces{block, v.tolerance, &upper, &lower, &rims, top};
    for (const Pts& c : curves) pieces.build(c);
  }

  // The walls' outer edges joined into the rim; the skirts down and up.
  join_curves_pass(rims, 3, BEZIER, 0.01f);
  join_curves_pass(rims, 3, BEZIER, 0.1f);
  if (!rims.empty()) {
    const Pts rim = points_of(rims.front().data());
    const double bottom = block.mid_z - block.half_height, top_z = block.mid_z + block.half_height;
    append_child(&lower, skirt(rim, bottom, kBlockLowerColour));
    append_child(&upper, skirt(rim, top_z, kBlockUpperColour));
    const Words low_plate = plate(block, v.width, v.depth, bottom, kBlockLowerColour);
    const Words top_plate = plate(block, v.width, v.depth, top_z, kBlockUpperColour);
    if (!low_plate.empty()) append_child(&lower, low_plate);
    if (!top_plate.empty()) append_child(&upper, top_plate);
  }

  if (v.halves != 1) place_group(lower, top, kBlockLowerIndex);
  if (v.halves != 2) place_group(upper, top, kBlockUpperIndex);
  keep_special_groups_last(model_buffer);
  const ModelOff after = next_sibling(top);
  return after >= 0 ? model_record_at(after) : nullptr;
}
