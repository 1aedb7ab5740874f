#include "surfaces/kernel/dense_linear.h"

#include <algorithm>
#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

// Creates, checks or releases a workspace of one work vector.
template <class W>
int vector_workspace(int n, int flag, W** ws, W*& current, const char* mismatch) {
  if (flag == 0) {
    if (W* w = *ws) {
      if (current == w) current = nullptr;
      free_numeric_record(w, w->n, {&w->work});
      *ws = nullptr;
    }
    return 0;
  }
  if (!*ws) {
    if (n < 0) numerical_error(mismatch);
    auto* w = static_cast<W*>(numeric_record(sizeof(W)));
    w->n = n;
    fill_numeric_record(w, n, {&w->work});
    *ws = w;
  } else if ((*ws)->n < n) {
    numerical_error(mismatch);
  }
  current = *ws;
  return (*ws)->n;
}

double sign_of(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

double pythag(double a, double b) {
  const double x = std::fabs(a), y = std::fabs(b);
  const double big = std::max(x, y), small = std::min(x, y);
  if (big == 0) return 0;
  const double r = small / big;
  return big * std::sqrt(1 + r * r);
}

double* svd_work(SvdWorkspace* ws, int n) {
  if (!ws) ws = kernel_context().svd_current;
  if (!ws || ws->n < n) numerical_error("Incompatible dimensions in svdcmp");
  return ws->work;
}

bool zero_below(double* const* a, int i, int m) {
  for (int k = i + 1; k <= m; ++k)
    if (a[k][i] != 0) return false;
  return true;
}

bool zero_right(double* const* a, int i, int l, int n) {
  for (int k = l + 1; k <= n; ++k)
    if (a[i][k] != 0) return false;
  return true;
}

// Householder reduction of a to bidiagonal form: w the diagonal, rv1 the
// superdiagonal. A column or row that needs no reflection keeps its value and
// gets a zero in place of its reflection vector's first element (never zero
// for a real reflection), so that the identity is accumulated for it.
// Returns anorm.
double bidiagonalise(double** a, int m, int n, double* w, double* rv1) {
  double g = 0, scale = 0, anorm = 0;
  for (int i = 1; i <= n; ++i) {
    const int l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0;
    double s = 0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0 && zero_below(a, i, m)) {
        // Already reduced: no reflection, marked by a zero diagonal.
        g = a[i][i];
        scale = 1;
        a[i][i] = 0;
      } else if (scale != 0) {
        for (int k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        const double f = a[i][i];
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j <= n; ++j) {
          double sum = 0;
          for (int k = i; k <= m; ++k) sum += a[k][i] * a[k][j];
          const double ff = sum / h;
          for (int k = i; k <= m; ++k) a[k][j] += ff * a[k][i];
        }
        for (int k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0 && zero_right(a, i, l, n)) {
        g = a[i][l];
        scale = 1;
        a[i][l] = 0;
      } else if (scale != 0) {
        for (int k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int j = l; j <= m; ++j) {
          double sum = 0;
          for (int k = l; k <= n; ++k) sum += a[j][k] * a[i][k];
          for (int k = l; k <= n; ++k) a[j][k] += sum * rv1[k];
        }
        for (int k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    const double size = std::fabs(w[i]) + std::fabs(rv1[i]);
    anorm = std::isnan(size) || size > anorm ? size : anorm;
  }
  return anorm;
}

// V from the right-hand transformations, then U (in a) from the left-hand ones.
void accumulate(double** a, int m, int n, const double* w, const double* rv1, double** v) {
  double g = 0;
  int l = n + 1;
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0 && a[i][l] != 0) {
        for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          double s = 0;
          for (int k = l; k <= n; ++k) s += a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0;
    }
    v[i][i] = 1;
    g = rv1[i];
    l = i;
  }
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; ++j) a[i][j] = 0;
    if (g != 0 && a[i][i] == 0) {
      for (int j = i; j <= m; ++j) a[j][i] = 0;
    } else if (g != 0) {
      g = 1 / g;
      for (int j = l; j <= n; ++j) {
        double s = 0;
        for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
        const double f = (s / a[i][i]) * g;
        for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      for (int j = i; j <= m; ++j) a[j][i] = 0;
    }
    ++a[i][i];
  }
}

void rotate_columns(double** x, int rows, int p, int q, double c, double s) {
  for (int j = 1; j <= rows; ++j) {
    const double y = x[j][p], z = x[j][q];
    x[j][p] = y * c + z * s;
    x[j][q] = z * c - y * s;
  }
}

// Implicit-shift QR sweeps on the bidiagonal form, from the last value down.
void diagonalise(double** a, int m, int n, double* w, double* rv1, double** v, double anorm) {
  for (int k = n; k >= 1; --k) {
    for (int its = 1;; ++its) {
      bool cancel = true;
      int l = k, nm = 0;
      for (; l >= 1; --l) {
        nm = l - 1;
        if (std::fabs(rv1[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (cancel) {
        double c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          const double g = w[i];
          double h = pythag(f, g);
          w[i] = h;
          h = 1 / h;
          c = g * h;
          s = -f * h;
          rotate_columns(a, m, nm, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 100) numerical_error("No convergence in ITERNUM SVDCMP iterations");
      double x = w[l];
      nm = k - 1;
      double y = w[nm], g = rv1[nm], h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = pythag(f, 1);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      double c = 1, s = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        rotate_columns(v, n, j, i, c, s);
        z = pythag(f, h);
        w[j] = z;
        if (z != 0) {
          z = 1 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotate_columns(a, m, j, i, c, s);
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

int svdcmp(int n, int flag, SvdWorkspace** ws) {
  return vector_workspace(n, flag, ws, kernel_context().svd_current, "Incompatible dimensions in svdcmp");
}

void SVDCMP(double** a, int m, int n, double* w, double** v, SvdWorkspace* ws) {
  if (m < n) numerical_error("SVDCMP: You must augment A with extra zero rows");
  double* rv1 = svd_work(ws, n);
  const double anorm = bidiagonalise(a, m, n, w, rv1);
  if (!std::isfinite(anorm)) numerical_error("Nonsense matrix elements in svdcmp!");
  accumulate(a, m, n, w, rv1, v);
  diagonalise(a, m, n, w, rv1, v, anorm);
}

void svd_back_substitute(double* const* u, const double* w, double* const* v, int m, int n, const double* b,
                         double* x, SvdWorkspace* ws) {
  double* tmp = svd_work(ws, n);
  for (int j = 1; j <= n; ++j) {
    double s = 0;
    if (w[j] != 0) {
      for (int i = 1; i <= m; ++i) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    double s = 0;
    for (int k = 1; k <= n; ++k) s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

int ludcmp(int n, int flag, LuWorkspace** ws) {
  return vector_workspace(n, flag, ws, kernel_context().lu_current, "Incompatible dimensions in ludcmp");
}

double lu_decompose(double** a, int n, int* indx, double* d, LuWorkspace* ws) {
  if (!ws) ws = kernel_context().lu_current;
  if (!ws || ws->n < n) numerical_error("Incompatible dimensions in ludcmp");
  double* vv = ws->work;
  *d = 1;
  for (int i = 1; i <= n; ++i) {
    double big = 0;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0) return 0;
    vv[i] = 1 / big;
  }
  double det = 1;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double scaled = vv[i] * std::fabs(sum);
      if (scaled >= big) {
        big = scaled;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      *d = -*d;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    det *= a[j][j];
    if (a[j][j] == 0) a[j][j] = 1e-20;
    if (j != n) {
      const double r = 1 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= r;
    }
  }
  return std::fabs(det);
}

void lu_back_substitute(double* const* a, int n, const int* indx, double* b) {
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (first) {
      for (int j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}
