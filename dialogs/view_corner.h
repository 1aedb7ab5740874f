// Where the modeless tool windows open: 2 pixels inside the 3D view's top
// left corner (the main frame's when no view is shown).
#pragma once

class wxWindow;

void place_at_view_corner(wxWindow* window);
