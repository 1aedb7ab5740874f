#include "curves/curve_join.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"

namespace {

constexpr int32_t kMsgNotACurveSet = 192;
constexpr int32_t kMsgMixedForms = 2618;
constexpr int32_t kMsgFormsDiffer = 2594;
constexpr int32_t kWhite = 240;
constexpr float kCloseTol = 0.1f;
constexpr float kTouchTol = 0.001f;

int count_of(const CurveWords& r, int dim) { return rec_datalen(r.data()) / dim; }
const int32_t* point_of(const CurveWords& r, int dim, int i) {
  return r.data() + rec_headlen(r.data()) + dim * i;
}
const int32_t* first_of(const CurveWords& r, int dim) { return point_of(r, dim, 0); }
const int32_t* last_of(const CurveWords& r, int dim) { return point_of(r, dim, count_of(r, dim) - 1); }

bool within(const int32_t* a, const int32_t* b, int dim, float tol) {
  return dim == 2 ? points2d_within(a, b, tol) : points3d_within(a, b, tol);
}

void erase_points(CurveWords& r, int dim, int at, int n) {
  n = std::clamp(n, 0, std::max(0, count_of(r, dim) - at));
  const auto from = r.begin() + rec_headlen(r.data()) + dim * at;
  r.erase(from, from + dim * n);
  r[W_DATALEN] -= dim * n;
}

void append_points(CurveWords& r, const CurveWords& q, int dim, int from) {
  const int n = count_of(q, dim);
  if (from >= n) return;
  r.insert(r.end(), point_of(q, dim, from), point_of(q, dim, n));
  r[W_DATALEN] += dim * (n - from);
}

void append_point(CurveWords& r, int dim, const int32_t* p) {
  const CurveWords copy(p, p + dim);
  r.insert(r.end(), copy.begin(), copy.end());
  r[W_DATALEN] += dim;
}

int32_t polygon_type(int dim) { return dim == 2 ? POLYG2 : POLYG3; }

// A straight Bezier segment from a to b: a, the thirds, b (a and b copied,
// so they may lie in r).
void append_straight_segment(CurveWords& r, int dim, const int32_t* a, const int32_t* b) {
  int32_t w[4][3];
  std::memcpy(w[0], a, sizeof(int32_t) * static_cast<std::size_t>(dim));
  std::memcpy(w[3], b, sizeof(int32_t) * static_cast<std::size_t>(dim));
  for (int step = 1; step <= 2; ++step)
    for (int k = 0; k < dim; ++k) {
      const float p = word_float(w[0][k]), q = word_float(w[3][k]);
      w[step][k] = float_word(p + (q - p) * static_cast<float>(step) / 3.0f);
    }
  for (const auto& p : w) append_point(r, dim, p);
}

// Takes part in the joining: a curve of the set's form and dimension, open.
bool joinable(const CurveWords& r, int dim, int32_t form) {
  const int32_t* c = r.data();
  if (get_record_curve_form(c) != form || rec_listtype(c) / 10 != dim || count_of(r, dim) < 1)
    return false;
  if (rec_listtype(c) == polygon_type(dim)) return false;
  const int ends = dim == 2 ? curve2d_end_condition(c) : curve3d_end_condition(c);
  if (form == BSPLINE && ends == 2) return false;
  const int closed = dim == 2 ? curve2d_is_closed(c) : curve3d_is_closed(c);
  if (form == BEZIER && closed == 2) return false;
  return true;
}

// Appends q to s as the form joins: a B-spline drops its last point and q's
// first three, a plain curve q's first point, a Bezier chain nothing.
void append_curve(CurveWords& s, const CurveWords& q, int dim, int32_t form) {
  if (form == BSPLINE) {
    erase_points(s, dim, count_of(s, dim) - 1, 1);
    append_points(s, q, dim, 3);
  } else if (form == BEZIER) {
    append_points(s, q, dim, 0);
  } else {
    append_points(s, q, dim, 1);
  }
}

// Closes a joined curve whose ends meet: a plain curve loses its first point
// and becomes a polygon, a B-spline its first and last point and gets its
// third again at the end.
void close_curve(CurveWords& s, int dim, int32_t form) {
  if (form == BSPLINE && count_of(s, dim) >= 5) {
    erase_points(s, dim, 0, 1);
    erase_points(s, dim, count_of(s, dim) - 1, 1);
    append_point(s, dim, point_of(s, dim, 2));
  } else if (form == LINEAR && count_of(s, dim) >= 2) {
    erase_points(s, dim, 0, 1);
    s[W_LISTTYPE] = polygon_type(dim);
  }
}

// Curve ends by grid cell of the pass's tolerance: a cell key per end, sorted,
// so the neighbours of a point are found by a few binary searches.
class EndGrid {
 public:
  EndGrid(int dim, float tol) : dim_(dim), cell_(static_cast<double>(tol)) {}

  void add(const int32_t* p, int index) { entries_.emplace_back(key(cells(p)), index); }
  void finish() { std::sort(entries_.begin(), entries_.end()); }

  // Calls fn(index) for every entry in the cells around p (3 by 3 or 3^3).
  template <class Fn>
  void near(const int32_t* p, Fn&& fn) const {
    const auto c = cells(p);
    const int zr = dim_ == 3 ? 1 : 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -zr; dz <= zr; ++dz) {
          const uint64_t k = key({c[0] + dx, c[1] + dy, c[2] + dz});
          auto it = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(k, INT_MIN));
          for (; it != entries_.end() && it->first == k; ++it) fn(it->second);
        }
  }

 private:
  using Cell = std::array<int64_t, 3>;
  Cell cells(const int32_t* p) const {
    Cell c{0, 0, 0};
    for (int k = 0; k < dim_; ++k) {
      const double v = std::floor(static_cast<double>(word_float(p[k])) / cell_);
      c[static_cast<std::size_t>(k)] = std::isfinite(v) && std::fabs(v) < 4e18 ? static_cast<int64_t>(v) : 0;
    }
    return c;
  }
  static uint64_t key(const Cell& c) {
    uint64_t h = 1469598103934665603ull;
    for (int64_t v : c) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull + (h >> 29);
    return h;
  }

  int dim_;
  double cell_;
  std::vector<std::pair<uint64_t, int>> entries_;
};

bool is_set_record(const int32_t* r) { return r && rec_listtype(r) == NODE && is_lineset_or_curveset(r); }

// The set a record stands for: itself as a set, a curve its parent.
int32_t* set_of(int32_t* record, int32_t* root) {
  if (!record || rec_listtype(record) == NODE) return record;
  return root ? find_parent_record(record, root) : nullptr;
}

// Reports the mixed-form notice once when some child differs from the first.
int32_t set_form(const std::vector<CurveWords>& kids) {
  const int32_t form = get_record_curve_form(kids.front().data());
  for (const CurveWords& k : kids)
    if (get_record_curve_form(k.data()) != form) {
      message_hook_c(kMsgMixedForms);
      break;
    }
  return form;
}

}  // namespace

std::vector<CurveWords> curve_set_children(const int32_t* set) {
  std::vector<CurveWords> out;
  rec_for_each_child(set, [&](const int32_t* c) {
    out.emplace_back(c, rec_end(c));
    return true;
  });
  return out;
}

void replace_curve_set_children(int32_t* set, int32_t* root, const std::vector<CurveWords>& kids) {
  CurveWords s(set, set + rec_headlen(set));
  for (const CurveWords& k : kids) s.insert(s.end(), k.begin(), k.end());
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(set);
  if (set == root) {
    std::memcpy(set, s.data(), s.size() * sizeof(int32_t));
  } else {
    replace_record(set, root, s.data());
  }
}

void join_curves_pass(std::vector<CurveWords>& kids, int dim, int32_t form, float tol) {
  const int n = static_cast<int>(kids.size());
  std::vector<char> open(static_cast<std::size_t>(n), 0);
  EndGrid grid(dim, tol);
  for (int j = 0; j < n; ++j) {
    if (!joinable(kids[static_cast<std::size_t>(j)], dim, form)) continue;
    open[static_cast<std::size_t>(j)] = 1;
    grid.add(first_of(kids[static_cast<std::size_t>(j)], dim), j);
    grid.add(last_of(kids[static_cast<std::size_t>(j)], dim), j);
  }
  grid.finish();
  std::vector<char> gone(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    if (!open[static_cast<std::size_t>(i)] || gone[static_cast<std::size_t>(i)]) continue;
    CurveWords& s = kids[static_cast<std::size_t>(i)];
    for (;;) {
      // The first later open curve with an end touching an end of s.
      int best = INT_MAX;
      for (const int32_t* e : {first_of(s, dim), last_of(s, dim)})
        grid.near(e, [&](int j) {
          if (j <= i || j >= best || gone[static_cast<std::size_t>(j)] || !open[static_cast<std::size_t>(j)])
            return;
          const CurveWords& q = kids[static_cast<std::size_t>(j)];
          if (within(first_of(q, dim), e, dim, tol) || within(last_of(q, dim), e, dim, tol)) best = j;
        });
      if (best == INT_MAX) break;
      CurveWords& q = kids[static_cast<std::size_t>(best)];
      if (within(last_of(s, dim), first_of(q, dim), dim, tol)) {
      } else if (within(last_of(q, dim), first_of(s, dim), dim, tol)) {
        reverse_record_points(s.data());
        reverse_record_points(q.data());
      } else if (within(first_of(q, dim), first_of(s, dim), dim, tol)) {
        reverse_record_points(s.data());
      } else {
        reverse_record_points(q.data());
      }
      append_curve(s, q, dim, form);
      gone[static_cast<std::size_t>(best)] = 1;
      CurveWords().swap(q);
      if (count_of(s, dim) >= 2 && within(first_of(s, dim), last_of(s, dim), dim, tol)) {
        close_curve(s, dim, form);
        break;
      }
    }
  }
  int kept = 0;
  for (int j = 0; j < n; ++j)
    if (!gone[static_cast<std::size_t>(j)]) kids[static_cast<std::size_t>(kept++)].swap(kids[static_cast<std::size_t>(j)]);
  kids.resize(static_cast<std::size_t>(kept));
}

int join_open_curves_in(int32_t* set, int32_t* root) {
  if (!is_set_record(set) || get_record_dimension(set) != 2) {
    show_message(kMsgNotACurveSet);
    return 0;
  }
  std::vector<CurveWords> kids = curve_set_children(set);
  if (kids.empty()) return 1;
  const std::size_t before = kids.size();
  const int32_t form = set_form(kids);
  auto some_open = [&](float t) {
    for (const CurveWords& k : kids)
      if (rec_listtype(k.data()) == POLYL2 && count_of(k, 2) >= 1 &&
          !points2d_within(first_of(k, 2), last_of(k, 2), t))
        return true;
    return false;
  };
  double t = 1e-6;
  do {
    t *= 10;
    join_curves_pass(kids, 2, form, static_cast<float>(t));
  } while (t < 0.09 && some_open(static_cast<float>(t)));
  bool closed = false;
  for (CurveWords& k : kids)
    if (rec_listtype(k.data()) == POLYL2 && count_of(k, 2) >= 3 &&
        points2d_within(first_of(k, 2), last_of(k, 2), kCloseTol)) {
      erase_points(k, 2, count_of(k, 2) - 1, 1);
      k[W_LISTTYPE] = POLYG2;
      closed = true;
    }
  if (kids.size() != before || closed) replace_curve_set_children(set, root ? root : set, kids);
  return 1;
}

int join_open_curves(int32_t* set_or_curve, int32_t* root) {
  return join_open_curves_in(set_of(set_or_curve, root), root);
}

void join_curve_set(int32_t* set, int32_t* root) {
  if (!is_set_record(set) || get_record_dimension(set) != 3) {
    show_message(kMsgNotACurveSet);
    return;
  }
  std::vector<CurveWords> kids = curve_set_children(set);
  if (kids.empty()) return;
  const int32_t form = set_form(kids);
  bool open = true;
  for (double tol = 0.001; open && tol < 0.09;) {
    tol *= 10;
    const float t = static_cast<float>(tol);
    join_curves_pass(kids, 3, form, t);
    open = false;
    for (CurveWords& k : kids) {
      if (rec_listtype(k.data()) == POLYG3 ||
          (count_of(k, 3) >= 2 && points3d_within(first_of(k, 3), last_of(k, 3), t))) {
        set_record_colour_code(k.data(), kWhite);
      } else {
        open = true;
      }
    }
  }
  for (CurveWords& k : kids)
    if (rec_listtype(k.data()) == POLYL3 && count_of(k, 3) >= 2 &&
        points3d_equal(first_of(k, 3), last_of(k, 3))) {
      erase_points(k, 3, count_of(k, 3) - 1, 1);
      k[W_LISTTYPE] = POLYG3;
    }
  replace_curve_set_children(set, root ? root : set, kids);
}

int32_t* prepare_polygon_set(int32_t* set_or_curve, int32_t* root) {
  int32_t* set = set_of(set_or_curve, root);
  if (!is_set_record(set)) {
    show_message(kMsgNotACurveSet);
    return nullptr;
  }
  if (get_record_dimension(set) == 2) return nullptr;
  const std::ptrdiff_t at = root ? set - root : 0;
  join_curve_set(set, root);
  return root ? root + at : set;
}

void orient_for_join(const float pick1[2], const float pick2[2], CurveWords& first,
                     CurveWords& second, ViewPlaneProjection project) {
  const int da = get_record_point_dim(first.data());
  const int db = get_record_point_dim(second.data());
  if (da < 2 || db < 2 || count_of(first, da) < 1 || count_of(second, db) < 1) return;
  auto at = [](const int32_t* w, int dim, float p[3]) {
    p[2] = 0;
    for (int k = 0; k < dim; ++k) p[k] = word_float(w[k]);
  };
  float s1[3], e1[3], s2[3], e2[3];
  at(first_of(first, da), da, s1);
  at(last_of(first, da), da, e1);
  at(first_of(second, db), db, s2);
  at(last_of(second, db), db, e2);
  const float d1 = distance3d(e1, s2), d2 = distance3d(s1, s2), d3 = distance3d(s1, e2),
              d4 = distance3d(e1, e2);
  if (std::min({d1, d2, d3, d4}) <= kTouchTol) {
    if (d1 < d2 && d1 < d3 && d1 < d4) return;
    if (d2 < d3 && d2 < d4) {
      reverse_record_points(first.data());
    } else {
      reverse_record_points(second.data());
      if (d3 < d4) reverse_record_points(first.data());
    }
    return;
  }
  auto plane = [&](const float p[3], float out[2]) {
    if (project) {
      project(p, out);
    } else {
      out[0] = p[0];
      out[1] = p[1];
    }
  };
  auto dist = [](const float a[2], const float b[2]) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
  float ps1[2], pe1[2], ps2[2], pe2[2];
  plane(s1, ps1);
  plane(e1, pe1);
  plane(s2, ps2);
  plane(e2, pe2);
  if (dist(pe1, pick1) > dist(ps1, pick1)) reverse_record_points(first.data());
  if (dist(pe2, pick2) < dist(ps2, pick2)) reverse_record_points(second.data());
}

CurveWords join_curve_records(const CurveWords& first, const CurveWords& second) {
  const int dim = get_record_point_dim(first.data());
  const int32_t form = get_record_curve_form(first.data());
  CurveWords s = first;
  if (dim < 2 || count_of(first, dim) < 1 || count_of(second, dim) < 1) return s;
  auto equal = [dim](const int32_t* a, const int32_t* b) {
    return dim == 2 ? points2d_equal(a, b) : points3d_equal(a, b);
  };
  auto same_points = [&](const CurveWords& a, int ia, const CurveWords& b, int ib, int n) {
    if (ia < 0 || ib < 0 || ia + n > count_of(a, dim) || ib + n > count_of(b, dim)) return false;
    for (int k = 0; k < n; ++k)
      if (!equal(point_of(a, dim, ia + k), point_of(b, dim, ib + k))) return false;
    return true;
  };
  const int n1 = count_of(first, dim);
  bool shared_clamp = false, shared_closing = false;
  if (form == BEZIER) {
    if (!equal(last_of(first, dim), first_of(second, dim)))
      append_straight_segment(s, dim, last_of(first, dim), first_of(second, dim));
    append_points(s, second, dim, 0);
  } else if (form == BSPLINE) {
    shared_clamp = same_points(second, 0, first, n1 - 3, 3);
    append_points(s, second, dim, 0);
    shared_closing = same_points(first, 0, s, count_of(s, dim) - 3, 3);
    // Thin the clamps at the seam: two points, or four when they were shared.
    const int cut = shared_clamp ? 4 : 2;
    const int from = n1 - cut / 2;
    if (from >= 0 && from + cut <= count_of(s, dim)) erase_points(s, dim, from, cut);
  } else {
    append_points(s, second, dim, equal(last_of(first, dim), first_of(second, dim)) ? 1 : 0);
  }

  const int n = count_of(s, dim);
  if (n >= 3 && equal(first_of(s, dim), last_of(s, dim))) {
    if (form == BSPLINE && n >= 6) {
      // Each end once, the last dropped (it is the first), the first three again.
      erase_points(s, dim, n - 3, 3);
      erase_points(s, dim, 0, shared_closing ? 4 : 2);
      if (count_of(s, dim) >= 3)
        for (int k = 0; k < 3; ++k) append_point(s, dim, point_of(s, dim, k));
    } else if (form == BEZIER) {
      if (std::memcmp(first_of(s, dim), last_of(s, dim), sizeof(int32_t) * static_cast<std::size_t>(dim)) != 0) {
        const CurveWords ends(first_of(s, dim), first_of(s, dim) + dim);
        append_straight_segment(s, dim, last_of(s, dim), ends.data());
      }
    } else if (form == LINEAR) {
      erase_points(s, dim, n - 1, 1);
      s[W_LISTTYPE] = polygon_type(dim);
    }
  }
  if (form == BSPLINE) {
    // No control point more than three times in a row.
    for (int i = 3; i < count_of(s, dim);) {
      if (equal(point_of(s, dim, i), point_of(s, dim, i - 1)) &&
          equal(point_of(s, dim, i - 1), point_of(s, dim, i - 2)) &&
          equal(point_of(s, dim, i - 2), point_of(s, dim, i - 3))) {
        erase_points(s, dim, i, 1);
      } else {
        ++i;
      }
    }
  }
  return s;
}

int32_t* join_picked_curves(int32_t* first, int32_t* second, const float pick1[2],
                            const float pick2[2], ViewPlaneProjection project) {
  if (!first || !second || !model_buffer || first == second) return nullptr;
  if (get_record_curve_form(first) != get_record_curve_form(second) ||
      rec_listtype(first) / 10 != rec_listtype(second) / 10) {
    show_message(kMsgFormsDiffer);
    return nullptr;
  }
  CurveWords a(first, rec_end(first)), b(second, rec_end(second));
  orient_for_join(pick1, pick2, a, b, project);
  const CurveWords joined = join_curve_records(a, b);
  // Room first, so that a refusal leaves both curves in place.
  const std::ptrdiff_t at = std::min(first, second) - model_buffer;
  const std::ptrdiff_t later = std::max(first, second) - model_buffer;
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + joined.size()))
    return nullptr;
  const int32_t later_len = rec_totlen(model_buffer + later);
  const int32_t at_len = rec_totlen(model_buffer + at);
  if (!delete_record(model_buffer + later, model_buffer)) return nullptr;
  hook::model_list_shift_from(model_buffer + later + later_len, -later_len);
  if (!replace_record(model_buffer + at, model_buffer, joined.data())) return nullptr;
  hook::model_list_shift_from(model_buffer + at + at_len, rec_totlen(model_buffer + at) - at_len);
  return model_buffer + at;
}
