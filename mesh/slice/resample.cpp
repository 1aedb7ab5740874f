#include "mesh/slice/resample.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "core/records.h"
#include "util/boxtree.h"
#include "mesh/tolerance.h"

namespace {

// Points a record can hold: its data length must stay an int32.
constexpr double kMaxPoints = (std::numeric_limits<int32_t>::max() - 64) / 3.0;

bool is_point_list(const int32_t* r) {
  return r && (rec_listtype(r) == POLYL3 || rec_listtype(r) == POLYG3) && rec_headlen(r) >= 4 &&
         rec_datalen(r) >= 0;
}

struct P3 {
  double x, y, z;
};

P3 point_of(const int32_t* data, std::size_t i) {
  return {word_float(data[3 * i]), word_float(data[3 * i + 1]), word_float(data[3 * i + 2])};
}

double dist(const P3& a, const P3& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                   (b.z - a.z) * (b.z - a.z));
}

void push_point(std::vector<int32_t>* out, const P3& p) {
  out->push_back(float_word(static_cast<float>(p.x)));
  out->push_back(float_word(static_cast<float>(p.y)));
  out->push_back(float_word(static_cast<float>(p.z)));
}

int fail(std::vector<int32_t>* out) {
  out->clear();
  return 0;
}

}  // namespace

int resample_polyline(const int32_t* curve, std::vector<int32_t>* out, float step) {
  if (!out) return 0;
  if (!is_point_list(curve) || !(step >= 0.0f) || !std::isfinite(step)) return fail(out);
  const std::size_t n0 = static_cast<std::size_t>(rec_datalen(curve)) / 3;
  if (n0 == 0) return fail(out);
  const int32_t* data = curve + rec_headlen(curve);
  try {
    std::vector<P3> pts;
    pts.reserve(n0 + 1);
    for (std::size_t i = 0; i < n0; ++i) pts.push_back(point_of(data, i));
    // A closed curve runs the whole loop.
    if (rec_listtype(curve) == POLYG3 && n0 > 1) {
      const float a[2] = {word_float(data[0]), word_float(data[1])};
      const float b[2] = {word_float(data[3 * (n0 - 1)]), word_float(data[3 * (n0 - 1) + 1])};
      if (!points_equal_abs(a, b, 2)) pts.push_back(pts.front());
    }
    const std::size_t n = pts.size();
    double length = 0.0;
    for (std::size_t i = 1; i < n; ++i) length += dist(pts[i - 1], pts[i]);
    const double x = step;
    if (x > 0.0 && length / x > kMaxPoints) return fail(out);

    out->assign(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
    init_record(out->data(), POLYG3, PDATA);
    if (x > 0.0) {
      const double end = length - point_tolerance;
      std::size_t i = 0;  // the walk has covered the polyline up to point i
      double a = 0.0;     // length covered since the last sample
      double d = 0.0;     // length of the segment ending at point i
      for (std::size_t k = 1;; ++k) {
        bool ended = false;
        while (a < x) {
          if (i + 1 >= n) {
            ended = true;
            break;
          }
          d = dist(pts[i], pts[i + 1]);
          a += d;
          ++i;
        }
        if (ended) break;
        const double t = d > 0.0 ? (x - (a - d)) / d : 1.0;
        const P3& p = pts[i - 1];
        const P3& q = pts[i];
        push_point(out, {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)});
        a -= x;
        if (!(static_cast<double>(k) * x < end)) break;
      }
    }
    push_point(out, pts.front());
    const std::size_t words = out->size() - static_cast<std::size_t>(rec_headlen(out->data()));
    (*out)[W_DATALEN] = static_cast<int32_t>(words);
  } catch (const std::bad_alloc&) {
    return fail(out);
  }
  return 1;
}

int resample_sections(const int32_t* group, std::vector<int32_t>* out, float step, int* failure) {
  int local = 0;
  if (!failure) failure = &local;
  *failure = 1;
  if (!out) return 0;
  out->clear();
  if (!group || rec_listtype(group) != NODE || rec_headlen(group) < 4 || rec_datalen(group) < 0 ||
      !(step >= 0.0f) || !std::isfinite(step))
    return 0;
  try {
    out->assign(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
    init_record(out->data(), NODE, GROUP);
    std::vector<int32_t> curve;
    bool ok = true;
    rec_for_each_child(group, [&](const int32_t* section) {
      if (rec_datalen(section) <= 0 || rec_subtype(section) != INTERSET3) return true;
      const std::size_t layer = out->size();
      out->resize(layer + static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
      init_record(out->data() + layer, NODE, INTERSET3);
      rec_for_each_child(section, [&](const int32_t* c) {
        if (!is_point_list(c) || rec_datalen(c) / 3 <= 2) return true;
        if (!resample_polyline(c, &curve, step)) {
          ok = false;
          return false;
        }
        if (static_cast<double>(out->size()) + static_cast<double>(curve.size()) > kMaxPoints) {
          ok = false;
          return false;
        }
        out->insert(out->end(), curve.begin(), curve.end());
        return true;
      });
      if (!ok) return false;
      const std::size_t head = static_cast<std::size_t>(rec_headlen(out->data() + layer));
      (*out)[layer + W_DATALEN] = static_cast<int32_t>(out->size() - layer - head);
      return true;
    });
    if (!ok) return fail(out);
    (*out)[W_DATALEN] = static_cast<int32_t>(out->size()) - rec_headlen(out->data());
  } catch (const std::bad_alloc&) {
    return fail(out);
  }
  *failure = 0;
  return 1;
}
