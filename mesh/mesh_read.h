// Mesh contexts for the triangle operations: creation with the separation
// tool's run state, STL files read straight into a context, the two
// topology passes other subsystems ask for, and the separation tool's
// messages and file-name routines.
#pragma once

#include <cstdio>
#include <string>

#include "mesh/mesh_context.h"

struct StlReadFault;
struct StlStream;
struct UtilStream;
struct TriCell;

enum class MeshpartInFormat { none, ascii, binary, detect };
enum class MeshpartOutFormat { none, ascii, binary };
enum class MeshpartBorderFormat { none, vdafs, tessra };

// Run state of the separation tool; every context creation with a reset
// puts it back to these values.
struct MeshpartState {
  std::string name = "meshpart";
  bool opt_a = false, opt_b = false, opt_d = false, opt_f = false, opt_h = false, opt_l = false,
       opt_m = false, opt_n = false, opt_o = false, opt_p = false, opt_t = false, opt_K = false,
       opt_V = false;
  MeshpartInFormat in_format = MeshpartInFormat::none;
  MeshpartOutFormat out_format = MeshpartOutFormat::none;
  MeshpartOutFormat problem_format = MeshpartOutFormat::none;
  MeshpartBorderFormat border_format = MeshpartBorderFormat::none;
  std::FILE* in_file = stdin;
  std::FILE* out_file = stdout;
  std::FILE* problem_file = nullptr;
  std::FILE* border_file = stdout;
  std::FILE* spare_file = stdout;
  int verbosity = 3;
  std::string in_name, out_name, problem_name, border_name;
  StlStream* in_stream = nullptr;
  StlStream* out_stream = nullptr;
  StlStream* problem_stream = nullptr;
  int max_level = 0, leaf_length = 0, separation_type = 0;
  double merge_tolerance = 0.0, kill_value = 0.0, angle = 0.0, draft = 0.0;
  int split_side = 0, starter = 0;
  bool progress_mode = false;
};
MeshpartState& meshpart_state();
// MeshpartState back to its reset values (every context creation with a
// reset does this; the separation run's whole reset is meshpart_run_reset).
void meshpart_state_reset();

// The context of the running separation and its parameter block (null
// between runs).
extern MeshContext* meshpart_context;
extern SeparationParams* meshpart_params;

// A new context into *ctx (reset_state non-zero: MeshpartState is reset
// first). 1; 0 with "memory end" on stderr.
int mesh_context_alloc(int reset_state, MeshContext** ctx);

// Text printed for a kernel error code (0-20).
std::string kernel_error_text(int code);
// The separation tool's printer, "failed to %s." at level 11 (answers 0),
// and a kernel error code's text at level 11 (answers 0).
void meshpart_message(int level, const std::string& text);
int meshpart_failed(const std::string& what);
int meshpart_error(int code);

// File-name routines of the separation tool (extensions start with ".").
bool name_has_extension(const std::string& name, const char* extension);
void name_strip_extension(std::string& name, const char* extension);
std::string name_append_extension(const std::string& path, const char* extension);
int tool_open_file(const std::string& name, std::FILE** file, const char* mode,
                   const char* extension, std::string* path_used = nullptr);

// Reads an STL file (the name as given, else with ".stl") into the empty
// context and builds its tree: text when "solid" and "facet" stand in the
// first 255 bytes, else binary. A path that is no regular file is refused.
// keep_colour takes each binary facet's attribute as a colour
// (colour_convention 1: red and blue exchanged); without it every corner gets
// default_colour. Facets whose three corners coincide are not inserted. 1 on
// success; 0 on failure or Stop. *fault (when given) tells why a read failed
// (nothing after Stop) and, for a read that kept no facet, that the file was
// empty or held no STL facets; its dropped count the facets left out for a
// corner beyond the coordinate limit or not a number (NaN), which are not
// reported on standard error.
int mesh_read_stl_file(const std::string& path, MeshContext* ctx, int keep_colour,
                       int colour_convention, const float default_colour[3],
                       StlReadFault* fault = nullptr);
// Tests: true frees the read's list of cells by following its links
// (false at start).
void mesh_read_free_by_links(bool on);

// Reads every facet of the STL stream as trilist_read_stl does (no maximum,
// no transform; the same list, box, count, colours and errors), but the
// corners at one exact point share one vertex, as the exact weld leaves
// them: no vertex per corner is ever made. The facets are read in blocks and
// made into triangles on all cores. A triangle the tree then refuses still
// holds its shared vertices: mesh_tree_build_consume frees it. 0 with error 1
// when memory runs out (no triangle made).
int trilist_read_stl_shared(TriCell** list, float* box, int* count, StlStream* stream, int* err,
                            MeshContext* ctx, const float* default_rgb = nullptr);

// mesh_tree_build without clearing the records' visit stamps.
int mesh_tree_fill(TriCell* list, uint32_t count, const float* box, int* err, MeshContext* ctx);
// Progress callback of the separation tool's STL input streams: the
// stream's percent (at least 1) through tool_progress; 0 once stopped.
int meshpart_read_progress(UtilStream* io, void* stream);

// The kernel's topology build with the merge tolerance over the context's
// tree; its answer.
int mesh_topology_pass(MeshContext* ctx, const float& tolerance);
// Rebuilds topology (point tolerance welds, neighbour links) and the shell
// numbers of a triangle collection context. 1, or 0 (*err = 1 when memory
// ran out).
int mesh_topology_update(int* err, MeshContext* ctx);
