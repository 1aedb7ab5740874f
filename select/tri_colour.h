// Copying the colour and texture coordinates of one or two picked triangle
// corners (the sources) onto other corners (the destinations), with a
// step-wise undo. Serves the colour modes of the triangle-edit bar: mode 4
// picks sources, mode 5 paints destinations. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "select/tri_pick.h"

// Entry types of the colour undo stack.
inline constexpr int32_t kColourUndoSource = 4;  // a source pick
inline constexpr int32_t kColourUndoApply = 5;   // a colour application
// Flags of an application entry.
inline constexpr int32_t kColourSavedUvs = 1;     // bit 0: (u, v) pairs saved
inline constexpr int32_t kColourSavedCorners = 2; // bit 1: corner colours saved

struct ColourUndoEntry {
  int32_t type = 0;
  int32_t flags = 0;
  TriEditPick pick;            // the source (type 4) or the destination (type 5)
  int32_t count = 0;          // type 4: the 1-based number of the source; type 5: 1
  int32_t corner[3] = {-1, -1, -1};  // type 4: corner[0] the source's corner
  uint8_t record_rgb[3] = {0, 0, 0};      // type 5: the record's colour bytes before the change
  float corner_colours[3][3] = {};        // type 5: before the change
  float uv[6] = {0, 0, 0, 0, 0, 0};       // type 5: before the change
};

// Stack growth step (entries).
inline constexpr std::size_t kColourUndoGrowth = 50;

// 1 when a source was added, else 0.
int tri_edit_pick_colour_source(int x, int y);
// 1 when a corner was painted, else 0.
int tri_edit_paint_corner(int x, int y);
// 1 when a step was undone, else 0.
int colour_undo_pop();
// 1; 0 when the stack could not grow (it is dropped then).
int colour_undo_push(int32_t type, int32_t count, const TriEditPick& pick, int32_t flags,
                     const int32_t corners[3], const uint8_t record_rgb[3],
                     const float corner_colours[3][3], const float uv[6]);
void colour_undo_clear();
int colour_undo_depth();
// The entries, oldest first (tests, the bar).
const std::vector<ColourUndoEntry>& colour_undo_entries();
void colour_sources_clear();
int colour_source_count();
// Source i (0 or 1): its point and pick; null beyond the count.
const TriEditPick* colour_source_pick(int i, double point[3]);

// The triangle-edit bar as the colour undo sees it: its mode (0 without a
// bar) and a mode change made by the undo. Installed by the bar.
struct ColourBarHooks {
  int (*mode)() = nullptr;
  void (*set_mode)(int mode) = nullptr;
};
ColourBarHooks& colour_bar_hooks();
// The bar entered a mode: every mode but 5 sets the source count to 0;
// every mode but 4 and 5 also empties the undo stack.
void colour_bar_mode_entered(int mode);
// Sources and undo stack emptied (a new or loaded document, the
// document's undo and redo, the bar closed).
void tri_colour_reset();

// The colour data of a picked triangle.
struct TriColourData {
  float record_colour[3] = {0, 0, 0};  // as drawn (the default colour when it has none)
  uint8_t record_rgb[3] = {0, 0, 0};   // as stored (0, 0, 0: none of its own)
  float corners[3][3] = {};
  int has_corners = 0;  // the triangle holds per-corner colours
  float uv[6] = {0, 0, 0, 0, 0, 0};
  int has_uvs = 0;      // the triangle holds texture coordinates
};
// 0 when the pick's record or triangle is gone.
int read_tri_colours(const TriEditPick& p, TriColourData* out);
