// Sweep order of the polygon vertices of a cell: ascending u, and ascending v
// among vertices whose u agree within the run's tiny tolerance, which are
// given exactly the same u.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/vdamesh/polygon_sort_core.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Sorts the rows of every polygon of the set in place (numbers and nodes
// move, ranks stay) and snaps the u of agreeing vertices in the nodes.
void sort_pgs(PolygonSet& set);

// Heap sort of `count` rows from `first` by the key of the given type read
// at byte offset `key_field` of each row's node. Equal keys end in no
// defined order. `element_size` is the record size; the sort does not use
// it. Another key type sorts nothing.
void heap_sort_rows(size_t count, size_t key_field, size_t element_size, int key_type, PolygonEntry* first);
void heap_sort_int(size_t count, size_t key_field, PolygonEntry* first);
void heap_sort_float(size_t count, size_t key_field, PolygonEntry* first);
void heap_sort_double(size_t count, size_t key_field, PolygonEntry* first);

// Swaps the row with the one after it when the latter's v is smaller.
void order_row_pair(PolygonEntry* row);

}  // namespace vdm
