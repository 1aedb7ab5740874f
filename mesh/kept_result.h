// What a Verify left in each result object's context: its edit serial at the
// Verify's end, its counts, the tolerance and settings the output used, its
// shell and face records, and whether a second Verify would give the object
// back as it is (the fixpoint gate). Owned by the context and freed with it.
// The store takes only what the records and shells hold; the walk over the
// triangles (the faces' counts, the gate's verdict) waits for the first
// reader (kept_result_judged), while the triangles are those it kept. A face joined behind the object's triangles afterwards (a
// Fill Gap cover) is noted as a patch: the result then tells the triangles
// it kept from those the face added, and no longer holds unchanged; a
// Verify may still keep the object, doing only what its output would change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MeshContext;
struct ShellRecord;
struct ShellOutputParams;

struct KeptFace {
  int32_t stamp = 0;     // its triangles' set number
  int32_t texture = -1;  // the face record's texture
  int32_t tri_count = 0;  // once judged
  int32_t low_id = 0;     // smallest id of its triangles, once judged
  float box[6] = {};     // the face record's box
};

// A face joined behind the triangles a result kept: they all have its set
// number and lie in its box; the kept ones stay as they were but for their
// links to it.
struct KeptPatch {
  uint32_t base_count = 0;   // triangles before the face joined
  uint32_t added_count = 0;  // the face's triangles
  int32_t face = 0;          // their set number
  float box[6] = {};         // their corners' box widened by the point tolerance
};

// Never a context's edit serial: the result no longer holds unchanged.
inline constexpr uint64_t kKeptSerialPatched = UINT64_MAX;

struct KeptResult {
  uint64_t serial = 0;       // the context's edit serial at the Verify's end
  uint32_t tri_count = 0;
  int32_t last_id = 0;
  float tolerance = 0.0f;    // point tolerance of the output
  double reach_tolerance = 0.0;  // the same, as the faces' boxes were widened
  uint32_t dims = 0;
  // The settings feeding the output.
  int32_t output_mode = 0;
  int normal_angle = 0;
  double cos_limit = 0.0;
  int gap_flags = 0;
  bool keep_triangles = false;
  bool gaps_written = false;
  // The object's shell.
  int32_t shell_number = 0;
  double area = 0.0;
  int32_t low_id = 0;
  int32_t open_count = 0;
  int32_t kind = 0;
  float box[6] = {};
  int32_t words[4] = {};     // the object record's words 70-73
  int32_t object_kind = 0;   // its word 20
  std::vector<KeptFace> faces;  // in the object's record order
  // Before the walk: apart from the run's other objects; after it: the gate.
  bool fixpoint = false;
  bool judged = false;       // the walk over the triangles taken
  // The object's record as the output left it: the header words it set
  // beyond a new group's (place, value), its children's words, the run's
  // key, the face colour, the triangles' widened box.
  std::vector<std::pair<uint32_t, int32_t>> header_set;
  std::vector<int32_t> children;
  std::string run_key;
  float colour[3] = {};
  float reach[6] = {};        // the faces' boxes together
  // Faces joined since, in order; they hold while patched_serial is the
  // context's edit serial.
  std::vector<KeptPatch> patches;
  uint64_t patched_serial = 0;
};

// The kept result of the context, null when none.
const KeptResult* kept_result_of(const MeshContext* ctx);
// The kept result of the context with its walk over the triangles taken
// (once, while they are those it kept: else it is no fixpoint), null when
// none.
const KeptResult* kept_result_judged(MeshContext* ctx);
// Frees the context's kept result (ctx may be null).
void kept_result_free(MeshContext* ctx);

// The context's kept result taken out of it when it holds (unchanged since
// its Verify or since its last patch); null otherwise (ctx may be null).
std::unique_ptr<KeptResult> kept_result_take_holding(MeshContext* ctx);
// Gives ctx the kept result with one more face joined behind its triangles:
// it holds with its patches as ctx's edit serial stands now.
void kept_result_patch(MeshContext* ctx, std::unique_ptr<KeptResult> kept, const KeptPatch& patch);
// The kept result of ctx when faces joined it since its Verify and nothing
// else changed ctx; null otherwise.
const KeptResult* kept_result_patched(const MeshContext* ctx);

// At the end of a Verify's output (a run without correction) that ran to its
// end: each made object (its context, record and shell) gets its kept
// result; an object whose reach meets another's is no fixpoint, the rest of
// the gate waits for the first reader. The records are read, the triangles
// not (run, the Verify's own context, is not touched). Out of memory leaves
// the objects without one.
void kept_results_store(const std::vector<MeshContext*>& made, const std::vector<std::ptrdiff_t>& objects,
                        const std::vector<const ShellRecord*>& shells, const ShellOutputParams& p,
                        bool gaps_written, MeshContext* run);

// What else decides a Verify's results (its options and settings): a run
// stores it with its kept results and keeps them only under the same key.
void kept_run_key_set(std::string key);

// Whether a Verify keeps the objects whose kept results all hold instead of
// rebuilding them (kept_results_adopt); off takes the full path always.
// Answers the value before.
bool kept_results_reuse(bool on);
bool kept_results_reused();

// Whether a Verify of these groups (root children, each an ICKTXT object)
// may keep them all: each object's kept result holds (its serial, the
// fixpoint, the run key, the colour), the objects' reaches meet nowhere,
// their shell numbers are the ones the run would give and the output's
// children still end each group.
bool kept_results_hold(const std::vector<const int32_t*>& groups, const std::string& key);

// Whether a Verify also keeps objects whose kept results hold but for faces
// joined behind their triangles (kept_results_hold_patched); off takes the
// full path for them. On at start. Answers the value before.
bool kept_results_patch_reuse(bool on);

// How the run builds the tree over the triangles it collects: limits, the
// tree limits of its options (then no object is kept patched); widen, its
// box widened by `by`.
void kept_run_tree_set(bool limits, bool widen, double by);

// kept_results_hold for groups of which some took faces behind the triangles
// their Verify kept (and at least one did): each such object is closed with
// them, the faces meet their rims only across face borders, and the output
// would change only the faces' corners (turned to their lowest), the face
// edges at their corners, the faces' records and the shells' areas, which
// are worked out here for kept_results_adopt.
bool kept_results_hold_patched(const std::vector<const int32_t*>& groups, const std::string& key);

// For a run that kept them: the groups' contexts taken out of their groups
// (word 26 cleared), before the groups are deleted; in the run's shell order.
std::vector<MeshContext*> kept_results_detach(const std::vector<int32_t*>& groups);

// The detached objects appended to the model as a Verify's output makes
// them: a new group each (name, suffix, words 71-72 of this run), its header
// words and children as kept, the faces' stamps given anew in order with
// their triangles' sets; an object kept_results_hold_patched passed gets its
// group's header and faces as the output would write them, its covers' face
// edges and corners, and a tree built anew (its kept result is freed). *first
// gets the first group's offset. false when memory ran out (the contexts left
// are freed).
bool kept_results_adopt(const std::vector<MeshContext*>& contexts, const char* name,
                        const char* suffix, int32_t word71, int32_t word72, std::size_t* first);

// Whether Verifies store their kept results: off until a Verify reads them,
// so that no Verify pays for a store nobody reads; answers the value before.
bool kept_results_keep(bool on);

// Tests: the gate made loose on purpose (every object of a Verify that ran to
// its end passes); answers the value before.
bool kept_gate_loose(bool loose);
