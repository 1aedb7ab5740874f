// Geometry files of the ray tracer: one file per model object, named by the
// scene export. A faceted object becomes a "phd" text polyhedron:
//   "phd <vertices> <faces>", one "%f %f %f" line per vertex, then one line
//   per face: its vertex count and its 1-based vertex numbers, each followed
//   by a blank. Faces never share vertices: face i lists its own.
// A POLYHD gives one face per child polygon; an ICSURF one triangle per
// triangle of its shell (through the core hook that model_init fills); any
// other record "phd 0 0". Numbers in the C locale.
//
// The file is made anew with O_EXCL after our own old file of that name is
// removed (a symbolic link or another user's file is not followed), mode 0600.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// path, curve form (1 faceted; 2 and 3 surfaces, written faceted too until
// surface nets are written), record, trim group or null, output form, to-file
// flag, method, unused. 1 when written; 0 when the file cannot be made or
// written (the error-report hook is told "couldn't write file: <path>").
int write_tracer_geometry_file(const std::filesystem::path& path, int kind, int32_t* record,
                               int32_t* trim_group, int output_form, int to_file, int method,
                               int unused);
// The "phd" text of a record.
std::string tracer_polyhedron_text(int32_t* record);
