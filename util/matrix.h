// Dense real matrices and square linear systems on RealArray matrices.
//
// Outputs are shaped with real_array_set_shape / real_array_set_length, which
// clear them; a matrix output must be empty or already large enough. An
// output may be one of the inputs. Operations that build an output answer it,
// or null (output untouched) when the operands do not fit together or the
// output cannot take the result's shape. Nothing raises.
#pragma once

#include <cstddef>

#include "util/realarray.h"

// Pivot search flags.
enum MatPivotFlags : int {
  MAT_PIVOT_COLUMN = 1,  // column k from row k on (sets the row)
  MAT_PIVOT_ROW = 2,     // row k from column k on (sets the column)
  MAT_PIVOT_BLOCK = 4,   // the block from (k, k) on
  MAT_PIVOT_FIRST = 8,   // take the first nonzero entry instead of the largest
};

RealArray* mat_multiply(const RealArray* a, const RealArray* b, RealArray* out);     // A·B
RealArray* mat_multiply_tn(const RealArray* a, const RealArray* b, RealArray* out);  // Aᵀ·B
RealArray* mat_multiply_nt(const RealArray* a, const RealArray* b, RealArray* out);  // A·Bᵀ
RealArray* mat_add(const RealArray* a, const RealArray* b, RealArray* out);
RealArray* mat_subtract(const RealArray* a, const RealArray* b, RealArray* out);
RealArray* mat_times_vector(const RealArray* a, const RealArray* v, RealArray* out);  // A·v
RealArray* vector_times_mat(const RealArray* v, const RealArray* a, RealArray* out);  // vᵀ·A

void mat_swap_rows(RealArray* a, std::size_t i, std::size_t k);
void mat_swap_cols(RealArray* a, std::size_t j, std::size_t k);
// A without row i and column j.
RealArray* mat_minor(const RealArray* a, std::size_t i, std::size_t j, RealArray* out);

void mat_zero_small(RealArray* a, double t);       // entries with |a| <= t become 0
bool mat_all_within(const RealArray* a, double t);  // every |a| <= t
double mat_min(const RealArray* a);                 // +DBL_MAX when empty
double mat_max(const RealArray* a);                 // -DBL_MAX when empty
void mat_min_max(const RealArray* a, double* min_out, double* max_out);
double mat_max_magnitude(const RealArray* a);       // signed entry; 0 when empty

// Finds a pivot from (k, k) on as the flags say; row and col start as k.
// True when the entry found is nonzero.
bool mat_find_pivot(const RealArray* a, std::size_t k, std::size_t* row, std::size_t* col, int flags);

// Reduces the n x n matrix a to upper-triangular form, applying the same
// steps to b. False when a column is zero at and below the diagonal.
bool mat_eliminate(RealArray* a, RealArray* b);
// Solves the upper-triangular system a·x = b (n = length of b). A pivot
// below 2^-52 gives 0 for its entry and a false result.
bool mat_back_substitute(const RealArray* a, const RealArray* b, RealArray* x);
// out = a⁻¹; false (out untouched) when a is singular or not square.
bool mat_inverse(const RealArray* a, RealArray* out);
