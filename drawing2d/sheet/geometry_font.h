// The geometry font: the strokes every text of a 2D drawing is made of. It is
// a native model file, "ZOrarozuzi" in the program folder (tools/geofont_build
// writes it), whose ROOT's children are taken by position: those before the
// first child named "null" are skipped (their number is the glyph base),
// "null" is the glyph of character code 0 and the child n places after it the
// glyph of code n, the codes being a text's bytes as unsigned values
// (Windows-1252). A glyph is a list of lists of 3D polylines and polygons, in
// glyph units, its origin the start of its base line.
#pragma once

#include <cstdint>
#include <filesystem>

// The program's font file: the program folder and "ZOrarozuzi".
std::filesystem::path geometry_font_path();

// Loads the program's font (the editor's start, generation and opening a
// drawing call it). 1 when done, also when the file cannot be read (then a
// font loaded before stays); 0 only when no memory could be had.
int load_geometry_font();

// Loads the font file at path in place of the loaded one. 1 when it was
// loaded; 0 when nothing changed: no file there (no message), the file does not
// read (error 313), it is no model image (message 3301) or no font (message
// 3301: the ROOT's children from "null" on must be lists of lists of 3D
// polylines and polygons, every coordinate finite and within 1e5), or memory
// ran out (message 276).
int load_geometry_font_file(const std::filesystem::path& path);

// The loaded font's ROOT; null until a font was loaded.
const int32_t* geometry_font();
// Children of the ROOT before "null"; the number of children when there is no
// "null" (then every lookup fails).
int font_glyph_base();
// Child code + glyph base + 1 (1-based) of the font: the glyph of the code;
// null without a font or when that child does not exist.
const int32_t* find_glyph(int code);

// Test support: no font loaded.
void geometry_font_reset();
