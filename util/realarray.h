// RealArray: the numeric library's header over a block of doubles, used
// either as a vector (a 32-bit length) or as a row-major matrix (16-bit rows
// and columns; the columns are the low 16 bits of the length field).
//
// Storage classes say who owns the header and the data:
//   0  static or caller-owned header, borrowed data: release does nothing
//   1  library header, borrowed data: release frees the header only
//   2  automatic header (a local or a record field), owned data: release
//      frees the data and empties the header, which stays usable
//   3  library header, owned data: release frees both
// Only owned data (classes 2 and 3) is ever allocated or grown; a borrowed
// block that is missing or too small makes a reshaping fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/errtrap.h"

enum RealArrayStorage : uint8_t {
  REAL_ARRAY_STATIC = 0,
  REAL_ARRAY_POOLED_VIEW = 1,
  REAL_ARRAY_AUTO = 2,
  REAL_ARRAY_POOLED = 3,
};

struct RealArray {
  uint8_t storage = REAL_ARRAY_AUTO;
  uint16_t rows = 0;
  uint32_t length = 0;    // vector: elements; matrix: columns (low 16 bits)
  uint32_t capacity = 0;  // bytes in the data block
  double* data = nullptr;
};

inline std::size_t ra_length(const RealArray* v) { return v ? v->length : 0; }
inline std::size_t ra_rows(const RealArray* m) { return m->rows; }
inline std::size_t ra_cols(const RealArray* m) { return m->length & 0xffffu; }
inline std::size_t ra_count(const RealArray* m) { return ra_rows(m) * ra_cols(m); }
inline double& ra_at(RealArray* m, std::size_t r, std::size_t c) { return m->data[r * ra_cols(m) + c]; }
inline double ra_at(const RealArray* m, std::size_t r, std::size_t c) { return m->data[r * ra_cols(m) + c]; }

// A class-0 header over a caller's block of n doubles (a vector view).
RealArray real_array_view(double* data, std::size_t n);
// A class-0 header over a caller's rows x cols block (a matrix view).
RealArray real_array_matrix_view(double* data, std::size_t rows, std::size_t cols);

// A new library header (class 1 or 3) of rows x cols zeros. Class 3 owns a
// newly allocated block; a borrowed class gets no block. On failure raises
// 0x20002 to trap, or answers null without one.
RealArray* new_real_matrix(int storage, std::size_t rows, std::size_t cols, UtilTrap* trap);
RealArray* new_real_vector(int storage, std::size_t length, UtilTrap* trap);

// Length n, all zero (an owned block grows, never shrinks). Null on failure.
RealArray* real_array_set_length(RealArray* v, std::size_t n);
// Shape rows x cols, all zero. An existing block is never grown: null and no
// change when it is too small.
RealArray* real_array_set_shape(RealArray* m, std::size_t rows, std::size_t cols);
// Length n keeping the first min(old, n) elements; new elements are zero.
RealArray* real_array_resize(RealArray* v, std::size_t n);

// Reshape dst like src and copy as many elements as both hold (nothing to
// copy when both share one block).
RealArray* real_array_copy_matrix(const RealArray* src, RealArray* dst);
RealArray* real_array_copy_vector(const RealArray* src, RealArray* dst);

RealArray* real_array_clear_matrix(RealArray* m);
RealArray* real_array_clear_vector(RealArray* v);

int same_real_matrix_shape(const RealArray* a, const RealArray* b);

// Release by storage class (null is ignored).
void destroy_real_matrix(RealArray* m);
void destroy_real_vector(RealArray* v);

// Frees the recycled headers (headers are not recycled: nothing to do).
void release_real_array_pools();

// Debug prints to standard output.
void print_real_vector(const char* title, const RealArray* v);
void print_real_matrix(const char* title, const RealArray* m);

// An automatic (class 2) array that releases its data when it goes out of
// scope, also when a raise passes through.
struct AutoRealArray : RealArray {
  AutoRealArray() = default;
  AutoRealArray(const AutoRealArray&) = delete;
  AutoRealArray& operator=(const AutoRealArray&) = delete;
  ~AutoRealArray() { destroy_real_vector(this); }
};
