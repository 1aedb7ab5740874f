// Texture lists and areas that projections write: a list made for a record
// that has none, the bounding (projection) areas and the image area of a
// list, an area over a list's frame, and the walk over the triangle
// surfaces of one model node. Records are int32 words of the tree that holds
// them; root bounds every look-up (a list must lie inside its data).
#pragma once

#include <cstdint>
#include <vector>

// The TEXTURE_SPACE record right after record inside root's data (no trim
// records skipped). Without one: null when made is null; else *made becomes
// a new unattached list whose FRAME spans the record's domain with margin
// 0.1, and its words are returned (the caller inserts it).
int32_t* texture_list_after(int32_t* record, int32_t* root, std::vector<int32_t>* made);
// The first child of the record's list after `after` (from the start when
// null) that is a projection area: texture code -1 and more than 18 data
// words. Null when none or without a list.
int32_t* next_bounding_area(int32_t* record, int32_t* root, const int32_t* after);
// The first texture area of the record's list whose code is not -1.
int32_t* bounding_image_area(int32_t* record, int32_t* root);
// A new unattached texture area over the list's first child's 2D box: P1 =
// (0, 0), P3 = (xmax, ymax), its arrow, empty names, 18 data words.
std::vector<int32_t> new_area_over_frame(const int32_t* list);

// A walk over one node's record in buffer order, entering GROUP records,
// yielding each OBJECT-level POLYHD or ICSURF; it ends at the record's end
// or at a SUBOBJECT-level record.
struct TexturableSurfaceWalk {
  int32_t* at = nullptr;
  const int32_t* end = nullptr;
};
int32_t* first_texturable_surface(int32_t* node_record, TexturableSurfaceWalk* walk);
int32_t* next_texturable_surface(TexturableSurfaceWalk* walk);
