// Geometry files of the ray tracer: one file per model object, named by the
// scene export. A faceted object becomes a "phd" text polyhedron:
//   "phd <vertices> <faces>", one "%f %f %f" line per vertex, then one line
//   per face: its vertex count and its 1-based vertex numbers, each followed
//   by a blank. Faces never share vertices: face i lists its own.
// A POLYHD gives one face per child polygon; an ICSURF one triangle per
// triangle of its shell (through the core hook that model_init fills); any
// other record "phd 0 0". Numbers in the C locale.
// A grid surface becomes a binary net (every word little-endian): 9999, the
// loop count, 1, -9999, 4, 4, rows, columns, the Bezier control points row by
// row (3 float32 each), then per closed trim loop of the prepared trim group
// (core hook prepare_trim_group) 1, its point count and its (x, y) float32
// pairs. As form 1 it is triangulated instead: 3n corners and faces
// "3 a b c"; or, a B-spline surface with method 1, its knot-point grid: the
// limit points of the surface refined 3 times each way and quads "4 a b c d"
// between them (closed directions joined round).
//
// The file is written whole to a temporary file beside the target (0600)
// and renamed over it: a failed write leaves no partial file. Only our own
// regular file is replaced (a symbolic link or another user's file fails).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// path, curve form (1 faceted; 2 B-spline and 3 Bezier surfaces), record,
// trim group or null, output form (1 "phd"; 2, 3 the net; a faceted kind is
// always "phd"), to-file flag, method (a surface as form 1: 0 triangulated,
// 1 the knot-point grid of a B-spline one), unused. 1 when written; 0 when
// the file cannot be made or written (the error-report hook is told
// "couldn't write file: <path>") or the surface has no Bezier form, no
// triangle or no grid. Without the to-file flag the counts of a faceted
// object or a knot-point grid go to the message hooks after message 2075 as
// "<vertices> <faces>".
int write_tracer_geometry_file(const std::filesystem::path& path, int kind, int32_t* record,
                               int32_t* trim_group, int output_form, int to_file, int method,
                               int unused);
// The "phd" text of a record.
std::string tracer_polyhedron_text(int32_t* record);
