// A frame of plain 2D drawing on a canvas of its own that shares the 3D
// view's GL context: the view's GL state and matrices are kept aside while
// the frame is drawn (no lighting, depth, texture, fog, culling, blending,
// stipple, scissor or clip plane; identity model-view) and given back when
// it ends, so the 3D view's next redraw finds them as it left them.
#pragma once

class wxGLCanvas;
class wxGLContext;

// Makes the context current on the canvas with the viewport over width x
// height pixels; false (nothing kept aside) when it cannot be current.
bool begin_plain_2d_frame(wxGLCanvas* canvas, wxGLContext* context, int width, int height);
// Shows the frame and gives the state back as begin found it.
void end_plain_2d_frame(wxGLCanvas* canvas);
