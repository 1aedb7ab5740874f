// Entity locations: where an entity sits among the groups and objects the
// model tree lists, as numbers that survive an undo, a reload or a rebuild of
// the model buffer (record pointers do not).
//
// Listing rules (the records that count, as the model tree shows them):
// - a GROUP unless it is a dimensioning (606), MATERIALS (603) or SCENE (605)
//   group, or all its children are MISCDATA records and one of them is a
//   PROJECT_NAME (706) record (the Project group); an empty group counts;
// - an OBJECT unless it is a dimensioning object (350), when it is
//   surface-like or of a curve kind and its object kind is not 27;
// - a SUBOBJECT when it is a 2D or 3D point or curve list (list type 21-26 or
//   31-36) other than a FRAME (108).
#pragma once

#include <cstdint>

struct EntityLocation {
  int32_t group = 0;   // 1-based among the ROOT's listed groups; 0 for the ROOT
  int32_t object = 0;  // 1-based among the group's listed objects; 0 for a group or the ROOT
  int32_t sub = 0;     // 1-based among all children of its object; 0 above SUBOBJECT level
};

bool group_is_listed(const int32_t* rec);
bool object_is_listed(const int32_t* rec);
bool subobject_is_listed(const int32_t* rec);

// The location of a record of model_buffer. 1; 0 (all fields 0) for a null
// record, one outside the model, or one deeper than SUBOBJECT level.
int entity_locate(const int32_t* entity, EntityLocation* out);

// The entity at a location of model_buffer's tree. Numbers beyond what exists
// fall back to the nearest existing entity: the last listed group, the last
// listed object of the group, the last child of the object; the ROOT at
// worst. Null only without a model buffer.
int32_t* entity_from_location(const EntityLocation& location);

// second's location minus first's, field by field. 1, or 0 when either
// cannot be located (*diff all 0).
int entity_location_diff(const int32_t* first, const int32_t* second, EntityLocation* diff);
// Locates base, adds diff field by field and resolves the sum with
// entity_from_location into *out. 1, or 0 (*out untouched) when base cannot
// be located.
int entity_from_location_diff(const int32_t* base, const EntityLocation& diff, int32_t** out);

// 1-based index of child among parent's listed children (listed groups of the
// ROOT, listed objects of a group, listed sub-records of an object, every
// child of a record below that); 0 when child is not among them or parent
// lies outside the model buffer.
int entity_child_index(const int32_t* parent, const int32_t* child);
