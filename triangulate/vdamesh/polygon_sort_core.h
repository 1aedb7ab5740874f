// The sweep order of cell polygon rows, for any engine's row and node types:
// a heap sort of the rows by a key read at a byte offset of each row's node,
// then runs of rows whose u agree within a tolerance snapped to the run's
// first u and ordered by v.
//
// A row type has `number`, `node` and `rank`; a node type has `u` and `v`.
// The number and node move with a swap, the rank stays with its row.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vdm {

// Key types of the row heap sorts.
inline constexpr int kSortKeyInt = 0;
inline constexpr int kSortKeyFloat = 1;
inline constexpr int kSortKeyDouble = 2;

template <class Row>
struct RowSort {
  template <class Key>
  static Key key(const Row* rows, size_t a, size_t key_field) {
    Key k;
    std::memcpy(&k, reinterpret_cast<const unsigned char*>(rows[a - 1].node) + key_field, sizeof k);
    return k;
  }

  static void swap_rows(Row* rows, size_t a, size_t b) {
    std::swap(rows[a - 1].number, rows[b - 1].number);
    std::swap(rows[a - 1].node, rows[b - 1].node);
  }

  // Rows 1..m form a max-heap below a.
  template <class Key>
  static void sift_down(Row* rows, size_t a, size_t m, size_t key_field) {
    while (a <= m / 2) {
      size_t c = 2 * a;
      if (c + 1 <= m && key<Key>(rows, c + 1, key_field) > key<Key>(rows, c, key_field)) ++c;
      if (!(key<Key>(rows, a, key_field) < key<Key>(rows, c, key_field))) return;
      swap_rows(rows, a, c);
      a = c;
    }
  }

  static void heap_sort(size_t n, size_t key_field, Row* rows, void (*sift)(Row*, size_t, size_t, size_t)) {
    for (size_t a = n / 2; a >= 1; --a) sift(rows, a, n, key_field);
    while (n > 1) {
      swap_rows(rows, 1, n);
      --n;
      sift(rows, 1, n, key_field);
    }
  }

  // Another key type sorts nothing.
  static void heap_sort_rows(size_t count, size_t key_field, int key_type, Row* first) {
    switch (key_type) {
      case kSortKeyInt: heap_sort(count, key_field, first, sift_down<int32_t>); break;
      case kSortKeyFloat: heap_sort(count, key_field, first, sift_down<float>); break;
      case kSortKeyDouble: heap_sort(count, key_field, first, sift_down<double>); break;
      default: break;
    }
  }

  // Swaps the row with the one after it when the latter's v is smaller.
  static void order_row_pair(Row* row) {
    if (row[1].node->v < row[0].node->v) swap_rows(row, 1, 2);
  }

  // Sorts the first `count` polygons of `polygons` (each a vector of rows)
  // by u, then snaps and orders the runs that agree within tol.
  template <class Polygons>
  static void sort_polygons(Polygons& polygons, size_t count, double tol, size_t u_field, size_t v_field) {
    for (size_t p = 0; p < count; ++p) heap_sort_rows(polygons[p].size(), u_field, kSortKeyDouble, polygons[p].data());
    for (size_t p = 0; p < count; ++p) {
      auto& rows = polygons[p];
      const size_t n = rows.size();
      for (size_t r = 0; r < n;) {
        size_t s = r + 1;
        while (s < n && std::fabs(rows[r].node->u - rows[s].node->u) <= tol) {
          rows[s].node->u = rows[r].node->u;
          ++s;
        }
        if (s - r == 2)
          order_row_pair(&rows[r]);
        else if (s - r > 2)
          heap_sort_rows(s - r, v_field, kSortKeyDouble, &rows[r]);
        r = s;
      }
    }
  }
};

}  // namespace vdm
