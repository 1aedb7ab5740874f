// The document's curve commands that open the curve editor: Polygon... and
// Free Curve... draw a new curve, Edit... and Curve Edit... edit the current
// object's curves. While the editor is open user input stays disabled and
// the unfinished-operation text is set; the editor's Save or Cancel takes
// the curves back (or not) and enables input again.
#pragma once

class wxEvtHandler;

// Binds the commands' menu rows with their update rules.
void install_curve_input_commands(wxEvtHandler* handler);

// The commands themselves.
void input_polygon_command();
void input_free_curve_command();
void edit_polygon_command();
