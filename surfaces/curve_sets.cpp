#include "surfaces/curve_sets.h"

#include <cstring>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_to_bezier.h"

namespace {

constexpr int32_t kMsgNotSplineCurves = 417;
constexpr int32_t kMsgPointCountsDiffer = 94;
constexpr int32_t kMsgNotCompleted = 324;

using Rec = std::vector<int32_t>;

int count3(const Rec& r) { return rec_datalen(r.data()) / 3; }
int32_t* pt(Rec& r, int i) { return r.data() + rec_headlen(r.data()) + 3 * i; }
const int32_t* word_pt(const Rec& r, int i) { return r.data() + rec_headlen(r.data()) + 3 * i; }
const int32_t* first_of(const Rec& r) { return word_pt(r, 0); }
const int32_t* last_of(const Rec& r) { return word_pt(r, count3(r) - 1); }

void delete_point(Rec& r, int i) {
  const std::size_t at = static_cast<std::size_t>(rec_headlen(r.data()) + 3 * i);
  r.erase(r.begin() + static_cast<std::ptrdiff_t>(at), r.begin() + static_cast<std::ptrdiff_t>(at + 3));
  r[W_DATALEN] -= 3;
}

void append_points(Rec& r, const Rec& q, int from) {
  for (int i = from; i < count3(q); ++i) {
    const int32_t* p = word_pt(q, i);
    r.insert(r.end(), p, p + 3);
    r[W_DATALEN] += 3;
  }
}

void reverse(Rec& r) { reverse_record_points(r.data()); }

// The midpoint of two points into a.
void to_midpoint(int32_t* a, const int32_t* b) {
  float p[3], q[3];
  copy_point3d(p, a);
  copy_point3d(q, b);
  for (int k = 0; k < 3; ++k) p[k] = (p[k] + q[k]) / 2;
  set_point3d(a, p);
}

}  // namespace

float curve_to_polyline(const int32_t* curve, std::vector<int32_t>& out) {
  return curve_to_polyline(curve, curve_steps_for_level(6), out);
}

float curve_to_polyline(const int32_t* curve, int steps, std::vector<int32_t>& out) {
  out.clear();
  if (!curve) return 0;
  const int dim = get_record_point_dim(curve);
  if (dim != 2 && dim != 3) return 0;
  const int count = rec_datalen(curve) / dim;
  const int form = get_record_curve_form(curve);
  if ((form == BSPLINE || form == BEZIER) && count >= 4) {
    std::size_t words = polyline_record_size(count, steps, dim);
    if (form == BEZIER) words *= 4;
    out.assign(words, 0);
    if (form == BSPLINE) {
      if (dim == 3) hook::tessellate_bspline_curve_3d(curve, 4, count, steps, out.data());
      else hook::tessellate_bspline_curve_2d(curve, 4, count, steps, out.data());
    } else {
      if (dim == 3) hook::tessellate_bezier_curve_3d(curve, 4, count, steps, out.data());
      else hook::tessellate_bezier_curve_2d(curve, 4, count, steps, out.data());
    }
    out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  } else {
    out.assign(curve, rec_end(curve));
  }
  const int32_t* w = out.data() + rec_headlen(out.data());
  const int n = rec_datalen(out.data()) / dim;
  double len = 0;
  for (int i = 1; i < n; ++i) {
    float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    for (int k = 0; k < dim; ++k) {
      a[k] = word_float(w[dim * (i - 1) + k]);
      b[k] = word_float(w[dim * i + k]);
    }
    len += distance3d(a, b);
  }
  return static_cast<float>(len);
}

float curve_to_polyline(const int32_t* curve) {
  std::vector<int32_t> poly;
  const float len = curve_to_polyline(curve, poly);
  if (poly.empty() || !grow_work_buffer(&work_buffer, &work_buffer_capacity, poly.size())) return len;
  std::memcpy(work_buffer, poly.data(), poly.size() * sizeof(int32_t));
  return len;
}

int32_t* curve_set_to_bezier_3d(const int32_t* set, int form) {
  if (!set) return nullptr;
  const std::size_t size = static_cast<std::size_t>(rec_totlen(set)) * (form == 2 ? 12 : 3);
  int32_t* block = alloc_words(size);
  if (!block) return nullptr;
  Rec out(set, set + rec_headlen(set));
  int kids = 0, first_count = -1, last_count = -1;
  int32_t failure = 0;
  rec_for_each_child(set, [&](const int32_t* c) {
    const int32_t lt = rec_listtype(c);
    if (lt != BSP_CURV3 && lt != BSP_CTRL3 && lt != BEZ_CURV3 && lt != BEZ_CTRL3) {
      failure = kMsgNotSplineCurves;
      return false;
    }
    const int n = rec_datalen(c) / 3;
    if (kids++ == 0) first_count = n;
    last_count = n;
    Rec piece(c, rec_end(c));
    if (lt == BSP_CURV3 || lt == BSP_CTRL3) {
      Rec bez;
      if (!bspline_curve_to_bezier_3d(c, bez)) {
        failure = kMsgNotCompleted;
        return false;
      }
      piece.swap(bez);
    }
    out.insert(out.end(), piece.begin(), piece.end());
    return true;
  });
  if (!failure && kids > 1 && first_count != last_count) failure = kMsgPointCountsDiffer;
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(set);
  if (!failure && out.size() > size) failure = kMsgNotCompleted;
  if (failure) {
    free_words(block);
    show_message(failure);
    return nullptr;
  }
  std::memcpy(block, out.data(), out.size() * sizeof(int32_t));
  return block;
}

void drop_degenerate_curves(int32_t* set, int32_t* root, float d) {
  if (!set || rec_listtype(set) != NODE) return;
  std::vector<Rec> kids;
  for (Rec& k : curve_set_children(set)) {
    const int n = count3(k);
    if (rec_listtype(k.data()) / 10 == 3 && (n < 2 || (n == 2 && points3d_equal(first_of(k), last_of(k)))))
      continue;
    kids.push_back(std::move(k));
  }
  auto is3 = [](const Rec& r) { return rec_listtype(r.data()) / 10 == 3; };
  auto near = [&](const int32_t* a, const int32_t* b) {
    float p[3], q[3];
    copy_point3d(p, a);
    copy_point3d(q, b);
    return distance3d(p, q) < d;
  };
  for (Rec& k : kids)
    if (is3(k) && count3(k) < 3) k[W_LISTTYPE] = POLYL3;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Rec& s = kids[i];
    if (!is3(s) || rec_listtype(s.data()) == POLYG3) continue;
    bool again = true;
    while (again) {
      again = false;
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        Rec q = kids[j];
        if (!is3(q) || rec_listtype(q.data()) == POLYG3) continue;
        if (near(last_of(s), first_of(q))) {
        } else if (near(first_of(s), first_of(q))) {
          reverse(s);
        } else if (near(last_of(s), last_of(q))) {
          reverse(q);
        } else if (near(first_of(s), last_of(q))) {
          reverse(s);
          reverse(q);
        } else {
          continue;
        }
        to_midpoint(pt(s, count3(s) - 1), first_of(q));
        append_points(s, q, 1);
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(j));
        again = true;
        break;
      }
    }
  }
  for (Rec& k : kids) {
    if (!is3(k) || rec_listtype(k.data()) == POLYG3 || count3(k) < 3) continue;
    if (!near(first_of(k), last_of(k))) continue;
    to_midpoint(pt(k, count3(k) - 1), first_of(k));
    delete_point(k, 0);
    k[W_LISTTYPE] = POLYG3;
  }
  replace_curve_set_children(set, root ? root : set, kids);
}

int command_not_in_use(const int32_t*, const int32_t*) {
  MsgBoxWarn("Command not in use!");
  return 0;
}

int bspline_curve_to_bezier_3d(const int32_t* curve, std::vector<int32_t>& out) {
  const int n = curve ? rec_datalen(curve) / 3 : 0;
  if (n < 4) return 0;
  std::vector<int32_t> bez(static_cast<std::size_t>(rec_headlen(curve)) + 12 * std::size_t(n - 3), 0);
  if (!bspline_curve_to_bezier_3d(curve, bez.data())) return 0;
  out.swap(bez);
  return 1;
}
