// Glyph outlines of a text collected as 3D cubic Bezier contours, for the
// text shells.
//
// A text run fills the text group: a GROUP "Text Shell" holding one contour
// list per glyph (a NODE / TMPSET list of object kind 31) whose children are
// the glyph's segments in outline order, each a BEZ_CURV3 / PDATA record of
// four points at z = 0, all of the glyph's closed outlines in one list. A
// glyph is built in the glyph group first (glyph_begin, contour_begin, the
// contour_add_* calls) and then committed to the text group with its
// character. The groups live in buffers of their own across commands; the
// text group is emptied at the start of each run.
//
// Routines answering int give 1, or 0 when a buffer cannot grow (nothing
// added then).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 16.16 fixed point: (v >> 16, signed) + (v & 0xFFFF) / 65536.
double fixed_to_double(int32_t v);
float fixed_to_float(int32_t v);
// FreeType's 26.6 outline coordinates: v / 64.
double pos26_6_to_double(int64_t v);

// out = (x + x_offset, y, 0).
void glyph_point(float out[3], double x, double y, float x_offset);
// out = (a + b) / 2.
void midpoint3(float out[3], const float a[3], const float b[3]);
// out = (1 - t) a + t b.
void lerp3(float t, float out[3], const float a[3], const float b[3]);

// Starts a text run of `length` characters: empties (or makes) the text
// group and the character store (length + 1 characters, all 0).
int text_shell_begin(int length);
// The glyph group, made again as an empty GROUP "Text Shell".
int32_t* glyph_begin();
// Appends an empty contour list (TMPSET, object kind 31) to the glyph group;
// it becomes the current contour.
int contour_begin();
// Adds the segment (a, a, b, b) to the current contour; nothing when a and b
// lie within 0.0001 of each other.
int contour_add_line(const float a[3], const float b[3]);
// Adds the quadratic with control point c as the cubic (a, a + t (c - a),
// b + t (c - b), b), t = 2/3; nothing when a and b lie within 0.0001.
int contour_add_quadratic(const float a[3], const float c[3], const float b[3]);
// Adds the cubic (a, c1, c2, b); nothing when all four points lie within
// 0.0001 of a.
int contour_add_cubic(const float a[3], const float c1[3], const float c2[3], const float b[3]);
// Appends the glyph group's contour lists to the text group and stores the
// character at `position` (0-based) of the character store; a position
// outside the store stores nothing.
int glyph_commit(int position, char32_t character);
// The character stored at `position`; 0 outside the store.
char32_t text_char_at(int position);

// The text group, or null before the first run.
int32_t* text_group();
// The current contour list in the glyph group, or null.
int32_t* current_contour();
// Frees both groups and the character store.
void text_outlines_reset();

// The characters of UTF-8 text; a byte that starts no valid sequence
// (overlong, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD.
std::u32string utf8_to_chars(std::string_view text);
// The UTF-8 bytes of one character (U+FFFD for a surrogate or a value beyond
// U+10FFFF).
std::string utf8_from_char(char32_t c);
// The longest start of the UTF-8 text that has at most max_bytes bytes and
// ends on a character boundary.
std::string utf8_cut(std::string_view text, std::size_t max_bytes);
