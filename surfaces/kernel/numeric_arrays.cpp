#include "surfaces/kernel/numeric_arrays.h"

#include <cstdint>
#include <cstdio>

#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_context.h"

namespace {

// Element count of lo..hi, or -1 when the range is reversed or too large.
std::ptrdiff_t range_count(std::ptrdiff_t lo, std::ptrdiff_t hi, std::size_t element) {
  if (hi < lo) return hi == lo - 1 ? 0 : -1;
  const std::size_t span = static_cast<std::size_t>(hi) - static_cast<std::size_t>(lo);
  if (span >= kKernelMaxBlock / element) return -1;
  return static_cast<std::ptrdiff_t>(span + 1);
}

// Block of lo..hi elements on the numeric chain, as a handle shifted by -lo.
template <class T>
T* numeric_block(std::ptrdiff_t lo, std::ptrdiff_t hi) {
  const std::ptrdiff_t n = range_count(lo, hi, sizeof(T));
  if (n < 0) return nullptr;
  void* b = GIVMEM(&kernel_context().numeric_chain, static_cast<std::size_t>(n) * sizeof(T));
  if (!b) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(b) - static_cast<std::uintptr_t>(lo) * sizeof(T));
}

template <class T>
void release_block(T* handle, std::ptrdiff_t lo) {
  if (!handle) return;
  auto* b = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(handle) +
                                    static_cast<std::uintptr_t>(lo) * sizeof(T));
  RELMEM(&kernel_context().numeric_chain, b);
}

void free_tensor_levels(void* array, int k, std::ptrdiff_t lo1, std::ptrdiff_t top, std::ptrdiff_t lo,
                        std::ptrdiff_t hi) {
  if (k <= 1) {
    release_block(static_cast<double*>(array), lo1);
    return;
  }
  void** p = static_cast<void**>(array);
  for (std::ptrdiff_t i = top; i >= lo1; --i) free_tensor_levels(p[i], k - 1, lo, hi, lo, hi);
  release_block(p, lo1);
}

// Null after freeing what it made, with *failure set to the message.
void* make_tensor(int k, std::ptrdiff_t lo1, std::ptrdiff_t hi1, std::ptrdiff_t lo, std::ptrdiff_t hi,
                  const char** failure) {
  if (k <= 1) {
    double* v = k == 1 ? numeric_block<double>(lo1, hi1) : nullptr;
    if (!v) *failure = "allocation failure 1 in dtensor()";
    return v;
  }
  void** p = numeric_block<void*>(lo1, hi1);
  if (!p) {
    *failure = "allocation failure 2 in dtensor()";
    return nullptr;
  }
  for (std::ptrdiff_t i = lo1; i <= hi1; ++i) {
    p[i] = make_tensor(k - 1, lo, hi, lo, hi, failure);
    if (!p[i]) {
      free_tensor_levels(p, k, lo1, i - 1, lo, hi);
      return nullptr;
    }
  }
  return p;
}

}  // namespace

void numerical_error(const char* text) {
  std::fprintf(stderr, "Numerical run-time error...\n");
  std::fprintf(stderr, "%s\n", text);
  std::fprintf(stderr, "...now exiting to system...\n");
  if (auto* handler = kernel_context().kernel_fatal_handler) handler(1);
  kernel_memory_error(1);
}

double* dvector(std::ptrdiff_t lo, std::ptrdiff_t hi) {
  double* v = numeric_block<double>(lo, hi);
  if (!v) numerical_error("allocation failure in dvector()");
  return v;
}

void free_dvector(double* v, std::ptrdiff_t lo, std::ptrdiff_t /*hi*/) { release_block(v, lo); }

double** dmatrix(std::ptrdiff_t rlo, std::ptrdiff_t rhi, std::ptrdiff_t clo, std::ptrdiff_t chi) {
  double** m = numeric_block<double*>(rlo, rhi);
  if (!m) numerical_error("allocation failure 1 in dmatrix()");
  for (std::ptrdiff_t i = rlo; i <= rhi; ++i) {
    m[i] = numeric_block<double>(clo, chi);
    if (!m[i]) {
      for (std::ptrdiff_t j = i - 1; j >= rlo; --j) release_block(m[j], clo);
      release_block(m, rlo);
      numerical_error("allocation failure 2 in dmatrix()");
    }
  }
  return m;
}

void free_dmatrix(double** m, std::ptrdiff_t rlo, std::ptrdiff_t rhi, std::ptrdiff_t clo, std::ptrdiff_t /*chi*/) {
  if (!m) return;
  for (std::ptrdiff_t i = rhi; i >= rlo; --i) release_block(m[i], clo);
  release_block(m, rlo);
}

void* dtensor(int k, std::ptrdiff_t lo1, std::ptrdiff_t hi1, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  const char* failure = nullptr;
  void* t = make_tensor(k, lo1, hi1, lo, hi, &failure);
  if (!t) numerical_error(failure);
  return t;
}

void free_dtensor(void* array, int k, std::ptrdiff_t lo1, std::ptrdiff_t hi1, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  if (array) free_tensor_levels(array, k, lo1, hi1, lo, hi);
}

void print_dtensor(const void* array, int k, int m, int n) {
  if (k <= 1) {
    const double* v = static_cast<const double*>(array);
    for (int i = 1; i <= n; ++i) std::printf("%le ", v[i]);
    std::printf("\n");
    return;
  }
  void* const* p = static_cast<void* const*>(array);
  for (int i = 1; i <= m; ++i) {
    if (i > 1 && k > 2) std::printf("\n");
    print_dtensor(p[i], k - 1, n, n);
  }
}

void print_tensor_element(const void* array, std::initializer_list<std::ptrdiff_t> indices) {
  std::printf("Tens.elem.");
  const void* level = array;
  std::size_t left = indices.size();
  for (std::ptrdiff_t i : indices) {
    if (--left > 0) {
      std::printf("[%td]", i);
      level = static_cast<void* const*>(level)[i];
    } else {
      std::printf("[%td]= %le \n", i, static_cast<const double*>(level)[i]);
    }
  }
}

void* numeric_record(std::size_t bytes) {
  void* r = GIVMEM(&kernel_context().numeric_chain, bytes);
  if (!r) numerical_error("allocation failure in dvector()");
  for (std::size_t i = 0; i < bytes; ++i) static_cast<unsigned char*>(r)[i] = 0;
  return r;
}

void fill_numeric_record(void* record, int n, std::initializer_list<double**> slots) {
  try {
    for (double** slot : slots) *slot = dvector(1, n);
  } catch (...) {
    free_numeric_record(record, n, slots);
    throw;
  }
}

void free_numeric_record(void* record, int n, std::initializer_list<double**> slots) {
  for (double** slot : slots) {
    free_dvector(*slot, 1, n);
    *slot = nullptr;
  }
  RELMEM(&kernel_context().numeric_chain, record);
}

int vrb_release_pascal() {
  KernelContext& k = kernel_context();
  if (k.vrb_pascal_built) {
    reset_pascal_triangle();
    k.vrb_pascal_built = false;
  }
  return 1;
}
