// Index-ranged vectors, matrices and k-index arrays of the kernel's numerics,
// all on the numeric chain, and the numeric run-time error.
//
// A vector lo..hi is a handle h with h[lo]..h[hi] its elements; a matrix is a
// handle of row handles; a k-index array is a handle of (k-1)-index arrays.
#pragma once

#include <cstddef>
#include <initializer_list>

// Prints the run-time error on the error stream and raises kernel error 1.
[[noreturn]] void numerical_error(const char* text);

double* dvector(std::ptrdiff_t lo, std::ptrdiff_t hi);
void free_dvector(double* v, std::ptrdiff_t lo, std::ptrdiff_t hi);
double** dmatrix(std::ptrdiff_t rlo, std::ptrdiff_t rhi, std::ptrdiff_t clo, std::ptrdiff_t chi);
void free_dmatrix(double** m, std::ptrdiff_t rlo, std::ptrdiff_t rhi, std::ptrdiff_t clo, std::ptrdiff_t chi);
// k = 1: double*; k = 2: double**; k = 3: double***; and so on.
void* dtensor(int k, std::ptrdiff_t lo1, std::ptrdiff_t hi1, std::ptrdiff_t lo, std::ptrdiff_t hi);
void free_dtensor(void* array, int k, std::ptrdiff_t lo1, std::ptrdiff_t hi1, std::ptrdiff_t lo, std::ptrdiff_t hi);
void print_dtensor(const void* array, int k, int m, int n);
void print_tensor_element(const void* array, std::initializer_list<std::ptrdiff_t> indices);

// Workspace records of the numerics: a zeroed record on the numeric chain,
// its 1..n vectors made together (a failure releases the vectors made and the
// record before the error leaves), released together.
void* numeric_record(std::size_t bytes);
void fill_numeric_record(void* record, int n, std::initializer_list<double**> slots);
void free_numeric_record(void* record, int n, std::initializer_list<double**> slots);

// Forgets the binomial table when the variable-radius blend built it; 1.
int vrb_release_pascal();

// Releases a numeric-chain vector when the scope ends, whichever way.
class DVectorOwner {
 public:
  DVectorOwner(std::ptrdiff_t lo, std::ptrdiff_t hi) : v_(dvector(lo, hi)), lo_(lo), hi_(hi) {}
  DVectorOwner(const DVectorOwner&) = delete;
  DVectorOwner& operator=(const DVectorOwner&) = delete;
  ~DVectorOwner() { free_dvector(v_, lo_, hi_); }
  double* get() const { return v_; }
  double& operator[](std::ptrdiff_t i) const { return v_[i]; }

 private:
  double* v_;
  std::ptrdiff_t lo_, hi_;
};

// Releases a numeric-chain matrix when the scope ends, whichever way.
class DMatrixOwner {
 public:
  DMatrixOwner(std::ptrdiff_t rlo, std::ptrdiff_t rhi, std::ptrdiff_t clo, std::ptrdiff_t chi)
      : m_(dmatrix(rlo, rhi, clo, chi)), rlo_(rlo), rhi_(rhi), clo_(clo), chi_(chi) {}
  DMatrixOwner(const DMatrixOwner&) = delete;
  DMatrixOwner& operator=(const DMatrixOwner&) = delete;
  ~DMatrixOwner() { free_dmatrix(m_, rlo_, rhi_, clo_, chi_); }
  double** get() const { return m_; }
  double* operator[](std::ptrdiff_t i) const { return m_[i]; }

 private:
  double** m_;
  std::ptrdiff_t rlo_, rhi_, clo_, chi_;
};
