#include "model/ops/groove_measure.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "model/front_utils.h"
#include "model/io/object_triangles.h"
#include "surfaces/curve_sets.h"

namespace {

constexpr float kNoHit = std::numeric_limits<float>::max();
constexpr float kSame = 0.001f;
constexpr int kSectionSteps = 8;  // resolution level 3

GrooveParams g_params;

using Words = std::vector<int32_t>;

Words new_record(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4, 0);
  init_record(w.data(), listtype, subtype);
  w.resize(static_cast<std::size_t>(rec_headlen(w.data())));
  w[W_DATALEN] = 0;
  return w;
}

const float* pt(const int32_t* list, int i) {
  return reinterpret_cast<const float*>(list + rec_headlen(list)) + 3 * (i - 1);
}

float dist(const float* a, const float* b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct Tri {
  float c[3][3];
  float box[6];
};

void add_tri(std::vector<Tri>* out, const float c[3][3]) {
  Tri t;
  for (int k = 0; k < 3; ++k) {
    t.box[k] = std::min({c[0][k], c[1][k], c[2][k]});
    t.box[k + 3] = std::max({c[0][k], c[1][k], c[2][k]});
    for (int i = 0; i < 3; ++i) t.c[i][k] = c[i][k];
  }
  out->push_back(t);
}

// The triangles of the group's triangle models, in model order: FACE records
// of faceted objects, the mesh's triangles of the others.
std::vector<Tri> group_triangles(int32_t* group) {
  std::vector<Tri> out;
  rec_for_each_child(group, [&](int32_t* object) {
    if (!is_triangle_object_kind(object)) return true;
    if (rec_subtype(object) == POLYHD) {
      rec_for_each_child(object, [&](int32_t* face) {
        if (rec_subtype(face) == FACE && rec_datalen(face) >= 9) {
          float c[3][3];
          for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) c[i][k] = pt(face, i + 1)[k];
          add_tri(&out, c);
        }
        return true;
      });
    } else {
      for_each_object_triangle(object, [](const ObjectTriangle& t, void* user) {
        float c[3][3];
        for (int i = 0; i < 3; ++i)
          for (int k = 0; k < 3; ++k) c[i][k] = static_cast<float>(t.corner[i][k]);
        add_tri(static_cast<std::vector<Tri>*>(user), c);
      }, &out);
    }
    return true;
  });
  return out;
}

// The triangles' boxes projected along the axis, binned in a grid; each cell
// lists its triangles in model order.
class FaceGrid {
 public:
  FaceGrid(const std::vector<Tri>& tris, int axis) : tris_(tris) {
    a_ = axis == 0 ? 1 : 0;
    b_ = axis == 2 ? 1 : 2;
    if (tris.empty()) return;
    lo_[0] = lo_[1] = std::numeric_limits<float>::max();
    hi_[0] = hi_[1] = -std::numeric_limits<float>::max();
    for (const Tri& t : tris) {
      lo_[0] = std::min(lo_[0], t.box[a_]), hi_[0] = std::max(hi_[0], t.box[a_ + 3]);
      lo_[1] = std::min(lo_[1], t.box[b_]), hi_[1] = std::max(hi_[1], t.box[b_ + 3]);
    }
    n_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(tris.size()) / 2)), 1, 1024);
    cells_.resize(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_));
    for (std::size_t i = 0; i < tris.size(); ++i) {
      const Tri& t = tris[i];
      const int x0 = cell(t.box[a_], 0), x1 = cell(t.box[a_ + 3], 0);
      const int y0 = cell(t.box[b_], 1), y1 = cell(t.box[b_ + 3], 1);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) cells_[static_cast<std::size_t>(y * n_ + x)].push_back(i);
    }
  }
  // The triangles whose cell holds the point's projection; null outside.
  const std::vector<std::size_t>* at(const float p[3]) const {
    if (cells_.empty() || p[a_] < lo_[0] || p[a_] > hi_[0] || p[b_] < lo_[1] || p[b_] > hi_[1]) return nullptr;
    return &cells_[static_cast<std::size_t>(cell(p[b_], 1) * n_ + cell(p[a_], 0))];
  }
  const Tri& tri(std::size_t i) const { return tris_[i]; }

 private:
  int cell(float v, int d) const {
    const float w = hi_[d] - lo_[d];
    if (!(w > 0)) return 0;
    return std::clamp(static_cast<int>((v - lo_[d]) / w * static_cast<float>(n_)), 0, n_ - 1);
  }
  const std::vector<Tri>& tris_;
  int a_ = 0, b_ = 1, n_ = 0;
  float lo_[2] = {0, 0}, hi_[2] = {0, 0};
  std::vector<std::vector<std::size_t>> cells_;
};

GroovePoint sample_hit(const FaceGrid& grid, const float p[3], int axis, bool cylindric) {
  GroovePoint best{kNoHit, kNoHit, kNoHit};
  const std::vector<std::size_t>* cand = grid.at(p);
  if (!cand) return best;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i : *cand) {
    const Tri& t = grid.tri(i);
    float hit[3];
    if (!groove_axis_face_hit(p, axis, t.c, t.box, hit)) continue;
    if (!cylindric) return {hit[0], hit[1], hit[2]};
    const double d = std::fabs(static_cast<double>(hit[axis]) - p[axis]);
    if (d < best_d) best_d = d, best = {hit[0], hit[1], hit[2]};
  }
  return best;
}

bool missing(const GroovePoint& p) { return p[0] == kNoHit; }

}  // namespace

GrooveParams& groove_params() { return g_params; }

bool groove_box_contains_projection(const float p[3], const float box[6], int axis) {
  for (int k = 0; k < 3; ++k)
    if (k != axis && (p[k] < box[k] || p[k] > box[k + 3])) return false;
  return true;
}

bool groove_axis_face_hit(const float p[3], int axis, const float corners[3][3], const float box[6],
                          float hit[3]) {
  if (!groove_box_contains_projection(p, box, axis)) return false;
  const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
  double s[3];
  for (int i = 0; i < 3; ++i) {
    const float* u = corners[i];
    const float* v = corners[(i + 1) % 3];
    s[i] = (static_cast<double>(v[a]) - u[a]) * (static_cast<double>(p[b]) - u[b]) -
           (static_cast<double>(v[b]) - u[b]) * (static_cast<double>(p[a]) - u[a]);
  }
  const bool inside = (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
  if (!inside) return false;
  double A[3], B[3], C[3], l0[3], l1[3], out[3];
  for (int k = 0; k < 3; ++k) {
    A[k] = corners[0][k], B[k] = corners[1][k], C[k] = corners[2][k];
    l0[k] = l1[k] = p[k];
  }
  l1[axis] += 1.0;
  if (!intersect_line_with_plane3(A, B, C, l0, l1, out)) return false;
  for (int k = 0; k < 3; ++k) hit[k] = static_cast<float>(out[k]);
  return true;
}

void groove_section_points(std::vector<GroovePoint>* out, const float centre[3], const float dir[3],
                           float sample_distance, int samples) {
  out->clear();
  for (int j = 1; j <= samples; ++j) {
    const float f = static_cast<float>(j - 1 - samples / 2) * sample_distance;
    out->push_back({centre[0] + f * dir[0], centre[1] + f * dir[1], centre[2] + f * dir[2]});
  }
}

int groove_build_sections(const int32_t* polyline, std::vector<int32_t>* set, int axis, float /*profile_length*/,
                          float cross_distance, float sample_distance, int samples) {
  const int n = rec_datalen(polyline) / 3;
  if (n < 2 || samples < 1 || !(cross_distance > 0)) return 0;
  float length = 0;
  for (int i = 2; i <= n; ++i) length += dist(pt(polyline, i - 1), pt(polyline, i));
  float rot[12];
  set_identity_3x4(rot);
  rotate_matrix_3x4(rot, deg_to_rad(90.0f), axis + 1);
  *set = new_record(NODE, INTERSET3);
  std::vector<GroovePoint> row;
  const auto add = [&](const float at[3], int i) {
    float d[3];
    const float* a = pt(polyline, i - 1);
    const float* b = pt(polyline, i);
    const float l = dist(a, b);
    for (int k = 0; k < 3; ++k) d[k] = l > 0 ? (b[k] - a[k]) / l : 0;
    transform_point3d(d, rot);  // no translation: the direction turned
    groove_section_points(&row, at, d, sample_distance, samples);
    Words s = new_record(POLYL3, PDATA);
    for (const GroovePoint& q : row)
      for (float v : q) s.push_back(float_word(v));
    s[W_DATALEN] = 3 * samples;
    set->insert(set->end(), s.begin(), s.end());
    (*set)[W_DATALEN] += static_cast<int32_t>(s.size());
  };
  add(pt(polyline, 1), 2);
  int i = 1;
  float s = 0;
  for (int k = 1; static_cast<float>(k) * cross_distance < length - kSame; ++k) {
    while (s < cross_distance && i < n) {
      ++i;
      s += dist(pt(polyline, i - 1), pt(polyline, i));
    }
    if (s < cross_distance - kSame) break;
    if (std::fabs(s - cross_distance) <= kSame) {
      add(pt(polyline, i), i);
      s = 0;
    } else {
      const float seg = dist(pt(polyline, i - 1), pt(polyline, i));
      const float e = cross_distance - (s - seg), r = s - cross_distance;
      float at[3];
      for (int c = 0; c < 3; ++c)
        at[c] = pt(polyline, i - 1)[c] + e / (e + r) * (pt(polyline, i)[c] - pt(polyline, i - 1)[c]);
      add(at, i);
      s = r;
    }
  }
  return 1;
}

int32_t* groove_cross_sections(const int32_t* curve, int axis, float profile_length, float cross_distance,
                               float sample_distance, int samples) {
  if (!curve || get_record_listdepth(curve) != LEVEL_SUBOBJECT || get_record_curve_form(curve) != BSPLINE)
    return nullptr;
  std::vector<int32_t> poly;
  curve_to_polyline(curve, kSectionSteps, poly);
  if (poly.empty()) return nullptr;
  while (rec_datalen(poly.data()) / 3 > 2 && points3d_equal(pt(poly.data(), 2), pt(poly.data(), 1)))
    delete_record_point3d(poly.data(), 2);
  for (int n = rec_datalen(poly.data()) / 3; n > 2 && points3d_equal(pt(poly.data(), n - 1), pt(poly.data(), n));
       n = rec_datalen(poly.data()) / 3)
    delete_record_point3d(poly.data(), n - 1);
  std::vector<int32_t> set;
  if (!groove_build_sections(poly.data(), &set, axis, profile_length, cross_distance, sample_distance, samples))
    return nullptr;
  const std::ptrdiff_t curve_at = curve - model_buffer;
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + set.size() + 100)) return nullptr;
  int32_t* object = find_parent_record(model_buffer + curve_at, model_buffer);
  return object ? nextinsert(object, model_buffer, set.data()) : nullptr;
}

int groove_measure(int32_t* set, int axis, float profile_length, float cross_length, float cross_distance,
                   float sample_distance, int samples, int cylindric, const char* path) {
  if (!set || get_record_listdepth(set) != LEVEL_OBJECT) {
    MsgBoxWarn("Select cross section curves");
    return 0;
  }
  int32_t* group = find_parent_record(set, model_buffer);
  std::vector<Tri> tris = group ? group_triangles(group) : std::vector<Tri>{};
  if (tris.empty()) {
    MsgBoxWarn("No triangle data found");
    return 0;
  }
  std::vector<const int32_t*> sections;
  rec_for_each_child(set, [&](int32_t* c) {
    if (is_curve_list(rec_listtype(c))) sections.push_back(c);
    return true;
  });
  std::FILE* f = path ? std::fopen(path, "w") : nullptr;
  if (!f) {
    MsgBoxWarn("Groove Measure file open error");
    return 0;
  }
  const FaceGrid grid(tris, axis);
  const std::size_t count = sections.size();
  std::vector<std::vector<GroovePoint>> raw(count);
  file_progress_set_title("Groove Measure");
  file_progress_show();
  file_progress_reset();
  // Sections in blocks, the progress between them.
  const std::size_t block = 64;
  for (std::size_t w0 = 0; w0 < count; w0 += block) {
    file_progress_set_percent(static_cast<int>(100.0 * static_cast<double>(w0) / static_cast<double>(count)));
    tbb::parallel_for(w0, std::min(count, w0 + block), [&](std::size_t w) {
      const int fw = std::min(samples, rec_datalen(sections[w]) / 3);
      raw[w].resize(static_cast<std::size_t>(std::max(fw, 0)));
      for (int j = 0; j < fw; ++j) raw[w][static_cast<std::size_t>(j)] =
          sample_hit(grid, pt(sections[w], j + 1), axis, cylindric != 0);
    });
  }
  std::string out;
  for (std::size_t w = 0; w < count; ++w) {
    std::vector<GroovePoint>& r = raw[w];
    const int fw = static_cast<int>(r.size());
    // The reference: the mean of the end samples that met the model.
    int first = 0, last = fw - 1;
    while (first < fw && missing(r[static_cast<std::size_t>(first)])) ++first;
    while (last >= 0 && missing(r[static_cast<std::size_t>(last)])) --last;
    const bool any = first < fw;
    const float ref = any ? (r[static_cast<std::size_t>(first)][axis] + r[static_cast<std::size_t>(last)][axis]) / 2 : 0;
    int m = -1;
    for (int j = 0; j < fw; ++j) {
      GroovePoint& q = r[static_cast<std::size_t>(j)];
      if (missing(q)) continue;
      q[axis] -= ref;
      if (m < 0 || q[axis] < r[static_cast<std::size_t>(m)][axis]) m = j;
    }
    const int g = m < 0 ? 0 : fw / 2 - m;
    for (int j = 0; j < fw; ++j) {
      const int from = g >= 1 ? (j < g ? 0 : j - g) : g < 0 ? (j < fw + g ? j - g : fw - 1) : j;
      const GroovePoint& q = r[static_cast<std::size_t>(from)];
      out += missing(q) ? std::string("-") : fixed_text(q[axis], 3);
      out += '\t';
    }
    out += "\t\t" + (any ? fixed_text(ref, 3) : std::string("-")) + "\n";
  }
  out += "\nProfile length:\t\t" + fixed_text(profile_length, 3) + "\n";
  out += "Nof cross.:\t\t" + std::to_string(count) + "\n";
  out += "Cross distance:\t\t" + fixed_text(cross_distance, 3) + "\n";
  out += "Cross length:\t\t" + fixed_text(cross_length, 3) + "\n";
  out += "Samples/cross:\t\t" + std::to_string(samples) + "\n";
  out += "Sample distance:\t\t" + fixed_text(sample_distance, 3) + "\n";
  out += std::string("Cylindric part:\t\t") + (cylindric ? "TRUE" : "FALSE") + "\n";
  const bool written = std::fputs(out.c_str(), f) >= 0;
  const bool closed = std::fclose(f) == 0;
  file_progress_hide();
  if (!written || !closed) {
    MsgBoxWarn("Groove Measure file write error");
    return 0;
  }
  return 1;
}
