// Skin: a surface through a set of 3D section curves of equal point counts
// (in Bezier form), by B-spline interpolation of their point columns or by
// Bezier curves through them. The set becomes a section set (SECTIONSET,
// object kind 79) of SECTION curves; the surface (SKIN3D) follows it in its
// group, tagged as the set's skin (object kind kSkinResultKind and the set's
// name), so that skinning the set again replaces only that earlier skin,
// which hands on its colour and material. Other surfaces stay.
#pragma once

#include <cstdint>

constexpr int32_t kSkinResultKind = 101;
constexpr int32_t kSectionSetKind = 79;

// On a record of the main model (the curve set OBJECT, or one of its curves).
// *faceted (in and out) is the faceted choice: on, the skin is triangulated
// into a facet set. Answers the new surface (or facet set); the set itself
// when the surface could not be made (a message was shown); null after
// message 186 (the model root), 2700 (no 3D curve set), 263 (empty), 419 (a
// curve not a 3D B-spline or Bezier curve), 2724 (one curve), 101, 2723, 104
// (point counts differ), or Cancel in the dialog; nothing changed then.
int32_t* skin_surface_from_sections(int32_t* record, int* faceted);
