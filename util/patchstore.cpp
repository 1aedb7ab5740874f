// Patch stores, the shared control net, evaluation, extraction and
// comparison of patches, and the power basis module.
#include "util/patchstore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "util/matrix.h"
#include "util/poly2.h"

namespace {

constexpr int32_t kNoPatch = 2147483647;

// ---- program-wide evaluation scratch ---------------------------------------

struct EvalScratch {
  std::vector<double> bu, bv, products;
};
EvalScratch g_scratch;

int degree_of(const SplineContext* ctx, int d) { return std::max(ctx->degree[d], 0); }
int segments_of(const SplineContext* ctx, int d) { return std::max(ctx->segments[d], 1); }

std::size_t su_of(const PatchStore* s) { return s->column_stride ? s->total / s->column_stride : 1; }
std::size_t sv_of(const PatchStore* s) { return s->patch_size ? s->column_stride / s->patch_size : 1; }

bool ensure_values(PatchStore* s, int c) {
  if (s->values[c]) return true;
  if (s->total == 0) return false;
  s->values[c] = static_cast<double*>(mm_malloc(s->total * sizeof(double)));
  return s->values[c] != nullptr;
}

// Offset of patch (pu, pv); -1 outside the store.
std::ptrdiff_t patch_offset(const PatchStore* s, int pu, int pv) {
  if (pu < 0 || pv < 0) return -1;
  const std::size_t u = static_cast<std::size_t>(pu), v = static_cast<std::size_t>(pv);
  if (s->total == s->patch_size) return u == 0 && v == 0 ? 0 : -1;  // one patch
  if (u >= su_of(s) || v >= sv_of(s)) return -1;
  return static_cast<std::ptrdiff_t>(u * s->column_stride + v * s->patch_size);
}

PatchStore* store_for_put(BasisObject* o) {
  if (!o->patches) o->patches = new_patch_store(o, false);
  return o->patches;
}

void transfer(double* at, const ControlPointRecord* rec, int c, bool put) {
  if (rec->format == VALUES_FLOAT) {
    float* v = static_cast<float*>(rec->values);
    if (put)
      *at = v[c];
    else
      v[c] = static_cast<float>(*at);
  } else if (rec->format == VALUES_DOUBLE) {
    double* v = static_cast<double*>(rec->values);
    if (put)
      *at = v[c];
    else
      v[c] = *at;
  }
}

// The patch and local steps after a transfer. Answers true when the patch
// indices changed.
bool advance_record(ControlPointRecord* rec, int du, int dv, int su, int sv) {
  bool moved = false;
  if (rec->patch_order && rec->i == du && rec->j == dv) {
    int* fast = rec->patch_order == 1 ? &rec->pu : &rec->pv;
    int* slow = rec->patch_order == 1 ? &rec->pv : &rec->pu;
    const int fast_n = rec->patch_order == 1 ? su : sv, slow_n = rec->patch_order == 1 ? sv : su;
    if (++*fast >= fast_n) {
      *fast = 0;
      if (++*slow >= slow_n) *slow = 0;
    }
    moved = true;
  }
  if (rec->local_order == 1) {
    if (rec->i++ == du) {
      rec->i = 0;
      if (rec->j++ == dv) rec->j = 0;
    }
  } else if (rec->local_order == 2) {
    if (rec->j++ == dv) {
      rec->j = 0;
      if (rec->i++ == du) rec->i = 0;
    }
  }
  return moved;
}

int control_point(UtilHandle* handle, ControlPointRecord* rec, bool put) {
  if (!handle || !handle->data || !rec) return UTIL_ERR_ARGUMENT;
  PatchStore* s = nullptr;
  if (handle->kind == UTIL_HANDLE_BASIS) {
    s = store_for_put(static_cast<BasisObject*>(handle->data));
    if (!s) return UTIL_ERR_NO_MEMORY;
  } else if (handle->kind == UTIL_HANDLE_PATCH) {
    s = static_cast<PatchStore*>(handle->data);
  } else {
    return UTIL_ERR_ARGUMENT;
  }
  if (!s->object || !s->object->context) return UTIL_ERR_ARGUMENT;
  const SplineContext* ctx = s->object->context;
  const int du = degree_of(ctx, 0), dv = degree_of(ctx, 1);
  if (rec->i < 0 || rec->j < 0 || rec->i > du || rec->j > dv) return UTIL_ERR_ARGUMENT;
  const std::size_t local = static_cast<std::size_t>(rec->i) * s->row_stride + static_cast<std::size_t>(rec->j);
  for (int c = 0; c < 4; ++c) {
    if (!(rec->mask & (1 << c))) continue;
    std::ptrdiff_t base;
    if (rec->local_order) {
      if (s->current[c] < 0) s->current[c] = 0;
      base = s->current[c];
    } else {
      base = s->current[c] >= 0 ? s->current[c] : patch_offset(s, rec->pu, rec->pv);
    }
    if (base < 0 || static_cast<std::size_t>(base) + local >= s->total) return UTIL_ERR_ARGUMENT;
    if (!ensure_values(s, c)) return UTIL_ERR_NO_MEMORY;
    transfer(s->values[c] + base + local, rec, c, put);
  }
  if (advance_record(rec, du, dv, segments_of(ctx, 0), segments_of(ctx, 1))) {
    const std::ptrdiff_t at = patch_offset(s, rec->pu, rec->pv);
    for (std::ptrdiff_t& cur : s->current) cur = at;
  }
  return UTIL_OK;
}

NetStore* build_net(BasisObject* o, int* status) {
  SplineContext* ctx = o->context;
  *status = UTIL_OK;
  for (int d = 0; d < 2; ++d) {
    if (!ctx->breakpoints[d]) {
      *status = UTIL_ERR_ARGUMENT;
      return nullptr;
    }
    const int st = prepare_context_breakpoints(ctx, ctx->breakpoints[d], d);
    if (st != UTIL_OK) {
      *status = st;
      return nullptr;
    }
  }
  auto* n = static_cast<NetStore*>(mm_malloc(sizeof(NetStore)));
  if (!n) {
    *status = UTIL_ERR_NO_MEMORY;
    return nullptr;
  }
  n->object = o;
  n->gathered[0] = n->gathered[1] = kNoPatch;
  n->patch_size = static_cast<std::size_t>(degree_of(ctx, 0) + 1) * static_cast<std::size_t>(degree_of(ctx, 1) + 1);
  for (int d = 0; d < 2; ++d) {
    const int segs = segments_of(ctx, d);
    n->segments[d] = segs;
    n->segment_start[d] = static_cast<int32_t*>(mm_malloc(static_cast<std::size_t>(segs) * sizeof(int32_t)));
    if (!n->segment_start[d]) {
      free_net_store(n);
      *status = UTIL_ERR_NO_MEMORY;
      return nullptr;
    }
    for (int s = 0; s < segs; ++s) n->segment_start[d][s] = segment_first_net_index(ctx->breakpoints[d], s);
    n->net_size[d] = n->segment_start[d][segs - 1] + degree_of(ctx, d) + 1;
  }
  return n;
}

bool ensure_net_values(NetStore* n, int c) {
  if (n->values[c]) return true;
  const std::size_t count = static_cast<std::size_t>(n->net_size[0]) * static_cast<std::size_t>(n->net_size[1]);
  n->values[c] = static_cast<double*>(mm_malloc(count * sizeof(double)));
  return n->values[c] != nullptr;
}

// Copies patch (pu, pv) of the net into the gathered values.
bool gather_patch(NetStore* n, int pu, int pv) {
  if (pu < 0 || pv < 0 || pu >= n->segments[0] || pv >= n->segments[1]) return false;
  if (n->gathered[0] == pu && n->gathered[1] == pv) return true;
  const SplineContext* ctx = n->object->context;
  const int du = degree_of(ctx, 0), dv = degree_of(ctx, 1);
  const int a0 = n->segment_start[0][pu], b0 = n->segment_start[1][pv];
  if (a0 < 0 || b0 < 0 || a0 + du >= n->net_size[0] || b0 + dv >= n->net_size[1]) return false;
  for (int c = 0; c < 4; ++c) {
    if (!n->values[c]) continue;
    if (!n->gathered_values[c]) {
      n->gathered_values[c] = static_cast<double*>(mm_malloc(n->patch_size * sizeof(double)));
      if (!n->gathered_values[c]) return false;
    }
    for (int i = 0; i <= du; ++i)
      for (int j = 0; j <= dv; ++j)
        n->gathered_values[c][static_cast<std::size_t>(i) * static_cast<std::size_t>(dv + 1) +
                              static_cast<std::size_t>(j)] =
            n->values[c][static_cast<std::size_t>(a0 + i) * static_cast<std::size_t>(n->net_size[1]) +
                         static_cast<std::size_t>(b0 + j)];
  }
  n->gathered[0] = pu;
  n->gathered[1] = pv;
  return true;
}

int net_control_point(UtilHandle* handle, ControlPointRecord* rec, bool put) {
  if (!handle || handle->kind != UTIL_HANDLE_BASIS || !handle->data || !rec) return UTIL_ERR_ARGUMENT;
  auto* o = static_cast<BasisObject*>(handle->data);
  if (!o->context) return UTIL_ERR_ARGUMENT;
  if (!o->net) {
    int status;
    o->net = build_net(o, &status);
    if (!o->net) return status;
  }
  NetStore* n = o->net;
  const SplineContext* ctx = o->context;
  const int du = degree_of(ctx, 0), dv = degree_of(ctx, 1);
  int a, b;
  if (rec->addressing == 0) {
    if (rec->pu < 0 || rec->pv < 0 || rec->pu >= n->segments[0] || rec->pv >= n->segments[1]) return UTIL_ERR_ARGUMENT;
    if (rec->i < 0 || rec->j < 0 || rec->i > du || rec->j > dv) return UTIL_ERR_ARGUMENT;
    a = n->segment_start[0][rec->pu] + rec->i;
    b = n->segment_start[1][rec->pv] + rec->j;
  } else if (rec->addressing == 1) {
    a = rec->pu;
    b = rec->pv;
  } else {
    return UTIL_ERR_ARGUMENT;
  }
  if (a < 0 || b < 0 || a >= n->net_size[0] || b >= n->net_size[1]) return UTIL_ERR_ARGUMENT;
  const std::size_t at = static_cast<std::size_t>(a) * static_cast<std::size_t>(n->net_size[1]) +
                         static_cast<std::size_t>(b);
  for (int c = 0; c < 4; ++c) {
    if (!(rec->mask & (1 << c))) continue;
    if (!ensure_net_values(n, c)) return UTIL_ERR_NO_MEMORY;
    transfer(n->values[c] + at, rec, c, put);
  }
  if (put) n->gathered[0] = n->gathered[1] = kNoPatch;  // the gathered copy is stale
  if (rec->addressing == 0) {
    advance_record(rec, du, dv, n->segments[0], n->segments[1]);
  } else if (rec->patch_order == 1) {
    if (++rec->pu >= n->net_size[0]) {
      rec->pu = 0;
      if (++rec->pv >= n->net_size[1]) rec->pv = 0;
    }
  } else if (rec->patch_order == 2) {
    if (++rec->pv >= n->net_size[1]) {
      rec->pv = 0;
      if (++rec->pu >= n->net_size[0]) rec->pu = 0;
    }
  }
  return UTIL_OK;
}

bool grow(std::vector<double>& v, std::size_t n) {
  try {
    if (v.size() < n) v.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Evaluates a basis object (kind 2) or an extracted patch (kind 3).
int evaluate_store(UtilHandle* handle, BasisObject* o, PatchStore* s, const ParameterValue* point,
                   EvaluationRecord* out) {
  SplineContext* ctx = o ? o->context : nullptr;
  if (!ctx || !out || !out->values) return UTIL_ERR_ARGUMENT;
  ParameterValue local[2] = {point[0], point[1]};
  if (point[0].form == PARAMETER_GLOBAL || point[1].form == PARAMETER_GLOBAL) {
    const int status = convert_surface_parameter(handle, point, local);
    if (status != UTIL_OK) return status;
  }
  const bool begun = point[0].form == PARAMETER_LOCAL_BEGUN;
  if (!begun && handle->kind != UTIL_HANDLE_PATCH) {
    ControlPointRecord rec{};
    rec.mask = out->mask;
    rec.pu = local[0].segment;
    rec.pv = local[1].segment;
    const int status = begin_patch(handle, &rec);
    if (status != UTIL_OK) return status;
  }
  // Within the begun patch the local meaning is the same.
  for (ParameterValue& p : local)
    if (p.form == PARAMETER_LOCAL_BEGUN) p.form = PARAMETER_LOCAL;
  const int du = degree_of(ctx, 0), dv = degree_of(ctx, 1);
  const std::size_t nu = static_cast<std::size_t>(du) + 1, nv = static_cast<std::size_t>(dv) + 1;
  if (nu * nv != s->patch_size) return UTIL_ERR_ARGUMENT;
  if (!grow(g_scratch.bu, nu) || !grow(g_scratch.bv, nv) || !grow(g_scratch.products, nu * nv))
    return UTIL_ERR_NO_MEMORY;
  const BasisMethod m3 = basis_object_method(o, 3);
  if (!m3) return UTIL_ERR_NOT_EVALUATED;
  const int previous = ctx->direction;
  ctx->direction = 0;
  int status = basis_method_as<BasisValuesMethod>(m3)(o, &local[0], g_scratch.bu.data());
  if (status == UTIL_OK) {
    ctx->direction = 1;
    status = basis_method_as<BasisValuesMethod>(m3)(o, &local[1], g_scratch.bv.data());
  }
  ctx->direction = previous;
  if (status != UTIL_OK) return status;
  double* t = g_scratch.products.data();
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) t[i * nv + j] = g_scratch.bu[i] * g_scratch.bv[j];
  double result[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    if (!(out->mask & (1 << c)) || !s->values[c]) continue;
    const std::ptrdiff_t at = s->current[c] >= 0 ? s->current[c] : 0;
    if (static_cast<std::size_t>(at) + s->patch_size > s->total) return UTIL_ERR_ARGUMENT;
    const double* v = s->values[c] + at;
    double sum = 0;
    for (std::size_t k = 0; k < s->patch_size; ++k) sum += t[k] * v[k];
    result[c] = sum;
  }
  if (out->mask & MASK_W)
    for (int c = 0; c < 3; ++c)
      if (out->mask & (1 << c)) result[c] /= result[PATCH_W];
  for (int c = 0; c < 4; ++c) {
    if (!(out->mask & (1 << c))) continue;
    if (out->format == VALUES_FLOAT)
      static_cast<float*>(out->values)[c] = static_cast<float>(result[c]);
    else if (out->format == VALUES_DOUBLE)
      static_cast<double*>(out->values)[c] = result[c];
  }
  return UTIL_OK;
}

}  // namespace

void reset_patch_scratch() {
  g_scratch.bu = {};
  g_scratch.bv = {};
  g_scratch.products = {};
}

PatchStore* new_patch_store(BasisObject* object, bool single_patch) {
  if (!object || !object->context) return nullptr;
  const SplineContext* ctx = object->context;
  const std::size_t nu = static_cast<std::size_t>(degree_of(ctx, 0)) + 1;
  const std::size_t nv = static_cast<std::size_t>(degree_of(ctx, 1)) + 1;
  const std::size_t su = static_cast<std::size_t>(segments_of(ctx, 0));
  const std::size_t sv = static_cast<std::size_t>(segments_of(ctx, 1));
  const std::size_t patch = nu * nv;
  if (patch > (std::size_t{1} << 24) || su * sv > (std::size_t{1} << 24) / patch * 16) return nullptr;
  auto* s = static_cast<PatchStore*>(mm_malloc(sizeof(PatchStore)));
  if (!s) return nullptr;
  s->object = object;
  s->patch_size = patch;
  s->row_stride = nv;
  s->column_stride = patch * sv;
  s->total = single_patch ? patch : patch * su * sv;
  for (std::ptrdiff_t& c : s->current) c = -1;
  return s;
}

void free_patch_store(PatchStore* store) {
  if (!store) return;
  for (double* v : store->values) mm_free(v);
  mm_free(store);
}

void free_net_store(NetStore* store) {
  if (!store) return;
  for (int d = 0; d < 2; ++d) mm_free(store->segment_start[d]);
  for (int c = 0; c < 4; ++c) {
    mm_free(store->values[c]);
    mm_free(store->gathered_values[c]);
  }
  mm_free(store);
}

UtilHandle* new_patch_handle(PatchStore* store) { return new_util_handle(UTIL_HANDLE_PATCH, store); }

const double* basis_object_patch(BasisObject* object, int pu, int pv, int component) {
  if (!object || component < 0 || component > 3) return nullptr;
  if (object->patches) {
    PatchStore* s = object->patches;
    const std::ptrdiff_t at = patch_offset(s, pu, pv);
    if (at < 0 || !s->values[component]) return nullptr;
    return s->values[component] + at;
  }
  if (object->net) {
    if (!object->net->values[component] || !gather_patch(object->net, pu, pv)) return nullptr;
    return object->net->gathered_values[component];
  }
  return nullptr;
}

int transform_patch_into(PatchStore* out, BasisObject* src, int mask, int pu, int pv, const RealArray* mu,
                         const RealArray* mv, int du, int dv, bool weighted) {
  const std::size_t nu = static_cast<std::size_t>(du) + 1, nv = static_cast<std::size_t>(dv) + 1;
  if (out->patch_size != nu * nv) return UTIL_ERR_ARGUMENT;
  AutoRealArray p, tmp, res;
  const double* w = weighted ? basis_object_patch(src, pu, pv, PATCH_W) : nullptr;
  for (int c = 0; c < 4; ++c) {
    if (!(mask & (1 << c))) continue;
    const double* values = basis_object_patch(src, pu, pv, c);
    if (!values) continue;
    if (!real_array_set_shape(&p, nu, nv)) return UTIL_ERR_NO_MEMORY;
    if (weighted)
      for (std::size_t k = 0; k < nu * nv; ++k) p.data[k] = values[k] * (c != PATCH_W && w ? w[k] : 1.0);
    else
      std::memcpy(p.data, values, nu * nv * sizeof(double));
    if (!mat_multiply_tn(mu, &p, &tmp) || !mat_multiply(&tmp, mv, &res)) return UTIL_ERR_ARGUMENT;
    if (!out->values[c]) {
      out->values[c] = static_cast<double*>(mm_malloc(out->total * sizeof(double)));
      if (!out->values[c]) return UTIL_ERR_NO_MEMORY;
      out->current[c] = 0;
    }
    std::memcpy(out->values[c], res.data, nu * nv * sizeof(double));
  }
  return UTIL_OK;
}

int begin_patch(UtilHandle* handle, ControlPointRecord* rec) {
  if (!handle || handle->kind != UTIL_HANDLE_BASIS || !handle->data || !rec) return UTIL_ERR_ARGUMENT;
  auto* o = static_cast<BasisObject*>(handle->data);
  PatchStore* s = store_for_put(o);
  if (!s) return UTIL_ERR_NO_MEMORY;
  const std::ptrdiff_t at = patch_offset(s, rec->pu, rec->pv);
  if (at < 0) return UTIL_ERR_ARGUMENT;
  for (int c = 0; c < 4; ++c)
    if ((rec->mask & (1 << c)) && !ensure_values(s, c)) return UTIL_ERR_NO_MEMORY;
  for (std::ptrdiff_t& cur : s->current) cur = at;
  return UTIL_OK;
}

int put_control_point(UtilHandle* handle, ControlPointRecord* rec) { return control_point(handle, rec, true); }
int get_control_point(UtilHandle* handle, ControlPointRecord* rec) { return control_point(handle, rec, false); }
int put_net_control_point(UtilHandle* handle, ControlPointRecord* rec) { return net_control_point(handle, rec, true); }
int get_net_control_point(UtilHandle* handle, ControlPointRecord* rec) {
  return net_control_point(handle, rec, false);
}

int evaluate_surface_point(UtilHandle* handle, const ParameterValue* point, EvaluationRecord* out) {
  if (!handle || !handle->data || !point || !out) return UTIL_ERR_ARGUMENT;
  if (point[0].form != point[1].form) return UTIL_ERR_ARGUMENT;
  switch (handle->kind) {
    case UTIL_HANDLE_CONTEXT: {
      auto* ctx = static_cast<SplineContext*>(handle->data);
      BasisObject* order[kBasisTypeSlots];
      int n = 0;
      if (ctx->selected) order[n++] = ctx->selected;
      for (int t = 1; t < kBasisTypeSlots; ++t)
        if (ctx->objects[t] && ctx->objects[t] != ctx->selected) order[n++] = ctx->objects[t];
      for (int k = 0; k < n; ++k) {
        const BasisMethod m4 = basis_object_method(order[k], 4);
        if (!m4) continue;
        UtilHandle h{UTIL_HANDLE_BASIS, order[k]};
        if (basis_method_as<EvaluateMethod>(m4)(&h, point, out) == UTIL_OK) return UTIL_OK;
      }
      return UTIL_ERR_NOT_EVALUATED;
    }
    case UTIL_HANDLE_BASIS: {
      auto* o = static_cast<BasisObject*>(handle->data);
      if (!o->patches) return UTIL_ERR_NOT_EVALUATED;
      return evaluate_store(handle, o, o->patches, point, out);
    }
    case UTIL_HANDLE_PATCH: {
      auto* s = static_cast<PatchStore*>(handle->data);
      return evaluate_store(handle, s->object, s, point, out);
    }
    default:
      return UTIL_ERR_ARGUMENT;
  }
}

int extract_patch(UtilHandle* handle, int mask, int pu, int pv, UtilHandle** out) {
  if (!handle || !handle->data || !out) return UTIL_ERR_ARGUMENT;
  BasisObject* o = nullptr;
  if (handle->kind == UTIL_HANDLE_CONTEXT)
    o = static_cast<SplineContext*>(handle->data)->current;
  else if (handle->kind == UTIL_HANDLE_BASIS)
    o = static_cast<BasisObject*>(handle->data);
  else
    return UTIL_ERR_ARGUMENT;
  if (!o || !o->context) return UTIL_ERR_ARGUMENT;
  PatchStore* s = new_patch_store(o, true);
  if (!s) return UTIL_ERR_NO_MEMORY;
  for (int c = 0; c < 4; ++c) {
    if (!(mask & (1 << c))) continue;
    if (!ensure_values(s, c)) {
      free_patch_store(s);
      return UTIL_ERR_NO_MEMORY;
    }
    s->current[c] = 0;
  }
  UtilHandle* h = new_patch_handle(s);
  if (!h) {
    free_patch_store(s);
    return UTIL_ERR_NO_MEMORY;
  }
  *out = h;
  if (o->patches && (o->flags & BASIS_NET_COMPLETE)) {
    const std::ptrdiff_t at = patch_offset(o->patches, pu, pv);
    if (at < 0) {
      free_util_handle(h);
      *out = nullptr;
      return UTIL_ERR_ARGUMENT;
    }
    for (int c = 0; c < 4; ++c)
      if ((mask & (1 << c)) && o->patches->values[c])
        std::memcpy(s->values[c], o->patches->values[c] + at, s->patch_size * sizeof(double));
    return UTIL_OK;
  }
  SplineContext* ctx = o->context;
  for (int t = 1; t < kBasisTypeSlots; ++t) {
    BasisObject* other = ctx->objects[t];
    const BasisMethod m10 = basis_object_method(other, 10);
    if (!m10) continue;
    if (basis_method_as<ConvertPatchMethod>(m10)(h, mask, pu, pv) == UTIL_OK) return UTIL_OK;
  }
  free_util_handle(h);
  *out = nullptr;
  return UTIL_ERR_NOT_EVALUATED;
}

int copy_patch_values(UtilHandle* handle, int mask, int pu, int pv, int format, UtilHandle* target) {
  (void)format;
  BasisObject* o = nullptr;
  SplineContext* ctx = nullptr;
  PatchStore* s = nullptr;
  int status = patch_store_of(handle, &o, &ctx, &s);
  if (status != UTIL_OK) return status;
  if (!s) return UTIL_ERR_ARGUMENT;
  BasisObject* to = util_handle_basis_object(target);
  if (!to) return UTIL_ERR_ARGUMENT;
  UtilHandle th{UTIL_HANDLE_BASIS, to};
  ControlPointRecord rec{};
  rec.mask = mask;
  rec.pu = pu;
  rec.pv = pv;
  status = begin_patch(&th, &rec);
  if (status != UTIL_OK) return status;
  PatchStore* ts = to->patches;
  const std::ptrdiff_t at = patch_offset(s, pu, pv);
  if (at < 0 || ts->patch_size != s->patch_size) return UTIL_ERR_ARGUMENT;
  for (int c = 0; c < 4; ++c)
    if ((mask & (1 << c)) && s->values[c])
      std::memcpy(ts->values[c] + ts->current[c], s->values[c] + at, s->patch_size * sizeof(double));
  return UTIL_OK;
}

int patch_store_of(const UtilHandle* handle, BasisObject** object, SplineContext** context, PatchStore** store) {
  if (!handle || !handle->data) return UTIL_ERR_ARGUMENT;
  BasisObject* o = nullptr;
  PatchStore* s = nullptr;
  switch (handle->kind) {
    case UTIL_HANDLE_CONTEXT: {
      auto* ctx = static_cast<SplineContext*>(handle->data);
      o = ctx->selected;
      for (int t = 1; !o && t < kBasisTypeSlots; ++t) o = ctx->objects[t];
      s = o ? o->patches : nullptr;
      break;
    }
    case UTIL_HANDLE_BASIS:
      o = static_cast<BasisObject*>(handle->data);
      s = o->patches;
      break;
    case UTIL_HANDLE_PATCH:
      s = static_cast<PatchStore*>(handle->data);
      o = s->object;
      break;
    default:
      return UTIL_ERR_ARGUMENT;
  }
  if (object) *object = o;
  if (context) *context = o ? o->context : nullptr;
  if (store) *store = s;
  return UTIL_OK;
}

namespace {

int compare_stores(const UtilHandle* a, const UtilHandle* b, double tolerance, bool exact, int* result) {
  if (!result) return UTIL_ERR_ARGUMENT;
  PatchStore *sa = nullptr, *sb = nullptr;
  int status = patch_store_of(a, nullptr, nullptr, &sa);
  if (status == UTIL_OK) status = patch_store_of(b, nullptr, nullptr, &sb);
  if (status != UTIL_OK) return status;
  if (sa == sb) return UTIL_ERR_ARGUMENT;
  *result = 0;
  if (!sa || !sb || sa->total != sb->total) return UTIL_OK;
  for (int c = 0; c < 4; ++c) {
    if (!sa->values[c] != !sb->values[c]) return UTIL_OK;
    if (!sa->values[c]) continue;
    if (exact) {
      if (std::memcmp(sa->values[c], sb->values[c], sa->total * sizeof(double)) != 0) return UTIL_OK;
      continue;
    }
    for (std::size_t k = 0; k < sa->total; ++k) {
      const double x = sa->values[c][k], y = sb->values[c][k];
      const double d = std::fabs(x - y);
      // Relative to the larger magnitude, so that negative values compare too.
      if (d > tolerance && d / std::max(std::fabs(x), std::fabs(y)) > tolerance) return UTIL_OK;
    }
  }
  *result = 1;
  return UTIL_OK;
}

}  // namespace

int same_patch_values(const UtilHandle* a, const UtilHandle* b, int* result) {
  return compare_stores(a, b, 0, true, result);
}

int similar_patch_values(const UtilHandle* a, const UtilHandle* b, double tolerance, int* result) {
  return compare_stores(a, b, tolerance, false, result);
}

int scale_patch_values(const UtilHandle* handle, double factor) {
  PatchStore* s = nullptr;
  const int status = patch_store_of(handle, nullptr, nullptr, &s);
  if (status != UTIL_OK) return status;
  if (!s) return UTIL_ERR_ARGUMENT;
  for (int c = 0; c < 3; ++c)
    if (s->values[c])
      for (std::size_t k = 0; k < s->total; ++k) s->values[c][k] *= factor;
  return UTIL_OK;
}

double* patch_values_of(int store_kind, int pu, int pv, int component, void* store) {
  if (!store || component < 0 || component > 3) return nullptr;
  if (store_kind == 1) {
    auto* s = static_cast<PatchStore*>(store);
    const std::ptrdiff_t at = patch_offset(s, pu, pv);
    return at >= 0 && s->values[component] ? s->values[component] + at : nullptr;
  }
  if (store_kind == 2) {
    auto* n = static_cast<NetStore*>(store);
    if (!n->values[component] || !gather_patch(n, pu, pv)) return nullptr;
    return n->gathered_values[component];
  }
  return nullptr;
}

int sub_patch_over_range(UtilHandle* handle, int mask, const ParameterValue* start, const ParameterValue* end,
                         RealArray* results[4], int* result_count) {
  if (!handle || handle->kind != UTIL_HANDLE_PATCH || !handle->data || !start || !end || !results)
    return UTIL_ERR_ARGUMENT;
  auto* s = static_cast<PatchStore*>(handle->data);
  if (!s->object || !s->object->context) return UTIL_ERR_ARGUMENT;
  ParameterValue a[2] = {start[0], start[1]}, b[2] = {end[0], end[1]};
  if (start[0].form == PARAMETER_GLOBAL || end[0].form == PARAMETER_GLOBAL) {
    const int status = convert_parameter_pair(handle, start, end, a, b);
    if (status != UTIL_OK) return status;
    if (a[0].segment != b[0].segment || a[1].segment != b[1].segment) return UTIL_ERR_ARGUMENT;
  }
  const SplineContext* ctx = s->object->context;
  const std::size_t nu = static_cast<std::size_t>(degree_of(ctx, 0)) + 1;
  const std::size_t nv = static_cast<std::size_t>(degree_of(ctx, 1)) + 1;
  if (nu * nv != s->patch_size) return UTIL_ERR_ARGUMENT;
  const double u0 = a[0].value, u1 = b[0].value, v0 = a[1].value, v1 = b[1].value;
  int count = 1;
  for (int c = 0; c < 4; ++c) {
    if (!(mask & (1 << c)) || !s->values[c] || !results[c]) continue;
    RealArray m = real_array_matrix_view(s->values[c], nu, nv);
    UtilTrap trap;
    const uint32_t code = util_trap_run(trap, [&] {
      if (u0 == u1 && v0 == v1) {
        real_array_set_length(results[c], 1);
        results[c]->data[0] = poly2_eval(&m, u0, v0);
      } else if (u0 == u1 || v0 == v1) {
        poly2_on_segment(&m, u0, v0, u1, v1, results[c], &trap);
      } else {
        poly2_affine_u(&m, u0, u1 - u0, results[c], &trap);
        poly2_affine_v(results[c], v0, v1 - v0, results[c], &trap);
      }
    });
    if (code) return UTIL_ERR_NO_MEMORY;
    count = results[c]->length ? static_cast<int>(results[c]->length) : 1;
  }
  if (result_count) *result_count = count;
  return UTIL_OK;
}

// ---- power basis module ----------------------------------------------------

int power_basis_values(BasisObject* object, const ParameterValue* p, double* result) {
  if (!object || !object->context || !p || !result) return UTIL_ERR_ARGUMENT;
  const SplineContext* ctx = object->context;
  const int d = ctx->direction == 0 || ctx->direction == 1 ? std::max(ctx->degree[ctx->direction], 0) : 0;
  double x = 1;
  for (int i = 0; i <= d; ++i) {
    result[i] = x;
    x *= p->value;
  }
  return UTIL_OK;
}

namespace {
int accept_power(BasisObject*) { return 0; }
}  // namespace

int power_basis_init() {
  if (basis_module_ready(MODULE_POWER)) return 0;
  const BasisMethod methods[12] = {
      as_basis_method(&release_basis_type_data), as_basis_method(&convert_surface_parameter),
      as_basis_method(&power_basis_values),      as_basis_method(&evaluate_surface_point),
      as_basis_method(&begin_patch),             as_basis_method(&get_control_point),
      as_basis_method(&put_control_point),       as_basis_method(&extract_patch),
      as_basis_method(&copy_patch_values),       nullptr,
      nullptr,                                   nullptr};
  register_basis_type(BASIS_POWER, accept_power, methods);
  basis_module_ready(MODULE_POWER) = true;
  return 0;
}

void reset_power_basis_init() { basis_module_ready(MODULE_POWER) = false; }
