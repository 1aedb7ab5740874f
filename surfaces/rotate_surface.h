// Rotate: a surface of revolution from a 3D section curve turned about a
// coordinate axis, through a full turn (a circle of radius 50) or along a
// plane path curve that also scales the section. The inputs come from the
// GROUP holding the record: its profile set (DPROJSET), section set
// (SECTIONSET) and 3D curve set (CURVESET3D). The result (ROTATE) follows
// the section's set in the group, tagged as that set's rotation (object kind
// kRotateResultKind and the set's name): rotating again replaces only that
// earlier result, which hands on its colour and material.
#pragma once

#include <cstdint>

constexpr int32_t kRotateResultKind = 96;

// On a record of the main model. *faceted (in and out) is the faceted
// choice; it is 2 for a polyline section (the rows become facets). Answers
// the new surface or facet set; null after message 186 (the model root),
// 2703 (no 3D section), 3647 (a section set of several paths), 256 (a
// polyline with a curve), a No to the question about rotating a section
// curve, or Cancel; nothing is inserted then.
int32_t* rotate_section_surface(int32_t* record, int* faceted);
