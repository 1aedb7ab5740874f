// The forms painted as textures and the texture removal commands: Color and
// Texture > Texture/Annotation > Apply Circle and Apply Arrow (the tools
// window's Circle and Arrow), Delete Texture and Replace Texture (its Delete
// texture).
//
// A form is dragged over the view with the left button (Esc before the
// press ends it); on release it is drawn into a memory bitmap on a key
// colour that becomes transparent, written as "tx<n>.png" into the texture
// cache and laid onto the model by the texture application with its frame
// over the dragged box. Delete and Replace pick a triangle surface, show it
// selected, and ask for the right button or Space before they change it.
#pragma once

#include <filesystem>

class wxDC;

// The image chooser of Replace Texture (the program's image file dialog): 1
// with the chosen path. Unset: Replace Texture stays disabled.
struct TextureFormCommandHooks {
  int (*choose_image)(std::filesystem::path* path) = nullptr;
};
TextureFormCommandHooks& texture_form_command_hooks();

// One form on a device context (nothing for a null context or equal points).
void draw_arrow(wxDC* dc, int x0, int y0, int x1, int y1);
void draw_ellipse_outline(wxDC* dc, int x0, int y0, int x1, int y1);
void draw_form_rectangle(wxDC* dc, int x0, int y0, int x1, int y1);

// Draws the current form (texture_form_state) from first to second into an
// image and writes it: to path when to_given_path is set, else to a new
// "tx<n>.png" in the texture cache. The file written, empty when none (an
// arrow whose points coincide has no image).
std::filesystem::path render_form_image(const std::filesystem::path& path, const int first[2], const int second[2],
                                        int to_given_path);
// Lets the user drag a form of the kind (1 to 5) over the view and writes its
// image: 1 with its two points (client pixels) and the image's path, else 0
// with path untouched (Esc, a release without moving, no view).
int draw_texture_form(int kind, int first[2], int second[2], std::filesystem::path* path);
// Draws the last form again into its image (its colour or widths changed)
// and reloads the application's image from it.
void MVP_reget_form_texture();
// Picks a surface and deletes its texture list: 1 when deleted.
int MVP_delete_texture();
// Picks a surface and gives its image area another image.
void MVP_replace_texture();

void OnTextureApplyCircle();
void OnTextureApplyArrow();
void OnTextureDeleteTexture();
void OnTextureReplaceTexture();
bool texture_form_enabled();
bool texture_replace_enabled();
// Fills the tools window's Circle, Arrow and Delete texture hooks.
void install_texture_form_commands();
