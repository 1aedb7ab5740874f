// The selection mode: the level that picking in the view and the model tree
// selects at, and the model's colour display mode.
#pragma once

enum SelectionMode : int {
  SELECTION_MODE_PART = 1,
  SELECTION_MODE_SHELL = 2,
  SELECTION_MODE_SURFACE = 3,
  SELECTION_MODE_GAP = 4,
};

// Sets the mode (1 to 4; anything else is refused with 0) and tells the
// installed observer. 1 when set.
int set_selection_mode(int mode);
int get_selection_mode();
// Called after every change of the mode (the mode bar's buttons); null: none.
void set_selection_mode_observer(void (*observer)(int mode));

// Colour display mode: 0 the model's colours, 1 repair colours.
constexpr int kRepairColourMode = 1;
int get_colour_display_mode();
void set_colour_display_mode(int mode);

// Tests: Part mode, model colours, no observer.
void selection_mode_reset();
