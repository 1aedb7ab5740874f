#include "model/surface_orientation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/mesh_flips.h"
#include "model/triangle_topology.h"
#include "surfaces/polygon_measure.h"
#include "surfaces/surface_services.h"

namespace {

// Words bspline_surface_to_bezier may use (not limited).
constexpr int kBezierLimit = 0;
// Hits along a ray closer than this share one crossing, relative to the
// model's size and distance from the origin.
constexpr double kSameHit = 1e-5;

bool is_grid_surface_class(const int32_t* rec) {
  return rec_listtype(rec) == NODE && get_record_maintype(rec) == SURFACE;
}

// The parameter-plane sets that follow a surface.
bool follows_surface(const int32_t* rec) {
  const int32_t s = rec_subtype(rec);
  return s == INTERSET2 || s == TEXTURE_SPACE || s == INTERTMP;
}

// x and y exchanged in every point of every point list of the tree.
void swap_xy(int32_t* tree) {
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [](int32_t* c) {
      swap_xy(c);
      return true;
    });
    return;
  }
  const int dim = get_record_point_dim(tree);
  if (dim != 2 && dim != 3) return;
  int32_t* d = rec_data(tree);
  for (int32_t i = 0; i + dim <= rec_datalen(tree); i += dim) std::swap(d[i], d[i + 1]);
}

// Puts src in the place of the record at word offset `off` of *root; the
// model buffer grows first when the tree is its and needs the room.
bool replace_at(std::ptrdiff_t off, int32_t** root, const int32_t* src) {
  const std::ptrdiff_t grow = std::ptrdiff_t{rec_totlen(src)} - rec_totlen(*root + off);
  if (grow > 0 && *root == model_buffer) {
    const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) +
                             static_cast<std::size_t>(grow) + 100;
    if (need > model_buffer_capacity) {
      if (!model_buffer_room(need + need / 4)) return false;
      *root = model_buffer;
    }
  }
  return replace_record(*root + off, *root, src) != 0;
}

// The grid surface rec with rows and columns exchanged; empty when it has no
// usable rows.
std::vector<int32_t> turned_grid(const int32_t* rec) {
  const int rows = grid_row_count(rec), length = grid_row_length(rec);
  if (rows < 1 || length < 1) return {};
  const int32_t* first = rec + rec_headlen(rec);
  const std::size_t words = static_cast<std::size_t>(rec_headlen(rec)) +
                            static_cast<std::size_t>(length) *
                                (static_cast<std::size_t>(rec_headlen(first)) + 3 * static_cast<std::size_t>(rows));
  std::vector<int32_t> turned(words, 0);
  if (!transpose_grid_surface(rec, turned.data())) return {};
  return turned;
}

// x and y exchanged in the parameter-plane sets that follow the turned grid
// surface rec in its parent.
void swap_following_sets(int32_t* rec, int32_t* root) {
  int32_t* parent = find_parent_record(rec, root);
  if (!parent) return;
  const int32_t* end = rec_end(parent);
  for (int32_t* s = rec_end(rec); end - s >= 4 && follows_surface(s); s = rec_end(s)) swap_xy(s);
}

// Turns the grid surface or facet set at word offset `off` of *root over;
// false when it is neither or its turned form found no room.
bool turn_over(std::ptrdiff_t off, int32_t** root) {
  int32_t* rec = *root + off;
  const bool grid = is_grid_surface_class(rec);
  if (grid) {
    const std::vector<int32_t> turned = turned_grid(rec);
    if (turned.empty() || !replace_at(off, root, turned.data())) return false;
    rec = *root + off;
  } else if (rec_listtype(rec) == NODE && rec_subtype(rec) == POLYHD) {
    reverse_record_points(rec);
  } else {
    return false;
  }
  stamp_record_modified(rec, 9999);
  entity_reset_list_ids(rec);
  if (grid) swap_following_sets(rec, *root);
  return true;
}

// ---- Auto-orient ----------------------------------------------------------------

struct Facet {
  double p[3][3];
  float box[6];
};

struct Taking {
  std::ptrdiff_t off;         // word offset of the surface in model_buffer
  std::size_t first, count;   // its facets in the pool
};

// Appends the facets of one surface (its trim set the next sibling when one
// is there) to the pool.
void triangulate_into(const int32_t* surface, const int32_t* trims, double tol, std::vector<Facet>& pool,
                      std::vector<std::vector<int32_t>>& records) {
  RecordBuffer out;
  if (!buffer_append_new_record(&out, NODE, ROOT, nullptr)) return;
  bool done;
  if (get_record_curve_form(surface) == BSPLINE) {
    RecordBuffer bez;
    done = bspline_surface_to_bezier(surface, &bez, kBezierLimit) && bez.root &&
           triangulate_surface_to_facets(bez.root, trims, tol, 10 * tol, &out);
    free_record_buffer(&bez);
  } else {
    done = triangulate_surface_to_facets(surface, trims, tol, 10 * tol, &out);
  }
  if (done)
    rec_for_each_child(out.root, [&](const int32_t* set) {
      rec_for_each_child(set, [&](const int32_t* face) {
        if (get_record_point_dim(face) != 3 || get_point3d_count(face) < 3) return true;
        Facet f{};
        float pts[3][3];
        for (int i = 0; i < 3; ++i) {
          copy_point3d(pts[i], get_point3d(face, i + 1));
          for (int k = 0; k < 3; ++k) f.p[i][k] = pts[i][k];
        }
        for (int k = 0; k < 3; ++k) {
          f.box[k] = std::min({pts[0][k], pts[1][k], pts[2][k]});
          f.box[3 + k] = std::max({pts[0][k], pts[1][k], pts[2][k]});
        }
        pool.push_back(f);
        records.emplace_back(face, rec_end(face));
        return true;
      });
      return true;
    });
  free_record_buffer(&out);
}

// The shown surfaces of every GROUP below list, in model order.
void collect_taking_part(int32_t* list, double tol, std::vector<Taking>& surfaces, std::vector<Facet>& pool,
                         std::vector<std::vector<int32_t>>& records) {
  rec_for_each_child(list, [&](int32_t* c) {
    if (rec_listtype(c) != NODE) return true;
    if (get_record_maintype(c) == GROUP) {
      const int32_t* end = rec_end(c);
      rec_for_each_child(c, [&](int32_t* s) {
        if (!is_grid_surface_class(s) || !record_state_bit1_set(s)) return true;
        const int32_t* next = rec_end(s);
        const int32_t* trims = end - next >= 4 && rec_subtype(next) == INTERSET2 ? next : nullptr;
        Taking t{s - model_buffer, pool.size(), 0};
        triangulate_into(s, trims, tol, pool, records);
        t.count = pool.size() - t.first;
        surfaces.push_back(t);
        return true;
      });
      collect_taking_part(c, tol, surfaces, pool, records);
    }
    return true;
  });
}

// Whether a ray from the centre of the surface's largest facet along the
// dominant axis of its normal crosses the facets an odd number of times.
bool faces_inward(const Taking& t, const std::vector<Facet>& pool,
                  const std::vector<std::vector<int32_t>>& records, double same_hit) {
  std::size_t best = t.first;
  float best_area = -1;
  for (std::size_t i = t.first; i < t.first + t.count; ++i) {
    float a = 0;
    polygon_area(records[i].data(), &a);
    if (a > best_area) best_area = a, best = i;
  }
  const Facet& own = pool[best];
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = (own.p[0][k] + own.p[1][k] + own.p[2][k]) / 3;
  float n[3];
  face_normal(records[best].data(), n);
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  const int a = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
  const int u = (a + 1) % 3, v = (a + 2) % 3;
  const double s = n[a] < 0 ? -1 : 1;
  double far[3] = {c[0], c[1], c[2]};
  far[a] += s;
  std::vector<int32_t> tri(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 6, 0);
  init_record(tri.data(), POLYG2, PDATA);
  tri[W_DATALEN] = 6;
  int32_t* d = rec_data(tri.data());
  std::vector<double> hits;
  for (const Facet& f : pool) {
    if (std::equal(f.box, f.box + 6, own.box)) continue;
    const float cu = static_cast<float>(c[u]), cv = static_cast<float>(c[v]);
    if (cu < f.box[u] || cu > f.box[3 + u] || cv < f.box[v] || cv > f.box[3 + v]) continue;
    for (int i = 0; i < 3; ++i) {
      d[2 * i] = float_word(static_cast<float>(f.p[i][u]));
      d[2 * i + 1] = float_word(static_cast<float>(f.p[i][v]));
    }
    if (point_in_polygon_2d(cu, cv, tri.data()) == 0) continue;
    double hit[3];
    if (!intersect_line_with_plane3(f.p[0], f.p[1], f.p[2], c, far, hit)) continue;
    const double ahead = (hit[a] - c[a]) * s;
    if (ahead > 0) hits.push_back(ahead);
  }
  std::sort(hits.begin(), hits.end());
  int crossings = 0;
  for (std::size_t i = 0; i < hits.size(); ++i)
    if (i == 0 || hits[i] - hits[i - 1] > same_hit) ++crossings;
  return crossings % 2 == 1;
}

}  // namespace

bool turn_grid_surface_in_buffer(std::vector<int32_t>& buffer, std::ptrdiff_t off) {
  if (off < 0 || static_cast<std::size_t>(off) >= buffer.size() || !is_grid_surface_class(buffer.data() + off))
    return false;
  const std::vector<int32_t> turned = turned_grid(buffer.data() + off);
  if (turned.empty()) return false;
  const std::ptrdiff_t grow = std::ptrdiff_t{rec_totlen(turned.data())} - rec_totlen(buffer.data() + off);
  const std::size_t need = static_cast<std::size_t>(rec_totlen(buffer.data()) + std::max<std::ptrdiff_t>(grow, 0));
  if (need > buffer.size()) buffer.resize(need + need / 4, 0);
  int32_t* root = buffer.data();
  if (!replace_record(root + off, root, turned.data())) return false;
  entity_reset_list_ids(root + off);
  swap_following_sets(root + off, root);
  return true;
}

int32_t* flip_surface_normals(int32_t* record, int32_t* root) {
  if (!record || !root) {
    show_message(kMsgCannotFlip);
    return nullptr;
  }
  if (is_mesh_subobject(record)) return flip_mesh_shell_normals(record) ? record : nullptr;
  if (is_mesh_object(record)) return flip_mesh_group_normals(record) ? record : nullptr;
  const bool group = get_record_maintype(record) == GROUP && rec_listtype(record) == NODE;
  if (!group && !is_surface_like_record(record)) {
    show_message(kMsgCannotFlip);
    return nullptr;
  }
  const std::ptrdiff_t off = record - root;
  if (!group) return turn_over(off, &root) ? root + off : nullptr;
  std::ptrdiff_t c = off + rec_headlen(record);
  while (c < off + rec_totlen(root + off)) {
    const int32_t* child = root + c;
    if (rec_headlen(child) < 4) break;
    if (is_surface_like_record(child)) turn_over(c, &root);
    c += rec_totlen(root + c);
  }
  int32_t* parent = find_parent_record(root + off, root);
  return parent ? parent : root;
}

int32_t* auto_orient_surfaces(int32_t* record) {
  if (!record || !model_buffer) return record;
  const bool in_model = record >= model_buffer && record < model_buffer + rec_totlen(model_buffer);
  std::ptrdiff_t record_off = in_model ? record - model_buffer : -1;
  float box[6];
  if (!get_record_bbox3d(model_buffer, box, 0)) return record;
  const double dx = double{box[3]} - box[0], dy = double{box[4]} - box[1], dz = double{box[5]} - box[2];
  const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(diagonal > 0)) return record;
  double reach = 0;
  for (float b : box) reach = std::max(reach, std::fabs(double{b}));
  const double tol = diagonal / 100;
  set_status_message(kMsgOrientingSurfaces);
  std::vector<Taking> surfaces;
  std::vector<Facet> pool;
  std::vector<std::vector<int32_t>> records;
  collect_taking_part(model_buffer, tol, surfaces, pool, records);
  std::vector<std::ptrdiff_t> turn;
  for (const Taking& t : surfaces)
    if (t.count > 0 && faces_inward(t, pool, records, kSameHit * (diagonal + reach))) turn.push_back(t.off);
  // Surfaces in model order: each turn moves the records behind it.
  std::ptrdiff_t moved = 0;
  int32_t* root = model_buffer;
  for (std::ptrdiff_t at : turn) {
    const std::ptrdiff_t off = at + moved;
    const int32_t before = rec_totlen(root + off);
    if (!turn_over(off, &root)) continue;
    const std::ptrdiff_t change = rec_totlen(root + off) - before;
    if (record_off >= off + before) record_off += change;
    moved += change;
  }
  status_text_a("");
  return in_model ? model_buffer + record_off : record;
}
