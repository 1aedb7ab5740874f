// The rebuild of every model display after a change of how models are drawn
// (shading accuracy, texture images, the colour display mode): the model's
// vertex buffers are freed and drawn again from the records; the tree, its
// current node and the selection stay as they are. And the link to the
// Colors page of the Display Options sheet, whose mode radio the colour
// display mode keeps in step.
#pragma once

// 0 without models, else 1 after the buffers were freed.
int refresh_model_displays();

// The Colors page's mode radio (0 "3D color printer", 1 "Repair", 2
// "Render"); the page installs both while it exists.
struct ColorPageLink {
  int (*radio)() = nullptr;
  void (*set_radio)(int index) = nullptr;
};
ColorPageLink& color_page_link();
