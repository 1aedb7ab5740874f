// Smooth-surface gap filling (-x): the border of every gap large enough is
// handed to the external surface fitter `patchfit` (a program of the system
// beside the executable) as curves; the surface it fits is trimmed by the
// border, triangulated with the -x accuracy and its triangles go into the
// mesh. A gap for which no surface comes back stays open.
//
// Each gap is worked on in a temporary model of its own (a RecordBuffer:
// ROOT -> GROUP -> curve set -> the border as one open polyline), freed when
// the gap is done; the program's own model is not touched. The fitting itself
// (temporary files, the fitter, reading its surface back) belongs to the
// model library, which installs it with set_gap_surface_fitter; without it no
// surface is made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CoordTransform;
struct IntersectionPolygon;
struct MeshContext;
struct RecordBuffer;
struct TriCell;
struct GapFillParams;

// ---- The stage -------------------------------------------------------------------

// The stage: the smooth fill accuracy of the run's fill parameters = -x; every
// gap polygon whose projected area is at least the total model area x -y /
// 100 is filled with a fitted surface; the new triangles (those without two
// equal corners) go into the tree; the gap list is emptied; the topology is
// rebuilt with point merging and the floating triangles and gap borders are
// found again. 1 on success; 0 on failure or Stop (*err = 1 when memory ran
// out) and for a context that is not the current run's.
int meshmend_smooth_fill(int* err, MeshContext* ctx);

// Fills one gap: the border goes into a temporary model and to the fitter;
// the triangles of the surface it gives are pushed on *new_tris. 1, also when
// no surface was made (the gap then stays open); 0 with *err = 1 when memory
// ran out.
int fill_gap_with_surface(const IntersectionPolygon* plg, const GapFillParams* fp,
                          TriCell** new_tris, int* err, MeshContext* ctx);

// The fitter: fits a surface through the curve record `curve` of the
// temporary model `model` within `accuracy` and leaves it, trimmed, in that
// model; answers the surface record, or null when none was made. The curve
// record is as it was afterwards (the model may have moved).
using GapSurfaceFitter = int32_t* (*)(RecordBuffer* model, int32_t* curve, float accuracy);
// Installs the fitter (null: none, every gap stays open).
void set_gap_surface_fitter(GapSurfaceFitter fitter);
GapSurfaceFitter gap_surface_fitter();

// ---- Pieces of the gap fill ----------------------------------------------------------

// Triangulates the surfaces among the children of `object` (a GROUP-class
// record; a SURFACE-class record is its own one surface) into facet sets
// under a new (10, 600) root list of `out`: a facet set is copied as it is,
// a B-spline surface is first converted to Bezier form, and each surface is
// triangulated with the trim set that follows it. Any other object: message
// 200 and 0. A surface that fails: message 258 and "ERROR: triangulation
// failed on surface no %d" on stderr (counting surfaces from 1); the others
// go on. 1 when the object was of a fitting kind (status message 1077), 0
// when memory ran out. With surfaces_only (Triangulate's way) a facet set is
// not counted among the surfaces, and the facets of a surface take its colour
// when it has one.
int triangulate_fitted_surfaces(double accuracy, double second_tolerance, const int32_t* object,
                                RecordBuffer* out, bool surfaces_only = false);

// New triangles, each with three new vertices, from every facet (FACE record
// of nine corner floats) of every facet set (POLYHD child) of `record`,
// pushed on *list: corners in stored order (corners 0 and 2 exchanged with
// swap), the unit normal (c1 - c0) x (c2 - c0) of that order, then the
// transform (scale, then offset; none when null); coordinates below 1e-10 in
// magnitude become 0; each record's box widened by 1.415 x point tolerance.
// *box is the union of the corners widened by twice that, *count the number
// made. 1; 0 with *err = 1 when memory ran out.
int facets_to_triangles(TriCell** list, float* box, int* count, const CoordTransform* tr, int* err,
                        MeshContext* ctx, const int32_t* record, int swap);

// A B-spline or Bezier-form curve record of at least 4 points sampled at the
// curve steps of `level` into a polyline record held in *out; false (out
// untouched) for any other record.
bool sample_curve_polyline(const int32_t* curve, int level, std::vector<int32_t>* out);

// Length of a 2D or 3D curve record: B-spline and Bezier forms sampled at
// the curve steps of level 6, other forms as their points stand; the sum of
// the distances of consecutive points. 0 for any other record.
double curve_length(const int32_t* curve);

// ---- Program folder and fitter start ----------------------------------------------------

// State of the gap fills.
struct SmoothFillState {
  std::filesystem::path program_folder;  // the fitter's folder, set by every gap fill
};
SmoothFillState& smooth_fill_state();
// Tests: the program folder forgotten (the installed fitter stays).
void smooth_fill_state_reset();

// The executable's own path into *out; 0 (out cleared) when it is not known.
int get_program_folder(std::filesystem::path* out);

// Runs `program` from the program folder with the argument vector (args[0]
// its own name; no shell) and waits. 1 when it exited with 0; otherwise
// "Spawn error" on stderr and 0 (also when it could not start or no program
// folder is known).
int spawn_fitter(const std::string& program, const std::vector<std::string>& args);

// ---- Records ------------------------------------------------------------------------

// Initialises a record at rec. For a ROOT (10, 900): the 99-word header
// zero-filled, data length 0, display state 1, the current-record offset
// pointing at the ROOT itself, an empty name, word 22 = 0, file version 510,
// the word-26 switch off, the vector at word 23 = (0, 0, 0), the default
// colour. Other kinds as init_record makes them. rec needs the header's
// words.
void init_tool_record(int32_t* rec, int32_t listtype, int32_t subtype);

// Writes the polygon's points as (x, y, z) floats into rec's data, in point
// order, and sets its data length to 3 x the point count; rec needs the room.
void plg_store_points(const IntersectionPolygon* plg, int32_t* rec);
