// Render > Bounding surface: Define turns the selected surface into a named
// bounding surface, Find selects the bounding surface of a typed name, and
// Assign (its dialog still to come) stays disabled. None records an undo step.
#pragma once

// Asks the name, makes the first selected surface a bounding surface, marks
// its tree item " (bnd)", fits the view and redraws.
void OnBoundingObjectDefine();
// Asks a name and selects the model's bounding surface of that name alone,
// or says "No bounding surface found with the given name.".
void OnBoundingObjectFind();
// Says the command is not available yet; changes nothing.
void OnBoundingObjectAssign();
// Define and Find: a current node with a record, alone selected, no macro
// being recorded, no operation running. Assign: never.
bool bounding_define_find_enabled();
bool bounding_assign_enabled();
