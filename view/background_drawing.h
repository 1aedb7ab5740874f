// The scene background as the 3D view and the scene page's preview draw it:
// a sliding colour (one quad from the background colour at its bottom edge
// to a lighter second colour at its top) or the background image cropped to
// the rectangle's proportions; and the two loads of the GL global ambient,
// the render settings' for the scene and a fixed one for the material
// preview. Drawing runs on the current GL context.
#pragma once

// Each component c becomes c + 0.4 c, held to 0..1 and raised to 0.4 when
// below it.
void sliding_second_colour(const double colour[3], double out[3]);

// The texture's ranges for an image of w x h stored pixels on a rectangle
// of width x height: cut to its centred part along the direction that
// would otherwise stretch; the other spans 0..1. False for empty sizes.
bool image_background_range(double width, double height, int w, int h, double s[2], double t[2]);

// One quad over (x0, y0)-(x1, y1) with the background colour at y0 and the
// second colour at y1. 1, or 0 when the scene has no background colour.
int draw_sliding_background(double x0, double y0, double x1, double y1);
// The background image as a decal-textured quad over the rectangle. 1, or 0
// when no background image is loaded.
int draw_image_background(double x0, double y0, double x1, double y1);

// The light model's ambient := the render settings' four floats.
void gl_load_scene_ambient();
// The light model's ambient := (0.2, 0.2, 0.2, 1).
void gl_load_fixed_ambient();

// The scene drawing's background pass, inside the current viewport: the
// sliding colour or the image by the scene's background kind; nothing for
// a plain colour (the clear colour stands).
void draw_scene_background();
