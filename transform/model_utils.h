// Model-level routines around the transforms: scaling an object to a
// volume, moving named models by stored placements, pins (small cylinders
// that connect parts), the transformability test and the mean normal of a
// triangle list.
#pragma once

#include <cstdint>

struct ModelNode;
struct TriCell;

// What these routines ask of the libraries above; null entries answer as
// Cancel (the volume question) or are skipped (the tessellation).
struct ModelUtilityServices {
  // The volume dialog: shows the current volume; 1 on OK with the target
  // volume and which of X, Y, Z to scale, 0 on Cancel.
  int (*ask_volume)(double current, double* target, int* use_x, int* use_y, int* use_z) = nullptr;
  // Triangulates a primitive surface record with the chord tolerance.
  void (*tessellate_surface)(int32_t* rec, float chord) = nullptr;
};
ModelUtilityServices& model_utility_services();
void model_utility_services_reset();

// The record exists and is neither a texture box nor an intersection curve.
bool is_transformable_object(const int32_t* rec);
// Whether transforms must leave the entity alone: true when it is missing,
// or when it (a group) or its group (an object) holds a printer platform
// shape; false for the root and for subobjects.
bool entity_holds_platform(const int32_t* rec);

// The volume of a record as the volume scaling measures it: a triangle
// model group sums its mesh objects, a mesh object gives its own, a GROUP
// sums its POLYHD children, a POLYHD its faces; absolute. False (message
// 165) for any other record.
bool measure_object_volume(int32_t* rec, double* volume);

// Asks the target volume and axes, then scales the record about its box
// centre so that its volume meets the target (one pass, then two passes that
// measure again and correct). The record, or null on Cancel or failure
// (message 165 for a record without a volume, 2784 for a volume of 1e-6 or
// less; a failure in a later pass keeps the earlier scaling). reached, when
// given, gets the volume measured after the last scaling, NaN when none was.
int32_t* scale_object_to_volume(int32_t* rec, double* reached = nullptr);

// Stored placements of the jewelry parts: the pending translation T (an
// item's offset), the shank placement A (where the setting sits on the
// shank) and the setting placement B (where the stone sits in the setting),
// 3 x 4 matrices of which the translation is used.
void set_pending_translation(float x, float y, float z);
// The pending translation's offset.
void pending_translation(float out[3]);
// A and B back to identity.
void reset_jewelry_placements();
// T copied into A or B.
void take_shank_placement();
void take_setting_placement();
// Moves every top-level record of the model named name (exact) by the
// translation of A (B for the by-setting form), negated when flag is 0; each
// is made the only selected item and moved without undo or repeat.
void move_named_objects(int flag, const char* name);
void move_named_objects_by_setting(int flag, const char* name);
// T, A and B all identity (tests).
void placements_reset();

// The mean of the unit normals of a triangle list (normals not yet valid are
// computed first); the number of triangles. (0, 0, 0) for an empty list.
int mean_triangle_normal(TriCell* list, float out[3]);

// Pins.
constexpr int32_t kPinCreationKind = 46;
constexpr int32_t kPinKindFirst = 57;
constexpr int32_t kPinKindLast = 68;
// The pin radius for a model: its largest extent / 50, at least 1.
float pin_size_for_model(const ModelNode* node);
// The largest extent of a record's box (of -100 to 100 when it has none).
float largest_record_extent(int32_t* rec);
// The pin group "name" appended to the model with a cylinder of the pin
// radius at point, read from the primitives folder; null when the file
// cannot be read.
int32_t* create_pin_cylinder(const ModelNode* node, const float point[3], const char* name);
// Creation kind 46 on an OBJECT, or on a GROUP's first child.
void mark_pin_record(int32_t* rec);
bool is_pin_kind(const int32_t* rec);
// is_pin_kind of an OBJECT, or of a GROUP's first child; false otherwise.
bool has_pin_kind(const int32_t* rec);
// The pin a record is or holds: see the definition.
int32_t* find_pin_object(int32_t* rec);
