// The view's polygon selection of models (rubber band and Polygon
// Selection...), with the model tree showing the result.
#pragma once

// Fills ViewHooks::select_inside_polygon.
void install_window_polygon_select();
