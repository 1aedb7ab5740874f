#include "mesh/tricolour.h"

#include <cmath>
#include <cstring>

#include "core/entity.h"
#include "core/records.h"
#include "mesh/tolerance.h"
#include "mesh/vecbox.h"

LongFaceHeaders::LongFaceHeaders() : saved_(extended_face_headers) { extended_face_headers = 1; }
LongFaceHeaders::~LongFaceHeaders() { extended_face_headers = saved_; }

namespace {

// Where a FACE header keeps each attribute; -1 when it has no room for it.
int attr_word(int32_t headlen) { return (headlen > 6 && headlen < 13) || headlen >= 17 ? 6 : -1; }
int uv_word(int32_t headlen) { return headlen >= 17 ? 7 : (headlen >= 13 ? 6 : -1); }
int rgb_word(int32_t headlen) { return headlen >= 17 ? 14 : (headlen == 16 ? 13 : -1); }

int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int float_to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<int>(v * 255.0f);
}

float clamp_unit(double v) {
  if (!(v > 0.0)) return 0.0f;
  return v >= 1.0 ? 1.0f : static_cast<float>(v);
}

double dist3(const float* a, const float* b) {
  double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

void copy_rgb(const float from[3], float to[3]) {
  if (to) std::memcpy(to, from, 3 * sizeof(float));
}

}  // namespace

// ---- FACE records -----------------------------------------------------------

int trirec_get_attr_bytes(const int32_t* face, uint8_t out[2]) {
  int w = attr_word(rec_headlen(face));
  if (w < 0) return 0;
  std::memcpy(out, face + w, 2);
  return 1;
}

int trirec_set_attr_bytes(int32_t* face, const uint8_t bytes[2]) {
  int w = attr_word(rec_headlen(face));
  if (w < 0) return 0;
  std::memcpy(face + w, bytes, 2);
  return 1;
}

void trirec_get_corner_rgb(const int32_t* face, int corner, int* r, int* g, int* b) {
  int w = rgb_word(rec_headlen(face));
  if (w < 0 || corner < 0 || corner > 2) {
    *r = *g = *b = 124;
    return;
  }
  rgb_unpack(static_cast<uint32_t>(face[w + corner]), r, g, b);
}

int trirec_set_corner_rgb(int32_t* face, int corner, int r, int g, int b) {
  int w = rgb_word(rec_headlen(face));
  if (w < 0 || corner < 0 || corner > 2) return 0;
  uint32_t word = static_cast<uint32_t>(face[w + corner]);
  rgb_pack(&word, r, g, b);
  face[w + corner] = static_cast<int32_t>(word);
  return 1;
}

int trirec_get_vertex_colors(const int32_t* face, float rgb[3][3]) {
  int w = rgb_word(rec_headlen(face));
  if (w < 0) {
    float col[3];
    entity_get_color(face, col);
    for (int k = 0; k < 3; ++k) copy_rgb(col, rgb[k]);
    return 0;
  }
  for (int k = 0; k < 3; ++k) {
    uint32_t word = static_cast<uint32_t>(face[w + k]);
    rgb_to_float(&word, rgb[k]);
  }
  return 1;
}

int trirec_set_vertex_colors(int32_t* face, const float rgb[3][3]) {
  int w = rgb_word(rec_headlen(face));
  if (w < 0) return 0;
  for (int k = 0; k < 3; ++k) {
    uint32_t word = static_cast<uint32_t>(face[w + k]);
    rgb_from_float(&word, rgb[k]);
    face[w + k] = static_cast<int32_t>(word);
  }
  return 1;
}

int trirec_get_uvs(const int32_t* face, float uv[6]) {
  int w = uv_word(rec_headlen(face));
  for (int i = 0; i < 6; ++i) uv[i] = w < 0 ? 0.0f : word_float(face[w + i]);
  return w < 0 ? 0 : 1;
}

int trirec_set_uvs(int32_t* face, const float uv[6]) {
  int w = uv_word(rec_headlen(face));
  if (w < 0) return 0;
  for (int i = 0; i < 6; ++i) face[w + i] = float_word(uv[i]);
  return 1;
}

void trirec_set_corners(int32_t* face, const float c[9]) {
  set_record_datalen(face, 9);
  int32_t* d = rec_data(face);
  for (int i = 0; i < 9; ++i) d[i] = float_word(c[i]);
}

int trirec_to_facet(const int32_t* face, int reverse, float facet[12]) {
  if (rec_headlen(face) < 4 || rec_datalen(face) < 9) return 0;
  const int32_t* d = face + rec_headlen(face);
  float c[9];
  for (int i = 0; i < 9; ++i) c[i] = word_float(d[i]);
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = double(c[3 + i]) - c[i];
    b[i] = double(c[6 + i]) - c[i];
  }
  double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0.0 && std::isfinite(len)) {
    for (int i = 0; i < 3; ++i) facet[i] = static_cast<float>(n[i] / len);
  } else {
    facet[0] = 0.0f;
    facet[1] = 0.0f;
    facet[2] = 1.0f;
  }
  const int order[3] = {reverse ? 2 : 0, 1, reverse ? 0 : 2};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) facet[3 + 3 * k + i] = c[3 * order[k] + i];
  return 1;
}

void facet_transform(const CoordTransform* tr, float facet[12]) {
  if (!tr) return;
  for (int k = 1; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) {
      double v = facet[3 * k + i];
      if (tr->scale_flag) v *= tr->scale[i];
      if (tr->offset_flag) v -= tr->offset[i];
      facet[3 * k + i] = static_cast<float>(v);
    }
  }
}

// ---- Colour words -----------------------------------------------------------

void rgb_unpack(uint32_t word, int* r, int* g, int* b) {
  *r = static_cast<int>((word >> 24) & 0xFFu);
  *g = static_cast<int>((word >> 16) & 0xFFu);
  *b = static_cast<int>((word >> 8) & 0xFFu);
}

void rgb_pack(uint32_t* word, int r, int g, int b) {
  *word = (static_cast<uint32_t>(clamp_byte(r)) << 24) |
          (static_cast<uint32_t>(clamp_byte(g)) << 16) |
          (static_cast<uint32_t>(clamp_byte(b)) << 8) | (*word & 0xFFu);
}

void rgb_to_float(const uint32_t* word, float rgb[3]) {
  if (!word) {
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    return;
  }
  int c[3];
  rgb_unpack(*word, &c[0], &c[1], &c[2]);
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>(c[i]) / 255.0f;
}

void rgb_from_float(uint32_t* word, const float rgb[3]) {
  rgb_pack(word, float_to_byte(rgb[0]), float_to_byte(rgb[1]), float_to_byte(rgb[2]));
}

// ---- Triangles --------------------------------------------------------------

void toptri_set_corner_colors(TopoTriangle* t, const float rgb[3][3]) {
  toptri_set_corner_vectors(t, rgb[0], rgb[1], rgb[2]);
}

void toptri_get_corner_colors(const TopoTriangle* t, float rgb[3][3]) {
  toptri_get_corner_vectors(t, rgb[0], rgb[1], rgb[2]);
}

int toptri_get_corner_vectors(const TopoTriangle* t, float c0[3], float c1[3], float c2[3]) {
  float* out[3] = {c0, c1, c2};
  for (int k = 0; k < 3; ++k) rgb_to_float(&toptri_rgb(t)[k], out[k]);
  return 1;
}

void toptri_set_corner_vectors(TopoTriangle* t, const float c0[3], const float c1[3],
                               const float c2[3]) {
  const float* in[3] = {c0, c1, c2};
  for (int k = 0; k < 3; ++k) {
    uint32_t word = toptri_rgb(t)[k];
    rgb_from_float(&word, in[k]);
    toptri_set_rgb(t, k, word);
  }
}

namespace {

void set_all_corners(TopoTriangle* t, int hi, int mid, int lo) {
  const float c[3] = {static_cast<float>(hi) / 31.0f, static_cast<float>(mid) / 31.0f,
                      static_cast<float>(lo) / 31.0f};
  for (int k = 0; k < 3; ++k) {
    uint32_t word = toptri_rgb(t)[k];
    rgb_from_float(&word, c);
    toptri_set_rgb(t, k, word);
  }
}

}  // namespace

void toptri_set_color_15bit(uint16_t attr, TopoTriangle* t) {
  set_all_corners(t, (attr >> 10) & 31, (attr >> 5) & 31, attr & 31);
}

void toptri_set_color_15bit_bgr(uint16_t attr, TopoTriangle* t) {
  set_all_corners(t, attr & 31, (attr >> 5) & 31, (attr >> 10) & 31);
}

int toptri_uv_on_edge(const TopoTriangle* t, int a, double s, float uv[2]) {
  if (!toptri_tex(t) || toptri_tex(t)->texture == -1 || a < 0 || a > 2) return 0;
  const float* p = toptri_tex(t)->uv + 2 * a;
  const float* q = toptri_tex(t)->uv + 2 * ((a + 1) % 3);
  for (int i = 0; i < 2; ++i) uv[i] = static_cast<float>(p[i] + s * (double(q[i]) - p[i]));
  return 1;
}

void toptri_attrs_at_point(const TopoTriangle* t, const float p[3], float uv[2], float rgb[3]) {
  float cuv[6] = {0, 0, 0, 0, 0, 0};
  if (toptri_tex(t)) std::memcpy(cuv, toptri_tex(t)->uv, sizeof cuv);
  float col[3][3];
  toptri_get_corner_colors(t, col);
  if (!has_corners(t)) {
    if (uv) uv[0] = uv[1] = 0.0f;
    if (rgb) rgb[0] = rgb[1] = rgb[2] = 0.0f;
    return;
  }
  const float* c[3] = {vertex_point(t->v[0]), vertex_point(t->v[1]), vertex_point(t->v[2])};
  double d[3], e[3];
  for (int k = 0; k < 3; ++k) d[k] = dist3(c[k], p);
  double tol = point_tolerance;
  for (int k = 0; k < 3; ++k) {
    if (d[k] <= tol) {
      if (uv) {
        uv[0] = cuv[2 * k];
        uv[1] = cuv[2 * k + 1];
      }
      copy_rgb(col[k], rgb);
      return;
    }
  }
  for (int k = 0; k < 3; ++k) e[k] = dist3(c[(k + 1) % 3], c[k]);
  // Heron's formula for the triangle (p, c[q+1], c[q+2]); rounding may push
  // the product of a flat triangle below zero, which is an area of 0.
  double w[3], sum = 0.0;
  for (int q = 0; q < 3; ++q) {
    double a = d[(q + 1) % 3], b = e[(q + 1) % 3], cc = d[(q + 2) % 3];
    double s = (a + b + cc) / 2.0;
    double prod = s * (s - a) * (s - b) * (s - cc);
    w[q] = prod > 0.0 ? std::sqrt(prod) : 0.0;
    sum += w[q];
  }
  if (sum != 0.0)
    for (double& x : w) x /= sum;
  if (uv) {
    for (int i = 0; i < 2; ++i)
      uv[i] = static_cast<float>(w[0] * cuv[i] + w[1] * cuv[2 + i] + w[2] * cuv[4 + i]);
  }
  if (rgb) {
    for (int i = 0; i < 3; ++i)
      rgb[i] = clamp_unit(w[0] * col[0][i] + w[1] * col[1][i] + w[2] * col[2][i]);
  }
}

void toptri_uv_at_point(const TopoTriangle* t, const float p[3], float uv[2]) {
  toptri_attrs_at_point(t, p, uv, nullptr);
}

int toptri_attrs_on_edge(const float p[3], const TopoTriangle* t, float foot[3], float uv[2],
                         float rgb[3]) {
  if (!has_corners(t)) return 0;
  double tol = point_tolerance;
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    const float* ci = vertex_point(t->v[i]);
    const float* cj = vertex_point(t->v[j]);
    double dir[3], rel[3];
    for (int k = 0; k < 3; ++k) {
      dir[k] = double(cj[k]) - ci[k];
      rel[k] = double(p[k]) - ci[k];
    }
    double len2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    if (!(len2 > 0.0)) continue;  // a zero-length edge has no line
    double s = (rel[0] * dir[0] + rel[1] * dir[1] + rel[2] * dir[2]) / len2;
    double f[3], off2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      f[k] = ci[k] + s * dir[k];
      off2 += (double(p[k]) - f[k]) * (double(p[k]) - f[k]);
    }
    // The foot must lie at or after corner i, within the tolerance of the edge.
    if (!(std::sqrt(off2) <= tol) || s < 0.0 || s > 1.0 + tol) continue;
    for (int k = 0; k < 3; ++k) foot[k] = static_cast<float>(f[k]);
    if (uv) {
      if (toptri_tex(t)) {
        const float* a = toptri_tex(t)->uv + 2 * i;
        const float* b = toptri_tex(t)->uv + 2 * j;
        for (int k = 0; k < 2; ++k) uv[k] = static_cast<float>(a[k] + s * (double(b[k]) - a[k]));
      } else {
        uv[0] = uv[1] = 0.0f;
      }
    }
    if (rgb) {
      float ca[3], cb[3];
      rgb_to_float(&toptri_rgb(t)[i], ca);
      rgb_to_float(&toptri_rgb(t)[j], cb);
      for (int k = 0; k < 3; ++k) rgb[k] = clamp_unit(ca[k] + s * (double(cb[k]) - ca[k]));
    }
    return 1;
  }
  return 0;
}

void facet_to_toptri_corners(const float facet[12], TopoTriangle* t) {
  for (int k = 0; k < 3; ++k) std::memcpy(vertex_point(t->v[k]), facet + 3 + 3 * k, 3 * sizeof(float));
}

void toptri_to_facet_corners(float facet[12], const TopoTriangle* t) {
  for (int k = 0; k < 3; ++k) std::memcpy(facet + 3 + 3 * k, vertex_point(t->v[k]), 3 * sizeof(float));
}

void toptri_to_facet_normal(float facet[12], const TopoTriangle* t) {
  std::memcpy(facet, t->normal, 3 * sizeof(float));
}

int toptri_best_corner_normal(TopoTriangle* t) {
  int best = -1;
  double best_cos = HUGE_VAL;
  double best_a[3] = {0, 0, 0}, best_b[3] = {0, 0, 0};
  if (has_corners(t)) {
    for (int k = 0; k < 3; ++k) {
      const float* c0 = vertex_point(t->v[k]);
      const float* c1 = vertex_point(t->v[(k + 1) % 3]);
      const float* c2 = vertex_point(t->v[(k + 2) % 3]);
      double a[3], b[3];
      for (int i = 0; i < 3; ++i) {
        a[i] = double(c1[i]) - c0[i];
        b[i] = double(c2[i]) - c0[i];
      }
      double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      if (!(la > 0.0) || !(lb > 0.0)) continue;  // no direction at this corner
      for (int i = 0; i < 3; ++i) {
        a[i] /= la;
        b[i] /= lb;
      }
      double c = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
      if (c < best_cos) {
        best = k;
        best_cos = c;
        std::memcpy(best_a, a, sizeof a);
        std::memcpy(best_b, b, sizeof b);
      }
    }
  }
  double n[3] = {best_a[1] * best_b[2] - best_a[2] * best_b[1],
                 best_a[2] * best_b[0] - best_a[0] * best_b[2],
                 best_a[0] * best_b[1] - best_a[1] * best_b[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float out[3] = {0.0f, 0.0f, 0.0f};
  if (best >= 0 && len > 0.0)
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(n[i] / len);
  if (!(len > 0.0) || std::isnan(out[0]) || std::isnan(out[1]) || std::isnan(out[2])) {
    t->normal[0] = t->normal[1] = t->normal[2] = 0.0f;
    return 0;
  }
  std::memcpy(t->normal, out, sizeof out);
  return 1;
}
