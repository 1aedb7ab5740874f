// Patch grids and the rebuild of spline surfaces.
#include "util/patchgrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "util/bezier.h"
#include "util/bspl.h"
#include "util/economize.h"
#include "util/matrix.h"
#include "util/patchstore.h"
#include "util/poly.h"
#include "util/poly2.h"
#include "util/surfcurv.h"

namespace {

constexpr double kSmallValue = 1.1920928955078125e-07;

bool present_matrix(const RealArray* m) { return m && m->data && ra_rows(m) && ra_cols(m); }
bool present(const RealArray* p) { return p && p->data && p->length; }

template <class F>
bool no_raise(F&& f) {
  UtilTrap trap;
  return util_trap_run(trap, [&] { f(&trap); }) == 0;
}

const double* range_of(const PatchRecord& p, int d) { return d == 0 ? p.u : p.v; }
double* range_of(PatchRecord& p, int d) { return d == 0 ? p.u : p.v; }

// Moves the arrays and ranges of source into target (target emptied first).
void take_patch(PatchRecord* target, PatchRecord* source) {
  approx_patch_free(target);
  std::memcpy(static_cast<void*>(target), static_cast<const void*>(source), sizeof(PatchRecord));
  approx_patch_init(source);
}

// Every node reachable from root.
std::vector<PatchNode*> all_nodes(PatchNode* root) {
  std::vector<PatchNode*> out;
  std::set<PatchNode*> seen;
  std::vector<PatchNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    PatchNode* n = stack.back();
    stack.pop_back();
    if (!n || !seen.insert(n).second) continue;
    out.push_back(n);
    stack.push_back(n->link[0]);
    stack.push_back(n->link[1]);
  }
  return out;
}

bool same_range(const double a[2], const double b[2]) { return a[0] == b[0] && a[1] == b[1]; }

// The grid lines of a set of nodes in a direction.
std::vector<double> grid_lines(const std::vector<PatchNode*>& nodes, int d) {
  std::vector<double> lines;
  for (PatchNode* n : nodes) {
    lines.push_back(range_of(n->patch, d)[0]);
    lines.push_back(range_of(n->patch, d)[1]);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// Splits node n at t in direction d: n keeps the lower part, a new node linked
// after it in d the upper. The new node; null when the split failed.
PatchNode* split_node(PatchNode* n, double t, int d) {
  PatchNode* upper = patch_node_new();
  if (!upper) return nullptr;
  if (!patch_split(t, &n->patch, &n->patch, d, &upper->patch)) {
    patch_node_free(upper);
    return nullptr;
  }
  upper->link[d] = n->link[d];
  n->link[d] = upper;
  return upper;
}

// Splits every node of a set whose range in d holds t strictly inside.
bool split_nodes_at(std::vector<PatchNode*>& nodes, double t, int d) {
  std::vector<PatchNode*> added;
  for (PatchNode* n : nodes) {
    const double* r = range_of(n->patch, d);
    if (!(t > r[0] && t < r[1])) continue;
    PatchNode* upper = split_node(n, t, d);
    if (!upper) return false;
    added.push_back(upper);
  }
  nodes.insert(nodes.end(), added.begin(), added.end());
  return true;
}

// Relinks a set of nodes along 1 - d after splits in d (new uppers of one
// row or column link to each other).
void relink(std::vector<PatchNode*>& nodes) {
  for (PatchNode* a : nodes)
    for (int d = 0; d < 2; ++d) {
      PatchNode* next = nullptr;
      for (PatchNode* b : nodes)
        if (range_of(b->patch, d)[0] == range_of(a->patch, d)[1] &&
            same_range(range_of(b->patch, 1 - d), range_of(a->patch, 1 - d)))
          next = b;
      a->link[d] = next;
    }
}

void transform_point(const PatchTransform* t, double p[3]) {
  double q[3] = {p[0], p[1], p[2]};
  if (!(t->flags & 1))
    for (int r = 0; r < 3; ++r) q[r] = t->m[3 * r] * p[0] + t->m[3 * r + 1] * p[1] + t->m[3 * r + 2] * p[2];
  if (!(t->flags & 2))
    for (int r = 0; r < 3; ++r) q[r] += t->t[r];
  for (int r = 0; r < 3; ++r) p[r] = q[r];
}

// ---- rebuild state ---------------------------------------------------------

struct Rebuild {
  PatchNode* grid = nullptr;
  const PatchTransform* transform = nullptr;
  bool failed = false;
};

bool add_to_grid(Rebuild& r, PatchRecord* patch) {
  if (r.transform && !patch_transform(patch, r.transform)) return false;
  if (!r.grid) return patch_grid_new(&r.grid, patch);
  return patch_grid_insert(r.grid, patch);
}

int reduced_piece(void* user, PatchComponents* patch, const double u[2], const double v[2], double) {
  auto* r = static_cast<Rebuild*>(user);
  PatchRecord rec;
  approx_patch_init(&rec);
  for (int k = 0; k < 3; ++k) {
    std::memcpy(static_cast<void*>(&rec.m[k]), static_cast<const void*>(patch->c[k]), sizeof(RealArray));
    *patch->c[k] = RealArray{};
  }
  rec.u[0] = u[0];
  rec.u[1] = u[1];
  rec.v[0] = v[0];
  rec.v[1] = v[1];
  const bool ok = add_to_grid(*r, &rec);
  approx_patch_free(&rec);
  return ok ? 1 : 0;
}

int approximated_piece(int kind, void* user, ApproxPatch* patch, double) {
  if (kind == APPROX_SPLIT) return 1;
  if (kind != APPROX_PIECE) return 0;
  auto* r = static_cast<Rebuild*>(user);
  PatchRecord rec;
  approx_patch_init(&rec);
  approx_patch_copy(patch, &rec);
  const bool ok = add_to_grid(*r, &rec);
  approx_patch_free(&rec);
  return ok ? 1 : 0;
}

// Gives the patch the facing edges of its left and lower neighbours when
// they cover the same side.
void share_neighbour_edges(PatchNode* grid, PatchRecord* patch, int order) {
  for (PatchNode* n : all_nodes(grid)) {
    for (int d = 0; d < 2; ++d) {
      if (range_of(n->patch, d)[1] != range_of(*patch, d)[0] ||
          !same_range(range_of(n->patch, 1 - d), range_of(*patch, 1 - d)))
        continue;
      // Left neighbour (d = 0): its u = 1 edge (3) is our u = 0 edge (2);
      // lower (d = 1): its v = 1 edge (1) is our v = 0 edge (0).
      const int theirs = d == 0 ? 3 : 1, ours = d == 0 ? 2 : 0;
      bool all = true;
      for (int i = 0; i < 3; ++i) all = all && present(&n->patch.edge[i][theirs]);
      if (!all) continue;
      for (int i = 0; i < 3; ++i) {
        AutoRealArray e;
        real_array_copy_vector(&n->patch.edge[i][theirs], &e);
        real_array_resize(&e, static_cast<std::size_t>(order) + 1);
        real_array_copy_vector(&e, &patch->edge[i][ours]);
      }
    }
  }
}

}  // namespace

// ---- nodes and grids -------------------------------------------------------

PatchNode* patch_node_new() {
  auto* n = static_cast<PatchNode*>(mm_malloc(sizeof(PatchNode)));
  if (!n) return nullptr;
  n->link[0] = n->link[1] = nullptr;
  approx_patch_init(&n->patch);
  return n;
}

void patch_node_free(PatchNode* node) {
  if (!node) return;
  approx_patch_free(&node->patch);
  mm_free(node);
}

void patch_grid_free(PatchNode* root) {
  for (PatchNode* n : all_nodes(root)) patch_node_free(n);
}

PatchNode* patch_grid_find(double t, int direction, PatchNode* node) {
  for (; node; node = node->link[direction]) {
    const double* r = range_of(node->patch, direction);
    if (t >= r[0] && t <= r[1]) return node;
  }
  return nullptr;
}

bool patch_grid_split_at(PatchNode* grid, double t, int d) {
  PatchNode* node = patch_grid_find(t, d, grid);
  if (!node) return true;
  const double* r = range_of(node->patch, d);
  if (t == r[0] || t == r[1]) return true;
  PatchNode* prev_upper = nullptr;
  for (PatchNode* n = node; n; n = n->link[1 - d]) {
    PatchNode* upper = split_node(n, t, d);
    if (!upper) return false;
    if (prev_upper) prev_upper->link[1 - d] = upper;
    prev_upper = upper;
  }
  return true;
}

bool patch_split(double t, PatchRecord* lower, const PatchRecord* source, int d, PatchRecord* upper) {
  const double* s = range_of(*source, d);
  const double x = (t - s[0]) / (s[1] - s[0]);
  if (!(x > 0 && x < 1)) return false;
  const double unit[2] = {0, 1}, low[2] = {0, x}, high[2] = {x, 1};
  // Edges along d: 0 and 1 for u, 2 and 3 for v; across: start 2 / 0, end 3 / 1.
  const int along[2] = {d == 0 ? 0 : 2, d == 0 ? 1 : 3};
  const int start_edge = d == 0 ? 2 : 0, end_edge = d == 0 ? 3 : 1;
  approx_patch_free(upper);
  const bool ok = no_raise([&](UtilTrap* trap) {
    // The source's matrices over part of its range along d, into out.
    auto matrices = [&](const double* part, PatchRecord* out) {
      for (int i = 0; i < 4; ++i) {
        if (!present_matrix(&source->m[i])) continue;
        if (d == 0) {
          poly2_reparametrize_u(&source->m[i], part, unit, &out->m[i], trap);
        } else {
          poly2_reparametrize_v(&source->m[i], part, unit, &out->m[i], trap);
        }
      }
    };
    // The source's edges i along d over part, into out.
    auto edges_along = [&](int i, const double* part, PatchRecord* out) {
      for (int e : along)
        if (present(&source->edge[i][e])) poly_reparametrize(&source->edge[i][e], part, unit, &out->edge[i][e], trap);
    };
    matrices(high, upper);
    for (int i = 0; i < 3; ++i) {
      edges_along(i, high, upper);
      if (present(&source->edge[i][end_edge])) poly_copy(&source->edge[i][end_edge], &upper->edge[i][end_edge], trap);
    }
    // The lower part last: it may be the source itself.
    matrices(low, lower);
    for (int i = 0; i < 3; ++i) {
      edges_along(i, low, lower);
      if (lower != source) {
        if (present(&source->edge[i][start_edge]))
          poly_copy(&source->edge[i][start_edge], &lower->edge[i][start_edge], trap);
      }
      destroy_real_vector(&lower->edge[i][end_edge]);
    }
  });
  if (!ok) return false;
  auto copy_ranges = [&](PatchRecord* to) {
    std::memcpy(to->u, source->u, sizeof to->u);
    std::memcpy(to->v, source->v, sizeof to->v);
    std::memcpy(to->map, source->map, sizeof to->map);
  };
  copy_ranges(upper);
  const double s0 = s[0], s1 = s[1];
  if (lower != source) copy_ranges(lower);
  range_of(*upper, d)[0] = t;
  range_of(*upper, d)[1] = s1;
  range_of(*lower, d)[0] = s0;
  range_of(*lower, d)[1] = t;
  return true;
}

bool patch_grid_new(PatchNode** grid, PatchRecord* patch) {
  PatchNode* n = patch_node_new();
  if (!n) return false;
  take_patch(&n->patch, patch);
  *grid = n;
  return true;
}

bool patch_grid_insert(PatchNode* grid, PatchRecord* patch) {
  PatchNode* node = nullptr;
  if (!patch_grid_new(&node, patch)) return false;
  // The grid takes the new patch's borders as lines ...
  for (int d = 0; d < 2; ++d)
    for (double t : {range_of(node->patch, d)[0], range_of(node->patch, d)[1]})
      if (!patch_grid_split_at(grid, t, d)) {
        patch_node_free(node);
        return false;
      }
  // ... and the new patch is cut at the grid's lines.
  std::vector<PatchNode*> old_nodes = all_nodes(grid);
  std::vector<PatchNode*> fresh = {node};
  for (int d = 0; d < 2; ++d)
    for (double t : grid_lines(old_nodes, d))
      if (!split_nodes_at(fresh, t, d)) {
        for (PatchNode* n : fresh) patch_node_free(n);
        return false;
      }
  relink(fresh);
  // Link the new nodes with their neighbours on all sides.
  for (PatchNode* n : fresh)
    for (PatchNode* g : old_nodes)
      for (int d = 0; d < 2; ++d) {
        if (!same_range(range_of(g->patch, 1 - d), range_of(n->patch, 1 - d))) continue;
        if (range_of(g->patch, d)[1] == range_of(n->patch, d)[0]) g->link[d] = n;
        if (range_of(g->patch, d)[0] == range_of(n->patch, d)[1]) n->link[d] = g;
      }
  return true;
}

PatchNode* patch_grid_trim(PatchNode* grid, int d, const double range[2]) {
  if (!range || !grid) return grid;
  if (!patch_grid_split_at(grid, range[0], d) || !patch_grid_split_at(grid, range[1], d)) return nullptr;
  // Leading lines across d go while they start before range[0].
  while (grid && range_of(grid->patch, d)[0] < range[0] && grid->link[d]) {
    PatchNode* next = grid->link[d];
    for (PatchNode* n = grid; n;) {
      PatchNode* up = n->link[1 - d];
      patch_node_free(n);
      n = up;
    }
    grid = next;
  }
  // The line ending at range[1] keeps nothing beyond it.
  for (PatchNode* n = grid; n; n = n->link[d]) {
    if (range_of(n->patch, d)[1] < range[1]) continue;
    PatchNode* beyond = n->link[d];
    for (PatchNode* a = n; a; a = a->link[1 - d]) a->link[d] = nullptr;
    for (PatchNode* b = beyond; b;) {
      PatchNode* next = b->link[d];
      for (PatchNode* c = b; c;) {
        PatchNode* up = c->link[1 - d];
        patch_node_free(c);
        c = up;
      }
      b = next;
    }
    break;
  }
  return grid;
}

void patch_grid_range(const PatchNode* grid, int d, double out[2]) {
  out[0] = range_of(grid->patch, d)[0];
  const PatchNode* n = grid;
  while (n->link[d]) n = n->link[d];
  out[1] = range_of(n->patch, d)[1];
}

double patch_grid_snap(const PatchNode* node, int d, double t, double tolerance) {
  auto near = [&](double b) {
    if (t < tolerance || tolerance > b) return std::fabs(t - b) <= tolerance;
    return std::fabs(t / b - 1) <= tolerance;
  };
  if (node && near(range_of(node->patch, d)[0])) return range_of(node->patch, d)[0];
  for (const PatchNode* n = node; n; n = n->link[d])
    if (near(range_of(n->patch, d)[1])) return range_of(n->patch, d)[1];
  return t;
}

bool patch_grid_eval(const PatchNode* grid, const double query[2], double out[3]) {
  PatchNode* column = patch_grid_find(query[0], 0, const_cast<PatchNode*>(grid));
  PatchNode* n = column ? patch_grid_find(query[1], 1, column) : nullptr;
  if (!n) return false;
  const double s = (query[0] - n->patch.u[0]) / (n->patch.u[1] - n->patch.u[0]);
  const double t = (query[1] - n->patch.v[0]) / (n->patch.v[1] - n->patch.v[0]);
  for (int i = 0; i < 3; ++i) out[i] = poly2_eval(&n->patch.m[i], s, t);
  return true;
}

void patch_grid_counts(const PatchNode* grid, int out[4]) {
  out[0] = static_cast<int>(ra_rows(&grid->patch.m[0])) - 1;
  out[1] = static_cast<int>(ra_cols(&grid->patch.m[0])) - 1;
  for (int d = 0; d < 2; ++d) {
    int count = 0;
    for (const PatchNode* n = grid; n; n = n->link[d]) ++count;
    out[2 + d] = count;
  }
}

BreakpointVector* patch_grid_breakpoints(const PatchNode* grid, int d) {
  int count = 1;
  for (const PatchNode* n = grid; n; n = n->link[d]) ++count;
  BreakpointVector* bv = new_breakpoint_vector(count, 0);
  if (!bv) return nullptr;
  bv->kind = count == 2 ? BREAKPOINTS_INTERVAL : BREAKPOINTS_EXPLICIT;
  int i = 1;
  bv->values[i++] = range_of(grid->patch, d)[0];
  for (const PatchNode* n = grid; n; n = n->link[d]) bv->values[i++] = range_of(n->patch, d)[1];
  return bv;
}

bool patch_transform(PatchRecord* patch, const PatchTransform* transform) {
  if (!transform || (transform->flags & 3) == 3) return true;
  const std::size_t r = ra_rows(&patch->m[0]), c = ra_cols(&patch->m[0]);
  for (int i = 1; i < 3; ++i)
    if (ra_rows(&patch->m[i]) != r || ra_cols(&patch->m[i]) != c) return false;
  AutoRealArray bu, bv, bu_inv, bv_inv, tmp, ctrl[3];
  if (bernstein_matrix(static_cast<int>(r) - 1, &bu) != UTIL_OK ||
      bernstein_matrix(static_cast<int>(c) - 1, &bv) != UTIL_OK ||
      bernstein_matrix_inverse(static_cast<int>(r) - 1, &bu_inv) != UTIL_OK ||
      bernstein_matrix_inverse(static_cast<int>(c) - 1, &bv_inv) != UTIL_OK)
    return false;
  // Power P = Buᵀ·B·Bv (rows Bernstein, columns powers), so B = Bu_invᵀ·P·Bv_inv.
  for (int i = 0; i < 3; ++i)
    if (!mat_multiply_tn(&bu_inv, &patch->m[i], &tmp) || !mat_multiply(&tmp, &bv_inv, &ctrl[i])) return false;
  for (std::size_t a = 0; a < r; ++a)
    for (std::size_t b = 0; b < c; ++b) {
      double p[3] = {ra_at(&ctrl[0], a, b), ra_at(&ctrl[1], a, b), ra_at(&ctrl[2], a, b)};
      transform_point(transform, p);
      for (int i = 0; i < 3; ++i) ra_at(&ctrl[i], a, b) = p[i];
    }
  for (int i = 0; i < 3; ++i)
    if (!mat_multiply_tn(&bu, &ctrl[i], &tmp) || !mat_multiply(&tmp, &bv, &patch->m[i])) return false;
  return true;
}

// ---- work list -------------------------------------------------------------

struct Pending {
  PatchNode* node;
  Pending* next;
};

bool patch_list_push(PatchList* list, PatchRecord* patch) {
  PatchNode* node = nullptr;
  if (!patch_grid_new(&node, patch)) return false;
  auto* p = static_cast<Pending*>(mm_malloc(sizeof(Pending)));
  if (!p) {
    patch_node_free(node);
    return false;
  }
  p->node = node;
  p->next = list->pending;
  list->pending = p;
  return true;
}

PatchNode* patch_list_pop(PatchList* list) {
  Pending* p = list->pending;
  if (!p) return nullptr;
  list->pending = p->next;
  PatchNode* node = p->node;
  mm_free(p);
  return node;
}

void patch_list_free(PatchList* list) {
  while (PatchNode* n = patch_list_pop(list)) patch_grid_free(n);
}

// ---- rebuild ---------------------------------------------------------------

bool collect_reduced_patch(PatchNode** grid, PatchComponents* patch, const double u[2], const double v[2]) {
  Rebuild r;
  r.grid = *grid;
  const int ok = reduced_piece(&r, patch, u, v, 0);
  *grid = r.grid;
  return ok != 0;
}

bool collect_approximated_patch(int kind, PatchNode** grid, PatchRecord* patch) {
  Rebuild r;
  r.grid = *grid;
  const int ok = approximated_piece(kind, &r, patch, 0);
  *grid = r.grid;
  return ok != 0;
}

PatchNode* surface_to_patch_grid(SurfaceRebuildRequest* request) {
  SurfaceBlock& block = request->surface;
  UtilHandle* ctx = block.context;
  if (!ctx) return nullptr;
  const int du = get_degree_in_direction(ctx, 0), dv = get_degree_in_direction(ctx, 1);
  if (du < 0 || dv < 0) return nullptr;
  const bool rational = block.flags & SURFACE_RATIONAL;
  const int components = rational ? 4 : 3;
  const bool process = rational || (block.flags & SURFACE_REDUCE) || block.offset != 0;
  const bool economize = !rational && (block.flags & SURFACE_REDUCE) && block.offset == 0;
  Rebuild rebuild;
  rebuild.transform = request->transform;
  if (economize) econ_options_reset();
  std::vector<double> lines[2];
  for (int d = 0; d < 2; ++d) {
    BreakpointVector* bv = get_breakpoints_in_direction(ctx, d);
    BreakpointVector* trimmed = bv ? trim_breakpoint_copy(bv) : nullptr;
    if (!trimmed || !trimmed->values) {
      free_breakpoint_vector(trimmed);
      return nullptr;
    }
    for (int i = 1; i <= trimmed->count; ++i)
      if (lines[d].empty() || trimmed->values[i] != lines[d].back()) lines[d].push_back(trimmed->values[i]);
    free_breakpoint_vector(trimmed);
  }
  UtilHandle* power = create_basis_object(ctx, BASIS_POWER);
  if (!power) return nullptr;
  bool ok = true;
  PatchList list{nullptr, nullptr};
  for (std::size_t j = 0; ok && j + 1 < lines[1].size(); ++j)
    for (std::size_t i = 0; ok && i + 1 < lines[0].size(); ++i) {
      const double u[2] = {lines[0][i], lines[0][i + 1]}, v[2] = {lines[1][j], lines[1][j + 1]};
      if (!(u[1] > u[0]) || !(v[1] > v[0])) continue;
      UtilHandle* extracted = nullptr;
      const int mask = rational ? MASK_XYZW : (MASK_X | MASK_Y | MASK_Z);
      if (extract_patch(power, mask, static_cast<int>(i), static_cast<int>(j), &extracted) != UTIL_OK || !extracted) {
        ok = false;
        break;
      }
      PatchRecord rec;
      approx_patch_init(&rec);
      const auto* store = static_cast<const PatchStore*>(extracted->data);
      for (int k = 0; k < components && ok; ++k) {
        if (!real_array_set_shape(&rec.m[k], static_cast<std::size_t>(du + 1), static_cast<std::size_t>(dv + 1)) ||
            !store->values[k]) {
          ok = false;
          break;
        }
        for (std::size_t n = 0; n < ra_count(&rec.m[k]); ++n) {
          const double value = store->values[k][n];
          rec.m[k].data[n] = std::fabs(value) < kSmallValue ? 0.0 : value;
        }
      }
      free_util_handle(extracted);
      std::memcpy(rec.u, u, sizeof rec.u);
      std::memcpy(rec.v, v, sizeof rec.v);
      ok = ok && patch_list_push(&list, &rec);
      approx_patch_free(&rec);
      while (ok) {
        PatchNode* node = patch_list_pop(&list);
        if (!node) break;
        if (!process) {
          ok = add_to_grid(rebuild, &node->patch);
        } else if (economize) {
          PatchComponents pc;
          init_patch_components(&pc);
          for (int k = 0; k < 3; ++k) pc.c[k] = &node->patch.m[k];
          const double nu[2] = {node->patch.u[0], node->patch.u[1]}, nv[2] = {node->patch.v[0], node->patch.v[1]};
          const EconOption options[] = {
              {0, static_cast<const PatchComponents*>(&pc)},
              {1, static_cast<float>(request->tolerance)},
              {2, int32_t{request->target_degree}},
              {3, int32_t{request->target_degree}},
              {4, int32_t{request->step_limit}},
              {5, int32_t{request->step_limit}},
              {6, static_cast<EconOutputCallback>(reduced_piece)},
              {7, static_cast<void*>(&rebuild)},
              {14, static_cast<const double*>(nu)},
              {15, static_cast<const double*>(nv)},
          };
          // Tags 4 and 5 count as presets for the step limit.
          econ_option_set(4, int32_t{request->step_limit});
          econ_option_set(5, int32_t{request->step_limit});
          ok = economize_patch(options) == 1;
        } else {
          share_neighbour_edges(rebuild.grid, &node->patch, request->target_degree);
          ok = approximate_patch(&node->patch, block.offset, request->tolerance, request->target_degree,
                                 approximated_piece, &rebuild) == 1;
        }
        patch_node_free(node);
      }
    }
  mm_free(power);  // the handle only: the object stays with its context
  patch_list_free(&list);
  if (ok && rebuild.grid && (block.flags & SURFACE_TRIM)) {
    PatchNode* g = patch_grid_trim(rebuild.grid, 0, block.range_u);
    g = g ? patch_grid_trim(g, 1, block.range_v) : nullptr;
    if (!g) ok = false;
    rebuild.grid = g;
  }
  if (!ok) {
    patch_grid_free(rebuild.grid);
    return nullptr;
  }
  return rebuild.grid;
}

bool patch_grid_to_spline(PatchNode* grid, SurfaceBlock* block) {
  if (!grid || !block) return false;
  int counts[4];
  patch_grid_counts(grid, counts);
  BreakpointVector* bv[2] = {patch_grid_breakpoints(grid, 0), patch_grid_breakpoints(grid, 1)};
  UtilHandle* ctx = new_spline_context();
  bool ok = bv[0] && bv[1] && ctx;
  auto set_int = [&](UtilHandle* h, int property, int value) {
    ok = ok && set_spline_property(h, property, &value) == UTIL_OK;
  };
  static const char* const names[2] = {"s", "t"};
  if (ok) {
    set_int(ctx, SPLINE_SELECTED_BASIS, BASIS_POWER);
    for (int d = 0; d < 2 && ok; ++d) {
      set_int(ctx, SPLINE_DIRECTION, d);
      ok = ok && set_spline_property(ctx, SPLINE_PARAMETER_NAME, &names[d]) == UTIL_OK;
      set_int(ctx, SPLINE_SEGMENTS, counts[2 + d]);
      set_int(ctx, SPLINE_DEGREE, counts[d]);
      ok = ok && set_spline_property(ctx, SPLINE_BREAKPOINTS, bv[d]) == UTIL_OK;
    }
  }
  UtilHandle* power = ok ? create_basis_object(ctx, BASIS_POWER) : nullptr;
  ok = ok && power;
  int pv = 0;
  for (PatchNode* row = grid; ok && row; row = row->link[1], ++pv) {
    int pu = 0;
    for (PatchNode* n = row; ok && n; n = n->link[0], ++pu) {
      ControlPointRecord rec{};
      rec.mask = MASK_X | MASK_Y | MASK_Z;
      rec.format = VALUES_DOUBLE;
      rec.pu = pu;
      rec.pv = pv;
      rec.local_order = 2;
      if (ra_rows(&n->patch.m[0]) != static_cast<std::size_t>(counts[0] + 1) ||
          ra_cols(&n->patch.m[0]) != static_cast<std::size_t>(counts[1] + 1) || begin_patch(power, &rec) != UTIL_OK) {
        ok = false;
        break;
      }
      for (int a = 0; ok && a <= counts[0]; ++a)
        for (int b = 0; ok && b <= counts[1]; ++b) {
          double v[4] = {0, 0, 0, 0};
          for (int i = 0; i < 3; ++i)
            v[i] = ra_at(&n->patch.m[i], static_cast<std::size_t>(a), static_cast<std::size_t>(b));
          rec.values = v;
          rec.i = a;
          rec.j = b;
          ok = put_control_point(power, &rec) == UTIL_OK;
        }
    }
  }
  if (ok) set_int(power, SPLINE_NET_COMPLETE, 1);
  mm_free(power);  // the handle only: the object belongs to the new context
  if (ok) {
    block->offset = 0;
    block->degree[0] = counts[0];
    block->degree[1] = counts[1];
    block->spans[0] = counts[2];
    block->spans[1] = counts[3];
    block->range_u[0] = bv[0]->values[1];
    block->range_u[1] = bv[0]->values[bv[0]->count];
    block->range_v[0] = bv[1]->values[1];
    block->range_v[1] = bv[1]->values[bv[1]->count];
    block->flags &= static_cast<uint8_t>(~SURFACE_TRIM);
    block->context = ctx;
  } else if (ctx) {
    free_util_handle(ctx);
  }
  free_breakpoint_vector(bv[0]);
  free_breakpoint_vector(bv[1]);
  return ok;
}

bool rebuild_surface(SurfaceRebuildRequest* request) {
  PatchNode* grid = surface_to_patch_grid(request);
  if (!grid) return false;
  UtilHandle* source = request->surface.context;
  const bool ok = patch_grid_to_spline(grid, &request->surface);
  if (ok) free_util_handle(source);
  patch_grid_free(grid);
  return ok;
}
