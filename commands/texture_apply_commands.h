// The interactive texture application (Color and Texture > Texture/
// Annotation > Apply Texture Map, and the tools window's Add, Apply and
// Accept texture): an image chosen by the user shows as a translucent frame
// over the view; a left drag moves it, a left click picks the surface under
// it at the tools window's selection level, the right button computes the
// result and, once computed, accepts it; Escape ends the application.
#pragma once

#include <filesystem>

// The image chooser (the texture page's, installed by the program): 1 with
// the chosen file's path, 0 when cancelled. Unset: the command stays disabled.
struct TextureApplyCommandHooks {
  int (*choose_image)(std::filesystem::path* path) = nullptr;
};
TextureApplyCommandHooks& texture_apply_command_hooks();

// The frame's size in window pixels for an image of w x h pixels in a pane
// of pane_w x pane_h: its own size when it fits into 70 % of the pane, else
// fitted into 70 % keeping its proportions.
void texture_frame_size(int w, int h, int pane_w, int pane_h, float* out_w, float* out_h);

// Runs the application with the image: its frame over the two window
// corners (client pixels of a canvas of that height) when given, else in
// the middle of the active pane. 1 when the result was accepted, else 0.
int MVP_applytexturemap(const std::filesystem::path& image, const int (*corners)[2], int canvas_height);

void OnTextureApplyTextureMap();
bool texture_apply_enabled();
// Apply Text (a blank page) and Apply Template (html/def_template.htm of the
// program folder): the HTML editor's image, after OK, is applied as Apply
// Texture Map applies a chosen file. Enabled with a model, outside a pick
// loop and while no editor is open.
void OnTextureApplyText();
void OnTextureApplyTemplate();
bool texture_text_enabled();
// Fills the tools window's texture hooks and the application's view hooks.
void install_texture_apply_commands();
