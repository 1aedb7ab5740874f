// Reads the glyph outlines of a text from a font (FreeType, unhinted) into
// the text group of text_outlines.h, and finds font files by family name
// (fontconfig).
//
// The text is set at `size` units per em from x = 0 on the base line y = 0:
// each character's outline is read in FreeType's 26.6 units at that size;
// lines, quadratic arcs (TrueType) and cubic arcs (CFF and Type 1) become the
// glyph's segments, all of its closed outlines in one contour list; the pen
// then moves by the glyph's advance. A character without outline (a space,
// a bitmap glyph) only moves the pen; one the font has no glyph for is
// passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct FontFile {
  std::string path;
  int index = 0;  // face in a collection file
};

// The font file fontconfig matches best for the family (a fontconfig name
// such as "DejaVu Sans" or "Nimbus Sans:bold"); an empty path when fontconfig
// has no font at all. fontconfig answers its nearest font for an unknown
// family.
FontFile find_font_file(std::string_view family);

// Reads the outlines of `text` from the face of the font file (or of the
// font bytes in memory) and collects them: text_shell_begin(text length),
// then per character with an outline glyph_begin, contour_begin, its
// segments and glyph_commit(glyphs so far, character). The number of glyphs
// committed; -1 when the font cannot be read or set at the size (nothing
// collected then), -2 when a buffer could not grow.
int collect_text_outlines(const FontFile& font, std::u32string_view text, int size);
int collect_text_outlines(const uint8_t* data, std::size_t bytes, int index,
                          std::u32string_view text, int size);
