// Model operations behind the support commands: the tests that tell a
// support group from a part group, volume supports with their base block,
// part and support marks, and internal-support walls between curve pairs.
//
// A support group is a GROUP that follows its part's group among the ROOT's
// children; it counts as one when its header word 22 bit 0 is set or it holds
// an object of kind 90 (base block) or 91 (volume support). Generated supports
// are objects of kinds 85, 86 and 87.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kKindPartModel = 2;
constexpr int32_t kKindSupport = 85;
constexpr int32_t kKindSupportWall = 86;
constexpr int32_t kKindSoftSupport = 87;
constexpr int32_t kKindBaseBlock = 90;
constexpr int32_t kKindVolumeSupport = 91;
constexpr int32_t kKindSupportCurves = 79;

// 1 when the level-1 group holding the record is a support group; 0 for a
// record at ROOT level.
int group_flag_a_or_special(const int32_t* rec);
// 1 when the level-1 group holding the record has word 22 bit 0 set and holds
// an object of kind 85, 86 or 87.
int group_has_generated_supports(const int32_t* rec);
// 1 with *part set to the group's predecessor among the ROOT's children when
// there is one and it is no support group; else 0 with *part null.
int part_group_before(const int32_t* group, int32_t** part);
// Remembers the part's position; the record after it when that is in the
// model, holds no generated supports and holds an object of kind 90 or 91;
// else null.
int32_t* support_group_after(int32_t* part);
// Remembers the part's position and inserts a new GROUP right after it, named
// after the part with the suffix, word 20 = 1; answers it.
int32_t* new_support_group(int32_t* part, const std::string& suffix);
// The record at the remembered part position (null when none).
int32_t* remembered_part();
// The first child of object kind 90, or null.
int32_t* find_base_block(int32_t* group);

// Values of the volume supports (the settings copied into the core).
struct VolumeSupportValues {
  int type = 1;           // STG_VOLSUPP_TYPE: 1 box, else cylinder
  int base = 1;           // STG_VOLSUPP_BGEN
  double size = 10.0;     // STG_VOLSUPP_SIZE
  double bottom = 0.0;    // STG_VOLSUPP_BBOTTOM
  double top = 10.0;      // STG_VOLSUPP_BTOP
  double margin = 10.0;   // STG_VOLSUPP_BOFFSET
  double offset = 1.0;    // STG_VOLSUPP_OFFSET
  double zcomp = 0.1;     // STG_VOLSUPP_ZCOMP
};
VolumeSupportValues& volume_support_values();

// A box or cylinder to be made by the primitives: its centre and its x, y
// and z extents (a cylinder: diameter, diameter, height).
struct SupportPrimitive {
  int box = 1;
  double centre[3] = {};
  double extent[3] = {};
};
// Makes the primitive as the model list's current object (the transform
// library's box and cylinder); the new object or null. Installed by the
// application; null makes nothing.
using SupportPrimitiveMaker = int32_t* (*)(const SupportPrimitive& p);
void set_support_primitive_maker(SupportPrimitiveMaker maker);

// The base block under the part at the remembered position, of kind 90.
// Nothing (null) when base blocks are off.
int32_t* volume_support_base_block();
// The support for the point picked at (x, y, z).
SupportPrimitive volume_support_shape(int type, double size, double top, double offset, double x,
                                      double y, double z);
// Makes it; 1.
int volume_support_primitive(int type, double size, double top, double offset, double x,
                             double y, double z);

// Whether two boxes (min x, y, z, max x, y, z) overlap: not when one's
// minimum reaches or passes the other's maximum on some axis.
int boxes_overlap(const float a[6], const float b[6]);
// Moves each point's coordinate on the axis (1 x, 2 y, 3 z) above level +
// step down by step and one below level - step up by step; list records are
// walked.
void clamp_to_band(int32_t* rec, double level, double step, int axis);

// The record's box (min x, y, z, max x, y, z): a triangle model's from its
// mesh; false when it has none.
bool model_record_box(int32_t* rec, float box[6]);
// A GROUP holding one POLYHD of copies of the model's faces whose boxes
// overlap the box (the triangles of a triangle model); with remove those
// face records are deleted from the model. 1; 0 when memory ran out.
int collect_faces_in_box(int32_t* model, const float box[6], int remove,
                         std::vector<int32_t>* out);
// Trims the support object by the part at the remembered position (the
// part's faces near it subtracted, points clamped to the base block's top):
// *part gets the part, *next the record after it (unset when the
// subtraction failed; the support is then unchanged). 0.
int volume_support_trim(int32_t* support, int32_t** part, int32_t** next);

// Part and support marks. The question (catalogue messages 2943 to 2945,
// with 2948 on input) goes through the hook: it gets the preselected mark
// (1 part, 2 support) and answers the mark chosen, or 0 for Cancel.
using SupportMarkQuestion = int (*)(int preselected, int on_input);
void set_support_mark_question(SupportMarkQuestion ask);
// Sets the marks of the group and its children; 0 when cancelled, else 1.
int mark_part_or_support(int32_t* group);
// Asks only when the file name ends with "_s" (support preselected); 0 when
// cancelled, else 1.
int mark_support_on_input(const std::string& file_name, int32_t* group);
// Sets the marks (1 part, 2 support) without asking.
void set_part_support_marks(int32_t* group, int mark);

// Values of the "Internal Support" dialog.
struct InternalSupportValues {
  double z_move = -0.05;
  int copy_mode = 1;  // 0 no copy, 1 to level, 2 to distance
  double z_level = 0.0;
  double z_distance = -1.0;
};
InternalSupportValues& internal_support_values();
// Moves each point of a drawn curve onto the model under its window
// position (the view's projection; installed by the application, null
// leaves the points).
void set_curve_projection_hook(int (*project_curve_onto_model)(int32_t* curve));
// A curve set of kind 79 under the current record's group holding the
// projected curve moved by Z-move and, by the copy mode, a second copy at
// Z-level or moved by Z-distance. The last curve appended, or null.
int32_t* internal_support_curves(int32_t* current, const int32_t* curve);

// Internal supports: counts[1] counts kind-79 objects without exactly two
// curves, counts[0] those whose two curves differ in point count; 1 when
// both stay 0.
int internal_support_check(const int32_t* group, int counts[2]);
// Walls between the curve pairs of the group's kind-79 objects, as a new
// support group right after it; null with *failure 0 when no wall was
// made, null with *failure 1 when memory ran out.
int32_t* internal_support_walls(int32_t* group, const std::string& suffix, int* failure);

// Curve supports. The document's report of a changed record to the model tree
// (installed by the application; may be null).
void set_support_tree_hook(void (*changes_to_model_tree)(int32_t* rec));
// Makes the curve set a support profile (a DPROJSET of kind 78 whose curves
// are DPROJ). A record of another maintype than 200 or 300 shows message 199
// and gives null; a record already in a DPROJSET is given back unchanged
// after the box "Profile exists, using that.".
int32_t* curve_support_profile(int32_t* set);
// Gives every point of the curve the z of the previous curve's first point
// in the same set and deletes that previous curve; the curve (at its new
// place), or null when it has no previous curve.
int32_t* curve_support_flatten_to_previous(int32_t* curve);
// Stores the curve's first point as reference vector of the curve and of
// its set; the curve.
int32_t* curve_support_set_reference(int32_t* curve);
