// Mesh results in the model store.
//
// The kernel works on topological triangles; the rest of the system keeps
// geometry as record trees. These operations turn kernel results back into
// records: result groups, mesh objects and FACE records built in the work
// buffer and moved into the model buffer, polygon sets, the conversion of a
// triangle model (an ICKTXT group holding a mesh context) into rebuilt face
// objects, and the transfer of texture coordinates and colours from an old
// mesh onto a new FACE record. The kernel's edge split lives here too.
//
// The work buffer's first record (its "root") is a GROUP that collects the
// records being built; work_start_group puts a fresh one in place. Records are
// appended inside the room the buffers have: every operation grows a buffer
// first (to 1.25 times the need) and ends the process through the
// out-of-memory exit when it cannot. A pointer into the model buffer that the
// caller passes by address follows a move of the buffer; the model list's
// entities are relocated as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tricolour.h"

struct PolygonNode;
struct RecordBuffer;

// ---- Error counters of result output ------------------------------------------------

// For each triangle written by work_add_face: [0] duplicate (status bit 15),
// [1] overlap (19), [2] intersection (23), [3] multi edge (27). The group
// counters restart with every model_add_named_group; the run counters only
// with mesh_results_reset.
struct ResultErrorCounters {
  int32_t group[4];
  int32_t run[4];
};
extern ResultErrorCounters result_error_counters;

// Tests: clears the counters.
void mesh_results_reset();

// ---- Buffers --------------------------------------------------------------------------

// Makes sure the model buffer holds n more words behind its tree (growing to
// 1.25 times the need); *p (may be null) follows a move. Ends the process when
// the buffer cannot grow.
void model_buffer_make_room(std::size_t n, int32_t** p);
// The same for the work buffer, whose tree is its first record.
void work_buffer_make_room(std::size_t n, int32_t** p);
// Puts an empty GROUP at the start of the work buffer (allocating the buffer
// when there is none); answers it.
int32_t* work_start_group();

// ---- Groups and objects ----------------------------------------------------------------

// A new empty GROUP named "Result" appended to the model buffer's ROOT.
int32_t* model_add_result_group();
// A new GROUP appended to the model buffer's ROOT, named by name with " (suffix)"
// in place of a "(...)" ending (fitted into the 32-character name field), in
// the default object colour, with object kind 1. When want_offset is set,
// *offset receives its word offset in the model buffer. Resets the group error
// counters.
int32_t* model_add_named_group(const char* name, const char* suffix, int want_offset,
                               std::size_t* offset);
// The same with the offset, for a caller that keeps the count of the model
// buffer's children (*children, raised by the group added).
int32_t* model_add_named_group_counted(const char* name, const char* suffix, int* children,
                                       std::size_t* offset);
// The header model_add_named_group_counted gives a group with that count of
// children before it.
std::vector<int32_t> named_group_header(const char* name, const char* suffix, int children);
// A new empty POLYHD object at the end of the work buffer's root. With a
// template (a record outside the work buffer), a copy of the template follows
// the object and the object takes the template's texture number (word 35).
int32_t* work_add_mesh_object(const int32_t* templ);
// Room for count objects of work_add_mesh_object without templates, made at
// once instead of object by object.
void work_reserve_mesh_objects(std::size_t count);
// The n objects that n calls of work_add_mesh_object(templates[k]) make
// (templates may be null: none), written on all cores; object k takes
// stamps[k] as its stamp (word 21) instead of a new one. Answers the offset
// of each object from the work buffer's start in at (n entries).
void work_add_mesh_objects(const int32_t* const* templates, const uint32_t* stamps, std::size_t n,
                           std::vector<std::size_t>& at);
// Appends one FACE record for the triangle to an object of the work buffer:
// *object, or when null the work root's last child (an empty POLYHD is made
// when the root has none). A triangle two of whose corners are one vertex is
// skipped. The corners are transformed (tr may be null); the attribute bytes
// take status bytes 0 and 1; the error counters advance. *object is set to the
// object and follows moves of the buffer. 1; 0 for a null triangle.
int work_add_face(TopoTriangle* t, const CoordTransform* tr, int32_t** object);
// Moves every child of the work root into *group (a record of the model buffer;
// follows moves), each with the object kind and the default object colour,
// then replaces the work buffer by a fresh one of 400,000 words. 1; 0 without a
// group.
int work_flush_to_group(int32_t** group, int32_t kind);
// The same for a group that is one of the model buffer's own children.
int work_flush_to_model_group(int32_t** group, int32_t kind);
// Tests: false frees the work buffer and makes a new one at each flush, as
// before; true (the default) zeroes one of the start size in place. Either
// way the buffer then holds the same words.
void work_buffer_zeroed_in_place(bool on);
// Tests: true inserts a flushed buffer's objects into the group one by one,
// as before; false (the default) as one block. The same words either way.
void work_flush_one_by_one(bool on);
// Writes the listed triangles as one POLYHD object of FACE records into *group
// with the object kind. Written are triangles that are not degenerate and: kind
// 4 and no error shown; kind other than 4, mode 1 and status bit 13 clear; or
// mode 2 and bit 13 set. With a count of 0 nothing is moved. 1; 0 without a
// group.
int work_add_face_list(int32_t** group, int mode, int32_t kind, TriCell* list, int count,
                       const CoordTransform* tr);
// work_add_face_list for the run state's nine error lists with their kinds
// (mode 2 is the separation tool's; with flag lists 8 and 9 are left out).
int work_add_error_lists(int32_t** group, const CoordTransform* tr, int mode, RepairRunState* rs,
                         int flag);
// Appends an INTERSET3 set (object kind 16) of the list's closed polygons of at
// least four points to *group and sets the group's object kind to 2. With flag1,
// flag2, or error filter level 4 and the group's word-38 byte 0 having bit 0x04
// or 0x10, polygons whose projected area is below area_factor x the error-size
// factor / 1e6 are left out. Nothing for an empty list or no group. 1.
int model_add_polygon_set(int32_t** group, const PolygonNode* list, double area_factor, int flag1,
                          int flag2);
// model_add_polygon_set for a group the caller knows to be one of the model's
// own children, without searching the model's children for it.
int model_add_polygon_set_to_model_group(int32_t** group, const PolygonNode* list,
                                         double area_factor, int flag1, int flag2);
// Appends to the target buffer's root an INTERSET3 set holding every polygon of
// the list as a POLYL3 record, or as a POLYG3 without its repeated first point
// when it is closed. 1; 0 when memory runs out (the target unchanged).
int buffer_add_polygon_set(const PolygonNode* list, RecordBuffer* target);
// The same with the polygons of several lists, in order, in the one set.
int buffer_add_polygon_lists(std::span<const PolygonNode* const> lists, RecordBuffer* target);

// ---- Triangle models ---------------------------------------------------------------------

// Rebuilds the faces of an ICKTXT group of the model buffer that holds a mesh
// context with triangles: the group is replaced by a copy of its header (the
// context stays with it, the copy goes to the end of the model) holding one
// ICSURF record per face, each followed by its texture-space record, then the
// group's other children. Any other record comes back unchanged, as does the
// group when its faces cannot be built; null when writing the faces failed.
int32_t* mesh_group_to_face_objects(int32_t* group);

// ---- Attributes from an old mesh ---------------------------------------------------------

// Texture coordinates and corner colours for the new FACE record from the old
// mesh in ctx's tree: from an old triangle with the same corners, else from the
// first coplanar old triangle on which all three corners lie (at a corner, on an
// edge or inside). *out (room for a FACE header and nine data words) becomes a
// FACE record with the corners, pairs and colours and the mean colour; *set gets
// the old triangle's set_id. 1 when all three corners got attributes, else 0.
int face_transfer_attributes(const int32_t* face, int32_t* out, int32_t* set, MeshContext* ctx);
// 1 when both triangles have a normal and the normals are equal or opposite
// within 10 x point_tolerance per component; normal (may be null) gets a's.
int faces_coplanar(const TopoTriangle* a, const TopoTriangle* b, float normal[3]);

// ---- Edge split ----------------------------------------------------------------------------

// Splits edge edges[0] of a (and edge edges[1] of its neighbour b, when given)
// at point: a becomes (v[e+2], V, v[e+1]) and (v[e+2], v[e], V), b the same
// way; the new triangles copy status bytes, group, set and shell, get their
// planes, are linked with the old outer neighbours and with one another, and
// enter the tree (in reverse order) with new records and ids, while a and b
// leave it. out[0..1] come from a, out[2..3] from b (null without b). When list
// is given the new records are pushed on it and *count (may be null) raised.
// 1; 0 with *err = 1 when memory runs out (nothing changed).
int split_edge_pair(TopoTriangle* a, TopoTriangle* b, const int edges[2], const float point[3],
                    TopoTriangle* out[4], TriCell** list, int* count, int* err, MeshContext* ctx);
