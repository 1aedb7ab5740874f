#include "surfaces/parameter_flips.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "surfaces/model_tree.h"

namespace {

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

int32_t* at(Off o) { return model_buffer + o; }

bool is_flippable(const int32_t* r) {
  return get_record_maintype(r) == SURFACE || rec_subtype(r) == POLYHD;
}

// The trim and texture sets right behind the child at `o` of the list at
// `parent`, each given to fn.
template <class Fn>
void for_each_trim_set(Off parent, Off o, Fn&& fn) {
  if (parent < 0) return;
  for (int32_t* n = rec_end(at(o)); n < rec_end(at(parent)); n = rec_end(n)) {
    if (rec_subtype(n) != INTERSET2 && rec_subtype(n) != TEXTURE_SPACE) break;
    fn(n);
  }
}

// A surface's grid rewritten by `grid` into a copy that replaces it, its
// word-22 flag kept.
template <class Grid>
bool regrid(Off o, std::size_t words, Grid&& grid) {
  const bool flag = surface_word22_flag_is_set(at(o));
  Words out(words, 0);
  if (!grid(at(o), out.data())) return false;
  out.resize(std::size_t(rec_totlen(out.data())));
  if (!replace_in_model(o, out)) return false;
  set_surface_word22_flag(at(o), flag ? 1 : 0);
  return true;
}

bool top_to_bottom(Off parent, Off o) {
  if (rec_subtype(at(o)) == POLYHD) {
    std::vector<int32_t*> facets = rec_children(at(o));
    Words out(at(o), at(o) + rec_headlen(at(o)));
    for (auto it = facets.rbegin(); it != facets.rend(); ++it) out.insert(out.end(), *it, rec_end(*it));
    std::copy(out.begin(), out.end(), at(o));
  } else {
    if (!regrid(o, std::size_t(rec_totlen(at(o))), [](const int32_t* s, int32_t* out) {
          return reverse_grid_rows(s, out);
        }))
      return false;
    // Patches across the rows (v) and along them (u).
    int nv = 0, nu = 0;
    surface_patch_counts(at(o), &nv, &nu);
    float m[6];
    set_identity_2x3(m);
    translate_matrix_2x3(m, -0.5f * float(nu), -0.5f * float(nv));
    scale_matrix_2x3(m, 1, -1);
    translate_matrix_2x3(m, 0.5f * float(nu), 0.5f * float(nv));
    for_each_trim_set(parent, o, [&](int32_t* set) { transform_record_2d(set, m); });
  }
  stamp_record_modified(at(o), 9999);
  return true;
}

// Exchanges the two coordinates of every 2D point of a tree.
void swap_uv(int32_t* tree) {
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [](int32_t* c) {
      swap_uv(c);
      return true;
    });
    return;
  }
  if (get_record_point_dim(tree) != 2) return;
  int32_t* d = rec_data(tree);
  for (int32_t i = 0; i + 1 < rec_datalen(tree); i += 2) std::swap(d[i], d[i + 1]);
}

bool cross_to_length(Off parent, Off o) {
  if (rec_subtype(at(o)) == POLYHD) {
    reverse_record_points(at(o));
  } else {
    const GridShape g = grid_shape(at(o));
    if (!g.rows || g.dim != 3) return false;
    const std::size_t words = std::size_t(rec_headlen(at(o))) +
                              std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) +
                                                     3 * std::size_t(g.rows));
    if (!regrid(o, words, [](const int32_t* s, int32_t* out) {
          return transpose_grid_surface(s, out);
        }))
      return false;
    for_each_trim_set(parent, o, [](int32_t* set) { swap_uv(set); });
  }
  stamp_record_modified(at(o), 9999);
  return true;
}

// Flips the record or each flippable child of a GROUP, last first so that
// the offsets of those before stay.
int32_t* flip(int32_t* record, bool (*one)(Off parent, Off o)) {
  if (!record || !model_buffer) return nullptr;
  const Off r = record - model_buffer;
  if (get_record_maintype(record) == GROUP) {
    std::vector<Off> kids;
    rec_for_each_child(record, [&](int32_t* c) {
      if (is_flippable(c)) kids.push_back(c - model_buffer);
      return true;
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) one(r, *it);
    return rec_end(at(r));
  }
  if (!is_flippable(record)) {
    show_message(kMsgNothingToFlip);
    return nullptr;
  }
  int32_t* parent = parent_in_model(record);
  if (!one(parent ? parent - model_buffer : -1, r)) return nullptr;
  return at(r);
}

}  // namespace

int32_t* surface_top_to_bottom(int32_t* record) { return flip(record, top_to_bottom); }
int32_t* surface_cross_to_length(int32_t* record) { return flip(record, cross_to_length); }

int densify_polyline_pair(const int32_t* chain_a, const int32_t* chain_b, Words& out_a,
                          Words& out_b, int n) {
  if (!chain_a || !chain_b || get_record_point_dim(chain_a) != 3 ||
      get_record_point_dim(chain_b) != 3)
    return 0;
  const int na = rec_datalen(chain_a) / 3, nb = rec_datalen(chain_b) / 3;
  if (nb < na) return 0;
  const float* a = reinterpret_cast<const float*>(chain_a + rec_headlen(chain_a));
  const float* b = reinterpret_cast<const float*>(chain_b + rec_headlen(chain_b));
  std::vector<float> pa, pb;
  auto put = [](std::vector<float>& v, const float* p) { v.insert(v.end(), p, p + 3); };
  if (n <= 1) {
    pa.assign(a, a + 3 * std::size_t(na));
    pb.assign(b, b + 3 * std::size_t(nb));
  } else {
    for (int i = 0; i + 1 < na; ++i)
      for (int k = 0; k <= n - 2; ++k) {
        float p[3];
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<float>(a[3 * i + c] +
                                    double(k) * (double{a[3 * (i + 1) + c]} - a[3 * i + c]) / (n - 1));
        put(pa, p);
        put(pb, b + 3 * i);
      }
    if (na > 0) {
      put(pa, a + 3 * (na - 1));
      put(pb, b + 3 * (nb - 1));
    }
  }
  auto make = [](Words& out, const std::vector<float>& pts) {
    out.assign(std::size_t(get_header_length_for_subtype(PDATA)), 0);
    init_record(out.data(), POLYL3, PDATA);
    for (float f : pts) out.push_back(float_word(f));
    set_record_datalen(out.data(), int32_t(pts.size()));
  };
  make(out_a, pa);
  make(out_b, pb);
  set_record_word22_bit0(out_a.data(), 1);
  return 1;
}
