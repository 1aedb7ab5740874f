// The bicubic patch net that `surfbench --net` prints ("net N M", then the
// (3M + 1) rows of 3N + 1 points "x y z"), read by the OCCT peers.
#pragma once

#include <cstdio>
#include <vector>

struct BezierNet {
  int n = 0, m = 0;
  std::vector<double> p;
  int cols() const { return 3 * n + 1; }
  int rows() const { return 3 * m + 1; }
  // Point k of row r.
  const double* at(int r, int k) const { return &p[3 * (static_cast<size_t>(r) * cols() + k)]; }
};

// False when the file does not open or is not such a net.
inline bool read_bezier_net(const char* path, BezierNet* net) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  bool ok = std::fscanf(f, "net %d %d", &net->n, &net->m) == 2 && net->n >= 1 && net->m >= 1 &&
            net->n <= 1000 && net->m <= 1000;
  if (ok) {
    net->p.resize(3 * static_cast<size_t>(net->cols()) * net->rows());
    for (double& x : net->p)
      if (std::fscanf(f, "%lf", &x) != 1) ok = false;
  }
  std::fclose(f);
  return ok;
}
