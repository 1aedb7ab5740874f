// The texture preview: the chosen texture image and its 86 x 86 display copy,
// drawn as a pixel block in a small GL window whose context shares texture
// objects with the main view's. Each opening of a texture page makes a new
// preview context; the one it replaces is freed.
#pragma once

#include <filesystem>
#include <string>

class wxGLCanvas;
class wxWindow;
struct TextureImage;

// Makes the preview image and its display copy (freeing earlier ones). 1.
int create_texture_preview();
TextureImage* preview_image();
TextureImage* preview_display_copy();
// Frees both images. 1.
int free_preview_images();
int preview_has_image();
// Name of the preview image: at most 260 (folder) or 256 (file) characters; 0
// for no text or no image.
int preview_set_folder(const char* text);
int preview_set_file(const char* text);
std::string preview_get_folder();
std::string preview_get_file();
// The image's size in its file; 0 (outputs untouched) when none is loaded.
int preview_image_size(int* width, int* height);
// Loads the file into the preview image (from the folder, the document's
// folder, the cache or the textures folder), then the display copy and the
// texture object. 1, or 0 (images as they were).
int preview_load_image(const std::filesystem::path& folder, const std::string& file_name,
                       const std::filesystem::path& document_dir = {});
// Loads unless the preview image holds one already; 1 when it does after.
int preview_load_if_needed(const std::filesystem::path& folder, const std::string& file_name);
// The preview shows nothing until the next load; 0 without a display copy.
int preview_clear_display_copy();
// The display copy := the preview image resampled to the display size.
int make_preview_display_copy();
void preview_set_display_size(int width, int height);
void preview_default_display_size();

// A GL window for the preview; paints with preview_paint.
wxGLCanvas* create_texture_preview_window(wxWindow* parent, int width, int height);
// A context on the window sharing the main view's, made current; the former
// preview context is deleted. 1, or 0 when no context can be had.
int preview_create_gl_context(wxGLCanvas* window);
void preview_delete_gl_context();
// Preview contexts alive (0 or 1).
int preview_gl_context_count();
// Draws the display copy at the window's bottom-left on black, and shows it.
void preview_paint(wxGLCanvas* window);
void preview_redraw(wxGLCanvas* window);
// The preview image's own pixels at raster position (0, 0).
void preview_draw_image();
