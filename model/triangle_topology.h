// Triangle models kept topological between commands.
//
// A triangle model is an ICKTXT group (GROUP level, subtype 607) whose mesh
// context (reached through get_record_word26_ptr) holds the topological
// triangles, their neighbour links, error flags and the spatial tree. Each
// face of the model is an ICSURF object (OBJECT level, subtype 210) with no
// data words: it owns the triangles whose set number equals its face number
// (header word 34); word 35 is its texture number (-1 none) and words 26-31
// its cached box. The group itself caches no box: its box is the tree root's
// (mesh_bounds), so word 26 of the group holds only the context handle.
//
// Face numbers are unique within a group; a new face gets the group's largest
// face number plus 1. A context lives in exactly one group and is replaced,
// never shared, when faces are adopted or groups merged.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_ops.h"  // release_mesh_topology, mesh_subobject_bounds

struct MeshContext;
struct TopoTriangle;
struct TriCell;

// ---- Kinds -----------------------------------------------------------------------

// A GROUP-level record of subtype 607.
bool is_mesh_object(const int32_t* rec);
// An OBJECT-level record of subtype 210.
bool is_mesh_subobject(const int32_t* rec);
// The live context of an ICKTXT group; null for anything else or a stale handle.
MeshContext* icktxt_context(const int32_t* group);
// The largest face number among the group's ICSURF children; -1 when it has none.
int32_t icktxt_max_face_number(const int32_t* group);
// The triangles of set number `set` in the context's tree, listed as a
// collection of the set lists them (the walk's last first), the walk on all
// cores for a big tree; records' visit stamps end as
// tree_walk_records_runs leaves them.
std::vector<TopoTriangle*> icktxt_set_triangles(MeshContext* ctx, int32_t set);
// The same list from a walk of only the leaves the boxes of recs meet, recs
// all of the set's records (in any order). False (out untouched) when a
// record is not found once or their boxes are not finite. The context's
// visit stamp ends where the whole walk leaves it.
bool icktxt_set_triangles_from(MeshContext* ctx, int32_t set, const std::vector<TriRecord*>& recs,
                               std::vector<TopoTriangle*>* out);

// ---- Boxes and release -----------------------------------------------------------

// The box of the group's tree root into lo and hi; outputs unchanged when the
// tree is empty. 1; 0 when the group holds no context.
int mesh_bounds(const int32_t* group, float lo[3], float hi[3]);
// Frees the context of every ICKTXT record among entity and its children and
// clears their handles. 1.
int release_group_mesh_topology(int32_t* entity);
// Marks the triangles of a face in its group's context: kind 13 status byte 0
// value 4, kind 14 status byte 5 value 2, any other kind status byte 0 value 2.
// 0 when the record is no face or the group has no context.
int icsurf_mark_triangles(const int32_t* face, int32_t* group, int32_t kind);

// ---- Conversion --------------------------------------------------------------------

// Colour modes of the conversion: the object's colour at every corner, no
// corner colours, the default model colour, the FACE records' own corner
// colours.
enum IcktxtColourMode {
  ICKTXT_OBJECT_COLOUR = 0,
  ICKTXT_NO_COLOUR = 1,
  ICKTXT_DEFAULT_COLOUR = 2,
  ICKTXT_FACE_COLOURS = 3
};

// Converts a POLYHD object or a GROUP into a new ICKTXT group record in out
// (with a new context of its own): triangle objects become faces numbered 0,
// 1, 2 ... in order, a following TEXTURE_SPACE giving their texture number;
// MISCDATA and project records are copied, other objects copied with a new
// texture number for each TEXTURE_SPACE among them. 1; 1 with out empty for
// entities that are neither groups nor objects; 0 on failure (out empty).
int convert_to_icktxt(const int32_t* entity, std::vector<int32_t>* out, int colour_mode);
// Makes a triangle object (level 2) part of the triangle model above target:
// into the group's existing context as a new face (largest face number + 1),
// or, when the group has none, by converting the whole group. With update 1
// the topology is updated over the new triangles. 1 also when there is
// nothing to do; 0 on failure (the group's old topology may be gone: undo).
int ensure_icktxt(int32_t* object, int32_t* target, int colour_mode, int update);
// 1 (default): ensure_icktxt puts a new face's triangles into the group's
// tree as it stands when a tree built anew over all of them would box,
// number and count them the same; 0 builds it anew every time. Tests change
// it to compare both, and read the count of faces joined in place.
extern int icktxt_faces_join_in_place;
extern unsigned long icktxt_faces_joined_in_place;
// On (at start): after a face joined the tree in place, its triangles are
// listed from the leaves its boxes meet, and the old tree's links, found
// sound in the join's box check, are not checked again (nor before a
// rebuild); off: the whole walks.
extern int icktxt_joined_walks;
// On (at start): when ensure_icktxt builds the tree anew, its list of all
// triangles is made of the old leaves' cells; off: of new ones.
extern int icktxt_rebuild_takes_cells;
// On: when the join's box check fails at the current point tolerance, it is
// tried once more at the tolerance of the group's last whole weld (the one
// its tree was boxed with after a Verify of several groups), and a face that
// passes joins the tree as it stands. Off (at start): the tree is built anew.
extern int icktxt_join_at_welded_tolerance;
// Moves a face's triangles from the source group's context into the
// destination's (both ICKTXT, the destination's context rebuilt over all its
// triangles); the face record moves into the destination group with the
// destination's largest face number + 1. With check_links the destination's
// neighbour links are checked first. face_copy, when given, must lie outside
// the model buffer and is the header the moved face takes. 1; 0 on failure.
int icktxt_adopt_face(const int32_t* face_copy, int32_t* src_group, int32_t* face,
                      int32_t* dst_group, int check_links);
// The same with clones of the face's triangles: the source keeps its own.
int icktxt_copy_face(const int32_t* face_copy, int32_t* src_group, int32_t* face,
                     int32_t* dst_group);
// Merges two ICKTXT groups of the model: the one at the higher address (Q)
// keeps its faces, the other's (R, which must hold a context) are renumbered
// in their order to the numbers after Q's largest face number (face numbers
// may be stamps of any size; a merge that would pass the largest int fails)
// and appended to Q with its other children
// (MISCDATA left out); one new context holds all triangles; R is deleted. The
// merged group's address, or null (nothing changed) on failure.
int32_t* icktxt_merge(int32_t* group_a, int32_t* group_b);
// Paste of a copied triangle model (src, an ICKTXT group outside the model
// with a context) into the model's ICKTXT group target: src's children but
// its FILE_NAME record are appended to target's, its faces renumbered after
// target's largest face number, and one new context holds the triangles of
// both; src is left without a context. 1; 0 (nothing changed) when the
// records do not fit into the model buffer's capacity or memory runs out.
int icktxt_merge_pasted(int32_t* target, int32_t* src);
// The other paste of triangles: copies of src's children were inserted into
// the model's GROUP or ICKTXT group target (the records listed in objects);
// their faces are renumbered after target's other faces and src's triangles
// join target's in one new context. A plain GROUP becomes an ICKTXT group.
// src is left without a context. 1; 0 (nothing changed) on failure.
int icsurf_relink_pasted(int32_t* target, int32_t* src, const std::vector<int32_t*>& objects);

// Regenerates the group's faces from its topology after edge-line edits:
// each face is cut along the edge lines into the regions its triangles form
// across the other edges; every region becomes a face record (a copy of its
// old face's header with a new number and box), the group's other children
// are kept. The group is replaced in the model (its context kept); the new
// group, the group itself when it is no ICKTXT group with a context, null on
// failure (nothing changed).
int32_t* icktxt_rebuild_group(int32_t* group);

// ---- Updates -----------------------------------------------------------------------

// After triangles were added, removed or moved: refreshes the tree, relinks
// neighbours, frees the display lists of faces meeting the box (null: the
// tree's box), rebuilds the gap outlines (INTERSET3 children) and recounts the
// status. The group's new size in words; 1 when there is nothing to update (no
// ICKTXT group, no context, or word 22 bit 0 set); 0 on failure.
int icktxt_update_topology_run(int32_t* group, const float* box);
// Recounts the group's error summary and counters and sets its status (word
// 20): 0 stays 0 while no check bit of word 38 is set, else 2 when a triangle
// counts as an error, 1 when none does. 1; 0 when it holds no context.
int group_recount_status(int32_t* group, const float* box);
// Clears the inverted-normal bits (33, 34) of t and its neighbours and sets
// them again on each pair around them that is not consistently oriented. 1.
int recheck_inverted_normals(TopoTriangle* t);
// 1 as soon as a listed triangle's normal deviates from the first valid one's
// by more than angle degrees; else 0.
int normals_deviate(const TriCell* list, double angle);
// Whether two neighbouring triangles run their shared edge in opposite
// directions (consistent orientation); 1 also when they share no edge.
int tri_orientation_consistent(const TopoTriangle* a, const TopoTriangle* b);
