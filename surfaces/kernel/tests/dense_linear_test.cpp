#include "surfaces/kernel/dense_linear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_dense_linear_test {

namespace {

using Dense = KernelTest;

// Owns the workspaces of one test.
struct Workspaces {
  explicit Workspaces(int n) {
    svdcmp(n, 1, &svd);
    ludcmp(n, 1, &lu);
  }
  ~Workspaces() {
    svdcmp(0, 0, &svd);
    ludcmp(0, 0, &lu);
  }
  SvdWorkspace* svd = nullptr;
  LuWorkspace* lu = nullptr;
};

using Dense2 = std::vector<std::vector<double>>;  // 0-based rows

// A random m x m orthogonal matrix by Gram-Schmidt, twice for accuracy.
Dense2 random_orthogonal(int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Dense2 q(m, std::vector<double>(m));
  for (auto& row : q)
    for (double& x : row) x = u(rng);
  for (int pass = 0; pass < 2; ++pass)
    for (int j = 0; j < m; ++j) {
      for (int k = 0; k < j; ++k) {
        double d = 0;
        for (int i = 0; i < m; ++i) d += q[i][j] * q[i][k];
        for (int i = 0; i < m; ++i) q[i][j] -= d * q[i][k];
      }
      double len = 0;
      for (int i = 0; i < m; ++i) len += q[i][j] * q[i][j];
      len = std::sqrt(len);
      for (int i = 0; i < m; ++i) q[i][j] /= len;
    }
  return q;
}

// A = P[:, 0..n-1] diag(s) Q^T as a 1-based kernel matrix.
double** known_matrix(int m, int n, const std::vector<double>& s, std::mt19937_64& rng) {
  const Dense2 p = random_orthogonal(m, rng), q = random_orthogonal(n, rng);
  double** a = dmatrix(1, m, 1, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double x = 0;
      for (int k = 0; k < n; ++k) x += p[i][k] * s[k] * q[j][k];
      a[i + 1][j + 1] = x;
    }
  return a;
}

double** copy_of(double** a, int m, int n) {
  double** c = dmatrix(1, m, 1, n);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) c[i][j] = a[i][j];
  return c;
}

// An m x n matrix of the given rows, owned by the test.
struct Matrix {
  Matrix(int rows, int cols, const std::vector<double>& values) : m(rows), n(cols), a(1, rows, 1, cols) {
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) a[i][j] = values[(i - 1) * n + j - 1];
  }
  int m, n;
  DMatrixOwner a;
};

// The decomposition of a copy of a matrix.
struct Svd {
  Svd(const Matrix& x, SvdWorkspace* ws) : u(1, x.m, 1, x.n), v(1, x.n, 1, x.n), w(1, x.n) {
    for (int i = 1; i <= x.m; ++i)
      for (int j = 1; j <= x.n; ++j) u[i][j] = x.a[i][j];
    SVDCMP(u.get(), x.m, x.n, w.get(), v.get(), ws);
  }
  DMatrixOwner u, v;
  DVectorOwner w;
};

TEST_F(Dense, IdentityDecomposesToItself) {
  Workspaces ws(3);
  const Matrix id(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const Svd d(id, ws.svd);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(d.w[i], 1);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(d.u[i][j], i == j);
      EXPECT_EQ(d.v[i][j], i == j);
    }
  }
  int indx[4];
  double parity = 0;
  EXPECT_EQ(lu_decompose(id.a.get(), 3, indx, &parity, ws.lu), 1);
  EXPECT_EQ(parity, 1);
}

TEST_F(Dense, ARowOfZerosStopsLuAtOnce) {
  Workspaces ws(3);
  const std::vector<double> rows = {2, 1, 0, 0, 0, 0, 1, 4, 5};
  const Matrix a(3, 3, rows);
  int indx[4];
  double parity = 0;
  EXPECT_EQ(lu_decompose(a.a.get(), 3, indx, &parity, ws.lu), 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(a.a[i][j], rows[3 * (i - 1) + j - 1]);
}

TEST_F(Dense, WorkspacesServeSmallerDimensionsOnly) {
  SvdWorkspace* svd = nullptr;
  LuWorkspace* lu = nullptr;
  EXPECT_EQ(svdcmp(5, 1, &svd), 5);
  EXPECT_EQ(svdcmp(3, 1, &svd), 5);
  EXPECT_EQ(ludcmp(2, 1, &lu), 2);
  EXPECT_EQ(kernel_error_text([&] { svdcmp(6, 1, &svd); }),
            numerical_error_text("Incompatible dimensions in svdcmp"));
  EXPECT_EQ(kernel_error_text([&] { ludcmp(3, 1, &lu); }),
            numerical_error_text("Incompatible dimensions in ludcmp"));
  EXPECT_EQ(svdcmp(0, 0, &svd), 0);
  EXPECT_EQ(svd, nullptr);
  ludcmp(0, 0, &lu);
  EXPECT_EQ(kernel_context().svd_current, nullptr);
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), 0u);
}

TEST_F(Dense, SvdRefusesWideAndNonsenseMatrices) {
  Workspaces ws(3);
  Matrix a(3, 3, {1, 2, 3, 2, 3, 4, 3, 4, 5});
  DMatrixOwner v(1, 3, 1, 3);
  DVectorOwner w(1, 3);
  EXPECT_EQ(kernel_error_text([&] { SVDCMP(a.a.get(), 2, 3, w.get(), v.get(), ws.svd); }),
            numerical_error_text("SVDCMP: You must augment A with extra zero rows"));
  a.a[2][2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kernel_error_text([&] { SVDCMP(a.a.get(), 3, 3, w.get(), v.get(), ws.svd); }),
            numerical_error_text("Nonsense matrix elements in svdcmp!"));
}

TEST_F(Dense, RandomMatricesAgreeWithTheirKnownDecomposition) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> sv(0.1, 10);
  Workspaces ws(10);
  for (int trial = 0; trial < 200; ++trial) {
    const int m = 2 + trial % 9;
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(m));
    std::vector<double> s(n);
    for (double& x : s) x = sv(rng);
    double** a = known_matrix(m, n, s, rng);
    double** u = copy_of(a, m, n);
    double** v = dmatrix(1, n, 1, n);
    double* w = dvector(1, n);
    SVDCMP(u, m, n, w, v, ws.svd);
    std::vector<double> got(w + 1, w + n + 1), want = s;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    const double scale = want.back();
    for (int j = 0; j < n; ++j) EXPECT_NEAR(got[j], want[j], 1e-12 * scale) << "trial " << trial;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) {
        double x = 0;
        for (int k = 1; k <= n; ++k) x += u[i][k] * w[k] * v[j][k];
        EXPECT_NEAR(x, a[i][j], 1e-12 * scale) << "trial " << trial;
      }
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) {
        double uu = 0, vv = 0;
        for (int i = 1; i <= m; ++i) uu += u[i][j] * u[i][k];
        for (int i = 1; i <= n; ++i) vv += v[i][j] * v[i][k];
        EXPECT_NEAR(uu, j == k, 1e-12);
        EXPECT_NEAR(vv, j == k, 1e-12);
      }
    if (m == n) {
      // |det| is the product of the singular values; a known x solves A x = A x0.
      double** lu = copy_of(a, n, n);
      std::vector<int> indx(n + 1);
      double parity = 0, det = 1;
      for (double x : s) det *= x;
      EXPECT_NEAR(lu_decompose(lu, n, indx.data(), &parity, ws.lu), det, 1e-12 * det);
      EXPECT_EQ(std::fabs(parity), 1);
      std::vector<double> x0(n + 1), b(n + 1, 0);
      for (int i = 1; i <= n; ++i) x0[i] = i - 0.5 * n;
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) b[i] += a[i][j] * x0[j];
      std::vector<double> b2 = b;
      lu_back_substitute(lu, n, indx.data(), b.data());
      svd_back_substitute(u, w, v, m, n, b2.data(), b2.data(), ws.svd);
      for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(b[i], x0[i], 1e-11 * n);
        EXPECT_NEAR(b2[i], x0[i], 1e-11 * n);
      }
      free_dmatrix(lu, 1, n, 1, n);
    }
    free_dvector(w, 1, n);
    free_dmatrix(v, 1, n, 1, n);
    free_dmatrix(u, 1, m, 1, n);
    free_dmatrix(a, 1, m, 1, n);
  }
}

struct Special {
  int m, n;
  std::vector<double> rows;  // m x n, row by row
  std::vector<double> singular;  // sorted
};

TEST_F(Dense, StructuredMatricesDecomposeExactlyEnough) {
  const Special cases[] = {
      {3, 3, {-2, 0, 0, 0, 3, 0, 0, 0, 0.5}, {0.5, 2, 3}},
      {3, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {1, 1, 1}},
      {3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {4, 3, {1, 0, 2, 0, 0, 0, 3, 0, 4, 0, 0, 0}, {0, std::sqrt(15 - std::sqrt(221.0)), std::sqrt(15 + std::sqrt(221.0))}},
      {3, 3, {1, 1, 0, 0, 1, 1, 0, 0, 1}, {}},
      {2, 2, {0, 0, 3, 4}, {0, 5}},
  };
  Workspaces ws(4);
  for (const Special& c : cases) {
    const Matrix a(c.m, c.n, c.rows);
    const Svd d(a, ws.svd);
    std::vector<double> got(d.w.get() + 1, d.w.get() + c.n + 1);
    std::sort(got.begin(), got.end());
    for (std::size_t j = 0; j < c.singular.size(); ++j) EXPECT_NEAR(got[j], c.singular[j], 1e-14);
    for (int j = 1; j <= c.n; ++j) EXPECT_GE(d.w[j], 0);
    for (int i = 1; i <= c.m; ++i)
      for (int j = 1; j <= c.n; ++j) {
        double x = 0;
        for (int k = 1; k <= c.n; ++k) x += d.u[i][k] * d.w[k] * d.v[j][k];
        EXPECT_NEAR(x, a.a[i][j], 1e-14);
      }
    for (int j = 1; j <= c.n; ++j)
      for (int k = 1; k <= c.n; ++k) {
        double vv = 0;
        for (int i = 1; i <= c.n; ++i) vv += d.v[i][j] * d.v[i][k];
        EXPECT_NEAR(vv, j == k, 1e-14);
      }
  }
}

TEST_F(Dense, AZeroLastRowGivesAZeroSingularValueThatBackSubstitutionIgnores) {
  Workspaces ws(3);
  Svd d(Matrix(3, 3, {1, 2, 0, 0, 1, 1, 0, 0, 0}), ws.svd);
  int zero = 0;
  for (int j = 1; j <= 3; ++j)
    if (d.w[j] < 1e-14) {
      d.w[j] = 0;
      zero = j;
    }
  ASSERT_NE(zero, 0);
  // The null space of the rows is (2, -1, 1) / sqrt 6.
  EXPECT_NEAR(std::fabs(d.v[1][zero] * 2 - d.v[2][zero] + d.v[3][zero]), std::sqrt(6.0), 1e-12);
  double b[4] = {0, 3, 2, 0}, x[4];
  svd_back_substitute(d.u.get(), d.w.get(), d.v.get(), 3, 3, b, x, ws.svd);
  EXPECT_NEAR(x[1] + 2 * x[2], 3, 1e-12);
  EXPECT_NEAR(x[2] + x[3], 2, 1e-12);
  EXPECT_NEAR(2 * x[1] - x[2] + x[3], 0, 1e-12);  // the least-norm solution
}

TEST_F(Dense, LuSolvesAKnownSystemWithRowExchanges) {
  Workspaces ws(3);
  const Matrix a(3, 3, {0, 2, 1, 1, 1, 0, 3, 0, 1});
  int indx[4];
  double parity = 0;
  // det = 0 (1 - 0) - 2 (1 - 0) + 1 (0 - 3) = -5
  EXPECT_NEAR(lu_decompose(a.a.get(), 3, indx, &parity, ws.lu), 5, 1e-14);
  double b[4] = {0, 0, 1, 3};  // A (1, 0, 0); the leading zero takes the skip
  lu_back_substitute(a.a.get(), 3, indx, b);
  EXPECT_NEAR(b[1], 1, 1e-15);
  EXPECT_NEAR(b[2], 0, 1e-15);
  EXPECT_NEAR(b[3], 0, 1e-15);
}

}  // namespace

}  // namespace surfaces_kernel_dense_linear_test
