// The separation tool meshpart: its two entries, the option parser with its
// checks and defaults, the stand-alone file set-up, the range report and the
// release of a run.
//
// Options (every one takes an argument, glued or as the next element; a
// blank before a number is skipped, so "-t 3" as one element reads as -t 3):
//   -a angle  -b 0|1  -d draft  -f input  -h borders  -l level  -m tolerance
//   -n length  -o output  -p problems  -t 0..3  -F a|b  -H c|v  -K kill
//   -O a|b  -P a|b  -V verbosity  -W ignored  -6 starter letter
// Numbers are read whole in the C locale; anything after one is an argument
// error.
#pragma once

#include <cstdint>
#include <string>

#include "mesh/mesh_read.h"

struct MeshFaceSet;

inline constexpr const char* kMeshpartVersion = "MESHPART version 5.0";

// The option parser; open_files 0 in the linked-in entries. 1, or 0 after
// the argument or tolerance error message. With verbosity 0 only the option
// summary is printed (answers 1).
int meshpart_parse_options(int argc, char* argv[], MeshpartState* state, int open_files);
int meshpart_check_options(MeshpartState* state);
int meshpart_file_setup(MeshpartState* state, int open_files);
// Angle, draft, tolerance defaults into meshpart_params and the program-wide
// values; with open_streams the STL streams of the formats set.
int meshpart_defaults(int open_streams);
// With close: closes the streams and files. Always resets the option parser.
void meshpart_close_files(int close);
int meshpart_print_ranges(const float* box);
std::string name_extension_of(const MeshpartState* state, int which, int max_length);
int format_chosen(int kind, const MeshpartState* state);
int meshpart_argument_error(char letter, const char* argument);
int meshpart_check_tolerance(double value, double limit, const char* unit, char letter);
// The option summary printed at verbosity 0.
std::string meshpart_option_summary();

// The linked-in entries. meshpart_run: the triangles of every POLYHD child of
// a GROUP record, tree and topology. meshpart_run_views: the same for a GROUP
// or a triangle collection (ICKTXT), then faces grouped and merged. Each
// answers meshpart_context, or null (the caller still calls
// meshpart_release).
MeshContext* meshpart_run(int argc, char* argv[], const int32_t* group);
MeshContext* meshpart_run_views(int argc, char* argv[], const int32_t* record);
// A run over a triangle list the caller built (its box and count); the list
// stays the caller's. views: the grouping steps too. The stand-alone program
// and the record entries end here.
MeshContext* meshpart_run_list(TriCell* list, int count, const float* box, bool views);
// A run on an existing context without reading; ctx, or null when stopped.
MeshContext* meshpart_attach(const char* name, MeshContext* ctx);
// Releases the run: the faces' lists, meshpart_context with all it owns, the
// files (close 0) and the progress window; puts back the program-wide point
// tolerance and kill value that -m and -K changed.
void meshpart_release();
void meshpart_close_progress();
// The whole run state back: the faces (freed), the grouping pass and its
// tests, the border face and MeshpartState. The separation context is not
// touched (meshpart_release frees it).
void meshpart_run_reset();
