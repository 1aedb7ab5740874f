#include "model/ops/surface_split_spiral.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_fit.h"
#include "curves/curve_join.h"
#include "curves/grid_row_split.h"
#include "model/ops/closed_surface_split.h"
#include "model/ops/surface_paste.h"
#include "model/ops/trim_groups.h"
#include "surfaces/surface_reshape.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_regions.h"

namespace {

constexpr int32_t kSpiralKind = 31;
constexpr int32_t kFirstPartColour = 38, kSecondPartColour = 40;

int32_t* at(ModelOff o) { return model_record_at(o); }

bool trails_surface(const int32_t* r) {
  return r && rec_listtype(r) == NODE &&
         (rec_subtype(r) == INTERSET2 || rec_subtype(r) == INTERTMP || rec_subtype(r) == TEXTURE_SPACE);
}
std::vector<ModelOff> trailing(ModelOff s) {
  std::vector<ModelOff> out;
  for (ModelOff n = next_sibling(s); n >= 0 && trails_surface(at(n)); n = next_sibling(n)) out.push_back(n);
  return out;
}

// Patches along (nu) and across (nv) the rows.
void patch_counts(const int32_t* s, int* nu, int* nv) {
  surface_patch_counts(s, nv, nu);
}

Words transposed(const int32_t* s) {
  const GridShape g = grid_shape(s);
  if (g.rows == 0 || g.dim != 3) return {};
  Words out(std::size_t(rec_headlen(s)) + std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) + 3u * g.rows), 0);
  if (!transpose_grid_surface(s, out.data())) return {};
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

// The grid of the surface's header and rows [from, to] (1-based).
Words rows_between(const int32_t* s, int from, int to) {
  Words g(s, s + rec_headlen(s));
  g[W_DATALEN] = 0;
  for (int r = from; r <= to; ++r) {
    const int32_t* row = grid_row(s, r);
    if (!row) continue;
    g.insert(g.end(), row, row + rec_totlen(row));
    g[W_DATALEN] += rec_totlen(row);
  }
  return g;
}

void finish_part(Words& part, int32_t colour) {
  int32_t* p = part.data();
  set_surface_word22_flag(p, 0);
  set_record_subtype(p, PART);
  stamp_record_modified(p, 9999);
  set_record_colour_code(p, colour);
  entity_reset_list_ids(p);
}

}  // namespace

int32_t* surface_spiral(int32_t* record) {
  if (!record || get_record_maintype(record) != SURFACE || !is_grid_surface(record)) {
    show_message(kMsgNeedsSurface);
    return nullptr;
  }
  float tolerance = 0.1f;
  int loops = 1;
  if (!run_surface_spiral_dialog(&tolerance, &loops) || loops < 1) return nullptr;
  const ModelOff s = model_offset_of(record);
  int nu = 0, nv = 0;
  patch_counts(record, &nu, &nv);
  // The spiral trim set: the domain loop, then one straight line a loop.
  RecordBuffer b;
  int32_t* g = buffer_append_new_record(&b, NODE, INTERSET2, nullptr);
  Words set;
  if (g && add_param_rect_trim(nu, nv, &g, 0, &b)) set = record_words(b.root);
  free_record_buffer(&b);
  if (set.empty()) return nullptr;
  for (int i = 0; i < loops; ++i) {
    Words line(std::size_t(get_header_length_for_subtype(PDATA)), 0);
    init_record(line.data(), POLYL2, PDATA);
    for (float v : {0.0f, float(i) * float(nv) / float(loops), float(nu), float(i + 1) * float(nv) / float(loops)})
      line.push_back(float_word(v));
    line[W_DATALEN] = 4;
    set.insert(set.end(), line.begin(), line.end());
    set[W_DATALEN] += int32_t(line.size());
  }
  ModelOff set_at = -1;
  if (!model_insert_next(s, set.data(), &set_at)) return nullptr;
  int32_t* mapped = trim_set_to_curves_3d(at(set_at));
  ModelOff group = mapped ? model_offset_of(mapped) : -1;
  const std::ptrdiff_t set_words = rec_totlen(at(set_at));
  model_delete(set_at);
  if (group < 0) return nullptr;
  if (group > set_at) group -= set_words;
  set_record_subtype(at(group), DPROJSET);
  join_curve_set(at(group), model_buffer);
  // Each curve fitted in its place, keeping its header.
  for (int k = 0;; ++k) {
    int32_t* c = rec_child_at(at(group), k);
    if (!c) break;
    const Words chain = record_words(c);
    Words fitted(std::size_t(rec_totlen(c)) * 16 + 4096, 0);
    if (!fit_bezier_curve(chain.data(), fitted.data(), tolerance) || rec_datalen(fitted.data()) < 3) continue;
    const bool closed = rec_listtype(chain.data()) == POLYG3 ||
                        points3d_equal(get_point3d(chain.data(), 1),
                                       get_point3d(chain.data(), rec_datalen(chain.data()) / 3));
    int32_t* f = fitted.data();
    Words out(chain.begin(), chain.begin() + rec_headlen(chain.data()));
    out.insert(out.end(), f + rec_headlen(f), f + rec_totlen(f));
    out[W_DATALEN] = rec_datalen(f);
    set_record_listtype(out.data(), BEZ_CURV3);
    set_record_subtype(out.data(), PDATA);
    if (closed) copy_point3d(last_point3d(out.data()), get_point3d(out.data(), 1));
    model_replace(model_offset_of(c), out.data());
  }
  set_record_subtype(at(group), TMPSET);
  set_record_word20(at(group), kSpiralKind);
  rec_for_each_child(at(group), [](int32_t* c) {
    set_record_subtype(c, PDATA);
    if (get_record_point_dim(c) == 3) set_record_listtype(c, BEZ_CURV3);
    return true;
  });
  return at(group);
}

int32_t* split_surface_at(int32_t* record, double v) {
  if (!record || get_record_maintype(record) != SURFACE || !is_grid_surface(record)) {
    show_message(kMsgNeedsSurface);
    return nullptr;
  }
  const int form = get_record_curve_form(record);
  if (form != BEZIER && form != BSPLINE) return nullptr;
  const ModelOff s = model_offset_of(record);
  int nu = 0, nv = 0;
  patch_counts(record, &nu, &nv);
  const double c = std::trunc(v + 0.5);
  if (c <= 0.05 || c >= nv - 0.05) return nullptr;
  const std::vector<ModelOff> trims = trailing(s);
  const bool trimmed = !trims.empty();
  // The two halves of the trim set.
  Words first_trims, second_trims;
  if (trimmed && rec_subtype(at(trims.front())) == INTERSET2) {
    const Words set = record_words(at(trims.front()));
    const Words low = strip_group(float(c), float(nu) + 0.5f, -0.5f);
    const Words high = strip_group(float(c), float(nu) + 0.5f, float(nv) + 0.5f);
    if (low.empty() || high.empty()) return nullptr;
    intersect_trim_regions(at(s), low.data(), set.data(), &first_trims);
    intersect_trim_regions(at(s), high.data(), set.data(), &second_trims);
    float m[6];
    set_identity_2x3(m);
    translate_matrix_2x3(m, 0, -float(c));
    transform_record_2d(second_trims.data(), m);
  }
  Words first, second;
  if (form == BSPLINE) {
    const int n = grid_row_count(at(s));
    const int k = int(std::trunc(v + 2.5));
    first = rows_between(at(s), 1, k + 1);
    second = rows_between(at(s), k - 1, n);
  } else {
    const int l = int(std::trunc(v));
    const double f = v - l;
    int index = 4 * l;
    Words t = transposed(at(s));
    if (t.empty()) return nullptr;
    if (!trimmed && f > 0.05 && f < 0.95) {
      t = split_grid_rows_at(index, f, t.data());
      if (t.empty()) return nullptr;
      index += 4;
    } else if ((!trimmed && f >= 0.95) || (trimmed && f >= 0.5)) {
      index += 4;
    }
    const Words back = transposed(t.data());
    first = rows_between(back.data(), 1, index);
    second = rows_between(back.data(), index + 1, grid_row_count(back.data()));
  }
  if (grid_row_count(first.data()) < 1 || grid_row_count(second.data()) < 1) return nullptr;
  finish_part(first, kFirstPartColour);
  finish_part(second, kSecondPartColour);
  // The old trim and texture records go, last first.
  for (auto it = trims.rbegin(); it != trims.rend(); ++it) model_delete(*it);
  if (!model_replace(s, first.data())) return nullptr;
  ModelOff after = s;
  if (!first_trims.empty()) {
    const Words p = prepared_trims(at(s), first_trims);
    model_insert_next(after, p.data(), &after);
  }
  ModelOff second_at = -1;
  if (!model_insert_next(after, second.data(), &second_at)) return at(s);
  if (!second_trims.empty()) {
    const Words p = prepared_trims(at(second_at), second_trims);
    model_insert_next(second_at, p.data());
  }
  return at(s);
}

int32_t* split_surface_at_pick(int32_t* record) {
  if (!record || get_record_maintype(record) != SURFACE) {
    show_message(kMsgNeedsSurface);
    return nullptr;
  }
  const ModelOff s = model_offset_of(record);
  for (ModelOff t : trailing(s))
    if (rec_subtype(at(t)) == TEXTURE_SPACE) {
      if (!MsgBoxYesNo("Textures are deleted when surface modified. Continue?")) return nullptr;
      break;
    }
  float point[3], normal[3], u = 0, v = 0;
  if (!pick_surface_point_uv(point, normal, &u, &v)) return nullptr;
  return split_surface_at(at(s), v);
}
