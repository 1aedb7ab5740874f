// Real vectors and matrices: headers, storage classes, reshaping, copying.
#include "util/realarray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "util/utilmem.h"

namespace {

constexpr std::size_t kMaxDim = 0xffff;
constexpr std::size_t kMaxBytes = std::numeric_limits<uint32_t>::max();

bool owns_data(const RealArray* a) {
  return a->storage == REAL_ARRAY_AUTO || a->storage == REAL_ARRAY_POOLED;
}

// n doubles in bytes, or 0 when that does not fit the 32-bit capacity.
std::size_t bytes_for(std::size_t n) {
  if (n > kMaxBytes / sizeof(double)) return 0;
  return n * sizeof(double);
}

void set_cols(RealArray* m, std::size_t cols) { m->length = static_cast<uint32_t>(cols); }

void clear(double* data, std::size_t n) {
  if (data && n) std::fill(data, data + n, 0.0);
}

RealArray* new_header(int storage) {
  auto* h = static_cast<RealArray*>(mm_malloc(sizeof(RealArray)));
  if (h) {
    *h = RealArray{};
    h->storage = static_cast<uint8_t>(storage);
  }
  return h;
}

RealArray* creation_failed(RealArray* header, UtilTrap* trap) {
  mm_free(header);
  if (trap) util_raise(trap, REAL_ARRAY_NO_MEMORY);
  return nullptr;
}

// Gives a new header an owned block of n zero doubles (borrowed classes get
// none). False when the block cannot be had.
bool attach_block(RealArray* h, std::size_t n) {
  if (!owns_data(h)) return true;
  const std::size_t bytes = bytes_for(n);
  if (n && !bytes) return false;
  h->data = static_cast<double*>(mm_malloc(bytes));
  if (!h->data) return false;
  h->capacity = static_cast<uint32_t>(bytes);
  return true;
}

// Makes sure v can hold n elements, growing an owned block; false when not.
bool ensure_elements(RealArray* v, std::size_t n) {
  const std::size_t bytes = bytes_for(n);
  if (n && !bytes) return false;
  if (v->data && v->capacity >= bytes) return true;
  if (!owns_data(v)) return false;
  if (!v->data) {
    auto* d = static_cast<double*>(mm_malloc(bytes));
    if (!d) return false;
    v->data = d;
  } else {
    auto* d = static_cast<double*>(mm_realloc(v->data, v->capacity, bytes));
    if (!d) return false;
    v->data = d;
  }
  v->capacity = static_cast<uint32_t>(bytes);
  return true;
}

void release(RealArray* a) {
  if (!a) return;
  switch (a->storage) {
    case REAL_ARRAY_POOLED_VIEW:
      mm_free(a);
      break;
    case REAL_ARRAY_AUTO:
      mm_free(a->data);
      a->data = nullptr;
      a->rows = 0;
      a->length = 0;
      a->capacity = 0;
      break;
    case REAL_ARRAY_POOLED:
      mm_free(a->data);
      mm_free(a);
      break;
    default:
      break;
  }
}

}  // namespace

RealArray real_array_view(double* data, std::size_t n) {
  RealArray v;
  v.storage = REAL_ARRAY_STATIC;
  v.length = static_cast<uint32_t>(std::min(n, kMaxBytes / sizeof(double)));
  v.capacity = static_cast<uint32_t>(v.length * sizeof(double));
  v.data = data;
  return v;
}

RealArray real_array_matrix_view(double* data, std::size_t rows, std::size_t cols) {
  RealArray m;
  m.storage = REAL_ARRAY_STATIC;
  m.rows = static_cast<uint16_t>(std::min(rows, kMaxDim));
  set_cols(&m, std::min(cols, kMaxDim));
  m.capacity = static_cast<uint32_t>(ra_count(&m) * sizeof(double));
  m.data = data;
  return m;
}

RealArray* new_real_matrix(int storage, std::size_t rows, std::size_t cols, UtilTrap* trap) {
  RealArray* h = new_header(storage);
  if (!h) return creation_failed(nullptr, trap);
  if (rows > kMaxDim || cols > kMaxDim) return creation_failed(h, trap);
  h->rows = static_cast<uint16_t>(rows);
  set_cols(h, cols);
  if (!attach_block(h, rows * cols)) return creation_failed(h, trap);
  return h;
}

RealArray* new_real_vector(int storage, std::size_t length, UtilTrap* trap) {
  RealArray* h = new_header(storage);
  if (!h) return creation_failed(nullptr, trap);
  if (length > kMaxBytes / sizeof(double)) return creation_failed(h, trap);
  h->length = static_cast<uint32_t>(length);
  if (!attach_block(h, length)) return creation_failed(h, trap);
  return h;
}

RealArray* real_array_set_length(RealArray* v, std::size_t n) {
  if (!v || !ensure_elements(v, n)) return nullptr;
  v->length = static_cast<uint32_t>(n);
  clear(v->data, n);
  return v;
}

RealArray* real_array_set_shape(RealArray* m, std::size_t rows, std::size_t cols) {
  if (!m || rows > kMaxDim || cols > kMaxDim) return nullptr;
  const std::size_t n = rows * cols;
  if (!m->data) {
    if (!ensure_elements(m, n)) return nullptr;
  } else if (m->capacity < n * sizeof(double)) {
    return nullptr;
  }
  m->rows = static_cast<uint16_t>(rows);
  set_cols(m, cols);
  clear(m->data, n);
  return m;
}

RealArray* real_array_resize(RealArray* v, std::size_t n) {
  if (!v) return nullptr;
  const std::size_t old = v->length;
  if (!ensure_elements(v, n)) return nullptr;
  if (n > old) clear(v->data + old, n - old);
  v->length = static_cast<uint32_t>(n);
  return v;
}

RealArray* real_array_copy_matrix(const RealArray* src, RealArray* dst) {
  if (!src || !dst) return dst;
  if (src->data && src->data == dst->data) {
    // One block: take the shape only, keeping the values.
    if (dst->capacity >= ra_count(src) * sizeof(double)) {
      dst->rows = src->rows;
      set_cols(dst, ra_cols(src));
    }
    return dst;
  }
  real_array_set_shape(dst, src->rows, ra_cols(src));
  if (src->data && dst->data) {
    const std::size_t n = std::min(ra_count(src), ra_count(dst));
    if (n) std::memmove(dst->data, src->data, n * sizeof(double));
  }
  return dst;
}

RealArray* real_array_copy_vector(const RealArray* src, RealArray* dst) {
  if (!src || !dst) return dst;
  if (src->data && src->data == dst->data) {
    if (dst->capacity >= std::size_t{src->length} * sizeof(double)) dst->length = src->length;
    return dst;
  }
  real_array_set_length(dst, src->length);
  if (src->data && dst->data) {
    const std::size_t n = std::min<std::size_t>(src->length, dst->length);
    if (n) std::memmove(dst->data, src->data, n * sizeof(double));
  }
  return dst;
}

RealArray* real_array_clear_matrix(RealArray* m) {
  if (m) clear(m->data, ra_count(m));
  return m;
}

RealArray* real_array_clear_vector(RealArray* v) {
  if (v) clear(v->data, v->length);
  return v;
}

int same_real_matrix_shape(const RealArray* a, const RealArray* b) {
  return a->rows == b->rows && ra_cols(a) == ra_cols(b) ? 1 : 0;
}

void destroy_real_matrix(RealArray* m) { release(m); }
void destroy_real_vector(RealArray* v) { release(v); }

void release_real_array_pools() {}

void print_real_vector(const char* title, const RealArray* v) {
  if (title && *title) std::printf("%s\n", title);
  if (v && v->data)
    for (std::size_t i = 0; i < v->length; ++i) std::printf("%g ", v->data[i]);
  std::printf("\n");
}

void print_real_matrix(const char* title, const RealArray* m) {
  if (title && *title) std::printf("%s\n", title);
  if (!m || !m->data) return;
  for (std::size_t r = 0; r < ra_rows(m); ++r) {
    for (std::size_t c = 0; c < ra_cols(m); ++c) std::printf("%g ", ra_at(m, r, c));
    std::printf("\n");
  }
}
