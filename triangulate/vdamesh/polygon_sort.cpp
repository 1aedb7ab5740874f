#include "triangulate/vdamesh/polygon_sort.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

template <class Key>
Key row_key(const PolygonEntry* rows, size_t a, size_t key_field) {
  Key k;
  std::memcpy(&k, reinterpret_cast<const unsigned char*>(rows[a - 1].node) + key_field, sizeof k);
  return k;
}

// Number and node move; the rank stays with the row.
void swap_rows(PolygonEntry* rows, size_t a, size_t b) {
  std::swap(rows[a - 1].number, rows[b - 1].number);
  std::swap(rows[a - 1].node, rows[b - 1].node);
}

// Rows 1..m form a max-heap below a.
template <class Key>
void sift_down(PolygonEntry* rows, size_t a, size_t m, size_t key_field) {
  while (a <= m / 2) {
    size_t c = 2 * a;
    if (c + 1 <= m && row_key<Key>(rows, c + 1, key_field) > row_key<Key>(rows, c, key_field)) ++c;
    if (!(row_key<Key>(rows, a, key_field) < row_key<Key>(rows, c, key_field))) return;
    swap_rows(rows, a, c);
    a = c;
  }
}

void sift_down_int(PolygonEntry* rows, size_t a, size_t m, size_t f) { sift_down<int32_t>(rows, a, m, f); }
void sift_down_float(PolygonEntry* rows, size_t a, size_t m, size_t f) { sift_down<float>(rows, a, m, f); }
void sift_down_double(PolygonEntry* rows, size_t a, size_t m, size_t f) { sift_down<double>(rows, a, m, f); }

void heap_sort(size_t n, size_t key_field, PolygonEntry* rows,
               void (*sift)(PolygonEntry*, size_t, size_t, size_t)) {
  for (size_t a = n / 2; a >= 1; --a) sift(rows, a, n, key_field);
  while (n > 1) {
    swap_rows(rows, 1, n);
    --n;
    sift(rows, 1, n, key_field);
  }
}

double node_v(const PolygonEntry& e) { return e.node->v; }

}  // namespace

void heap_sort_int(size_t count, size_t key_field, PolygonEntry* first) {
  heap_sort(count, key_field, first, sift_down_int);
}

void heap_sort_float(size_t count, size_t key_field, PolygonEntry* first) {
  heap_sort(count, key_field, first, sift_down_float);
}

void heap_sort_double(size_t count, size_t key_field, PolygonEntry* first) {
  heap_sort(count, key_field, first, sift_down_double);
}

void heap_sort_rows(size_t count, size_t key_field, size_t /*element_size*/, int key_type, PolygonEntry* first) {
  switch (key_type) {
    case kSortKeyInt: heap_sort_int(count, key_field, first); break;
    case kSortKeyFloat: heap_sort_float(count, key_field, first); break;
    case kSortKeyDouble: heap_sort_double(count, key_field, first); break;
    default: break;
  }
}

void order_row_pair(PolygonEntry* row) {
  if (node_v(row[1]) < node_v(row[0])) swap_rows(row, 1, 2);
}

void sort_pgs(PolygonSet& set) {
  const double tiny = vdamesh_current_run().tiny;
  for (size_t p = 0; p < set.count; ++p) {
    CellPolygon& rows = set.polygons[p];
    heap_sort_rows(rows.size(), offsetof(GridNode, u), sizeof(GridNode), kSortKeyDouble, rows.data());
  }
  for (size_t p = 0; p < set.count; ++p) {
    CellPolygon& rows = set.polygons[p];
    const size_t n = rows.size();
    for (size_t r = 0; r < n;) {
      size_t s = r + 1;
      while (s < n && std::fabs(rows[r].node->u - rows[s].node->u) <= tiny) {
        rows[s].node->u = rows[r].node->u;
        ++s;
      }
      if (s - r == 2)
        order_row_pair(&rows[r]);
      else if (s - r > 2)
        heap_sort_rows(s - r, offsetof(GridNode, v), sizeof(GridNode), kSortKeyDouble, &rows[r]);
      r = s;
    }
  }
}

}  // namespace vdm
