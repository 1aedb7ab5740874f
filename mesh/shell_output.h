// Shell output: turning the numbered shells of a verified mesh into model
// objects.
//
// Each object is a GROUP of subtype ICKTXT that keeps its own mesh context (a
// handle in header word 26), so that its triangles stay topological between
// commands. Inside an object the triangles are grouped into faces: connected
// regions of one triangle set with one texture (and, when asked, with normals
// within an angle). Each face becomes an ICSURF record whose header word 34 is
// a fresh modification stamp that also becomes the set_id of its triangles.
// The object also receives its gap curves, its error summary and the
// per-shell error relevance.
//
// The faces are flooded over neighbour links from seed triangles of the
// current shell; marks (TopoTriangle::mark) record what is taken. The records
// of a shell's triangles are shared (one more reference each) between the
// source context and the object's new context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/shells.h"

// ---- Program-wide state -------------------------------------------------------------

// Joining triangles of the face flood with [0] duplicate (bit 15 or 17), [1]
// overlap (19 or 21), [2] intersection (23 or 25) and [3] multi-edge (27 or 29)
// flags. The repair tool resets them at the start of each model run.
extern int32_t face_flood_error_counters[4];
void face_flood_error_counters_reset();

struct ShellOutputState {
  int32_t current_set = 0;    // set_id of the face being flooded
  int32_t current_shell = 0;  // shell number being output
  int normal_angle = 0;       // split faces by the normal angle
  double cos_limit = 0.0;     // smallest cosine between neighbours' normals
  // Set by the caller: the triangle set (header word 34 of a picked
  // triangle-set record) whose faces are kept whole while faces are rebuilt,
  // 0 for none. The face writer clears it when it writes the first face of
  // that set and leaves that face's new stamp in held_stamp.
  uint32_t held_set = 0;
  uint32_t held_stamp = 0;
};
ShellOutputState& shell_output_state();
// Tests: the state and the counters back to their start values.
void shell_output_reset();

// ---- Texture spaces -------------------------------------------------------------------

// One texture space: a GROUP (level 1) holding a copy of a TEXTURE_SPACE record
// of the model as its only child.
struct TextureSpaceEntry {
  int32_t texture = 0;          // the record's word 35
  std::vector<int32_t> words;   // the GROUP and its child
};
struct TextureSpaces {
  std::vector<TextureSpaceEntry> entries;
};

// Collects the first texture-space record after each surface-like child of a
// GROUP (or after a surface-like object of the model buffer), looking at the
// records that follow while they are intersection sets or texture spaces. A
// texture number already held is not added again. 1; 0 when memory runs out.
int collect_texture_spaces(const int32_t* model, TextureSpaces* ts);
// The GROUP holding the texture space of that number, or null.
const int32_t* texture_space_find(int32_t texture, const TextureSpaces* ts);
void texture_spaces_free(TextureSpaces* ts);

// ---- Output ---------------------------------------------------------------------------

struct ShellOutputParams {
  const char* model_name = "";
  const char* name_suffix = nullptr;
  const TextureSpaces* textures = nullptr;  // may be null
  int32_t output_mode = 1;  // object kind of the face records; 4 also filters gap curves
  int normal_angle = 0;     // split faces by the normal angle
  double cos_limit = 0.0;
  int32_t word71 = 0;
  int32_t word72 = 0;
  int gap_flags = 0;        // flag 2 of the gap-curve sets
  // A run without correction: every shell with triangles is written, also a
  // negligible one, and the triangles an object's own orientation would turn
  // stay as they are, marked as inverted normals.
  bool keep_triangles = false;
};

// A shell whose floods left none of its triangles is not searched for more
// seeds (the search finds none), and the seeds of one whose box search enters
// the leaves of all its triangles are its triangles in the search's order;
// tests set true to search every shell's box.
void shells_output_search_every_shell(bool every);
// A big face (16384 triangles and more) among other faces of its shell takes
// its area summed in order, not sorted, and the sorted sum only where the
// order of the faces by area needs it (true, the default); false sorts every
// big face's areas. Answers the value before.
bool shells_output_near_face_areas(bool on);
// Faces that have taken the sorted sum so far.
std::size_t shells_output_near_areas_settled();
// From this many members the check that a shell's box search enters the
// leaves of all its triangles runs on all cores (16384); tests lower it to
// check small shells so or raise it to check one member after another.
// Answers the value before.
std::size_t shells_output_parallel_enters_from(std::size_t n);
// Shells whose seeds were taken from their triangles since the program started.
std::size_t shells_output_member_seeded();
// Finding each member's leaf starts only the members' stamps; tests set true
// to start every record of the tree first. Answers the value before.
bool shells_output_unseen_start(bool on);
// The faces of an object's shell of at least this many triangles are found on
// all cores when no flood's face depends on where it starts (every link runs
// both ways and joins both ways or neither), with the floods' records, marks
// and counts; tests lower it to use that way on small shells or raise it to
// flood always. Answers the value before.
std::size_t shells_output_parallel_faces_from(std::size_t n);
// Faces taken that way since the program started.
std::size_t shells_output_parallel_faces_taken();
// From this many faces an object's faces are stamped and written at once on
// all cores (1024); tests lower it to write small objects so, or raise it to
// write face after face. Answers the value before.
int32_t shells_output_bulk_faces_from(int32_t n);
int32_t shells_output_bulk_faces();
// The gap sets go into their object, one of the model's own children, without
// searching the model's children for it; tests set true to search.
void shells_output_search_model_for_gaps(bool search);
// The result objects' big faces are written from the cells their pushes
// took; tests set true to walk every face's list. Answers the value before.
bool shells_output_walk_face_lists(bool walk);
// An object's outline is looked for only when one of its triangles has an
// edge without a neighbour; tests set true to walk every object's tree for
// it. Answers the value before.
bool shells_output_walk_closed_outlines(bool walk);
// The records of the n triangles in order, those of triangles without one
// left out; on all cores, in one pass over the triangles unless tests set
// false to count them first (answers the value before).
std::vector<TriRecord*> face_records_in_order(TopoTriangle* const* tris, std::size_t n);
bool shells_output_gather_records_in_one_pass(bool one);
// A run without correction clears its objects' marks, flip parities and
// normals in one walk each before they are oriented; tests set false for a
// walk each. Answers the value before.
bool shells_output_fused_orient_start(bool fused);
// One triangle-model object per shell that is not negligible and neither an
// offset nor a hollowing shell (with keep_triangles per shell with triangles).
// With several objects each is oriented again on its own. With more than 10,000 shells of which more
// than half are open the user is asked whether to leave the gap curves out.
// *index (may be null) gets the word offset of the first object in the model
// buffer. Answers the last object made, or null; *err = 1 when memory ran out
// (objects already made stay). A stop ends the output without *err.
int32_t* shells_output_objects(ShellArray* shells, const ShellOutputParams& p, int* err,
                               MeshContext* ctx, std::size_t* index);
// One object for the faces of every shell that is not negligible (with
// keep_triangles of every shell).
int32_t* shells_output_single(ShellArray* shells, const ShellOutputParams& p, int* err,
                              MeshContext* ctx, std::size_t* index);
// Without mesh contexts: one GROUP per shell as above with one POLYHD of FACE
// records per face; the faces of shells_output_faces are flooded over one
// triangle set (and the normal limit) only, those of shells_output_faces_sorted
// with the full flood and written largest first.
int32_t* shells_output_faces(ShellArray* shells, const ShellOutputParams& p, int* err,
                             MeshContext* ctx, std::size_t* index);
int32_t* shells_output_faces_sorted(ShellArray* shells, const ShellOutputParams& p, int* err,
                                    MeshContext* ctx, std::size_t* index);

// ---- Faces ----------------------------------------------------------------------------

// One ICSURF record per face at the end of the work buffer's root: a fresh
// stamp becomes word 34 and the set_id of the face's triangles, the template
// is the texture space of the face's texture, the cached box is the triangles'
// box widened by the point tolerance. The faces' lists are freed. 1; 0 with
// *err = 1 when memory runs out.
int faces_write(ShellArray* faces, const TextureSpaces* ts, int* err, MeshContext* ctx);
// The same as copies of templ's header inserted into the model buffer inside
// *object (the first as its first child, each after the previous one), with
// word 35 = the face's texture number, which also goes to every textured
// triangle of the face; each is followed by a copy of its texture space. 1.
int faces_write_after(const int32_t* templ, int32_t** object, ShellArray* faces,
                      const TextureSpaces* ts, MeshContext* ctx);
