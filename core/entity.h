// Entity kinds, colours and display flags on model records.
#pragma once

#include <cstdint>

// Display flag bits (header word 5, bits 8-15).
constexpr int DRAW_VISIBLE = 1, DRAW_SHADED = 2, DRAW_WIREFRAME = 4, DRAW_FIXED = 8;
// Mask that asks entity_get_draw_flags to merge the defaults into any flag byte.
constexpr int DRAW_MASK_DEFAULTS = 256;

// Program-wide default drawing switches: new objects are shaded (on at start) and
// drawn as wireframe (off at start) when their flag byte is 0.
extern int default_shaded;
extern int default_wireframe;

// Colour table (entry 0 is the default model colour) and kind code -> entry table.
constexpr int KIND_COLOUR_COUNT = 14;
constexpr int KIND_CODE_COUNT = 108;
extern float kind_colours[KIND_COLOUR_COUNT][3];
extern int32_t kind_colour_index[KIND_CODE_COUNT];

// Tests: restore the switches and both tables to their start values.
void entity_state_reset();

// 1 and the record's colour (bytes / 255) when one is set; else 0 and the default colour.
int entity_get_color(const int32_t* rec, float rgb[3]);
// Stores the colour as truncated bytes (black as 1, 1, 1); also on every child of a
// curve-kind OBJECT. Answers 1.
int entity_set_color(int32_t* rec, const float rgb[3]);
int entity_get_draw_flags(const int32_t* rec, int mask);
// With a mask: the mask's bits cleared and the value's bits set; mask 0: the byte
// becomes the value. Answers the new flags, 0 for a null record.
int entity_set_draw_flags(int32_t* rec, int mask, int value);
// Object kind (header word 20) of a group entity: 1 mesh without errors, 2 with errors.
int entity_set_kind(int32_t* rec, int32_t kind);

bool is_curve_object_kind(const int32_t* rec);
bool is_triangle_object_kind(const int32_t* rec);
bool kind_is_triangle_model(int32_t kind);
bool kind_is_curve(int32_t kind);
bool kind_has_own_colour(int32_t kind);
bool kind_has_fixed_flags(int32_t kind);
// Kind code used for colours and flags.
int32_t entity_get_kind(const int32_t* rec);
// The colour-table entry of a kind code (entry 0 for codes outside the table).
void kind_colour(int32_t kind, float rgb[3]);
// 1 for a NODE list of subtype TEXTURE_SPACE below group level.
int entity_is_texture_space(const int32_t* rec);
