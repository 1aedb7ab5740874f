// IGES export of line sets: every segment of a linear 3D point chain becomes
// a LINE entity (110) and every chain one composite curve (102) listing its
// lines. Line sets (POLYHD and INTERSET3 records) are written with their
// chains, triangle-model objects (ICSURF) as one closed chain per triangle.
#pragma once

#include <cstdint>
#include <cstdio>

struct IgesFile;

// True when the records hold nothing that this export does not write
// directly: no curve outside a line set, no curve set and no surface.
bool iges_writes_directly(const int32_t* record);

// Writes the record's line sets and meshes to the open file (not closed
// here). 1 when written; 0 when the IGES handle could not be made or a write
// failed (the reason on the error stream).
int write_iges_file(const int32_t* record, std::FILE* file);

// The chain of n points (x, y, z each), closed: n segments back to the
// first point, else n - 1. 1 when all its entities were written.
int write_iges_chain(IgesFile* f, const double* points, int n, bool closed);

// A POLYL3 or POLYG3 record of linear form. 1 when all its entities were
// written (nothing to write for fewer than 2 points).
int write_iges_polyline(IgesFile* f, const int32_t* chain);
