// The pictures of the picture buttons (operation-mode chooser and bar, Fix
// Help window), compiled in from data/pictures by their resource numbers.
#pragma once

#include <wx/bitmap.h>

// The picture with that number; an invalid bitmap when there is none.
wxBitmap app_picture(int id);
// Whether the program holds a picture with that number.
bool app_picture_exists(int id);
