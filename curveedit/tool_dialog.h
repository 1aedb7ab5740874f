// The curve editor's tool window in the application: a top-level dialog,
// always on top, with the picture buttons and the six number fields of
// tool_window.h laid out by sizers. Collapsed it shows the top row (Save,
// Cancel, Show/hide advanced, Help); expanded every button and field. It
// opens at the views' top right (later where it was last), kept on the
// display.
//
// Presses, typed texts and the W up-down go to the functions of
// tool_window.h; right and middle buttons and the letters a field does not
// take go to view 0's window as the editor's events.
#pragma once

class wxBitmap;

// Fills tool_window_host() with the dialog. Start-up calls it.
void curveedit_install_tool_dialog();

// The picture of that id (tool_pictures.inc), 18 x 18; invalid for none.
wxBitmap curveedit_tool_picture(int picture);
