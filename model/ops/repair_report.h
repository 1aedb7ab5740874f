// What the meshmend program writes besides the repaired model: the error
// report (-h, VDA-FS), the error file (-c, VDA-FS) and the error-triangle
// files (-p), which Auto Repair and
// the triangulated-surface repair read back (model/ops/error_sets.h).
//
// Error-triangle files: one STL file per error kind, named as error_file_path
// makes them from the -p base (base cut at its last "." + the kind's suffix +
// ".stl"); a kind without triangles gets no file. A triangle goes to one file
// at most. The triangles that gap filling added are listed in "-e7" (kind
// 43), those that stitching made or moved in "-e8" (44); they stay in the
// repaired model (-o) as well. In an Auto Repair run (-u 1) that is all; in
// other runs the erroneous triangles are put apart, into their kind's file
// instead of the repaired model, by the first kind that fits: floating "-e3"
// (10), intersecting "-e0" (5), duplicate "-e1" (7), overlapping "-e6" (42),
// multi-edge "-e5" (41), at a gap "-e4" (11); a sound triangle linked to an
// intersecting, a duplicate or an open one goes with it into the neighbour
// file "EN-e0" (6), "EN-e1" (8) or "EN-e4" (12), in that order.
//
// Error report (VDA-FS, sets named by their groups): the set "GAPS" with the
// border polylines of the gaps the run left open (empty when none is left),
// then "OHOLES" (empty) when gaps are left, "NSWAP" (empty) when triangles of
// the input were turned, "EINCONS.vdaset" with the edges that linked
// triangles run the same way and "EEDGE.vdaset" with the edges held by more
// than two triangles, each as a polyline of its two ends; a set without
// content other than a flag is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

// Run modes of -u.
constexpr int kRunModeRepair = 0;
constexpr int kRunModeAutoRepair = 1;
constexpr int kRunModeVerify = 2;

// The error kind whose file takes the triangle in a run of the mode; 0 when
// it stays in the repaired model.
int32_t error_triangle_kind(const TopoTriangle* t, int run_mode);
// The kind whose file takes the triangle, neighbour files included; 0 when it
// stays in the repaired model.
int32_t error_file_kind(const TopoTriangle* t, int run_mode);

// Writes the triangles of the list (each at most once) as STL (ASCII with
// ascii, else binary, "solid <solid>") to target through a new file in its
// folder that is renamed over it when complete. 1; 0 with *error (an errno
// value) set and no file left behind.
int write_stl_file(const std::filesystem::path& target, const TriCell* list, bool ascii,
                   const char* solid, int* error);
// The same as binary STL for n triangles in that order, each at most once;
// the facets are encoded on all cores in chunks, each written as it is done.
int write_binary_stl_file(const std::filesystem::path& target, TopoTriangle* const* tris,
                          std::size_t n, const char* solid, int* error);
// write_binary_stl_file in two steps: the new file written and flushed to the
// disk beside target (1 with *tmp its path; 0 with *error set and no file
// left), then renamed over target (1; 0 with *error set and the new file
// removed).
int write_binary_stl_temporary(const std::filesystem::path& target, TopoTriangle* const* tris,
                               std::size_t n, const char* solid, std::string* tmp, int* error);
int commit_stl_temporary(const std::string& tmp, const std::filesystem::path& target, int* error);
// write_binary_stl_temporary's first step without the flush: the new file is
// written and its way to the disk started, and left open (*fd) for
// flush_stl_temporary, which flushes and closes it (1; 0 with *error set and
// the new file removed), or discard_stl_temporary, which closes and removes
// it. Many files written this way and then flushed wait on the disk together.
int write_binary_stl_unflushed(const std::filesystem::path& target, TopoTriangle* const* tris,
                               std::size_t n, const char* solid, std::string* tmp, int* fd,
                               int* error);
int flush_stl_temporary(int fd, const std::string& tmp, int* error);
void discard_stl_temporary(int fd, const std::string& tmp);

// What write_error_triangle_files wrote.
struct ErrorFilesSummary {
  int files = 0;
  int32_t triangles = 0;  // triangles that went to a file
  int32_t by_kind[64] = {};  // triangles per kind (indexed by kind < 64)
};

// Sorts the run's triangles (every triangle of the context's tree) into the
// error-triangle files of the base path. *kept receives the triangles that
// stay in the repaired model (one reference each; the caller frees the list
// with trilist_free). 1; 0 with *error set when a file could not be written
// (the files written before it stay).
int write_error_triangle_files(const std::filesystem::path& base, bool ascii, int run_mode,
                               MeshContext* ctx, TriCell** kept, ErrorFilesSummary* summary,
                               int* error);

// What write_gap_report wrote besides the gaps.
struct GapReportSummary {
  int gaps = 0;
  bool open_holes = false;  // OHOLES
  bool swapped = false;     // NSWAP
  int inconsistent = 0;     // edges in EINCONS.vdaset
  int edge_errors = 0;      // edges in EEDGE.vdaset
  int error_triangles = 0;  // outlines in the error file's triangle sets
};
// Writes the error report of the run's mesh. Triangles with ids 1 to
// input_ids came from the input (0: no NSWAP set). *gaps and *summary may be
// null. 1; 0 when memory ran out or the file could not be written (the
// writer reported it).
int write_gap_report(const std::filesystem::path& path, MeshContext* ctx, int* gaps,
                     int32_t input_ids = 0, GapReportSummary* summary = nullptr);
// The error file of -c: the sets of the error report, then the closed
// outlines of the erroneous triangles, by the first kind that fits as for the
// error-triangle files of a repair run: "EDUPL.vdaset" duplicate,
// "EETRS.vdaset" multi-edge, "EFLOAT.vdaset" floating, "EINTERS.vdaset"
// intersecting and "EOLAPS.vdaset" overlapping triangles; an empty set is left
// out. 1; 0 as write_gap_report.
int write_error_file(const std::filesystem::path& path, MeshContext* ctx, int32_t input_ids = 0,
                     GapReportSummary* summary = nullptr);
