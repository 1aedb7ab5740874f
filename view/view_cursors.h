// The 25 cursors of the 3D view, by index: 0 arrow, 1 zoom, 2 pan, 3 rotate,
// 4 select, 8 light, 10 horizontal move, 11 vertical move, 13 rotate object,
// 14 transform, 15 to 18 pick steps one to four, 19 text box, 20 move,
// 21 scale, 22 mirror, 24 special transform modes; kCursorHidden and
// kCursorWait too. The 2D drawing editor shows 0, 1, 2, 4, 10 and 11.
#pragma once

#include <wx/cursor.h>

const wxCursor& view_cursor(int index);

// The range slider's cursors: 30010 the left end (an arrow pointing right
// out of a bar), 30011 the right end (its mirror image), 30012 the whole
// range (arrows both ways). Another id gives the arrow.
const wxCursor& range_slider_cursor(int id);
