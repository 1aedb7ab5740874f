// The 256 text display lists: glyphs 0-255 (Latin-1) of the GUI font,
// rasterised here into glBitmap lists. Made with the first GL window on its
// current context, shared by all windows, deleted with the last.
#pragma once

#include <string>
#include <string_view>

extern int text_list_base;
extern int text_list_count;

// Makes the lists on the current context when none exist. 1 when they exist
// afterwards; 0 after the failure was shown.
int text_lists_create();
// Deletes them on the current context; nothing when none exist.
void text_lists_delete();

// UTF-8 as Latin-1 bytes; characters above 255 and bad sequences become '?'.
std::string utf8_to_latin1(std::string_view utf8);
// Draws the text at the current raster position with the lists.
void draw_text_lists(std::string_view utf8);

// Lists generated and deleted so far (tests count them).
struct TextListCounts {
  int generated = 0;
  int deleted = 0;
};
const TextListCounts& text_list_counts();
