#include "triangulate/vdamesh/polygon_sort.h"

#include <cstddef>

#include "triangulate/vdamesh/polygon_sort_core.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

using Sort = RowSort<PolygonEntry>;

void heap_sort_int(size_t count, size_t key_field, PolygonEntry* first) {
  Sort::heap_sort_rows(count, key_field, kSortKeyInt, first);
}

void heap_sort_float(size_t count, size_t key_field, PolygonEntry* first) {
  Sort::heap_sort_rows(count, key_field, kSortKeyFloat, first);
}

void heap_sort_double(size_t count, size_t key_field, PolygonEntry* first) {
  Sort::heap_sort_rows(count, key_field, kSortKeyDouble, first);
}

void heap_sort_rows(size_t count, size_t key_field, size_t /*element_size*/, int key_type, PolygonEntry* first) {
  Sort::heap_sort_rows(count, key_field, key_type, first);
}

void order_row_pair(PolygonEntry* row) { Sort::order_row_pair(row); }

void sort_pgs(PolygonSet& set) {
  Sort::sort_polygons(set.polygons, set.count, vdamesh_current_run().tiny, offsetof(GridNode, u),
                      offsetof(GridNode, v));
}

}  // namespace vdm
