// Applying the pending triangle edits: the added triangles inserted as new
// faces of a triangle model, the selected triangles deleted, separated into
// new faces or flipped. The triangle-edit bar records the undo step before
// each call and resets the pending state after it.
#pragma once

#include <cstdint>
#include <vector>

#include "select/tri_edit.h"

enum TriEditOperation { kTriEditDelete = 1, kTriEditSeparate = 2, kTriEditFlip = 3 };

inline constexpr const char* kTriEditAddedGroup = "Added triangles";
inline constexpr const char* kTriEditSeparatedGroup = "Separated triangles";
inline constexpr const char* kTriEditConversionFailed = "conversion to icktxt failed";

// Inserts the committed triangles. The current object; null when a
// conversion failed (or nothing is committed: nothing happens).
int32_t* tri_edit_insert_triangles();
// Both selections (click entries first) through tri_edit_apply; null and no
// change when both are empty.
int32_t* tri_edit_apply_selection(int operation);
// The current object after the edit; null on failure.
int32_t* tri_edit_apply(int operation, const TriEditPick* entries, int count);

// The order entries are applied in: by record offset, highest first.
bool tri_edit_entry_order(const TriEditPick& a, const TriEditPick& b);
// 1 when two TEXTURE_SPACE records describe the same textures.
int texture_spaces_equal(const int32_t* a, const int32_t* b);
// The TEXTURE_SPACE of a triangle object: the first one among the records
// following it, past INTERSET2 and INTERTMP records; null when another
// record comes first.
const int32_t* object_texture_space(const int32_t* object);
