// The selection of model-tree items, kept as the `selected` mark of the
// model list's nodes; the triangle models of the selection and the selection
// saved as entity locations; the number texts of the object information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/entity_location.h"

struct ModelNode;

ModelNode* selection_first_node();
ModelNode* selection_next_node(const ModelNode* node);
int selection_count();
bool selection_is_multiple();
void selection_clear();
void selection_add(ModelNode* node);
// The node becomes the only selected node (null: nothing selected).
void selection_set(ModelNode* node);
// Adds the nodes in order (each one not yet selected goes last in selection
// order).
void selection_add_items(ModelNode* const* nodes, std::size_t count);
// Takes the node out of the selection; the others keep their order.
void selection_remove(ModelNode* node);
// 1 when the node itself is selected, 2 when a node whose record encloses
// the node's record is, else 0.
int selection_contains(const ModelNode* node);
// The model list made anew as a tree without a document window shows it: one
// node for the ROOT and one per ROOT child; the result's node (the ROOT's
// when the result has none) selected alone and made current.
void selection_rebuild_top_level(int32_t* result);

// The box around the selected nodes (each node's box filled from its record
// when it has none) into lo and hi, and the first selected record (null when
// none); lo above hi when no node has a box.
void selection_box(float lo[3], float hi[3], int32_t** first);

// Number texts in the C locale; floats with float_text_decimals decimals.
extern int float_text_decimals;  // 3 at start
std::string format_int_text(long long value);
std::string format_float_text(double value);

// Triangles in a mesh group's context (0 without one).
int icktxt_triangle_count(const int32_t* group);

// ---- Operations in progress ------------------------------------------------

// Whether an operation runs (the operation status of core/operation_status.h
// is non-zero).
bool interactive_op_active();

// ---- Triangle models of the selection --------------------------------------
// A triangle model is an OBJECT the scene counts as one: a POLYHD, an ICSURF
// or a SURFACE-class object.

bool entity_is_triangle_model(const int32_t* rec);
// Over all groups of the model: the triangle models among their children in
// *models, the triangles of the mesh groups' contexts in *triangles. 1, or 0
// when an out pointer is missing.
int model_triangle_model_counts(int* models, int* triangles);
// The triangle models among the children of a GROUP, or of all groups of the
// ROOT; 0 for anything else.
int count_triangle_models(const int32_t* entity);
// The triangle models of the selected nodes (several selected) or of the
// current node; 0 without a current node or when its entity has nothing to
// draw.
int selected_triangle_model_count();
// The same walk, storing at most capacity triangle models; the count stored.
int collect_selected_triangle_models(int32_t** models, int capacity);
// The same walk, storing their locations (those that cannot be located are
// skipped); the count stored.
int collect_selected_locations(EntityLocation* locations, int capacity);
// With several nodes selected: the i-th selected node's entity becomes the
// entity at locations[i]. 1, or 0 without a multiple selection.
int reassign_selected_entities(const EntityLocation* locations);
// The selected nodes' locations in selection order in *out. 1, or 0 (*out
// empty) when nothing is selected.
int save_selection_locations(std::vector<EntityLocation>* out);
// Clears the selection and selects the node of each location's entity in
// order (the first saved is the first selected). 1, or 0 for an empty list.
int restore_selection_locations(const std::vector<EntityLocation>& locations);
// Whether something is selected and the node's own item is (not only an
// ancestor).
bool node_is_selected_alone(const ModelNode* node);
// Whether a selected node's entity is an INTER curve or a TEXTURE_BOX.
bool selection_has_texture_item();
