// Texts of a 2D drawing as stroke geometry of the geometry font, and the work
// list in which texts and measures are put together before they go to a view.
//
// A text placed in a record list is a text group: a TEXT record (TEXT2 21 /
// TEXT 120, one 2D point: the anchor, the string in header words 6 on), the
// text's strokes (2D polylines and polygons) in character order, and a second
// TEXT record equal to the first. A string of up to 79 characters has the
// 26-word header; a longer one a header of 6 words and as many text words as
// it needs, at most 64 (255 characters and the NUL; a longer string is cut).
//
// Glyph units: a space advances 12, a newline goes back to x = 0 and 42 down,
// any other character advances by its glyph's largest x truncated to an
// integer; a character without a glyph (or without a font) is skipped and does
// not advance. A normal text is scaled by 0.0625 / drawing scale (a glyph unit
// is 0.0625 mm on the sheet at any scale), a fixed-size one by 1/36.
//
// Positions are record coordinates of the current view.
#pragma once

#include <cstddef>
#include <cstdint>

// The work list: a NODE INTERSET2 list whose children are the records being
// built, or null when there is none.
int32_t* measure_scratch();
// Words the work list's block holds (the list and room to grow).
std::size_t measure_scratch_capacity();
// Makes the work list an empty NODE INTERSET2 list, first creating it with
// 1000 words when there is none. Nonzero.
int reset_measure_scratch();
// Makes the block hold `words` words (never fewer than the list's own);
// creates an empty list of that size when there is none.
void grow_measure_scratch(std::size_t words);
// Frees the work list (a cancelled measure); the next use creates it again.
void free_measure_scratch();
// Appends a copy of the record to the work list (made when there is none),
// growing its block as needed.
void append_to_measure_scratch(const int32_t* rec);

// Appends the text group of `text` at `anchor` (angle in degrees, about the
// anchor) to the work list, creating the list when there is none. The anchor
// is the start of the first line's base line; lines go downwards. A null text
// adds nothing, an empty one the two TEXT records.
void add_drawing_text(const float anchor[2], float angle_degrees, const char* text, int fixed_size);

// The annotation tool. start_annotation empties the work list, keeps a copy of
// the text as the pending annotation (a null text: none) and adds its text
// group at (0, 0). move_annotation_to (nothing without a work list) removes the
// work list's first text group (nothing when it holds fewer than two TEXT
// records) and adds the pending text's group at the point.
// place_annotation_at moves it there and drops the pending text. The editor
// maps the mouse position to the current view's record coordinates first.
void start_annotation(const char* text);
void move_annotation_to(const float point[2]);
void place_annotation_at(const float point[2]);
// The pending annotation, null when none.
const char* annotation_text();

// Test support: no work list and no pending annotation.
void drawing_texts_reset();
