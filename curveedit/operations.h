// The curve editor's editing commands, named by command id: colour, open or
// close, reverse, align, mirror, delete, weight, set start, offset and the
// lock toggles. The tool window's buttons, the views' context menus and the
// host's offset entry all end in curveedit_operation.
//
// The commands push no undo checkpoint: their callers do, before the call.
// Directions on the screen (align, mirror) are those of the given view.
// Commands whose dialog the application does not provide answer
// "<command> is not available.".
#pragma once

#include <cstdint>
#include <string>

// Runs the command; extra is a curve index or a position in the selection,
// as the command takes it. 1 done (also when a message explained why nothing
// changed); 0 for a command that is not available.
int curveedit_operation(int id, int view, int extra);

// The colour chooser behind the Colour command: it gets the start colour
// (red in bits 0..7, green 8..15, blue 16..23) and answers the chosen one,
// or the start colour when cancelled. Null puts back the default, which
// keeps the colour.
using ColourChooser = uint32_t (*)(uint32_t start);
void set_ce_colour_chooser(ColourChooser chooser);

// The first editable curve with (or without) points; -1 for none.
int first_editable_curve(bool with_points);

// The command's name as the menus and buttons show it ("Delete").
std::string operation_name(int id);

// The editor's help page of the id (the general page for -999).
void curveedit_show_help(int id);
