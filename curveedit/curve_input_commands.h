// The document's curve commands that open the curve editor: Polygon... and
// Free Curve... draw a new curve, Edit... and Curve Edit... edit the current
// object's curves. While the editor is open user input stays disabled and
// the unfinished-operation text is set; the editor's Save or Cancel takes
// the curves back (or not) and enables input again.
#pragma once

#include <cstdint>

class wxEvtHandler;

// Binds the commands' menu rows with their update rules.
void install_curve_input_commands(wxEvtHandler* handler);

// Whether the command may run: no macro recorded, no operation running, and
// for Curve Edit an editable curve in the current node (its surface-edition
// row says why it does not run instead).
bool curve_input_command_enabled(int command);

// The editor's end callbacks (1: take the curves, 0: drop them); both
// enable input again and answer 1. New curves show the model tree bar and,
// but in edition 4, the tools window; after an edit the nodes selected
// before are selected again by their locations.
int curve_input_done(int apply);
int polygon_edit_done(int apply);

// The commands themselves.
void input_polygon_command();
void input_free_curve_command();
void edit_polygon_command();
// The surface edition's Curve Edit: OK box 41556 when the current record
// holds no editable curve, else edit_polygon_command.
void edit_polygon_cvl_command();
// Polygon Selection...: the selection options asked, then the polygon drawn
// in the curve editor; its Save selects the objects by the options' flags.
// Enabled while idle with the options dialog and the view's polygon
// selection there.
void polygon_selection_command();
int polygon_selection_done(int apply);
// The flags the last options gave.
int polygon_selection_flags();

// The curve editor on an offset of the curve (a curve set or one of its
// curves): new curves drawn in the set's projection direction (asked when it
// is not the set's flattest axis), of the type of the set's subtype, taken
// by curve_input_done, or with support 1 by support_offset_done() (when
// that is missing nothing starts; when the editor does not start the box
// 41547 says so). Installed as CShellDoc::OffsetEditCurve's start. 1 when
// the editor started.
int offset_edit_curve(int32_t* curve, int support);
