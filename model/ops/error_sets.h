// Error sets of triangle models: objects of error triangles (one per error
// kind) and sets of error curves, read from the outputs of the repair
// program, and the commands that delete error triangles from a model or
// separate them into an error group.
//
// Object kinds (header word 20 of an OBJECT) of these records: 5 Intersecting,
// 6 Intersecting neighbors, 7 Duplicate, 8 Duplicate neighbors, 10 Isolated,
// 11 At gaps, 12 At gap neighbors, 16 Gaps, 17-26 the error curve sets, 41
// Multi Edges, 42 Overlapping, 43 Fill gap, 44 Stitch gap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Triangle error bits the commands name. A triangle carries a pair kind
// (duplicate, overlapping, intersecting, multi edge) when it has the bit,
// within its shell, or the one two below it, between shells; the marks count
// as verification set them, whatever the display's error filter.
constexpr int kErrBitAny = 0;  // any of the five below
constexpr int kErrBitDuplicate = 17;
constexpr int kErrBitOverlapping = 21;
constexpr int kErrBitIntersecting = 25;
constexpr int kErrBitMultiEdge = 29;
constexpr int kErrBitInverted = 33;

// ---- Kinds and file names ------------------------------------------------------------

// Sets the record's object kind from its name (EDUPL 17, EETRS 18, EFLOAT 19,
// EEDGE 20, EINCONS 21, EINTERS 22, EVINTER 23, EEOLAPS 24, EVOLAPS 25, EOLAPS
// 26); other names leave it unchanged. Answers the kind set, 0 for none.
int error_set_kind_by_name(int32_t* rec);
// The record's name is "EINCONS.vdaset" or "EEDGE.vdaset".
bool is_misc_error_set(const int32_t* rec);
// The error-triangle file suffix of a kind ("-e0" ...); empty for kinds without
// a file. Answers whether the kind has one.
bool error_file_suffix(int32_t kind, std::string* text);
// The base path cut at its last "." (of the file name) followed by the suffix,
// "." and the extension.
std::filesystem::path error_file_path(const std::filesystem::path& base, const std::string& suffix,
                                      const std::string& extension);
// Deletes the kind's error-triangle file of the base path.
void delete_error_file(const std::filesystem::path& base, int32_t kind);

// ---- Reading ---------------------------------------------------------------------------

// Reads one error-triangle file (deleting it) into the model: appended to the
// result group *result (a record of the model buffer; follows moves), merged
// into a copy of its first child with merge 1, or inserted after the anchor
// (ROOT: as its first child) when there is no result yet, and then the
// result. The new object gets the kind (kind 4 on the result with merge);
// flags[flag_index] becomes 1 when something was read (flag_index -1: none).
// 0 only when memory for the merge copy runs out, else 1.
int read_error_triangles(int32_t* anchor, int32_t** result, int merge,
                         const std::filesystem::path& base, int32_t kind, int flag_index,
                         int* flags);
// Reads the repair program's VDA-FS error report: every set becomes a GROUP
// appended to the model; the first holds the gap curves. Sets named OHOLES and
// NSWAP set their flags; "EINCONS.vdaset" and "EEDGE.vdaset" become error-curve
// objects of the result group *result (follows moves); every set group is
// deleted. The gap curves are closed (close_gap_polylines), moved into the work
// buffer as model_name + ".gaps", and with add_gap_curves also appended to the
// result with kind 16. 1; 0 when the report cannot be read or its first group
// is missing.
int read_error_report(const std::filesystem::path& report, const char* model_name, int32_t** result,
                      int* normal_swap, int* open_holes, int* gaps, int add_gap_curves);
// The VDA-FS reader the report goes through (each set into a group of its own
// appended to the model). Replaceable; the default is read_vdafs_file.
using ErrorReportReader = int (*)(const std::filesystem::path& path, int flags, int inches);
extern ErrorReportReader error_report_reader;
// Mode of the VDA-FS reader that reads each set into a group of its own.
constexpr int kVdafsSetGroups = 1;
// Replaces the group (in the model) by a copy whose curve object's 3D
// polylines are closed polygons without their last point: all of them with
// mode 1, else those whose ends lie within 0.1 in every coordinate. 1; 0 when
// memory runs out. An empty group stays as it is.
int close_gap_polylines(int32_t* group, int mode);

// ---- Commands ------------------------------------------------------------------------------

// Deletes the triangles carrying the error bit (bit 0: any of 17, 21, 25, 29,
// 33) from each listed entity: the ROOT stands for every triangle model, an
// ICKTXT group for itself, an ICSURF face for its triangles. The affected
// groups' topologies are updated; list entries follow moves of the model
// buffer. Answers the last list entry.
int32_t* delete_error_triangles(int32_t** list, int count, int bit);
// The same for one group, or one face of it (face null: the whole group). 1; 0
// when the group has no topology.
int group_delete_error_triangles(int32_t* group, const int32_t* face, int bit);
// Moves the triangles carrying the error bit out of the listed triangle models
// (all of them with whole_model) into error objects of each model: with
// collect one object per kind (7 Duplicate, 42 Overlapping, 5 Intersecting,
// 41 Multi Edges) by the first test they meet, else one object per triangle. A triangle that
// meets none of the four (an inverted normal alone) stays in its model.
// Answers the last list entry (following moves).
int32_t* separate_error_triangles(int whole_model, int collect, int32_t** list, int count, int bit);
