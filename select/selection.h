// The selection of model-tree items, kept as the `selected` mark of the
// model list's nodes, and the number texts of the object information.
#pragma once

#include <cstdint>
#include <string>

struct ModelNode;

ModelNode* selection_first_node();
ModelNode* selection_next_node(const ModelNode* node);
int selection_count();
bool selection_is_multiple();
void selection_clear();
void selection_add(ModelNode* node);
// 1 when the node itself is selected, 2 when a node whose record encloses
// the node's record is, else 0.
int selection_contains(const ModelNode* node);

// Number texts in the C locale.
std::string format_int_text(long long value);
std::string format_float_text(double value);

// Triangles in a mesh group's context (0 without one).
int icktxt_triangle_count(const int32_t* group);
