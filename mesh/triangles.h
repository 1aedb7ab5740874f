// Triangles, vertices and triangle lists of the mesh kernel.
//
// A mesh is a web of reference-counted objects:
//   MeshVertex   a point shared by the triangles meeting there,
//   TopoTriangle three vertices in corner order, normal, neighbours, status,
//   TriRecord    the triangle as the spatial tree and the lists see it
//                (widened box + triangle),
//   TriCell      one cell of a triangle list, holding one record reference.
// A cell owns one reference to its record, a record one reference to its
// triangle, a triangle one reference to each of its vertices. The last release
// frees the object back to its pool (mesh/pool.h).
//
// Kernel operations take the MeshContext last, answer 1 for success and 0 for
// failure and set an int error flag (where they take one) to 1 when memory ran
// out. Counters passed as `int* count` are optional (null is allowed).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct MeshContext;
struct TreeNode;
struct TriRecord;
struct TopoTriangle;

// ---- Records ----------------------------------------------------------------

struct MeshVertex {
  float x, y, z;
  int32_t refs;       // one per triangle corner that points to the vertex
  int32_t mark;       // scratch mark
  int32_t out_index;  // index in a model file being written
};

// Texture-corner block of a triangle.
struct TexCorners {
  int32_t texture;  // texture number; -1 when the corners come from different textures
  float uv[6];      // u, v of corner 0, corner 1, corner 2
};

// 96 bytes: what the walks over the web read (corners, neighbours, record,
// id, mark) fills the first 64. Fields most triangles keep at their initial
// values (corner colours, texture block, file index, set number: see "Side
// fields") and the cutting code's per-edge cut block (toptri_edge_cuts) are
// kept beside the triangle.
struct TopoTriangle {
  MeshVertex* v[3];     // corners; the normal follows the right-hand rule
  TopoTriangle* nb[3];  // nb[i]: neighbour across edge v[i] -> v[(i+1)%3]; no reference
  TriRecord* rec;       // record representing the triangle in the tree; no reference
  int32_t id;           // running id, 1 and up; 0 = none yet
  int32_t mark;         // scratch mark of collections and flood fills
  float normal[3];      // unit normal (0, 0, 0 when unknown)
  uint8_t status[8];    // 64 status bits: bit n is bit n % 8 of byte n / 8
  int32_t refs;         // one per TriRecord pointing to it, plus callers'
  int32_t group;        // group number of the tools' passes
  int32_t shell;        // 1-based shell number; -1 taken out of a shell
};

// Initial corner colour word of a new triangle (the bit pattern of 65535.0f).
inline constexpr uint32_t TOPTRI_DEFAULT_RGB = 0x477FFF00u;

struct TriRecord {
  float box[6];        // triangle box widened by 1.415 x point tolerance
  int32_t refs;        // references held by list cells, tree leaves and callers
  uint32_t stamp;      // visit stamp of the last walk that saw it
  TopoTriangle* topo;  // the triangle (one reference)
};

struct TriCell {
  TriRecord* tri;  // one reference, or null
  TriCell* next;
};

// ---- Status bits ------------------------------------------------------------
//
// Numbers of the TopoTriangle status bits (bit n is bit n % 8 of status byte
// n / 8). Error bits come in pairs: the odd bit is the error, the bit after it
// says the error is substantial (used by error filter levels 2 and 3). Bytes 0
// and 1 travel in a FACE record's attribute word. Numbers not listed are free.
inline constexpr int TRI_BIT_NORMAL_VALID = 0;          // normal valid; orientation: oriented
inline constexpr int TRI_BIT_LOADED = 1;                // made from a record or by a reader
inline constexpr int TRI_BIT_OFFSET = 2;                // offset triangle; tracer's kept source
inline constexpr int TRI_BIT_EXAMINED = 3;              // tracer: examined for the current triangle
inline constexpr int TRI_BIT_INPUT_MARK_A = 4;          // never linked to an INPUT_MARK_B one
inline constexpr int TRI_BIT_ERROR_CODE_5 = 5;          // error code 5 (shown, not counted)
inline constexpr int TRI_BIT_ERROR_CODE_6 = 6;          // error code 6 (shown, not counted)
inline constexpr int TRI_BIT_DEGENERATE = 9;            // no normal can be computed
inline constexpr int TRI_BIT_OUTPUT_SELECT = 13;        // result lists: mode 1 drops, 2 keeps
inline constexpr int TRI_BIT_DUPLICATE = 15;            // duplicate of a triangle in another shell
inline constexpr int TRI_BIT_DUPLICATE_SUBSTANTIAL = 16;
inline constexpr int TRI_BIT_DUPLICATE_IN_SHELL = 17;   // duplicate within its shell
inline constexpr int TRI_BIT_DUPLICATE_IN_SHELL_SUBSTANTIAL = 18;
inline constexpr int TRI_BIT_OVERLAP = 19;              // overlaps a triangle of another shell
inline constexpr int TRI_BIT_OVERLAP_SUBSTANTIAL = 20;
inline constexpr int TRI_BIT_OVERLAP_IN_SHELL = 21;     // overlaps a triangle of its shell
inline constexpr int TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL = 22;
inline constexpr int TRI_BIT_INTERSECT = 23;            // intersects a triangle of another shell
inline constexpr int TRI_BIT_INTERSECT_SUBSTANTIAL = 24;
inline constexpr int TRI_BIT_INTERSECT_IN_SHELL = 25;   // intersects a triangle of its shell
inline constexpr int TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL = 26;
inline constexpr int TRI_BIT_MULTI_EDGE = 27;           // an edge shared by more than two triangles
inline constexpr int TRI_BIT_MULTI_EDGE_SUBSTANTIAL = 28;
inline constexpr int TRI_BIT_MULTI_EDGE_IN_SHELL = 29;  // the same within the shell being matched
inline constexpr int TRI_BIT_MULTI_EDGE_IN_SHELL_SUBSTANTIAL = 30;
inline constexpr int TRI_BIT_GAP = 31;                  // at a gap (open boundary); the mark bit
inline constexpr int TRI_BIT_GAP_COUNTS = 32;           // the gap counts for its shell
inline constexpr int TRI_BIT_INVERTED_NORMAL = 33;      // orientation disagrees with a neighbour
inline constexpr int TRI_BIT_INVERTED_COUNTS = 34;      // the inverted normal counts for its shell
inline constexpr int TRI_BIT_FLOATING = 35;             // no neighbour at all
inline constexpr int TRI_BIT_SHALLOW_CROSSING = 36;     // touches or crosses another only shallower than
                                                        // the minimum depth (counted, never filtered)
inline constexpr int TRI_BIT_THIN_WALL = 37;            // thin-wall triangle
inline constexpr int TRI_BIT_FACE_BORDER_0 = 38;        // + i: edge i is a face border
inline constexpr int TRI_BIT_FACE_BORDER_1 = 39;
inline constexpr int TRI_BIT_FACE_BORDER_2 = 40;
inline constexpr int TRI_BIT_HOLLOWING = 41;            // hollowing triangle
inline constexpr int TRI_BIT_CORNER_START_0 = 42;       // + i: edge i starts at a face corner
inline constexpr int TRI_BIT_CORNER_START_1 = 43;
inline constexpr int TRI_BIT_CORNER_START_2 = 44;
inline constexpr int TRI_BIT_CORNER_END_0 = 45;         // + i: edge i ends at a face corner
inline constexpr int TRI_BIT_CORNER_END_1 = 46;
inline constexpr int TRI_BIT_CORNER_END_2 = 47;
inline constexpr int TRI_BIT_INPUT_MARK_B = 48;         // see TRI_BIT_INPUT_MARK_A
inline constexpr int TRI_BIT_FLIP_PARITY = 49;          // toggled by each flip; orient walk mark
inline constexpr int TRI_BIT_NO_DRAFT = 50;             // no-draft triangle
inline constexpr int TRI_BIT_GAP_FILLED = 51;           // added by a repair's gap filling
inline constexpr int TRI_BIT_GAP_STITCHED = 52;         // made or moved by a repair's stitching
inline constexpr int TRI_BIT_ORIENT_TURN = 60;          // 60-62: the orientation's turn still to make
                                                        // (clear outside its flood)
// The face-edge bits of a status word: face borders and face-corner edge ends.
inline constexpr uint64_t TRI_FACE_EDGE_BITS = (uint64_t{7} << TRI_BIT_FACE_BORDER_0) |
                                              (uint64_t{7} << TRI_BIT_CORNER_START_0) |
                                              (uint64_t{7} << TRI_BIT_CORNER_END_0);

inline bool toptri_bit(const TopoTriangle* t, int n) {
  return (t->status[n >> 3] >> (n & 7)) & 1u;
}
inline void toptri_set_bit(TopoTriangle* t, int n) {
  t->status[n >> 3] = static_cast<uint8_t>(t->status[n >> 3] | (1u << (n & 7)));
}
inline void toptri_clear_bit(TopoTriangle* t, int n) {
  t->status[n >> 3] = static_cast<uint8_t>(t->status[n >> 3] & ~(1u << (n & 7)));
}
// The 64 status bits as one word (bit n of the word is status bit n).
inline uint64_t toptri_status_word(const TopoTriangle* t) {
  uint64_t s = 0;
  for (int i = 0; i < 8; ++i) s |= uint64_t{t->status[i]} << (8 * i);
  return s;
}

// ---- Side fields -------------------------------------------------------------
//
// Corner colours, texture block, file index and set number, kept in tables
// beside the triangles: a triangle whose fields keep their initial values
// (colours TOPTRI_DEFAULT_RGB, no texture block, out_index -1, set 0) takes no
// room there. Threads may set the fields of different triangles at once.

// The three corner colour words (red 31-24, green 23-16, blue 15-8, bits 7-0
// kept); good until the triangle's colours are set or the triangle goes.
using CornerRgb = uint32_t[3];
const CornerRgb& toptri_rgb(const TopoTriangle* t);
void toptri_set_rgb(TopoTriangle* t, int corner, uint32_t word);
// Corner p takes the colour channels of corner from[p] (a permutation); the
// low byte of each word stays.
void toptri_move_rgb_channels(TopoTriangle* t, const int from[3]);
// Asks early for t's colour slot, where it has one (walks that turn triangles
// one after another wait on it).
void toptri_prefetch_rgb(const TopoTriangle* t);
// Pages of the texture-block table; none while no triangle has had a block
// since the triangles were last released.
extern std::atomic<std::size_t> toptri_tex_pages;
TexCorners* toptri_tex_lookup(const TopoTriangle* t);
// The owned texture-corner block, or null.
inline TexCorners* toptri_tex(const TopoTriangle* t) {
  return toptri_tex_pages.load(std::memory_order_relaxed) ? toptri_tex_lookup(t) : nullptr;
}
// Links a block (null unlinks); a block linked before is not freed here.
void toptri_set_tex(TopoTriangle* t, TexCorners* tex);
// Index in a model file being written; -1 none. Several threads may also set
// the index of one triangle at once.
int32_t toptri_out_index(const TopoTriangle* t);
void toptri_set_out_index(TopoTriangle* t, int32_t index);
// Triangle set the triangle came from.
int32_t toptri_set_id(const TopoTriangle* t);
void toptri_set_set_id(TopoTriangle* t, int32_t set);
// Puts the side fields back to their initial values (a linked texture block is
// left to the caller).
void toptri_clear_side_fields(TopoTriangle* t);
// toptri_clear_side_fields on n triangles side by side from first, a table
// page at a time; tables that hold no page cost nothing.
void toptri_clear_side_fields_range(TopoTriangle* first, std::size_t n);
// Frees an unreferenced triangle's texture block and side fields and returns
// it to its pool; corners and neighbours are the caller's.
void toptri_discard(TopoTriangle* t);
// Drops every side field at once (the triangles are gone).
void toptri_release_side_tables();

// ---- Creation and reading ---------------------------------------------------

// New triangle with initial values and three new vertices (refs 1 each).
int toptri_new(TopoTriangle** out, int* err);
// The same without vertices.
int toptri_alloc(TopoTriangle** out, int* err);
// New triangle with three new vertices at the source's corners, its colours and
// a copy of its texture block; everything else initial. A failed texture block
// answers 0 without setting err.
int toptri_copy(const TopoTriangle* src, TopoTriangle** out, int* err);
// A zeroed vertex at p with refs 0 (the caller adds the first reference).
int vertex_new_at(MeshVertex** out, const float* p);
MeshVertex* vertex_clone(const MeshVertex* v);

// New triangle (refs 1, status bit 1) from a FACE record: corners (|c| < 1e-10
// becomes 0), attribute bytes, texture corners unless texture is -1, colours.
TopoTriangle* toptri_from_record(const int32_t* face, int32_t texture, int* err);
// Triangle of a FACE record joined to a new record pushed on *list; extends
// box_a and box_b (either may be null) by the corners; id = ++*id_counter.
int mesh_add_triangle(const int32_t* face, int32_t texture, TriCell** list, float* box_a,
                      float* box_b, int32_t* id_counter, int32_t set_number, int* err,
                      MeshContext* ctx);
// mesh_add_triangle of the n FACE records at faces, stride words apart, in
// turn, filled on all cores: the same objects from the pools, the same list,
// boxes, ids and errors.
int mesh_add_triangles(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                       TriCell** list, float* box_a, float* box_b, int32_t* id_counter,
                       int32_t set_number, int* err, MeshContext* ctx);
// The point mesh_add_triangle gives corner k (0-2) of a FACE record's
// triangle.
void face_corner_point(const int32_t* face, int k, float p[3]);
// mesh_add_triangles with corner k of triangle i on shared[3 i + k] (one
// more reference) where that is not null, else on a new vertex: the caller
// hands over only a vertex whose point is the record's (face_corner_point).
// The other pools' objects, the list, boxes, ids and errors are those of
// mesh_add_triangles. With tolerance_boxes each record's box is its
// triangle's widened by point_tolerance, as records_box sets it (else by
// 1.415 times that, as mesh_add_triangle's).
int mesh_add_triangles_on(const int32_t* faces, std::size_t stride, std::size_t n, int32_t texture,
                          MeshVertex* const* shared, TriCell** list, float* box_a, float* box_b,
                          int32_t* id_counter, int32_t set_number, int* err, MeshContext* ctx,
                          bool tolerance_boxes = false);
// Every triangle of every triangle set (POLYHD child) of a model record.
int mesh_add_record_triangles(TriCell** list, float* box, int32_t* id_counter, int* err,
                              MeshContext* ctx, const int32_t* model, int32_t* set_counter);

void trirec_init(TriRecord* rec);
int trirec_new(TriRecord** out, MeshContext* ctx);

// ---- References -------------------------------------------------------------

TriRecord* tri_addref(TriRecord* rec);
TopoTriangle* toptri_addref(TopoTriangle* t);
MeshVertex* vertex_addref(MeshVertex* v);
// Drops one reference (nothing at 0); at 0 the context's release_cb decides
// (1 or 3, or no callback: the record is freed).
void tri_release(TriRecord* rec, MeshContext* ctx);
// The tools' release_cb: releases the record's triangle; answers 1.
int trirec_release_topo(void* cb_data, TriRecord* rec);
// Drops one reference; the last frees vertices' references, links and the block.
void toptri_release(TopoTriangle* t);
void vertex_release(MeshVertex* v);
// Neighbour link i of t (or all three) dropped both ways. Triangles that
// share neighbours may be detached on several threads at once.
void toptri_detach_neighbours(TopoTriangle* t);
void toptri_detach_neighbour(TopoTriangle* t, int i);
// The per-edge cut block of the cutting code linked to t (not owned), or null.
void* toptri_edge_cuts(const TopoTriangle* t);
// Links t to a cut block (null clears the link, as toptri_detach_cuts does).
// Links are cleared when the triangle is freed through toptri_release and when
// the triangle pool is released.
void toptri_set_edge_cuts(TopoTriangle* t, void* cuts);
void toptri_detach_cuts(TopoTriangle* t);
// Clears every cut link at once (the triangles are gone).
void toptri_clear_all_cuts();
// Detaches neighbours and cuts, then removes the record from the tree.
void mesh_remove_triangle(TriRecord* rec, MeshContext* ctx);
void toptri_unlink_record(TopoTriangle* t, MeshContext* ctx);

// ---- Ids --------------------------------------------------------------------

// Raises last_id to tri_count, then numbers the triangle when it has no id or
// force is set. 0 when the record has no triangle.
int tri_assign_id(TriRecord* rec, int force, MeshContext* ctx);

// ---- Triangle lists ---------------------------------------------------------

int tricell_init(TriCell* cell, int with_record, MeshContext* ctx);
// New first cell (with a new record holding one reference when asked); null and
// the list unchanged when memory runs out.
TriCell* trilist_push(TriCell** list, int with_record, MeshContext* ctx);
void tricell_free(TriCell* cell, MeshContext* ctx);
// Frees every cell and sets *list to null.
void trilist_free(TriCell** list, MeshContext* ctx);
// Frees the n cells of a list (cells[0] its head, each cell the next of the
// one before) as trilist_free would; a long run's references are dropped on
// all cores and its cells go back at once when no record is released, or
// when each record goes with its cell (trilist_release_at_once).
void tricells_free_run(TriCell* const* cells, std::size_t n, MeshContext* ctx);
// Takes into out[0..) the cells n trilist_push calls one after another would
// take from the pool, their fields unwritten, and answers how many came: all
// n, or fewer when the pool runs out; with whole then none (those taken go
// back newest first, the pool as it was).
std::size_t tricells_take_run(TriCell** out, std::size_t n, bool whole);
// Pushes cells[0..n) onto *list in order, on all cores in pieces of up to
// grain cells, linked as n trilist_push calls would link them: cells[k]
// holds recs[k] (with last_first recs[n - 1 - k]) with an added reference, a
// null record left null. With stamp, each record pushed gets *stamp as its
// visit stamp.
void trilist_push_run(TriCell** list, TriCell* const* cells, std::size_t n, TriRecord* const* recs,
                      bool last_first, const uint32_t* stamp, std::size_t grain);
// 1 (at start): a long run whose records are each held by their cell alone
// and release triangles only they hold (trirec_release_topo) goes back on all
// cores, every pool taking its objects in the one-by-one order; 0: cell after
// cell (tests compare).
extern int& trilist_release_at_once;
void trilist_drop_first(TriCell** list, int* count, MeshContext* ctx);
// Unlinks the cell wherever it is and frees it; node's leaf count (when node is
// given) and *count are decremented.
void trilist_remove_cell(TreeNode* node, TriCell** list, int* count, TriCell* cell,
                         MeshContext* ctx);
// The same without freeing the cell.
void trilist_unlink_cell(TreeNode* node, TriCell** list, int* count, TriCell* cell);
// Shares every record (one new reference each) on *out, in reverse order.
int trilist_copy(const TriCell* list, int* count, TriCell** out, int* err, MeshContext* ctx);
// New records with copies of the triangles (empty boxes, no id, links or flags).
int trilist_clone(const TriCell* list, int* count, TriCell** out, int* err, MeshContext* ctx);
// New cell with a new record holding a reference to t; t->rec set to it.
TriCell* trilist_push_topo(TopoTriangle* t, int* count, TriCell** list, int* err,
                           MeshContext* ctx);
// A new record for rec's triangle, inserted into the tree. When the tree
// refuses it the triangle's rec points back at the given record.
int trirec_duplicate_into_tree(TriRecord* rec, MeshContext* ctx, int* err);
int trilist_length(const TriCell* list);
// Records whose boxes overlap box (3 coordinates), with new references.
int trilist_filter_box(const float* box, const TriCell* list, int* count, TriCell** out,
                       int* err, MeshContext* ctx);

// ---- Plain cell lists -------------------------------------------------------

struct PlainCell {
  void* value;
  PlainCell* next;
};
struct IntCell {
  int32_t key;
  IntCell* next;
};

// Appends at the end; *counter becomes 1 when the list was empty, else +1.
void cell_append(PlainCell** list, int32_t* counter, PlainCell* cell);
// Appends after *tail (kept up to date); counts in *count.
void cell_append_tail(PlainCell** list, int32_t* count, PlainCell** tail, PlainCell* cell);
PlainCell* cell_pop(PlainCell** list, int32_t* count);
void cell_move_head(PlainCell** from, int32_t* from_count, PlainCell** to, int32_t* to_count);
PlainCell* cell_remove_value(PlainCell** list, int32_t* counter, const void* value);
// Move every cell of *from to the end of *to (*from becomes empty); the number
// moved is added to *counter / *count (the receiving list's count).
void cell_move_all(PlainCell** from, int32_t* counter, PlainCell** to);
void cell_move_all_tail(PlainCell** from, int32_t* count, PlainCell** to);
int intlist_contains(int32_t key, const IntCell* list);
// Values are TopoTriangle pointers.
int celllist_has_edge(const PlainCell* list, const float* a, const float* b);

// ---- List sets --------------------------------------------------------------

struct TriListSet {
  TriCell* list;
  int32_t count;
  TriListSet* next;
};

// Creates *set when null, else frees its list and clears it.
int trilistset_reset(TriListSet** set, MeshContext* ctx);
// A new empty record in front of *chain; null when memory runs out.
TriListSet* trilistset_push(TriListSet** chain, MeshContext* ctx);
void trilistset_free_one(TriListSet* set, MeshContext* ctx);
void trilistset_free_all(TriListSet** chain, MeshContext* ctx);
void trilistset_remove(TriListSet** chain, TriListSet* set, MeshContext* ctx);

// ---- Edge-error table -------------------------------------------------------

struct EdgeUse {
  int32_t edge;   // edge index in the triangle
  TriRecord* tri; // one reference
};
struct EdgeErrorEntry {
  MeshVertex* end_a;
  MeshVertex* end_b;
  int32_t count;
  int32_t capacity;
  EdgeUse* uses;
};
struct EdgeErrorTable {
  int32_t count;
  int32_t capacity;
  EdgeErrorEntry* entries;
};

// The least the arrays grow by (by half their size once that is more).
inline constexpr int32_t EDGE_ERRORS_GROW = 1000;
inline constexpr int32_t EDGE_USES_GROW = 4;

// Entry pointers stay valid until the table grows.
int edge_errors_add_edge(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table,
                         EdgeErrorEntry** entry);
int edge_errors_find_edge(const MeshVertex* a, const MeshVertex* b, EdgeErrorTable* table,
                          EdgeErrorEntry** entry);
int edge_errors_find_or_add(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table,
                            EdgeErrorEntry** entry);
int edge_entry_new_use(EdgeErrorEntry* entry, EdgeUse** use);
int edge_entry_add_use(EdgeErrorEntry* entry, TriRecord* rec, int32_t edge, EdgeUse** use);
int edge_entry_has_tri(const EdgeErrorEntry* entry, const TriRecord* rec);
int edge_errors_note(MeshVertex* a, MeshVertex* b, TriRecord* rec, int32_t edge,
                     EdgeErrorTable* table);
void edge_errors_free(EdgeErrorTable* table, MeshContext* ctx);

// ---- Pointer queue ----------------------------------------------------------

struct TriQueueCell {
  void* data;
  TriQueueCell* next;
  void* aux;  // heap block (mesh_alloc) freed with the cell, or null
};
struct TriQueue {
  int32_t count;
  TriQueueCell* head;
  TriQueueCell* tail;
  TriQueueCell* cursor;
};

int triqueue_new(TriQueue** out);
int triqueue_push_back(TriQueue* q, void* p);
int triqueue_push_front(TriQueue* q, void* p);
void* triqueue_pop_front(TriQueue* q);
void triqueue_clear(TriQueue* q);
void triqueue_free(TriQueue* q);
void* triqueue_first(TriQueue* q);
void* triqueue_next(TriQueue* q);
int triqueue_remove(TriQueue* q, const void* p);
int triqueue_append_list(const PlainCell* list, TriQueue* q);

// ---- Services of neighbouring modules used here ------------------------------

// Unit normal of (v1 - v0) x (v2 - v0) and status bit 0; 0 without change when
// that vector cannot be normalised.
int toptri_compute_normal(TopoTriangle* t);
// 1 when any of status bits 15, 17, 19, 21, 23, 25, 27, 29 is set.
int toptri_has_error(const TopoTriangle* t);
// kind 0: false; 1: has an error; 2: mark bit (status byte 3 bit 7); 3: either;
// any other kind is answered as it is.
int toptri_matches_kind(const TopoTriangle* t, int kind);
// 1 when all three corners coincide within the smallest normal float.
int trirec_is_point_sized(TreeNode* leaf, TriRecord* rec);
// Repairs one-sided neighbour links over a list (the whole tree when null).
// Over the whole tree every record ends stamped with the context's next visit
// stamp, links sound or not.
int trilist_check_neighbours(TriCell* list, MeshContext* ctx);
// Tests: whether that check over the whole tree stamps the records on its
// walk over the links (default on), or in a walk of its own after it.
void trilist_check_set_fused(bool on);
// 1 when no triangle of the context's tree has a link that check would drop
// (the leaves read on all cores, nothing written); 0 otherwise or when
// memory runs out.
int tree_links_sound(MeshContext* ctx);
// Whether t has a link trilist_check_neighbours would drop.
int toptri_has_unsound_link(const TopoTriangle* t);
