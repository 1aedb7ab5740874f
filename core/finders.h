// Finders and collectors on the model tree.
//
// Records are found by name, by kind and by position; collectors gather the
// objects the user has marked. A record is marked when its drawing state
// reports bit 1 (record_state_bit1_set).
//
// Kind codes: a whole hundred (its maintype equals the code) matches every
// record of that maintype; any other code matches only that subtype. A code of
// maintype 900 (ROOT) matches nothing.
//
// Collectors that build a fresh record tree in a caller's block take the
// block's capacity in words and never write past it; they answer 0 when
// something did not fit (what fitted stays, the tree stays consistent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Finding records ---------------------------------------------------------------

// Whether the record's kind matches the code (see above).
bool record_matches_kind(const int32_t* rec, int32_t code);
// The record's name, bounded by its field, as the name searches compare it.
std::string record_name(const int32_t* r);
// 1 and the first child whose name equals `name` exactly (case-sensitive) in
// *out; 0 for none, a null or empty list or a null name.
int find_child_by_name(int32_t** out, int32_t* list, const char* name);
// The same with the last such child.
int find_child_by_name_from_end(int32_t** out, int32_t* list, const char* name);
// 1 and the first child matching the code of the GROUP-level record that
// encloses *rec (a GROUP-level record is its own group) in *rec; 0 for a ROOT
// code, when no GROUP lies between the record and the model, for an empty group
// or when nothing matches.
int find_first_in_group(int32_t** rec, int32_t* model, int32_t code);
// rec lies in the words of the model's tree: [model_buffer, end of the ROOT).
bool in_model_tree(const int32_t* rec);
// rec lies in the model's tree below the ROOT and its group holds a record
// of the code (find_first_in_group).
bool model_group_holds(const int32_t* rec, int32_t code);
// For an OBJECT: 1 and the next sibling after it that matches. Otherwise, or
// when no later sibling matches, as find_first_in_group.
int find_next_of_type(int32_t** rec, int32_t* model, int32_t code);
// The next marked SURFACE-class object after `current` in tree order that is
// not `skip`; pass the model itself to start. Null at the end of the model.
int32_t* find_next_marked_surface(int32_t* current, const int32_t* skip, int32_t* model);
// Sets *out to the last BOUNDING object (subtype 412) of the tree, in tree
// order, named `name`; leaves it unchanged when there is none. ROOT- and
// GROUP-level lists are searched, objects compared.
void find_bounding_record(int32_t* tree, const char* name, int32_t** out);
// The material of that name in the model's MATERIALS group, or null.
int32_t* find_material_by_name(int32_t* model, const char* name);
// A material of a VRML file, appended to the model buffer's first MATERIALS
// group (a new one named "MAT" at the end of the model when there is none) and
// named "vrml_%d" with a number that rises with every call. Its first child is
// its MATPROP list of thirteen (number, value) points: 1-3 the diffuse colour,
// 4 ambient intensity, 5 diffuse 1, 6 the specular mean, 7 shininess, 8 the
// emissive mean, 9 1 when transparent, 10 and 11 the transparency, 12 and 13
// 0 (no mirror). Null colours count as black. 1 with the name in name; 0 with
// name unchanged when the model buffer cannot grow.
int add_vrml_material(float ambient, const float diffuse[3], const float* emissive,
                      float shininess, const float* specular, float transparency,
                      std::string& name);
// For an OBJECT, or the OBJECT holding a SUBOBJECT: the last record among its
// group's children, up to and including that object, that is of maintype 400 or
// a POLYHD. Null when the record lies outside the model, is of another level,
// or no such record precedes it.
int32_t* find_preceding_surface(int32_t* rec, int32_t* model);

// ---- Collectors -------------------------------------------------------------------

// Copies the marked objects of the tree into the GROUP at `output` (a block of
// `capacity` words). With `start`, the output is first made an empty GROUP
// (NODE / 600) whose first child is an empty NODE list of subtype 313. Marked
// surface-like objects are appended to the output, each followed by copies of
// the INTERSET2 and TEXTURE_SPACE records right behind it; any other marked
// record that is not a NODE list goes into the 313 list; NODE lists that are
// not surface-like are searched the same way. 1 when everything fitted.
int collect_marked_objects(int32_t* tree, int32_t* output, std::size_t capacity, int start);
// Appends the wireframes of the tree's marked surfaces, and the marked 3D point
// lists of other 3D objects, to the list *output of *capacity words. With
// `start`, *output (null, or a block of an earlier call, which is released) is
// replaced by a new NODE / 203 list of the size of surface buffer A. The list
// is doubled whenever a curve would not fit; the wireframes are built in
// surface buffer A, doubled until they fit. Answers 1 when every marked
// surface gave its wireframe; 0 when some could not be built (the other
// curves are still collected) or when there is no list.
int wireframe_of_marked_objects(int32_t* tree, int32_t** output, std::size_t* capacity,
                                int start);
// Moves "ALL", "SCENE" and "MAT" to the end of the model's children (in that
// order) and finds the group *group again by its name (the first child of that
// name). Only for a record of maintype 600 (else 0, nothing changed); 1 when
// *group was found again, else 0 with *group null.
int order_special_groups(int32_t** group, int32_t* model);

// The snap buffer: polylines of the tree's marked geometry in the list *output
// of *capacity words. With `start`, *output (null, or a block of an earlier
// call, which is released) is replaced by a new NODE / 203 list of the
// evaluation buffer's size. Marked SURFACE-class objects give their
// wireframes, marked POLYHDs their polygons, curve objects their marked curves
// as polylines. When the list cannot be grown, "note: not enough memory for
// snap buffer" goes to the error stream and the snap buffer is switched off:
// later calls add nothing. Answers 1 when everything marked is in the list;
// 0 when some marked surface gave no wireframe (the rest is collected), the
// snap buffer is off or there is no list.
int build_snap_buffer(int32_t* tree, int32_t** output, std::size_t* capacity, int start);
bool snap_buffer_enabled();
// Copies the marked 3D objects of the tree into the GROUP at `output` (a block
// of `capacity` words); with `start` the output is first made an empty GROUP.
// Marked surface-like and POINTCLOUD objects come with the INTERSET2 and
// TEXTURE_SPACE records among the LINESET-class records right behind them; of
// other 3D objects a copy of the header holding their marked 3D point lists
// (none when no point list is marked). 1 when everything fitted.
int collect_marked_objects_3d(int32_t* tree, int32_t* output, std::size_t capacity, int start);

// ---- Boxes --------------------------------------------------------------------------

// Box of the marked surface-like objects of the tree's groups; 1 when valid.
int marked_surfaces_box(int32_t* tree, float box[6]);
// As marked_surfaces_box, and of each unmarked surface-like 3D object the boxes
// of its marked children.
int marked_geometry_box(int32_t* tree, float box[6]);
// 0 for a null or empty record, else the validity of its 3D box.
int record_box(int32_t* rec, float box[6]);

// ---- Copying and splitting ----------------------------------------------------------

// Appends each child of `source` to `target_list` in the tree `target_root`; a
// child that is a list is appended as a copy of its header and filled the same
// way. Room is checked as for lastinsert. 1 when everything was appended.
int copy_list_children(const int32_t* source, int32_t* target_root, int32_t* target_list);
// `outside` (a block of outside_capacity words) takes the source's header with
// no data. The source is seen along `view_dir` (turned so that it becomes the Z
// axis) and reduced to 2D; a child whose points all lie in the closed 2D
// polygon `region` (boundary included) is inside. Children not wholly inside go
// to `outside`; with mode 2 those wholly inside are appended to the list
// `inside` (a block of inside_capacity words, already a list). 1 when
// everything fitted.
int split_children_by_region(const int32_t* source, int32_t* outside,
                             std::size_t outside_capacity, int32_t* inside,
                             std::size_t inside_capacity, const int32_t* region, int mode,
                             const float view_dir[3]);

// ---- Asking the user -----------------------------------------------------------------

// Asks for the name of a new part (message 1670, proposing "part<n>" with n =
// the model's child count + 1); Cancel gives 0, an empty name shows message
// 331 and gives 0. Otherwise appends a MODEL group (NODE / 601) of that name,
// puts "ALL", "SCENE" and "MAT" back at the end and answers 1 with the new group
// in *group (the new one, also when an older group has the same name). 0 when
// the model has no room for the group.
int new_part_group(int32_t** group, int32_t* model);
// Shows message 332; for the model itself reports error 333. Otherwise asks
// for a number (query 1671) and answers 1 with that child of the record's
// enclosing group in *rec; a number out of range shows message 334.
int pick_group_child(int32_t** rec, int32_t* model);
// Climbs from a sub-record to its list; a null or empty list reports error 336,
// a list of lists error 335. A list of one child gives it at once; otherwise
// asks for a number (query 1672, starting at the record's position) and
// answers 1 with that child in *rec; out of range shows message 337.
int pick_list_child(int32_t** rec, int32_t* model);
// Shows message 330.
int show_message_330();
// Passes the record's kind, child or point count and name to the message hooks.
void describe_record(const int32_t* rec);

// Test support: switches the snap buffer back on.
void finders_reset();
