// The view's display option commands: the error classes shown after a
// verify or repair, All Error Triangles, trim curves, texture markers and
// images, curve directions, clipping and clip curves, and the colour display
// modes. Each flips its flag of display_values(), stores its setting and
// redraws all views. SetColorDisplayMode switches the colour display mode
// with the STL colour and texture image flags.
#pragma once

class wxEvtHandler;

// An error-class toggle by command id: the id of the message shown (the
// model lacks the check), 0 when none, -1 for another command.
int display_toggle_error_class(int command);
// All Error Triangles: all off when all of its group are on, else all on
// (41503 when some group is unverified). The message id, or 0.
int display_toggle_all_errors();
// Whether every flag of All Error Triangles' group is on (the undercuts
// belong to it outside the full-product edition).
bool display_all_errors_on();
// Trim curves: turning on asks first (40445 the whole model, 40446 a group);
// any answer but Yes keeps the flag. 1 when flipped.
int display_toggle_trim_curves();
// Colour display mode 1 repair, 2 render, 3 3D colour printer; previous the
// colour page's radio (-1: from the mode). Whether the mode changed.
int SetColorDisplayMode(int mode, int previous = -1);

// Binds the commands' rows and update rules on the frame.
void bind_display_commands(wxEvtHandler& frame);
