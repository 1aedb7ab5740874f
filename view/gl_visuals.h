// The GL visuals of the X display as pixel-format descriptions, and the
// current-context queries of GLX.
#pragma once

#include <vector>

#include "view/pixel_format.h"

// The framebuffer configurations the display offers, in its order; each
// description's visual_id is the configuration's id. Empty without a display.
std::vector<PixelFormatDesc> offered_pixel_formats();
// Whether any GL context is current on this thread.
bool gl_context_is_current();
// Leaves no context current.
void gl_release_current();
