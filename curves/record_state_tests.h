// Read-only tests on the model's records for the curve and surface commands'
// update handlers. Nothing here changes the model.
#pragma once

#include <cstdint>

// Whether the GROUP that holds the record has a child of the kind: a curve
// set (DPROJSET 314), a section set (SECTIONSET 305), a silhouette set
// (SPROJSET 316), any SURFACE-class record. False for a null record, one
// outside the model buffer's tree and the ROOT.
bool in_curve_set(const int32_t* rec);
bool in_section_set(const int32_t* rec);
bool in_sproj_set(const int32_t* rec);
bool in_surface_group(const int32_t* rec);

// The record's level is SUBOBJECT.
bool is_subobject_record(const int32_t* rec);
// Maintype LINESET (200) or CURVESET (300).
bool is_curve_object(const int32_t* rec);
// Maintype SURFACE (400).
bool is_surface_record(const int32_t* rec);
// A surface followed, inside the model's tree, by its INTERSET2 (202) trims.
bool surface_has_trims(const int32_t* rec);

// The first visible SURFACE-class record of the model, or null.
int32_t* first_model_surface();
// A second visible surface, other than the first, exists.
bool model_has_two_surfaces();
// SURFACE-class records of the model, at any depth, whose display flag byte
// has bit 1 (record_state_bit1_set): the surfaces marked for a trim or a
// blend. At least one, at least two.
bool surface_marked();
bool two_surfaces_marked();
