#include "formats/qnr_arrays.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/shell.h"
#include "core/transform.h"

QnrArrays& qnr_arrays() {
  static QnrArrays a;
  return a;
}

namespace {

template <class T, class A>
void release(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

}  // namespace

void qnr_arrays_free(int free_memos) {
  QnrArrays& a = qnr_arrays();
  release(a.vertices);
  release(a.faces);
  release(a.extensions);
  release(a.textures);
  release(a.tex_vertices);
  release(a.tex_faces);
  release(a.name_pairs);
  release(a.surface_textures);
  if (free_memos) release(a.memos);
  a.colour_mode = 0;
  a.texture_mode = 0;
}

void qnr_clear_kept_scale() {
  QnrArrays& a = qnr_arrays();
  a.coef_kept = a.transforms_kept = a.matrix_kept = 0;
  a.kept_coef = 1;
  a.kept_transforms[0] = a.kept_transforms[1] = CTransform{};
  std::memset(a.kept_matrix, 0, sizeof a.kept_matrix);
}

void qnr_set_units(int32_t code) { qnr_arrays().unit_code = code; }
int32_t qnr_get_units() { return qnr_arrays().unit_code; }

void qnr_keep_scale_coef(float f) {
  QnrArrays& a = qnr_arrays();
  if (a.coef_kept) return;
  a.kept_coef = f;
  a.coef_kept = 1;
}

int qnr_kept_scale_coef(float* f) {
  const QnrArrays& a = qnr_arrays();
  if (!a.coef_kept) return 0;
  *f = a.kept_coef;
  return 1;
}

void qnr_keep_scale_transforms() {
  QnrArrays& a = qnr_arrays();
  if (a.transforms_kept) return;
  a.kept_transforms[0] = a.transforms[0];
  a.kept_transforms[1] = a.transforms[1];
  a.transforms_kept = 1;
}

int qnr_kept_scale_transforms() {
  QnrArrays& a = qnr_arrays();
  if (!a.transforms_kept) return 0;
  a.transforms[0] = a.kept_transforms[0];
  a.transforms[1] = a.kept_transforms[1];
  return 1;
}

void qnr_keep_scale_matrix(const float m[12]) {
  QnrArrays& a = qnr_arrays();
  if (a.matrix_kept) return;
  std::memcpy(a.kept_matrix, m, sizeof a.kept_matrix);
  a.matrix_kept = 1;
}

int qnr_kept_scale_matrix(float m[12]) {
  const QnrArrays& a = qnr_arrays();
  if (!a.matrix_kept) return 0;
  std::memcpy(m, a.kept_matrix, sizeof a.kept_matrix);
  return 1;
}

int qnr_surface_texture_add(int32_t surface, int32_t texture) {
  try {
    qnr_arrays().surface_textures.emplace_back(surface, texture);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t qnr_surface_texture_find(int32_t surface) {
  for (const auto& [s, t] : qnr_arrays().surface_textures)
    if (s == surface) return t;
  return -1;
}

void qnr_surface_texture_set_last(int32_t texture) {
  auto& v = qnr_arrays().surface_textures;
  if (!v.empty()) v.back().second = texture;
}

int qnr_name_pair_add(const char* a, const char* b, int32_t value) {
  if (!a || !b) return 0;
  try {
    qnr_arrays().name_pairs.push_back({a, b, value});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int qnr_name_pair_find(const char* a, const char* b, int32_t* value) {
  *value = -1;
  if (!a || !b) return 0;
  for (const QnrNamePair& p : qnr_arrays().name_pairs)
    if (p.a == a && p.b == b) {
      *value = p.value;
      return 1;
    }
  return 0;
}

void qnr_reset_conversion() {
  QnrArrays& a = qnr_arrays();
  for (int i = 0; i < 2; ++i) {
    set_identity_3x4(a.conversion[i]);
    set_identity_3x4(a.inverse[i]);
  }
}

namespace {

// Inverse of the affine map m (3 x 3 part and translation); identity when the
// 3 x 3 part is singular.
void invert_3x4(const float m[12], float out[12]) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
               i = m[10];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!std::isfinite(det) || std::fabs(det) < 1e-30) {
    set_identity_3x4(out);
    return;
  }
  const double r[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                       (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                       (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  const double t[3] = {m[3], m[7], m[11]};
  for (int row = 0; row < 3; ++row) {
    double tr = 0;
    for (int k = 0; k < 3; ++k) {
      out[row * 4 + k] = static_cast<float>(r[row * 3 + k]);
      tr -= r[row * 3 + k] * t[k];
    }
    out[row * 4 + 3] = static_cast<float>(tr);
  }
}

}  // namespace

void qnr_compute_inverses() {
  QnrArrays& a = qnr_arrays();
  for (int i = 0; i < 2; ++i) invert_3x4(a.conversion[i], a.inverse[i]);
}

int32_t qnr_units_from_code(int32_t code) {
  switch (code) {
    case 3: return QNR_UNITS_MM;
    case 4: return QNR_UNITS_CM;
    case 6: return QNR_UNITS_M;
    default: return QNR_UNITS_INCH;
  }
}

int32_t qnr_code_from_units(int32_t units, int32_t version) {
  switch (units) {
    case QNR_UNITS_INCH: return 5;
    case QNR_UNITS_MM: return 3;
    case QNR_UNITS_CM: return 4;
    case QNR_UNITS_M: return 6;
    default: return version > 2 ? 5 : 0;
  }
}

bool QnrProgress::report(int percent) {
  if (percent == last_) return !stopped_;
  last_ = percent;
  progress_set_percent(percent);
  if (!progress_poll()) stopped_ = true;
  return !stopped_;
}
