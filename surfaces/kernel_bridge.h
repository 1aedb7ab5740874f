// The model side of the surface kernel's border: Bezier-form grid surfaces
// become the kernel's double-precision patch nets, and blend nets come back
// as grid surfaces.
#pragma once

#include <cstdint>

#include "surfaces/kernel/blend_surface.h"

struct PatchNet;

// Catalogue messages of the net conversion.
constexpr int32_t kMsgNoGridSurface = 65;
constexpr int32_t kMsgNoMemoryForNet = 66;

// Fills *out from a Bezier-form grid surface (4 points per patch each way):
// n patches along a row, m patch rows, (3m + 1) net rows of (3n + 1) points.
// Collapsed edges are nudged 1e-6 apart; the closed code is 1 when every row
// is closed and the rows are not, 2 the other way round, else 0. out->net comes
// from new[] (free_patch_net_points releases it). 1; 0 after message 65 (no
// grid surface of at least one patch) or 66 (no memory).
int model_surface_to_kernel(const int32_t* surface, PatchNet* out);

// A new BLEND grid surface (alloc_words, the caller frees it with free_words)
// from a net, 4 points per patch each way; a first patch collapsed along its
// rows at both outer rows loses its points 2 to 5 in rows 1 to 4 ("note: blend
// gap - fixed" on the error stream). 1; 0 when no record could be made.
int fix_blend_gap(const PatchNet* net, int32_t** out);

// weight_blend_rows (the row weights of a blend net) is the kernel's, from
// surfaces/kernel/blend_surface.h.
