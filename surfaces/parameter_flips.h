// Parameter flips of grid surfaces and triangle models that keep their
// shape: Top to Bottom runs the rows the other way (v reversed; a POLYHD's
// facets in reverse order), Cross to Length exchanges rows and columns (u and
// v; every facet of a POLYHD turned round). The trim and texture sets right
// behind a surface follow, so their loops keep their place on it; the
// surface's word-22 flag is kept. Also: two corresponding 3D point chains
// sampled at a common finer spacing.
#pragma once

#include <cstdint>
#include <vector>

// Catalogue message for a record that is neither a SURFACE, a POLYHD nor a
// GROUP.
constexpr int32_t kMsgNothingToFlip = 122;

// On a record of the main model: a SURFACE-class record or a POLYHD is
// flipped and answered; a GROUP has each such child flipped and answers the
// word right after its last child; anything else gets message 122 and null,
// nothing changed. Each flipped record gets a new stamp with undo saving.
int32_t* surface_top_to_bottom(int32_t* record);
int32_t* surface_cross_to_length(int32_t* record);

// out_a: chain_a with every segment cut into n - 1 equal steps; out_b:
// chain_b's point i repeated as often as segment i of chain_a has points
// (both end with their chains' last points); n <= 1 copies the chains. Both
// 3D polylines (POLYL3 / PDATA), out_a with display flag bit 1. 1; 0 when
// chain_b has fewer points than chain_a or either is no 3D point list.
int densify_polyline_pair(const int32_t* chain_a, const int32_t* chain_b,
                          std::vector<int32_t>& out_a, std::vector<int32_t>& out_b, int n);
