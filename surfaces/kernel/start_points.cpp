#include "surfaces/kernel/start_points.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/newton_refine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

constexpr int kRetryLimit = 2;
// Depth to which patch pairs that may hold a closed loop are split.
constexpr int kLoopDepth = 2;
// Nodes a patch tree has room for from the start (it grows beyond).
constexpr std::size_t kTreeReserve = 128;
constexpr std::size_t kCurveReserve = 32;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The margin of the search under way (the size of the debug crosses).
double g_mark_margin = 0.0;
std::atomic<int> g_failing_task{-1};

// Buckets: u-borders of A, v-borders of A, of B; inner lines of split pairs.
enum BucketKind { kAu = 0, kAv = 1, kBu = 2, kBv = 3, kInner = 4 };

// A start point's block: x[1..4] at block[1..4], the tangent at
// block[6..9], the 3D point at block[10..12].
static_assert(kStartPointBlock >= 13);

struct Box {
  double lo[3], hi[3];
  double diag2;
};

template <int N>
Box box_of(const double (*p)[3], double margin) {
  Box b;
  for (int c = 0; c < 3; ++c) {
    b.lo[c] = b.hi[c] = p[0][c];
    for (int k = 1; k < N; ++k) {
      b.lo[c] = std::min(b.lo[c], p[k][c]);
      b.hi[c] = std::max(b.hi[c], p[k][c]);
    }
  }
  b.diag2 = 0;
  for (int c = 0; c < 3; ++c) {
    const double e = b.hi[c] - b.lo[c];
    b.diag2 += e * e;
    b.lo[c] -= margin;
    b.hi[c] += margin;
  }
  return b;
}

bool overlap(const Box& a, const Box& b) {
  for (int c = 0; c < 3; ++c)
    if (a.lo[c] > b.hi[c] || b.lo[c] > a.hi[c]) return false;
  return true;
}

// The normal cone of a patch: the Bezier coefficients of Su x Sv span it.
struct Cone {
  double axis[3];
  double angle;  // half-angle; pi or more: every direction
};

// A patch: 16 control points, row r (along v) and column c (along u) at
// 4r + c; children (made once) at child .. child + 3 of its tree.
struct PatchNode {
  // Points, range and box are left for the maker to write (no zeroing of
  // the nodes a split adds).
  PatchNode() {}
  double p[16][3];
  double ua, ub, va, vb;
  Box box;
  int child = -1;
  bool has_cone = false;  // cone made on first use
  Cone cone;
};

struct CurveNode {
  double p[4][3];
  double ta, tb;
  Box box;
  int child = -1;
};

// de Casteljau at 1/2 of four points (Stride apart) into left and right
// (OutStride apart).
template <int Stride, int OutStride>
void split4(const double (*p)[3], double (*l)[3], double (*r)[3]) {
  for (int x = 0; x < 3; ++x) {
    const double p0 = p[0][x], p1 = p[Stride][x], p2 = p[2 * Stride][x], p3 = p[3 * Stride][x];
    const double a = 0.5 * (p0 + p1), b = 0.5 * (p1 + p2), c = 0.5 * (p2 + p3);
    const double d = 0.5 * (a + b), e = 0.5 * (b + c);
    const double f = 0.5 * (d + e);
    l[0][x] = p0;
    l[OutStride][x] = a;
    l[2 * OutStride][x] = d;
    l[3 * OutStride][x] = f;
    r[0][x] = f;
    r[OutStride][x] = e;
    r[2 * OutStride][x] = c;
    r[3 * OutStride][x] = p3;
  }
}

void split_patch(std::vector<PatchNode>& tree, int index, double margin) {
  if (tree[index].child >= 0) return;
  const int first = static_cast<int>(tree.size());
  tree.resize(tree.size() + 4);
  PatchNode& p = tree[index];
  p.child = first;
  // Rows (along u) first, into children 0 (left) and 1 (right), then
  // columns (along v), in place (split4 reads its points before it writes).
  PatchNode* k = &tree[first];
  for (int r = 0; r < 4; ++r) split4<1, 1>(p.p + 4 * r, k[0].p + 4 * r, k[1].p + 4 * r);
  const double um = 0.5 * (p.ua + p.ub), vm = 0.5 * (p.va + p.vb);
  for (int c = 0; c < 4; ++c) {
    split4<4, 4>(k[0].p + c, k[0].p + c, k[2].p + c);
    split4<4, 4>(k[1].p + c, k[1].p + c, k[3].p + c);
  }
  const double us[2][2] = {{p.ua, um}, {um, p.ub}}, vs[2][2] = {{p.va, vm}, {vm, p.vb}};
  for (int q = 0; q < 4; ++q) {
    k[q].ua = us[q % 2][0];
    k[q].ub = us[q % 2][1];
    k[q].va = vs[q / 2][0];
    k[q].vb = vs[q / 2][1];
    k[q].box = box_of<16>(k[q].p, margin);
  }
}

void split_curve(std::vector<CurveNode>& tree, int index, double margin) {
  if (tree[index].child >= 0) return;
  const int first = static_cast<int>(tree.size());
  tree.resize(tree.size() + 2);
  CurveNode& c = tree[index];
  c.child = first;
  CurveNode* k = &tree[first];
  split4<1, 1>(c.p, k[0].p, k[1].p);
  const double tm = 0.5 * (c.ta + c.tb);
  k[0].ta = c.ta;
  k[0].tb = tm;
  k[1].ta = tm;
  k[1].tb = c.tb;
  for (int q = 0; q < 2; ++q) k[q].box = box_of<4>(k[q].p, margin);
}

const double* net_point(const KernelSurface* s, int row, int col) {
  return s->net + 3 * (static_cast<std::size_t>(row) * (3 * static_cast<std::size_t>(s->n) + 1) + col);
}

bool periodic_u(const KernelSurface* s) { return s->closed == 1 || s->closed == 3; }
bool periodic_v(const KernelSurface* s) { return s->closed == 2 || s->closed == 3; }

PatchNode top_patch(const KernelSurface* s, int i, int j, double margin) {
  PatchNode p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < 3; ++x) p.p[4 * r + c][x] = net_point(s, 3 * j + r, 3 * i + c)[x];
  p.ua = i;
  p.ub = i + 1;
  p.va = j;
  p.vb = j + 1;
  p.box = box_of<16>(p.p, margin);
  return p;
}

// A line of constant u (along v) or constant v (along u) of the line
// surface: a patch border, or an inner line of a split patch.
struct Line {
  int along_v;      // 1: u fixed, t runs along v
  double fixed;
  int bucket;       // BucketKind
  int index;        // border index (bucket) for patch borders
  double ta, tb;
  int patch;        // the top-level patch index along t (snapping), -1 none
  double p[4][3];
  Box box = {};     // of p with the margin (finish_line)
  double leg = 0;   // largest leg of p
};

double largest_leg(const double (*p)[3], int count, int stride) {
  double l2 = 0;
  for (int k = 0; k + 1 < count; ++k) {
    double d[3];
    kvec3_sub(d, p[(k + 1) * stride], p[k * stride]);
    l2 = std::max(l2, kvec3_dot(d, d));
  }
  return std::sqrt(l2);
}

void finish_line(Line& line, double margin) {
  line.box = box_of<4>(line.p, margin);
  line.leg = largest_leg(line.p, 4, 1);
}

struct Settings {
  double margin = 0, margin2 = 0, eps = 0;
  int mode = 0;
};

struct Find {
  double x[4];   // (uA, vA, uB, vB)
  double xyz[3];
  int bucket;
  int index;
};


// The weight of the product of u-difference (r, c) and v-difference
// (r2, c2) in the Bezier coefficients of Su x Sv.
struct ConeWeights {
  double w[4][3][3][4];
  ConeWeights() {
    const double c2[3] = {1, 2, 1}, c3[4] = {1, 3, 3, 1}, c5[6] = {1, 5, 10, 10, 5, 1};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        for (int r2 = 0; r2 < 3; ++r2)
          for (int c2i = 0; c2i < 4; ++c2i)
            w[r][c][r2][c2i] = c2[c] * c3[c2i] / c5[c + c2i] * c3[r] * c2[r2] / c5[r + r2];
  }
};

Cone normal_cone(const PatchNode& p) {
  static const ConeWeights weights;
  // Coordinate by coordinate (x, y, z arrays), so that the four products of
  // one u-difference with a row of v-differences go side by side.
  double n[3][6][6] = {};
  // The differences of the net along v, made once.
  double dv[3][3][4];
  for (int r2 = 0; r2 < 3; ++r2)
    for (int c2i = 0; c2i < 4; ++c2i)
      for (int k = 0; k < 3; ++k) dv[k][r2][c2i] = p.p[4 * (r2 + 1) + c2i][k] - p.p[4 * r2 + c2i][k];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      double du[3];
      kvec3_sub(du, p.p[4 * r + c + 1], p.p[4 * r + c]);
      for (int r2 = 0; r2 < 3; ++r2) {
        const double* w = weights.w[r][c][r2];
        double* nx = &n[0][r + r2][c];
        double* ny = &n[1][r + r2][c];
        double* nz = &n[2][r + r2][c];
        for (int c2i = 0; c2i < 4; ++c2i) {
          // du x dv, written out.
          const double x = du[1] * dv[2][r2][c2i] - du[2] * dv[1][r2][c2i];
          const double y = du[2] * dv[0][r2][c2i] - du[0] * dv[2][r2][c2i];
          const double z = du[0] * dv[1][r2][c2i] - du[1] * dv[0][r2][c2i];
          nx[c2i] += w[c2i] * x;
          ny[c2i] += w[c2i] * y;
          nz[c2i] += w[c2i] * z;
        }
      }
    }
  Cone cone{{0, 0, 0}, 4.0};
  double unit[36][3];
  int count = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const double v[3] = {n[0][i][j], n[1][i][j], n[2][i][j]};
      const double l = std::sqrt(kvec3_dot(v, v));
      if (l <= 1e-300) continue;
      for (int k = 0; k < 3; ++k) {
        unit[count][k] = v[k] / l;
        cone.axis[k] += unit[count][k];
      }
      ++count;
    }
  const double l = std::sqrt(kvec3_dot(cone.axis, cone.axis));
  if (count == 0 || l < 1e-9) return cone;
  for (double& a : cone.axis) a /= l;
  // The largest angle from the axis. acos falls by at least the fall of its
  // argument, far more than its rounding error over 1e-9: only arguments
  // that close to the smallest can give the largest angle.
  double dots[36];
  double least = kInf;
  for (int k = 0; k < count; ++k) {
    dots[k] = std::clamp(kvec3_dot(unit[k], cone.axis), -1.0, 1.0);
    if (dots[k] < least) least = dots[k];
  }
  double worst = 0;
  for (int k = 0; k < count; ++k)
    if (!(dots[k] > least + 1e-9)) worst = std::max(worst, std::acos(dots[k]));
  cone.angle = worst;
  return cone;
}

// Whether a normal of one cone can be parallel to a normal of the other:
// only then can the patches meet in a closed loop.
bool loop_possible(const Cone& a, const Cone& b) {
  const double spread = a.angle + b.angle + 1e-9;
  if (spread >= M_PI / 2) return true;
  const double theta = std::acos(std::clamp(kvec3_dot(a.axis, b.axis), -1.0, 1.0));
  return theta <= spread || M_PI - theta <= spread;
}

// One task of the search: a patch (tree) of surface s1 against lines of s2.
class PairSearch {
 public:
  PairSearch(const KernelSurface* s1, const KernelSurface* s2, bool s1_is_a, const Settings& set)
      : s1_(s1), s2_(s2), s1_is_a_(s1_is_a), set_(set) {
    curves_.reserve(kCurveReserve);
  }

  // Searches the top-level patch (i, j) of s1 against the lines.
  void search_patch(int i, int j, const std::vector<Line>& lines, std::vector<Find>* out) {
    own_.reserve(kTreeReserve);
    own_.assign(1, top_patch(s1_, i, j, set_.margin));
    tree_ = &own_;
    root_ = 0;
    top_i_ = i;
    top_j_ = j;
    snap_ = true;
    prepare_top();
    const PatchNode p = own_[0];  // a copy: splitting grows the tree
    // Planarity: the diagonals' cross product and the distances from the plane.
    double d1[3], d2[3], nrm[3];
    kvec3_sub(d1, p.p[15], p.p[0]);
    kvec3_sub(d2, p.p[12], p.p[3]);
    kvec3_cross(nrm, d1, d2);
    bool planar = kvec3_dot(nrm, nrm) >= set_.margin2;
    const double tau = set_.margin / 1e4;
    if (planar) {
      kvec3_normalize(nrm, nrm);
      for (const auto& q : p.p) {
        double d[3];
        kvec3_sub(d, q, p.p[0]);
        if (std::fabs(kvec3_dot(d, nrm)) > tau) planar = false;
      }
    }
    for (const Line& line : lines) {
      if (planar) {
        double d[4];
        for (int k = 0; k < 4; ++k) {
          double e[3];
          kvec3_sub(e, line.p[k], p.p[0]);
          d[k] = kvec3_dot(e, nrm);
        }
        // A curve that reaches the plane (within tau) at its far end counts
        // as crossing it.
        bool go = false;
        for (int k = 1; k < 4; ++k) {
          if (d[0] < -tau)
            go = go || d[k] >= -tau;
          else if (d[0] > tau)
            go = go || d[k] <= tau;
          else
            go = go || std::fabs(d[k]) > tau;
        }
        if (!go) continue;
      }
      run_line(line, out);
      if (set_.mode == 1 && !out->empty()) return;
    }
  }

  // Seeds the node of s1's tree against lines of s2, without snapping; the
  // finds go to the inner bucket. The subdivision splits nodes of that tree,
  // where they stay for later searches.
  void search_node(std::vector<PatchNode>& tree, int node, const std::vector<Line>& lines, std::vector<Find>* out) {
    tree_ = &tree;
    root_ = node;
    snap_ = false;
    prepare_top();
    for (const Line& line : lines) {
      run_line(line, out);
      if (set_.mode == 1 && !out->empty()) return;
    }
  }

 private:
  // The subdivision threshold and the top patch's largest legs along u and v.
  void prepare_top() {
    const PatchNode& top = (*tree_)[root_];
    threshold_ = top.box.diag2 / 100;
    leg_u_ = 0;
    leg_v_ = 0;
    for (int r = 0; r < 4; ++r) leg_u_ = std::max(leg_u_, largest_leg(top.p + 4 * r, 4, 1));
    for (int col = 0; col < 4; ++col) leg_v_ = std::max(leg_v_, largest_leg(top.p + col, 4, 4));
  }

  void run_line(const Line& line, std::vector<Find>* out) {
    if (!overlap((*tree_)[root_].box, line.box)) return;  // the subdivision's first test
    line_ = &line;
    if (line.along_v) u_line_.start(s2_, line.fixed);
    out_ = out;
    counter_ = 0;
    curves_.assign(1, CurveNode{});
    CurveNode& c = curves_[0];
    for (int k = 0; k < 4; ++k)
      for (int x = 0; x < 3; ++x) c.p[k][x] = line.p[k][x];
    c.ta = line.ta;
    c.tb = line.tb;
    c.box = line.box;
    leg_t_ = line.leg;
    subdivide(root_, 0);
    curves_.clear();
  }

  // True: stop this pair.
  bool subdivide(int pi, int ci) {
    std::vector<PatchNode>& patches = *tree_;
    if (!overlap(patches[pi].box, curves_[ci].box)) return false;
    const bool p_small = threshold_ > patches[pi].box.diag2;
    const bool c_small = threshold_ > curves_[ci].box.diag2;
    if (p_small && c_small) return leaf(pi, ci);
    if (p_small) {
      split_curve(curves_, ci, set_.margin);
      const int c0 = curves_[ci].child;
      return subdivide(pi, c0) || subdivide(pi, c0 + 1);
    }
    split_patch(patches, pi, set_.margin);
    const int p0 = patches[pi].child;
    if (c_small) {
      for (int q = 0; q < 4; ++q)
        if (subdivide(p0 + q, ci)) return true;
      return false;
    }
    split_curve(curves_, ci, set_.margin);
    const int c0 = curves_[ci].child;
    for (int side = 0; side < 2; ++side)
      for (int q = 0; q < 4; ++q)
        if (subdivide(p0 + q, c0 + side)) return true;
    return false;
  }

  // The line's point at t, with first derivatives for order 1 (as INQ_SURF).
  void line_point(double t, int order, double out[9]) const {
    if (line_->along_v)
      INQ_SURF(s2_, line_->fixed, t, order, out);
    else
      INQ_SURF(s2_, t, line_->fixed, order, out);
  }

  // x clamped into the parameter ranges: (u, v) of s1 and the line's t.
  void clamped(const double* x, double* u, double* v, double* t) const {
    *u = std::clamp(x[1], 0.0, static_cast<double>(s1_->n));
    *v = std::clamp(x[2], 0.0, static_cast<double>(s1_->m));
    *t = std::clamp(x[3], 0.0, static_cast<double>(line_->along_v ? s2_->m : s2_->n));
  }

  // S1(u, v) minus the line's point at t, x clamped into the ranges.
  static void values(const double* x, double* f, void* user) {
    const auto* self = static_cast<const PairSearch*>(user);
    double a[3], b[3], u, v, t;
    self->clamped(x, &u, &v, &t);
    INQ_SURF(self->s1_, u, v, 0, a);
    if (self->line_->along_v)
      self->u_line_.point(t, b);
    else
      self->line_point(t, 0, b);
    for (int k = 0; k < 3; ++k) f[k + 1] = a[k] - b[k];
  }

  // The values and the derivatives at x itself; inside the ranges the
  // values come from the same evaluations.
  static void jacobian(const double* x, double* f, double** j, void* user) {
    const auto* self = static_cast<const PairSearch*>(user);
    double a[9], b[9], u, v, t;
    INQ_SURF(self->s1_, x[1], x[2], 1, a);
    self->line_point(x[3], 1, b);
    self->clamped(x, &u, &v, &t);
    if (u == x[1] && v == x[2] && t == x[3])
      for (int k = 0; k < 3; ++k) f[k + 1] = a[k] - b[k];
    else
      values(x, f, user);
    const double* bt = self->line_->along_v ? b + 3 : b + 6;
    for (int k = 0; k < 3; ++k) {
      j[k + 1][1] = a[6 + k];
      j[k + 1][2] = a[3 + k];
      j[k + 1][3] = -bt[k];
    }
  }

  static RefineBound range(const KernelSurface* s, bool u, double margin) {
    const bool per = u ? periodic_u(s) : periodic_v(s);
    if (per) return {-kInf, kInf, margin};
    return {0.0, static_cast<double>(u ? s->n : s->m), margin};
  }

  static double wrap(double x, int n, bool per) {
    if (!per) return x;
    x = std::fmod(x, static_cast<double>(n));
    return x < 0 ? x + n : x;
  }

  bool leaf(int pi, int ci) {
    const PatchNode& p = (*tree_)[pi];
    const CurveNode& c = curves_[ci];
    double x[4] = {0, 0.5 * (p.ua + p.ub), 0.5 * (p.va + p.vb), 0.5 * (c.ta + c.tb)};
    RefineBound bounds[4] = {{0, 0, 0}, range(s1_, true, set_.margin), range(s1_, false, set_.margin),
                             range(s2_, !line_->along_v, set_.margin)};
    RefineControl control;
    control.user = this;
    double residual = 0;
    const int r = solve_refine(3, 3, x, values, jacobian, bounds, 10 * set_.margin2, 0.001, &control, x,
                               &residual, ws_);
    if (r != 0 && r != 2) return false;
    double u = x[1], v = x[2], t = x[3];
    if (snap_) {
      const double hu = leg_u_ > 0 ? set_.margin / (3 * leg_u_) : kInf;
      const double hv = leg_v_ > 0 ? set_.margin / (3 * leg_v_) : kInf;
      if (u < top_i_ + hu)
        u = top_i_;
      else if (u > top_i_ + 1 - hu)
        u = top_i_ + 1;
      if (v < top_j_ + hv)
        v = top_j_;
      else if (v > top_j_ + 1 - hv)
        v = top_j_ + 1;
      if (leg_t_ > set_.eps && line_->patch >= 0) {
        const double ht = set_.margin / (3 * leg_t_);
        if (t < line_->patch + ht)
          t = line_->patch;
        else if (t > line_->patch + 1 - ht)
          t = line_->patch + 1;
      }
    }
    u = wrap(u, s1_->n, periodic_u(s1_));
    v = wrap(v, s1_->m, periodic_v(s1_));
    double uv2[2] = {line_->fixed, t};
    if (!line_->along_v) std::swap(uv2[0], uv2[1]);
    uv2[0] = wrap(uv2[0], s2_->n, periodic_u(s2_));
    uv2[1] = wrap(uv2[1], s2_->m, periodic_v(s2_));
    double a[3], b[3];
    INQ_SURF(s1_, u, v, 0, a);
    INQ_SURF(s2_, uv2[0], uv2[1], 0, b);
    double d[3];
    kvec3_sub(d, a, b);
    if (kvec3_dot(d, d) <= set_.margin2) {
      Find f;
      const double own[2] = {u, v};
      const double* fa = s1_is_a_ ? own : uv2;
      const double* fb = s1_is_a_ ? uv2 : own;
      f.x[0] = fa[0];
      f.x[1] = fa[1];
      f.x[2] = fb[0];
      f.x[3] = fb[1];
      for (int k = 0; k < 3; ++k) f.xyz[k] = 0.5 * (a[k] + b[k]);
      f.bucket = line_->bucket;
      f.index = line_->index;
      out_->push_back(f);
    }
    if (set_.mode == 1) return true;
    if (counter_ < kRetryLimit) {
      ++counter_;
      return false;
    }
    return true;
  }

 public:
  RefineWorkspace** ws_ = nullptr;

 private:
  const KernelSurface* s1_;
  const KernelSurface* s2_;
  bool s1_is_a_;
  Settings set_;
  std::vector<PatchNode> own_;             // the tree of search_patch
  std::vector<PatchNode>* tree_ = nullptr;  // the tree searched
  int root_ = 0;                            // and its node searched
  std::vector<CurveNode> curves_;
  const Line* line_ = nullptr;
  mutable SurfaceULine u_line_;  // points of line_ when it runs along v
  std::vector<Find>* out_ = nullptr;
  double threshold_ = 0;
  int counter_ = 0;
  int top_i_ = 0, top_j_ = 0;
  bool snap_ = true;
  double leg_u_ = 0, leg_v_ = 0, leg_t_ = 0;
};

// The patch-border lines of s in search order: u-borders k, each v patch l;
// then v-borders k, each u patch l. bucket_u / bucket_v name their buckets.
std::vector<Line> border_lines(const KernelSurface* s, int bucket_u, int bucket_v, double margin) {
  std::vector<Line> lines;
  const int ku = periodic_u(s) ? s->n - 1 : s->n;
  const int kv = periodic_v(s) ? s->m - 1 : s->m;
  for (int k = 0; k <= ku; ++k)
    for (int l = 0; l < s->m; ++l) {
      Line line{1, static_cast<double>(k), bucket_u, k, static_cast<double>(l), l + 1.0, l, {}};
      for (int q = 0; q < 4; ++q)
        for (int x = 0; x < 3; ++x) line.p[q][x] = net_point(s, 3 * l + q, 3 * k)[x];
      finish_line(line, margin);
      lines.push_back(line);
    }
  for (int k = 0; k <= kv; ++k)
    for (int l = 0; l < s->n; ++l) {
      Line line{0, static_cast<double>(k), bucket_v, k, static_cast<double>(l), l + 1.0, l, {}};
      for (int q = 0; q < 4; ++q)
        for (int x = 0; x < 3; ++x) line.p[q][x] = net_point(s, 3 * k, 3 * l + q)[x];
      finish_line(line, margin);
      lines.push_back(line);
    }
  return lines;
}

// The inner lines of a split patch node: u = um over both v halves, v = vm
// over both u halves (borders of its children).
std::vector<Line> inner_lines(std::vector<PatchNode>& tree, int index, double margin) {
  split_patch(tree, index, margin);
  const PatchNode& p = tree[index];
  const PatchNode* k = &tree[p.child];
  const double um = 0.5 * (p.ua + p.ub), vm = 0.5 * (p.va + p.vb);
  std::vector<Line> lines;
  lines.reserve(4);
  for (int q : {0, 2}) {  // right column of children 0 and 2
    Line line{1, um, kInner, 0, k[q].va, k[q].vb, -1, {}};
    for (int r = 0; r < 4; ++r)
      for (int x = 0; x < 3; ++x) line.p[r][x] = k[q].p[4 * r + 3][x];
    finish_line(line, margin);
    lines.push_back(line);
  }
  for (int q : {0, 1}) {  // top row of children 0 and 1
    Line line{0, vm, kInner, 0, k[q].ua, k[q].ub, -1, {}};
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < 3; ++x) line.p[c][x] = k[q].p[12 + c][x];
    finish_line(line, margin);
    lines.push_back(line);
  }
  return lines;
}

// The search of one task, with its own refinement workspace.
class Task {
 public:
  Task() { refine_sol(3, 3, 1, &ws_); }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { refine_sol(0, 0, 0, &ws_); }
  RefineWorkspace** ws() { return &ws_; }

 private:
  RefineWorkspace* ws_ = nullptr;
};

// The normal cones of B's patch tree nodes down to the depth of the loop
// search, by top-level patch and place in its tree (the root 0, the children
// of k at 4k + 1 ..), each made once by the first task that needs it; a task
// that finds one being made makes its own (the same).
class ConeCache {
 public:
  static constexpr int kNodes = 1 + 4 + 16;
  static_assert(kLoopDepth == 2, "kNodes counts the nodes down to kLoopDepth");

  explicit ConeCache(std::size_t tops) : slots_(tops * kNodes) {}

  Cone get(std::size_t top, int node, const PatchNode& p) {
    Slot& slot = slots_[top * kNodes + static_cast<std::size_t>(node)];
    if (slot.state.load(std::memory_order_acquire) == kReady) return slot.cone;
    unsigned char expected = kEmpty;
    if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel)) return normal_cone(p);
    slot.cone = normal_cone(p);
    slot.state.store(kReady, std::memory_order_release);
    return slot.cone;
  }

 private:
  enum : unsigned char { kEmpty, kBusy, kReady };
  struct Slot {
    std::atomic<unsigned char> state{kEmpty};
    Cone cone{};
  };
  std::vector<Slot> slots_;
};

// Splits the pair (a node of A's tree, b node of B's tree) while their
// normal cones allow a closed loop, seeding each split pair's inner lines
// against the other patch.
// B's node ib is node b_node of the tree of B's top-level patch b_top.
void loop_search(const KernelSurface* a, const KernelSurface* b, std::vector<PatchNode>& ta, int ia,
                 std::vector<PatchNode>& tb, int ib, ConeCache& cones, std::size_t b_top, int b_node, int depth,
                 const Settings& set, RefineWorkspace** ws, std::vector<Find>* out) {
  if (!overlap(ta[ia].box, tb[ib].box)) return;
  if (!ta[ia].has_cone) {
    ta[ia].cone = normal_cone(ta[ia]);
    ta[ia].has_cone = true;
  }
  if (!tb[ib].has_cone) {
    tb[ib].cone = cones.get(b_top, b_node, tb[ib]);
    tb[ib].has_cone = true;
  }
  if (!loop_possible(ta[ia].cone, tb[ib].cone)) return;
  {
    const std::vector<Line> la = inner_lines(ta, ia, set.margin);
    PairSearch sb(b, a, false, set);
    sb.ws_ = ws;
    sb.search_node(tb, ib, la, out);
    if (set.mode == 1 && !out->empty()) return;
    const std::vector<Line> lb = inner_lines(tb, ib, set.margin);
    PairSearch sa(a, b, true, set);
    sa.ws_ = ws;
    sa.search_node(ta, ia, lb, out);
    if (set.mode == 1 && !out->empty()) return;
  }
  if (depth >= kLoopDepth) return;
  for (int qa = 0; qa < 4; ++qa)
    for (int qb = 0; qb < 4; ++qb) {
      loop_search(a, b, ta, ta[ia].child + qa, tb, tb[ib].child + qb, cones, b_top, 4 * b_node + 1 + qb, depth + 1,
                  set, ws, out);
      if (set.mode == 1 && !out->empty()) return;
    }
}

double dist2(const double* p, const double* q) {
  double d[3];
  kvec3_sub(d, p, q);
  return kvec3_dot(d, d);
}

using Bucket = std::vector<Find>;

// Finds by the cell of a grid twice the margin wide that holds their 3D
// point: a point nearer than the margin to another lies in one of the 27
// cells around that one. A point that is not finite is never near another,
// and stays out of the grid. The cells sit in an open-addressed table, each
// with a chain of its finds.
class FindGrid {
 public:
  explicit FindGrid(double margin) : cell_(2 * margin) {}

  void add(const Find& f, std::size_t id) {
    Key k;
    if (!key_of(f.xyz, &k)) return;
    if (2 * (used_ + 1) > slots_.size()) grow();
    Slot& slot = slots_[probe(k)];
    if (slot.head < 0) {
      slot.key = k;
      ++used_;
    }
    entries_.push_back(Entry{id, slot.head});
    slot.head = static_cast<long long>(entries_.size()) - 1;
  }

  // Whether near(id) holds for an added find in the cells that a box a
  // little wider than the margin around f's point meets (of the 27 around
  // its cell, those a nearer point can lie in).
  template <class Near>
  bool any_near(const Find& f, Near&& near) const {
    Key lo, hi;
    if (used_ == 0 || !key_of(f.xyz, &lo)) return false;
    const double reach = 0.505 * cell_;
    for (int c = 0; c < 3; ++c) {
      lo.c[c] = cell_of(f.xyz[c] - reach);
      hi.c[c] = cell_of(f.xyz[c] + reach);
    }
    for (long long x = lo.c[0]; x <= hi.c[0]; ++x)
      for (long long y = lo.c[1]; y <= hi.c[1]; ++y)
        for (long long z = lo.c[2]; z <= hi.c[2]; ++z) {
          const Slot& slot = slots_[probe(Key{{x, y, z}})];
          for (long long e = slot.head; e >= 0; e = entries_[static_cast<std::size_t>(e)].next)
            if (near(entries_[static_cast<std::size_t>(e)].id)) return true;
        }
    return false;
  }

 private:
  struct Key {
    long long c[3];
    bool operator==(const Key& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
  };
  struct Slot {
    Key key;
    long long head = -1;  // newest entry of the cell; -1: empty slot
  };
  struct Entry {
    std::size_t id;
    long long next;
  };

  static std::size_t hash(const Key& k) {
    std::size_t h = 0;
    for (const long long c : k.c) h = h * 0x9e3779b97f4a7c15ULL + static_cast<std::size_t>(c);
    return (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ULL;
  }

  // The slot of k, or the empty slot where it would go.
  std::size_t probe(const Key& k) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = (hash(k) >> 20) & mask;
    while (slots_[i].head >= 0 && !(slots_[i].key == k)) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 0 : slots_.size());
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    for (const Slot& slot : old)
      if (slot.head >= 0) slots_[probe(slot.key)] = slot;
  }

  long long cell_of(double x) const {
    constexpr double kLimit = 1e15;  // cells beyond merge, staying exact as integers
    return static_cast<long long>(std::clamp(std::floor(x / cell_), -kLimit, kLimit));
  }

  bool key_of(const double* xyz, Key* k) const {
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(xyz[c])) return false;
      k->c[c] = cell_of(xyz[c]);
    }
    return true;
  }

  double cell_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<Entry> entries_;
};

// Keeps, in order, each find not nearer than the margin to one kept before.
void dedupe_bucket(Bucket& b, double margin, double margin2) {
  FindGrid grid(margin);
  Bucket kept;
  for (const Find& f : b) {
    if (grid.any_near(f, [&](std::size_t i) { return dist2(kept[i].xyz, f.xyz) < margin2; })) continue;
    grid.add(f, kept.size());
    kept.push_back(f);
  }
  b.swap(kept);
}

// u- and v-border points of one surface (offset 0 for A, 2 for B) closer
// than the margin are one corner point.
void merge_corners(std::vector<Bucket>& us, std::vector<Bucket>& vs, int offset, const KernelSurface* a,
                   const KernelSurface* b, double margin2) {
  for (Bucket& ub : us)
    for (Find& p : ub)
      for (Bucket& vb : vs)
        for (std::size_t k = 0; k < vb.size();) {
          if (dist2(p.xyz, vb[k].xyz) < margin2) {
            p.x[offset + 1] = vb[k].x[offset + 1];
            double pa[3], pb[3];
            INQ_SURF(a, p.x[0], p.x[1], 0, pa);
            INQ_SURF(b, p.x[2], p.x[3], 0, pb);
            for (int c = 0; c < 3; ++c) p.xyz[c] = 0.5 * (pa[c] + pb[c]);
            vb.erase(vb.begin() + static_cast<std::ptrdiff_t>(k));
          } else {
            ++k;
          }
        }
}

// Removes from the buckets each find nearer than the margin to a find of
// the others.
void remove_near(std::vector<Bucket>& from, const std::vector<Bucket>* const* of, int count_of, double margin) {
  FindGrid grid(margin);
  std::vector<const Find*> others;
  for (int o = 0; o < count_of; ++o)
    for (const Bucket& b : *of[o])
      for (const Find& q : b) {
        grid.add(q, others.size());
        others.push_back(&q);
      }
  const double margin2 = margin * margin;
  for (Bucket& b : from)
    b.erase(std::remove_if(b.begin(), b.end(),
                           [&](const Find& f) {
                             return grid.any_near(
                                 f, [&](std::size_t i) { return dist2(f.xyz, others[i]->xyz) < margin2; });
                           }),
            b.end());
}

void sort_buckets(std::vector<Bucket>& buckets, int variable) {
  for (Bucket& b : buckets)
    std::stable_sort(b.begin(), b.end(), [variable](const Find& p, const Find& q) { return p.x[variable] < q.x[variable]; });
}

// Null when memory runs out.
TerminationPoint* make_point(const Find& f) {
  TerminationPoint* p = new_start_point();
  if (!p) return nullptr;
  double* block = start_point_block(p);
  for (int k = 0; k < 4; ++k) block[1 + k] = f.x[k];
  for (int k = 0; k < 3; ++k) block[10 + k] = f.xyz[k];
  for (int k = 0; k < 4; ++k) p->solver_data[k] = f.x[k];
  p->x = block;
  p->tangent = block + 5;
  return p;
}

}  // namespace

const double* start_point_xyz(const TerminationPoint* p) {
  return start_point_block(const_cast<TerminationPoint*>(p)) + 10;
}

void find_start_points(KernelSurface* a, KernelSurface* b, double point_tol, double /*unused_tol*/,
                       double /*unused_peps1*/, double /*unused_peps2*/, int mode, TerminationPoint* head) {
  head->next = nullptr;
  Settings set;
  set.eps = std::numeric_limits<double>::epsilon();
  if (!(set.eps < point_tol)) kernel_memory_error(20);
  set.margin = point_tol / 4;
  set.margin2 = set.margin * set.margin;
  set.mode = mode;
  g_mark_margin = set.margin;

  const std::vector<Line> lines_b = border_lines(b, kBu, kBv, set.margin);
  const std::vector<Line> lines_a = border_lines(a, kAu, kAv, set.margin);
  // B's top-level patches for the loop tasks, made once; each pair copies
  // the one it splits (their normal cones come from the cache).
  std::vector<PatchNode> tops_b;
  for (int ib = 0; ib < b->n; ++ib)
    for (int jb = 0; jb < b->m; ++jb) tops_b.push_back(top_patch(b, ib, jb, set.margin));
  // Tasks: A's patches against B's borders, B's patches against A's, then
  // A's patches in pairs with B's patches for closed loops.
  const int na = a->n * a->m, nb = b->n * b->m;
  const int tasks = na + nb + na;
  std::vector<std::vector<Find>> found(static_cast<std::size_t>(tasks));
  ConeCache cones(tops_b.size());
  // The loop tasks, the heavier ones, run first; each task's finds go to its
  // own list whenever it runs.
  tbb::parallel_for(0, tasks, [&](int order) {
    const int t = (order + na + nb) % tasks;
    // Each task has its own chain and marker 1 on every thread (the caller's
    // too), so a kernel error frees only that task's blocks, never the
    // surfaces the other tasks read; it reaches the caller as an exception.
    KernelOperation op;
    Task task;
    if (t == g_failing_task.load(std::memory_order_relaxed)) kernel_memory_error(1);
    std::vector<Find>& out = found[static_cast<std::size_t>(t)];
    if (t < na) {
      PairSearch s(a, b, true, set);
      s.ws_ = task.ws();
      s.search_patch(t / a->m, t % a->m, lines_b, &out);
    } else if (t < na + nb) {
      const int q = t - na;
      PairSearch s(b, a, false, set);
      s.ws_ = task.ws();
      s.search_patch(q / b->m, q % b->m, lines_a, &out);
    } else {
      const int q = t - na - nb;
      std::vector<PatchNode> ta, tb;
      ta.reserve(kTreeReserve);
      tb.reserve(kTreeReserve);
      ta.push_back(top_patch(a, q / a->m, q % a->m, set.margin));
      for (std::size_t ib = 0; ib < tops_b.size(); ++ib) {
        const PatchNode& top = tops_b[ib];
        if (!overlap(ta[0].box, top.box)) continue;  // loop_search's first test
        tb.assign(1, top);
        loop_search(a, b, ta, 0, tb, 0, cones, ib, 0, 0, set, task.ws(), &out);
        if (mode == 1 && !out.empty()) return;
      }
    }
  });

  std::vector<Bucket> buckets[4] = {std::vector<Bucket>(static_cast<std::size_t>(a->n + 1)),
                                    std::vector<Bucket>(static_cast<std::size_t>(a->m + 1)),
                                    std::vector<Bucket>(static_cast<std::size_t>(b->n + 1)),
                                    std::vector<Bucket>(static_cast<std::size_t>(b->m + 1))};
  Bucket inner;
  // In serial order: each find becomes its bucket's only point or goes right
  // behind its first.
  auto place = [&](const Find& f) {
    if (f.bucket == kInner) {
      inner.push_back(f);
      return;
    }
    Bucket& bucket = buckets[f.bucket][static_cast<std::size_t>(f.index)];
    bucket.insert(bucket.begin() + (bucket.empty() ? 0 : 1), f);
  };
  std::vector<Find> result;
  if (mode == 1) {
    auto first_of = [&](int from, int to) -> bool {
      for (int t = from; t < to; ++t)
        if (!found[static_cast<std::size_t>(t)].empty()) {
          result.push_back(found[static_cast<std::size_t>(t)].front());
          return true;
        }
      return false;
    };
    if (!first_of(0, na) && !first_of(na, na + nb)) first_of(na + nb, tasks);
  } else {
    for (const auto& list : found)
      for (const Find& f : list) place(f);
    for (auto& kind : buckets)
      for (Bucket& bucket : kind) dedupe_bucket(bucket, set.margin, set.margin2);
    merge_corners(buckets[kAu], buckets[kAv], 0, a, b, set.margin2);
    merge_corners(buckets[kBu], buckets[kBv], 2, a, b, set.margin2);
    const std::vector<Bucket>* of_a[2] = {&buckets[kAu], &buckets[kAv]};
    for (int from : {kBu, kBv}) remove_near(buckets[from], of_a, 2, set.margin);
    sort_buckets(buckets[kAu], 1);
    sort_buckets(buckets[kAv], 0);
    sort_buckets(buckets[kBu], 3);
    sort_buckets(buckets[kBv], 2);
    for (auto& kind : buckets)
      for (Bucket& bucket : kind) result.insert(result.end(), bucket.begin(), bucket.end());
    // Inner seeds of split pairs: those not already near a start.
    dedupe_bucket(inner, set.margin, set.margin2);
    FindGrid placed(set.margin);
    for (std::size_t k = 0; k < result.size(); ++k) placed.add(result[k], k);
    for (const Find& f : inner) {
      if (placed.any_near(f, [&](std::size_t k) { return dist2(f.xyz, result[k].xyz) < set.margin2; })) continue;
      placed.add(f, result.size());
      result.push_back(f);
    }
  }
  TerminationPoint** link = &head->next;
  for (const Find& f : result) {
    *link = make_point(f);
    if (!*link) {
      free_start_points(head->next);
      head->next = nullptr;
      kernel_memory_error(2);
    }
    if (mode != 1) mark_point(*link, 20);
    link = &(*link)->next;
  }
}

void fail_start_point_task(int task) { g_failing_task.store(task, std::memory_order_relaxed); }

void mark_point(const TerminationPoint* p, int colour) {
  set_debug_draw_colour(colour);
  const double* c = start_point_xyz(p);
  debug_mark_point(c);
  for (int axis = 0; axis < 3; ++axis) {
    double from[3] = {c[0], c[1], c[2]}, to[3] = {c[0], c[1], c[2]};
    from[axis] -= g_mark_margin;
    to[axis] += g_mark_margin;
    debug_move_to(from);
    debug_line_to(to);
  }
}

namespace {

// The tolerance estimate of start_point_normal_class where the normals are
// near parallel.
void estimate_start_peps(const double* sua, const double* sva, const double* sub, const double* svb) {
  MarchEngine& e = march_engine();
  if (!march_get_auto_peps()) return;
  double** j = e.sxs_refine_jacobian;
  for (int r = 0; r < 3; ++r) {
    j[r + 1][1] = sua[r];
    j[r + 1][2] = sva[r];
    j[r + 1][3] = -sub[r];
    j[r + 1][4] = -svb[r];
  }
  march_estimate_peps(j);
}

// The class from the evaluations of k, the estimate made where the normals
// are near parallel.
unsigned char normal_class_of(const StartNormalEval& k, bool* analyse) {
  *analyse = false;
  if (!k.near_parallel) return k.result;
  estimate_start_peps(k.sua, k.sva, k.sub, k.svb);
  *analyse = true;
  return kSingRegular;
}

}  // namespace

void start_point_normal_eval(const KernelSurface* a, const KernelSurface* b, const double* x, StartNormalEval* keep) {
  double pa[3], pb[3], na[3], nb[3], c[3];
  offset_surface_d1(a, x[1], x[2], pa, keep->sua, keep->sva);
  offset_surface_d1(b, x[3], x[4], pb, keep->sub, keep->svb);
  kvec3_cross(c, keep->sua, keep->sva);
  kvec3_normalize(na, c);
  kvec3_cross(c, keep->sub, keep->svb);
  kvec3_normalize(nb, c);
  keep->result = kSingRegular;
  keep->near_parallel = false;
  if (kvec3_dot(na, na) == 0 || kvec3_dot(nb, nb) == 0)
    keep->result = 2;
  else
    keep->near_parallel = std::fabs(kvec3_dot(na, nb)) > 0.996;
  // Without offsets the evaluations leave a zero offset normal behind,
  // which a replay can set again.
  keep->kept = a->offset == 0.0 && b->offset == 0.0;
}

unsigned char start_point_normal_class(const double* x, bool* analyse, StartNormalEval* keep) {
  const MarchEngine& e = march_engine();
  StartNormalEval local;
  StartNormalEval& k = keep ? *keep : local;
  start_point_normal_eval(e.sxs_surface_a, e.sxs_surface_b, x, &k);
  return normal_class_of(k, analyse);
}

unsigned char start_point_normal_class_again(const double* x, bool* analyse, const StartNormalEval& keep) {
  if (!keep.kept) return start_point_normal_class(x, analyse, nullptr);
  double* normal = kernel_context().offset_normal[0];
  normal[0] = normal[1] = normal[2] = 0;
  return normal_class_of(keep, analyse);
}

unsigned char classify_start_point(const double* x, double* root, double* tangent) {
  const MarchEngine& e = march_engine();
  bool analyse = false;
  unsigned char cls = start_point_normal_class(x, &analyse, nullptr);
  if (analyse) cls = ANAL_SING(x, root, tangent);
  for (int i = 0; i < 4; ++i) root[i + 1] = std::clamp(root[i + 1], e.march_bounds[i].low, e.march_bounds[i].high);
  return cls;
}

void free_start_refinement() {
  MarchEngine& e = march_engine();
  march_free_workspace();
  if (e.sxs_refine_jacobian) {
    free_dmatrix(e.sxs_refine_jacobian, 1, 3, 1, 4);
    e.sxs_refine_jacobian = nullptr;
  }
}

void close_surface_seams(PatchNet* net, double distance) {
  const std::size_t cols = 3 * static_cast<std::size_t>(net->n) + 1, rows = 3 * static_cast<std::size_t>(net->m) + 1;
  const double d2 = distance * distance;
  auto at = [&](std::size_t r, std::size_t c) { return net->net + 3 * (r * cols + c); };
  bool cu = true, cv = true;
  for (std::size_t r = 0; r < rows && cu; ++r) cu = dist2(at(r, 0), at(r, cols - 1)) < d2;
  for (std::size_t c = 0; c < cols && cv; ++c) cv = dist2(at(0, c), at(rows - 1, c)) < d2;
  net->closed = static_cast<unsigned char>(cu && cv ? 3 : cu ? 1 : cv ? 2 : 0);
}
