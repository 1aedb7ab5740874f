// Transforms of the selected objects: move, scale, rotate and mirror about
// the fix point, the placing moves, unit conversion and duplication, with
// the record-level routines they are made of.
//
// The operations work on the selected model nodes (the current node when
// none is selected; a node whose group is selected too is changed once, with
// the group), keep cached boxes, fix points, node boxes and displays in step,
// and return 1 when they changed something, 0 when the parameters were
// neutral or there was nothing to change. record_undo and record_repeat
// choose whether the undo step and the repeat parameters are stored
// (transform/undo_repeat.h). Matrices are 3 x 4 floats (core/transform.h).
#pragma once

#include <cstdint>
#include <vector>

#include "transform/transform_geometry.h"

struct ModelNode;

// What the operations ask of the libraries above; null entries are skipped.
struct TransformServices {
  // The scene box and projection after objects moved (all nodes).
  void (*fit_to_objects)() = nullptr;
  // The cached point-pick buffers are stale.
  void (*set_pick_buffer_dirty)(int on) = nullptr;
  // The document is modified.
  void (*set_modified)() = nullptr;
  // New records were added to the model: the model tree takes them.
  void (*model_tree_changed)(int32_t* first_new) = nullptr;
  // All views redrawn with a reason tag.
  void (*redraw_all_views)(const char* reason) = nullptr;
  // A node's display rebuilt after its record's display lists were freed.
  void (*node_update_display)(ModelNode* node) = nullptr;
  // Texture bounding surfaces and the meshes textured through them.
  int (*is_bounding_surface)(const int32_t* rec) = nullptr;
  void (*refresh_named_textured_meshes)(const int32_t* rec) = nullptr;
  // The mirror matrix of a direction (1-6: -X, -Y, -Z, +X, +Y, +Z), mirror
  // type, plane offset and pivot mode, composed onto m. Without it a mirror
  // does nothing.
  void (*build_mirror_matrix)(float m[12], int direction, int type, float offset, int pivot) =
      ::build_mirror_matrix;
  // The mirror type of the interactive mirror (2 keeps the orientation).
  int (*mirror_type)() = nullptr;
};
TransformServices& transform_services();
void transform_services_reset();

// The nodes the operations change, each once: the selected ones with
// something to draw (a node inside another selected node goes with it), the
// current node when nothing is selected.
std::vector<ModelNode*> transform_target_nodes();
// What every operation does to a node after its points changed by m (stamps,
// node boxes, displays), and to the document at its end (fit, modified flag,
// pick buffers).
void finish_node_transform(ModelNode* node, const float m[12]);
void finish_selection_transform();

int move_selection(float dx, float dy, float dz, int record_undo, int record_repeat);
// Any factor 0 refuses; a negative one mirrors.
int scale_selection(float sx, float sy, float sz, int record_undo, int record_repeat);
// Degrees; axis_kind 1-3 is X, Y, Z, any other the direction axis. keep_undo
// suppresses the undo step.
int rotate_selection(float angle, int axis_kind, const float axis[3], int record_undo, int record_repeat,
                     int keep_undo);
int mirror_selection(int direction, float offset, int pivot_mode, int record_undo, int record_repeat);

// Placing moves on the selection box, undo and repeat recorded; 0 when the
// box cannot be had.
int move_selection_min_to(float x, float y, float z);
int move_selection_center_to(float x, float y, float z);
int move_selection_level_to(float z);

// Size in micrometres of a unit code 1-7 (0 for another code).
double unit_size_um(int code);
// The scale of a conversion between two codes (1 for equal codes or codes
// outside 1-7).
double unit_conversion_factor(int from_code, int to_code);
// Scales the selection by the conversion factor (undo and repeat recorded).
// 1 when it scaled; 0 for equal codes or codes outside 1-7.
int convert_selection_units(int32_t* record, int from_code, int to_code);
// The same for an entity: 0 (nothing done) for a missing entity or one with
// nothing to draw.
int convert_units(int32_t* entity, int from_code, int to_code);

// The placing moves as the platform commands call them: the box minimum to
// xyz, the X/Y centre to (x, y) with the bottom at z, the bottom to *z.
int place_selection_min(const float xyz[3]);
int place_selection_center(const float xyz[3]);
int place_selection_level(const float* z);

// Whether the current record can be duplicated: there is one, and it is not
// a single object (or part of one) of a triangle model, whose triangles
// live in the model's shared mesh.
bool duplicate_available();
// Copies the current record (the whole model: each part once, appended;
// a part or sub-object: right after itself; an object: after its attached
// sets). Parts holding triangle models get meshes of their own. 1 when a
// copy was made.
int duplicate_selection();

// Record level.
void translate_record_points(int32_t* rec, float dx, float dy, float dz);
void transform_record_points(int32_t* rec, const float m[12]);
void apply_matrix_to_node_displays(ModelNode* node, const float m[12]);
// Cached boxes of the surface-like records of a tree: moved, or measured anew.
void translate_cached_boxes(int32_t* rec, float dx, float dy, float dz);
void refresh_cached_boxes(int32_t* rec);
// Reverses the orientation of the surface-like objects of a record tree.
void flip_orientation_of_nodes(ModelNode* node, int32_t* rec);
// Composes a rotation by angle degrees about a direction through the origin.
void rotate_matrix_about_axis(float m[12], float angle, const float axis[3]);
// Composes the rotation that turns direction onto the user plane's normal.
// 0 (m unchanged) while no user plane is defined.
int orient_matrix_to_user_plane(float m[12], const float direction[3]);
// Rotates the current record about point so that its Z turns onto the user
// plane's normal. 0 without a current record or a defined user plane.
int orient_record_to_user_plane(const float point[3]);
