// Render > Bounding surface: Define turns the selected surface into a named
// bounding surface, Find selects the bounding surface of a typed name, and
// Assign links the selected surface to a bounding surface by name through
// its dialog (disabled until the dialog is installed). None records an undo
// step.
#pragma once

// Asks the name, makes the first selected surface a bounding surface, marks
// its tree item " (bnd)", fits the view and redraws.
void OnBoundingObjectDefine();
// Asks a name and selects the model's bounding surface of that name alone,
// or says "No bounding surface found with the given name.".
void OnBoundingObjectFind();
// The "Assign bounding surface" dialog, then the chosen name ("not defined"
// for none) and projection method written into the first selected
// surface's texture box; refuses a non-surface (41201) and a selection
// holding a bounding surface (41200).
void OnBoundingObjectAssign();
// Define and Find: a current node with a record, alone selected, no macro
// being recorded, no operation running. Assign: the same, with its dialog
// installed.
bool bounding_define_find_enabled();
bool bounding_assign_enabled();
