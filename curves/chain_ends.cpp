#include "curves/chain_ends.h"

#include <cmath>

#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"

namespace {

constexpr int32_t kMsgChainTooShort = 2064;

template <int D>
void read(const int32_t* chain, int k, float p[3]) {
  const int32_t* w = chain_point(chain, D, k);
  for (int i = 0; i < D; ++i) p[i] = word_float(w[i]);
}

template <int D>
bool same(const int32_t* chain, int a, int b) {
  float p[3], q[3];
  read<D>(chain, a, p);
  read<D>(chain, b, q);
  return D == 2 ? points2d_equal(p, q) : points3d_equal(p, q);
}

template <int D>
int insert_copy(int32_t* chain, int before, int of) {
  float p[3];
  read<D>(chain, of, p);
  return D == 2 ? insert_record_point2d(chain, before, p) : insert_record_point3d(chain, before, p);
}

template <int D>
void remove_point(int32_t* chain, int k) {
  if constexpr (D == 2) {
    delete_record_point2d(chain, k);
  } else {
    delete_record_point3d(chain, k);
  }
}

template <int D>
int end_condition(const int32_t* chain) {
  return D == 2 ? curve2d_end_condition(chain) : curve3d_end_condition(chain);
}

template <int D>
int remove_end_condition(int32_t* chain) {
  const int n = chain_point_count(chain, D);
  const int code = end_condition<D>(chain);
  if (code == 0) return 1;
  const int needed = code == 1 && D == 3 ? 8 : 6;
  if (n < needed) {
    if constexpr (D == 3) message_hook_d(kMsgChainTooShort);
    return 0;
  }
  if (code == 1) {
    remove_point<D>(chain, 1);
    remove_point<D>(chain, 1);
    remove_point<D>(chain, n - 2);
    remove_point<D>(chain, n - 3);
  } else {
    for (int k = 0; k < 3; ++k) remove_point<D>(chain, n - k);
  }
  return 1;
}

template <int D>
void set_end_condition(int32_t* chain, int code) {
  if (code != 1 && code != 2) {
    remove_end_condition<D>(chain);
    return;
  }
  if (!chain || chain_point_count(chain, D) < 1) return;
  if (code == 2) {
    // Points 1-3 again at the end; a chain of fewer points is left alone.
    const int n = chain_point_count(chain, D);
    if (n < 3) return;
    for (int k = 1; k <= 3; ++k) insert_copy<D>(chain, n + k, k);
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    int n = chain_point_count(chain, D);
    // The 2D form tops up ends that are already partly repeated.
    const bool front_full = D == 2 && n > 2 && same<D>(chain, 1, 2) && same<D>(chain, 1, 3);
    if (!front_full && !insert_copy<D>(chain, 2, 1)) return;
    n = chain_point_count(chain, D);
    const bool back_full = D == 2 && n > 2 && same<D>(chain, n, n - 1) && same<D>(chain, n, n - 2);
    if (!back_full && !insert_copy<D>(chain, n + 1, n)) return;
  }
}

}  // namespace

void curve2d_set_end_condition(int32_t* chain, int code) { set_end_condition<2>(chain, code); }
void curve3d_set_end_condition(int32_t* chain, int code) { set_end_condition<3>(chain, code); }
int curve2d_remove_end_condition(int32_t* chain) { return remove_end_condition<2>(chain); }
int curve3d_remove_end_condition(int32_t* chain) { return remove_end_condition<3>(chain); }

int bezier_joint_is_smooth(int joint, const int32_t* chain, int mode) {
  const int n = chain_point_count(chain, 2);
  if (n < 4) return 0;
  if (mode == 1 && (joint < 3 || joint >= n - 1)) return 0;
  int j = joint;
  if ((joint < 3 || joint > n - 2) && mode == 2) {
    j = n;
  } else {
    switch (((joint % 4) + 4) % 4) {
      case 1: j = joint - 1; break;
      case 2: j = joint - 2; break;
      case 3: j = joint + 1; break;
      default: break;
    }
  }
  if (j < 2 || j > n) return 0;
  float prev[3], at[3], next[3];
  read<2>(chain, j - 1, prev);
  read<2>(chain, j, at);
  read<2>(chain, (j + 1) % n + 1, next);
  if (std::fabs(at[0] - prev[0]) < 0.0005f) return std::fabs(at[0] - next[0]) < 0.0005f;
  if (std::fabs(at[1] - prev[1]) < 0.0005f) return std::fabs(at[1] - next[1]) < 0.0005f;
  const double ry = (double{next[1]} - prev[1]) / (double{at[1]} - prev[1]);
  const double rx = (double{next[0]} - prev[0]) / (double{at[0]} - prev[0]);
  return std::fabs(ry - rx) <= 0.005;
}

void bezier_joint_hook() {}
