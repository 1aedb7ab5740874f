#include "model/ops/curve_records.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/tree_edit.h"

int curve_dim(int32_t lt) {
  if (lt >= POLYL2 && lt <= BEZ_CTRL2) return 2;
  if (lt >= POLYL3 && lt <= BEZ_CTRL3) return 3;
  return 0;
}

int curve_form(int32_t lt) {
  if (!curve_dim(lt)) return 0;
  const int f = lt % 10;
  return f == 5 ? 3 : f == 6 ? 4 : f;
}

bool is_curve_record(const int32_t* rec) {
  return rec && curve_dim(rec_listtype(rec)) &&
         listdepth_of_subtype(rec_subtype(rec)) == LEVEL_SUBOBJECT;
}

int curve_points(const int32_t* rec) {
  const int d = curve_dim(rec_listtype(rec));
  return d ? rec_datalen(rec) / d : 0;
}

std::vector<std::ptrdiff_t> curve_offsets_of(int32_t* record) {
  std::vector<std::ptrdiff_t> out;
  if (is_curve_record(record)) {
    out.push_back(record - model_buffer);
  } else {
    for (int32_t* c : rec_children(record))
      if (is_curve_record(c)) out.push_back(c - model_buffer);
  }
  return out;
}

float* curve_point(CurveWords& w, int k) {
  const int d = curve_dim(w[W_LISTTYPE]);
  return reinterpret_cast<float*>(w.data() + w[W_HEADLEN] + d * (k - 1));
}

void erase_curve_points(CurveWords& w, int k, int count) {
  const int d = curve_dim(w[W_LISTTYPE]);
  const auto at = w.begin() + w[W_HEADLEN] + d * (k - 1);
  w.erase(at, at + d * count);
  w[W_DATALEN] -= d * count;
}

void append_curve_point(CurveWords& w, const float* p) {
  const int d = curve_dim(w[W_LISTTYPE]);
  float q[3] = {p[0], p[1], d == 3 ? p[2] : 0.0f};  // p may point into w
  for (int k = 0; k < d; ++k) w.push_back(float_word(q[k]));
  w[W_DATALEN] += d;
}

void reverse_curve_points(CurveWords& w) {
  const int d = curve_dim(w[W_LISTTYPE]);
  const int n = w[W_DATALEN] / d;
  int32_t* p = w.data() + w[W_HEADLEN];
  for (int i = 0, j = n - 1; i < j; ++i, --j)
    std::swap_ranges(p + d * i, p + d * i + d, p + d * j);
}

void rotate_curve_points(CurveWords& w, int a) {
  const int d = curve_dim(w[W_LISTTYPE]);
  const int n = w[W_DATALEN] / d;
  if (a <= 1 || a > n) return;
  int32_t* p = w.data() + w[W_HEADLEN];
  std::rotate(p, p + d * (a - 1), p + d * n);
}

int32_t* replace_model_record(int32_t* rec, const CurveWords& w) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + w.size() + 16;
  if (!model_buffer_room(need, &rec)) return nullptr;
  const int32_t old_len = rec_totlen(rec);
  if (!replace_record(rec, model_buffer, w.data())) return nullptr;
  hook::model_list_shift_from(rec + old_len, rec_totlen(rec) - old_len);
  return rec;
}

int32_t* insert_model_record_after(int32_t* rec, const CurveWords& w) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + w.size() + 16;
  if (!model_buffer_room(need, &rec)) return nullptr;
  int32_t* at = nextinsert(rec, model_buffer, w.data());
  if (at) hook::model_list_shift_from(at, rec_totlen(at));
  return at;
}
