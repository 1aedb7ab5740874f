// Questions about model records the commands, the model tree and the drawing
// code share, and the colour, display-flag and appearance operations over a
// record with its children. The single-record colour and flag operations
// and the kind sets are those of core/entity.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/entity.h"

struct ModelNode;

// Structure predicates; null entities answer false.
bool entity_has_polyhd(const int32_t* rec);
// A SUBOBJECT of list type 21-26 or 31-36 (2D and 3D points and curves); with
// listtype given (not 0), also of that type.
bool entity_is_curve_data(const int32_t* rec, int32_t listtype);
bool entity_is_interset2(const int32_t* rec);
bool entity_is_inter_curve(const int32_t* rec);
bool entity_is_texture_box(const int32_t* rec);
// Whether set is the first record after object that is not an INTERTMP or
// TEXTURE_SPACE set.
bool is_attached_interset(const int32_t* object, const int32_t* set);
bool entity_is_dimensioning(const int32_t* rec);
bool entity_is_empty(const int32_t* rec);
// Whether the ROOT, a GROUP or an OBJECT holds a surface-like record: filter
// 0 any, 1 only triangle-model kinds, 2 only other kinds.
bool entity_has_model_object(const int32_t* rec, int filter);
bool entities_same_class(const int32_t* a, const int32_t* b);
// A GROUP whose first child is a PROJECT_NAME record (the "Project" group).
bool is_project_group(const int32_t* rec);
// Whether the model tree lists the record (groups and objects).
bool record_is_listed(const int32_t* rec);

// Records of the model buffer.
int32_t* entity_owner(int32_t* rec);
const char* entity_owner_name(int32_t* rec);
int32_t* entity_previous_listed(int32_t* rec);
bool has_child_named(int32_t* list, const char* name);
int32_t* root_current_record();
// 1-based position among the scene's lights, or -1.
int light_index(const int32_t* rec);
// "All" for the ROOT, the label for a group, "owner/label" for an object;
// empty otherwise.
std::string node_label_text(const ModelNode* node);

// INTER children of an INTERSET2 list and TEXTURE_BOX children of a
// TEXTURE_SPACE list.
int count_inter_children(const int32_t* list);
int32_t* first_inter_child(int32_t* list);
int count_texture_boxes(const int32_t* list);
int32_t* first_texture_box(int32_t* list);
// The record a texture's INTER curve belongs to: the object its INTERSET2
// list is attached to; null for another record.
int32_t* entity_texture_record(int32_t* inter);
// Whether an ICSURF face has triangles in its group's mesh.
bool icsurf_has_triangles(const int32_t* face);

// Colours.
void entity_set_color_index(int32_t kind, int32_t* rec);
int32_t* entity_set_color_tree(int32_t* rec, const float rgb[3]);
void entity_set_color_deep(int32_t* rec, const float rgb[3]);
void entity_reset_kind_colours(int32_t* rec);

// Display flags.
int32_t* entity_set_draw_flags_tree(int32_t* rec, int value);
void entity_reset_draw_flags(int32_t* rec);
// Gives the record the default display flags (visible, shaded and wireframe as
// the display settings say), as a flag byte of 0 reads.
void set_default_draw_flags(int32_t* rec);
void entity_reset_appearance(int32_t* rec);
void node_set_visible(ModelNode* node, bool on);
bool node_is_visible(const ModelNode* node);

// Saved appearance of one record.
struct Appearance {
  int32_t flags = 0;
  float rgb[3] = {};
};
int entity_get_appearance(const int32_t* rec, float rgb[3], int* flags);
void entity_set_appearance(int32_t* rec, const float rgb[3], int flags);
// The ROOT saves nothing; a group saves itself and then each child; an
// object or subobject itself.
std::vector<Appearance> entity_save_appearances(int32_t* rec);
void entity_apply_appearances(int32_t* rec, const std::vector<Appearance>& saved);

// Gives the entity and every record below it that keeps a stamp a new
// modification stamp, so that their display data is built again.
void entity_tree_stamp_modified(int32_t* entity);

// Gives a triangle model's record tree a new stamp and drops its display
// data so that it is drawn again. 1 when done.
int node_refresh_triangle_model(ModelNode* node);
int model_list_refresh_triangle_models();
