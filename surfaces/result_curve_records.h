// The kernel's result curves as model records: trim pieces in the parameter
// plane of either surface (a NODE / INTERSET2 group) or 3D polylines (NODE /
// INTERSET3), cut where they leave the trimmed region of the surface named by
// the trim switches (trim_domain_clip.h) and clipped to the domain.
#pragma once

#include <cstddef>
#include <cstdint>

struct KernelResultCurve;
struct KernelResultList;
struct RecordBuffer;

// Builds the group as the root of the empty buffer `out`: type 1 a trim group
// of surface 1 (the frame of its domain first, margin 1), type 2 the same on
// surface 2, type 3 a 3D group; each curve of the list converted into it.
// Another type converts nothing. 1; 0 when the buffer could not grow.
int result_curves_to_model(KernelResultList* list, int type, RecordBuffer* out, int fitted);

// Converts one curve into pieces appended to the group at offset `group` of
// b (n, m the patch counts of the surface whose plane is used; 0 for type 3).
// Fitted curves (fitted on) become BEZ_CURV2 / PDATA records. 1; 0 when the
// buffer could not grow.
int result_curve_to_records(KernelResultCurve* curve, int n, int m, int type, RecordBuffer* b,
                            std::ptrdiff_t group, int fitted);

// The crossings of the segment from the previous entry to the current one with
// the loops of the trim switches' clip group.
// From surface-2 entries a2 -> b2: the point at the first crossing on the
// surface-1 segment a1 -> b1. False when the segment is longer than 0.999 or
// does not cross.
bool trim_crossing_param(const double* a1, const double* b1, const double* a2, const double* b2,
                         float out[2]);
// The surface point at the first crossing of a -> b; every crossing is
// recorded (sorted) in the core's hit collection while its switch is on.
bool trim_crossing_point(const double* a, const double* b, float out[3]);
// The surface point at recorded crossing k (1-based) of a -> b.
void trim_crossing_at(const double* a, const double* b, int k, float out[3]);
