// Fix points of the transforms and the box of the selection.
//
// Each object record keeps its own fix point in its header (the reference
// vector, core/header_fields.h); several selected objects share the
// multiselect fix point; a frozen fix point overrides both. The mode words
// (1 box centre, 2 box minimum, 3 box maximum, 4 a point picked on the model)
// only record the user's choice: no point is computed from them.
#pragma once

#include <cstdint>
#include <string>

struct ModelNode;

struct FixpointState {
  int fixpoint_mode = 1;
  int move_mode = 1;
  int scale_mode = 1;
  int rotate_mode = 1;
  int mirror_mode = 1;
  bool frozen = false;
  double frozen_point[3] = {0, 0, 0};
  double current[3] = {0, 0, 0};  // the displayed fix point; Freeze copies it
  double multiselect[3] = {0, 0, 0};
  double copied[3] = {0, 0, 0};
  bool copied_valid = false;
  bool show = false;
  // While a transform undo is applied, the scale, rotate and mirror fix
  // points are the step's own.
  bool override_active = false;
  double override_point[3] = {0, 0, 0};
};

FixpointState& fixpoint_state();
// Everything back to the start values.
void fixpoint_state_reset();

// Mode words. The move, scale and rotate setters write the general mode
// only, and their getters answer it.
void set_fixpoint_mode_all(int mode);
int get_fixpoint_mode();
void set_move_fixpoint_mode(int mode);
void set_scale_fixpoint_mode(int mode);
void set_rotate_fixpoint_mode(int mode);
int get_move_fixpoint_mode();
int get_scale_fixpoint_mode();
int get_rotate_fixpoint_mode();
int get_mirror_fixpoint_mode();

// Freezing copies the current fix point.
void freeze_fixpoint(bool on);
bool is_fixpoint_frozen();

// The stored fix point of a record ((0, 0, 0) when its header keeps none).
// read answers 1 when the header keeps one.
int read_record_fixpoint(const int32_t* rec, double out[3]);
// Stores the point; a part passes it on to its surface-like objects, a curve
// set to its children. 1, or 0 when the header keeps no fix point.
int write_record_fixpoint(int32_t* rec, double x, double y, double z);

// The frozen point when frozen, else the multiselect point; 1.
int get_multiselect_fixpoint(double out[3]);
// Stores the multiselect point; report shows it in the status line. 1.
int set_multiselect_fixpoint(double x, double y, double z, int report);
// The frozen point when frozen, else the current record's own. 0 without a
// current record or when it has nothing to draw.
int get_object_fixpoint(double out[3]);
// Stores the current record's fix point (report: in the status line). 0
// without a current record or when it has nothing to draw.
int set_object_fixpoint(double x, double y, double z, int report);
// The fix point the numeric move shows: the multiselect point with several
// selected items; else the frozen point, or the current node's box centre,
// minimum or maximum under the general mode 1, 2 or 3, or (mode 4) the
// object's own. 1 when found.
int get_current_fixpoint(double out[3]);
// Multiselect point with several selected items, else the object's.
int get_move_fixpoint(double out[3]);
int get_move_fixpoint_for_preview(double out[3]);
// As get_move_fixpoint, except while a transform undo applies its step.
int get_scale_fixpoint(double out[3]);
int get_rotate_fixpoint(double out[3]);
int get_mirror_fixpoint(double out[3]);
// Fix point of the undo step being applied (null: none).
void set_fixpoint_override(const double* p);

// A move of the record's stored fix point (the frozen point is the start
// while frozen); a move of the stored multiselect point.
void move_object_fixpoint(int32_t* rec, const double d[3]);
void move_multiselect_fixpoint(const double d[3]);

void set_current_fixpoint(double x, double y, double z);
// Copy keeps the multiselect or object fix point; Paste sets it back (both
// by the selection's count). 1 when done.
int copy_fixpoint();
int paste_fixpoint();
bool has_copied_fixpoint();
void set_show_fixpoint(bool on);
bool get_show_fixpoint();

// The status text of a new fix point: the catalogue text with the point.
std::string fixpoint_report_text(bool multiselect, const double p[3]);

// ---- Boxes (min x, min y, min z, max x, max y, max z) --------------------------

// min <= max on each axis and every coordinate within +-1e15.
bool is_box_valid(const float box[6]);
// Extends box by add unless add lies strictly inside it.
void merge_box(float box[6], const float add[6]);
// The box of a node's record: its cached extents when valid, else the
// record's box measured anew (stored in the node). 0 when the record has
// nothing to draw or is a texture box.
int get_node_box(ModelNode* node, float box[6]);
// The merged boxes of the selected nodes (all zeros when none gives one). 0
// without a current node or when its record has nothing to draw.
int get_selection_box(float box[6]);
int get_selection_box_center(float p[3]);
// The 12 edges of a box as 24 line end points.
void box_edge_vertices(const float box[6], float out[72]);

// Whether a record has nothing to draw (null, an empty part or object, an
// empty model).
bool entity_nothing_to_draw(const int32_t* rec);
