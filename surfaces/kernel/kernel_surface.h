// The kernel's surface: a net of n x m bicubic Bezier patches with the power
// coefficients of its position and of all first and second derivatives, and
// its evaluation (INQ_SURF) by Horner's rule on one patch. The global
// parameter of patch i runs from i to i + 1: u in [0, n], v in [0, m].
#pragma once

#include <cstddef>

// The Bezier net that crosses between model and kernel.
struct PatchNet {
  int n = 0;                       // patches in u
  int m = 0;                       // patches in v
  double* net = nullptr;           // (3m + 1) rows of (3n + 1) points x, y, z
  unsigned char closed = 0;        // 1 closed in u, 2 in v, 3 both
};

struct KernelSurface {
  int kind = 0;           // 0: bicubic Bezier patch net
  int n = 0;              // patches in u
  int m = 0;              // patches in v
  int window_u = 0;       // patch used while the patch window is on
  int window_v = 0;
  int closed = 0;         // 0 open, 1 periodic in u, 2 periodic in v, 3 both (not wrapped)
  int order = 4;
  int reserved1 = 0;
  int side = 1;           // 1 keeps Su x Sv as the normal, anything else flips it
  double offset = 0.0;    // radius x side written by the blend and intersection systems
  double* u_params = nullptr;   // n + 1 values 0 .. n
  double* u_bound[2] = {nullptr, nullptr};
  double* v_params = nullptr;   // m + 1 values 0 .. m
  double* v_bound[2] = {nullptr, nullptr};
  double* net = nullptr;  // borrowed: row index along v, point index along u
  int reserved2 = 0;
  double box[6] = {0, 0, 0, 0, 0, 0};   // min x y z, max x y z of the net
  double placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  char* name = nullptr;
  // position, d/du, d/dv, d2/du2, d2/dudv, d2/dv2: 48nm doubles each, one
  // allocation owned through coef[0]. Layer x, y, z of 16nm each, a matrix of
  // 4m rows by 4n columns; patch (i, j) at 16n j + 4i, element [r][c] the
  // coefficient of s^(3-c) t^(3-r).
  double* coef[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The position's coefficients again, patch by patch for evaluations of
  // the point alone, in the same allocation: patch (i, j) at 48(n j + i),
  // coordinate x at + 16x, element [r][c] of coef[0] at 4c + r. Null: none.
  double* point_rows = nullptr;
};

// Builds the record, its parameter arrays and coefficients from the current
// kernel chain; the net is borrowed. The placement is the identity. A net of
// fewer than one patch either way is kernel error 1.
KernelSurface* new_kernel_surface(const PatchNet* net, KernelSurface** out);
// The doubles of the coefficient block new_kernel_surface allocates for n x m
// patches: six coefficient arrays and the point rows, 48 doubles a patch each.
constexpr unsigned long long kernel_surface_block_doubles(unsigned long long n, unsigned long long m) {
  return n * m * 48 * 7;
}
// Frees what new_kernel_surface allocated (never the net or the name); 0 for null.
int free_kernel_surface(KernelSurface* s);
void bezier_net_to_power_basis(KernelSurface* s);
void kernel_surface_bbox(KernelSurface* s);

// Position and partial derivatives up to total order c (0..3; above 3 warns
// and gives order 3). Entry [a][b] = d^(a+b)S / du^a dv^b at 3((c + 1)a + b);
// entries with a + b > c are left alone.
void INQ_SURF(const KernelSurface* s, double u, double v, int c, double* out);
// The same for the z layer alone, one double an entry at (c + 1)a + b.
void INQ_SURF_SCALAR(const KernelSurface* s, double u, double v, int c, double* out);

// Points of the line of constant u of a surface, each the same as INQ_SURF's
// of order 0: the rows of the patches it meets are evaluated at u once (for
// the last two patches), so a point takes one polynomial in v a coordinate.
// The patch window must not change between start and the points.
class SurfaceULine {
 public:
  void start(const KernelSurface* s, double u);
  void point(double v, double out[3]);

 private:
  const KernelSurface* s_ = nullptr;
  double u_ = 0, su_ = 0;
  bool own_way_ = false;  // INQ_SURF itself: window on or u out of range
  int i_ = 0;
  int rows_of_[2] = {-1, -1};  // patch j of rows_[k]
  int next_ = 0;
  double rows_[2][3][4];
};

// The patch window freezes evaluation to the surface's window patch. Answers
// the previous flag.
int set_patch_window(int on);
int get_patch_window();

// The patch window off for a scope, then as it was.
class PatchWindowOff {
 public:
  PatchWindowOff() : kept_(set_patch_window(0)) {}
  PatchWindowOff(const PatchWindowOff&) = delete;
  PatchWindowOff& operator=(const PatchWindowOff&) = delete;
  ~PatchWindowOff() { set_patch_window(kept_); }

 private:
  int kept_;
};

// Offset surface S + d n (d = the surface's offset): point and derivatives.
// They leave the unit normal (and, second order, its derivatives) behind in
// offset_normal(), offset_normal_du(), offset_normal_dv(); zero where d = 0
// or the normal vanishes.
void offset_surface_d1(const KernelSurface* s, double u, double v, double p[3], double su[3],
                       double sv[3]);
void offset_surface_d2(const KernelSurface* s, double u, double v, double p[3], double su[3],
                       double sv[3], double suu[3], double suv[3], double svv[3]);
const double* offset_normal();
const double* offset_normal_du();
const double* offset_normal_dv();

// Su x Sv and its partial derivatives up to order k (0..2) from INQ_SURF
// output of order k + 1: N, Nu, Nv, Nuu, Nuv, Nvv.
void cross_normal_partials(const double* d, int k, double out[6][3]);

// Moves every net point by the 4 x 4 matrix (row vectors); the coefficients
// and the box are not rebuilt.
void transform_kernel_surface(KernelSurface* s, const double m[16]);
// closed from the net's patch-corner points, matching within tol.
void set_closed_from_net(KernelSurface* s, double tol);
PatchNet* surface_to_patch_net(const KernelSurface* s, PatchNet** out);
void free_patch_net(PatchNet* net);
