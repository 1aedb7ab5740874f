// Length units of parts: the unit code a group (part) keeps in header word
// 71, and the model's unit code.
#pragma once

#include <cstdint>

// The unit code of the part that holds rec (its group's word 71 when set),
// else the model's (model_units). A ROOT answers its own word 71 when set.
int get_object_units(int32_t* rec);
// Sets the unit code of a part (the record's group), or of a ROOT and every
// part (group) of it. 1, or 0 for a null record or a code outside 0-7.
int set_object_units(int32_t* rec, int code);

// Installs get_object_units as the file input's unit lookup.
void transform_init();
